// End to end: the road a musician takes from a recording to a score. A
// piece rendered through the General MIDI SoundFont is opened as a wave and
// analysed. Make Score straight away names the commands that notate the
// analysed notes; Save As MIDI writes the analysed notes at their played
// times; Edit > Select All and Notes > Move to Selected Tracks put the
// notes on a notated track; Make Score lays the score out and Save As
// writes it as MusicXML. Python's XML parser and mido read the files back,
// independently of the program's writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileExporting/export_test_util.h"
#include "platform/alerts.h"
#include "platform/midi_synth.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/text.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace fs = std::filesystem;

namespace recording_road {

constexpr uint32_t kRenderRate = 22050;
constexpr double kBeat = 0.6;  // seconds: 100 quarter notes a minute

// Command ids of the wave view's menus.
constexpr int kSelectAll = 13008, kMoveToSelectedTracks = 13815, kMakeScore = 25313, kWaveSaveAs = 25305,
              kScoreSaveAs = 25205;
constexpr int kMIDIFormat = 1, kMusicXMLFormat = 5;  // save dialog format pop-up items

bool WriteRendering(const std::string& path, const std::vector<midisynth::Note>& notes) {
  double end = 0;
  for (const midisynth::Note& n : notes) end = std::max(end, n.end);
  std::vector<int16_t> samples;
  std::string error;
  if (!midisynth::RenderNotes(midisynth::kDefaultSoundFont, notes, kRenderRate, end + 1.0, 0.6, samples, error))
    return false;
  SF_INFO info{};
  info.samplerate = static_cast<int>(kRenderRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const bool written = sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size())) ==
                       static_cast<sf_count_t>(samples.size());
  return sf_close(f) == 0 && written;
}

// A note of a track as the song holds it.
struct HeldNote {
  float start;
  int pitch;
};

// The present notes of a track, every pitch of each.
std::vector<HeldNote> NotesOf(uint32_t track) {
  std::vector<HeldNote> out;
  if (track >= tunewrightTracks.nTracks) return out;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    if (!TQNotePresent(&t.notes[i], static_cast<int>(track), -1.0f)) continue;
    for (int p = 0; p < t.notes[i].nPitches; ++p) out.push_back({t.notes[i].startTime, t.notes[i].pitch[p].midiPitch});
  }
  return out;
}

std::vector<int> SortedPitches(const std::vector<HeldNote>& notes) {
  std::vector<int> out;
  for (const HeldNote& n : notes) out.push_back(n.pitch);
  std::sort(out.begin(), out.end());
  return out;
}

// The MusicXML file's sounding notes as MIDI keys, sorted: every pitched
// note that does not continue a tie.
const char* const kMusicXMLPitches = R"PY(
import sys, xml.etree.ElementTree as ET
steps = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}
keys = []
for note in ET.parse(sys.argv[1]).getroot().iter('note'):
    pitch = note.find('pitch')
    if pitch is None:
        continue
    ties = [t.get('type') for t in note.findall('tie')]
    if 'stop' in ties and 'start' not in ties:
        continue
    alter = int(float(pitch.findtext('alter') or 0))
    keys.append(12 * (int(pitch.findtext('octave')) + 1) + steps[pitch.findtext('step')] + alter)
print(' '.join(str(k) for k in sorted(keys)))
)PY";

// The note-ons of a MIDI file as mido reads them: start in seconds (the
// file's own tempo map) and key, one a line.
const char* const kMidoOnsets = R"PY(
import sys, mido
t = 0.0
for m in mido.MidiFile(sys.argv[1]):
    t += m.time
    if m.type == 'note_on' and m.velocity > 0:
        print('%.4f %d' % (t, m.note))
)PY";

std::vector<int> ParseInts(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> out;
  for (int v; in >> v;) out.push_back(v);
  return out;
}

std::string RunPython(const std::string& folder, const char* program, const std::string& file) {
  const std::string script = folder + "/reader.py";
  std::ofstream(script) << program;
  int status = 0;
  const std::string out = export_test::runCommand("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

class RecordingRoad : public HeadlessShellTest {
 protected:
  // Runs the program on the wave with the script; the analysed notes of
  // the recording (track 0) before they are moved and the notes of the
  // notated track (track 1) as the run ends.
  void Run(const std::string& wave, const std::string& script) {
    const std::string path = root + "/script.txt";
    std::ofstream(path) << script;
    setenv("TW_SCRIPT", path.c_str(), 1);
    char name[] = "tunewright";
    std::string file = wave;
    char* argv[] = {name, file.data(), nullptr};
    const int observer = tb::AddTurnObserver([this] {
      if (tunewrightTracks.nTracks == 1 && !NotesOf(0).empty()) analysed = NotesOf(0);
      if (tunewrightTracks.nTracks > 1) notated = NotesOf(1);
    });
    EXPECT_EQ(TunewrightMain(2, argv), 0) << "the script ran to its end";
    tb::RemoveTurnObserver(observer);
    unsetenv("TW_SCRIPT");
  }

  // The steps of the road from the analysed notes to a MusicXML file.
  std::string RoadToMusicXML(const std::string& xml) const {
    std::ostringstream s;
    s << "menu " << kSelectAll << "\nwait-idle 5\nmenu " << kMoveToSelectedTracks << "\nwait-idle 30\n"
      << "menu " << kMakeScore << "\nwait-idle 60\nanswer-save " << xml << " " << kMusicXMLFormat << "\nmenu "
      << kScoreSaveAs << "\nwait-idle 5\n";
    return s.str();
  }

  std::vector<HeldNote> analysed, notated;
};

TEST_F(RecordingRoad, AnAnalysedMelodyIsNotatedWholeAndItsMIDIKeepsThePlayedTimes) {
  std::vector<midisynth::Note> played;
  const int tune[] = {67, 64, 65, 67, 72, 71, 69, 67, 65, 64, 62, 60};
  for (int i = 0; i < 12; ++i) played.push_back({0, 0, tune[i], 96, 0.3 + i * kBeat, 0.3 + (i + 0.9) * kBeat});
  const std::string wave = root + "/melody.wav", midi = root + "/melody.mid", xml = root + "/melody.xml";
  ASSERT_TRUE(WriteRendering(wave, played));
  std::ostringstream script;
  // Make Score with nothing notated, then the analysis saved as MIDI, then
  // the road.
  script << "wait-idle 120\nmenu " << kMakeScore << "\nwait-idle 5\nanswer-save " << midi << " " << kMIDIFormat
         << "\nmenu " << kWaveSaveAs << "\nwait-idle 5\n"
         << RoadToMusicXML(xml) << "answer-alert 3\nanswer-alert 3\nquit\n";
  Run(wave, script.str());

  bool named = false;
  for (const AlertRecord& a : Alert_History()) {
    const std::string text = Uni_ToUTF8(a.params[0]);
    named |= text.find("Select All") != std::string::npos && text.find("Move to Selected Tracks") != std::string::npos;
  }
  EXPECT_TRUE(named) << "Make Score on an analysed recording names the commands that notate it";

  ASSERT_GE(analysed.size(), 10u) << "the melody was analysed";
  // The analysis saved as MIDI: every analysed note at its played time.
  std::istringstream onsets(RunPython(root, kMidoOnsets, midi));
  std::vector<HeldNote> written;
  for (double start; onsets >> start;) {
    int key = 0;
    onsets >> key;
    written.push_back({static_cast<float>(start), key});
  }
  ASSERT_EQ(written.size(), analysed.size()) << "every analysed note is in the file";
  for (const HeldNote& w : written) {
    const bool found = std::any_of(analysed.begin(), analysed.end(), [&](const HeldNote& a) {
      return a.pitch == w.pitch && std::fabs(a.start - w.start) <= 0.06f;
    });
    EXPECT_TRUE(found) << "key " << w.pitch << " at " << w.start << " s sounds where it was played";
  }

  // The road: the notated track holds every analysed note, the score every
  // note of the notated track.
  EXPECT_EQ(SortedPitches(notated), SortedPitches(analysed));
  EXPECT_EQ(ParseInts(RunPython(root, kMusicXMLPitches, xml)), SortedPitches(notated));
}

TEST_F(RecordingRoad, AnAnalysedChordProgressionReachesTheScoreWithEveryChordTone) {
  std::vector<midisynth::Note> played;
  const int chords[][2] = {{60, 64}, {57, 60}, {53, 57}, {55, 59}, {64, 67}, {62, 65}, {59, 62}, {60, 64}};
  for (int c = 0; c < 8; ++c)
    for (const int key : chords[c]) played.push_back({0, 0, key, 90, 0.3 + 2 * c * kBeat, 0.3 + (2 * c + 1.9) * kBeat});
  const std::string wave = root + "/chords.wav", xml = root + "/chords.xml";
  ASSERT_TRUE(WriteRendering(wave, played));
  Run(wave, "wait-idle 120\n" + RoadToMusicXML(xml) + "answer-alert 3\nanswer-alert 3\nquit\n");

  ASSERT_GE(analysed.size(), 12u) << "the chords were analysed";
  EXPECT_EQ(SortedPitches(notated), SortedPitches(analysed));
  EXPECT_EQ(ParseInts(RunPython(root, kMusicXMLPitches, xml)), SortedPitches(notated))
      << "every chord tone of the notated track is in the score";
}

}  // namespace recording_road
