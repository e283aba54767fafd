// End to end: the files other programs read. A Standard MIDI File of the
// kind notation programs write (named .midi; an upbeat as a short first
// bar; a triplet; a bass part) is opened, its score made and kept as a
// score document, to which a hidden text is added as the text dialog
// stores one. The program, started on that document and driven by a
// headless script, saves it as MusicXML and as MIDI. The MusicXML is
// checked against the MusicXML 1.0 DTD with xmllint and read by Python's
// XML parser (and, where it is installed, imported by MuseScore); the MIDI
// file is read by python3-mido; and the MIDI file, opened in the program
// again, gives the song its barlines where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileExporting/export_test_util.h"
#include "platform/alerts.h"
#include "platform/toolbox/menu.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/midi_test_support.h"
#include "song/save_state.h"
#include "song/song_model.h"

namespace exchange_e2e_test {

namespace fs = std::filesystem;

constexpr uint32_t kTicks = 480;  // the file's ticks a quarter

// At 100 quarters a minute: an upbeat quarter (1/4, then 4/4 from its
// barline on); a flute plays G4, then C5, an eighth triplet D5 E5 F5, G5
// for a half and C5 for a whole bar; an acoustic bass (program 33, written
// with an octave clef) rests in the upbeat and plays C2, G1, then C2.
std::vector<uint8_t> TuneFile() {
  struct N {
    uint32_t on, off;
    uint8_t key;
  };
  const uint32_t bar = 4 * kTicks, one = kTicks;  // the first full bar starts after the upbeat
  const uint32_t third = kTicks / 3;
  auto track = [](uint8_t program, const std::vector<N>& notes) {
    Events e;
    e.program(0, program);
    uint32_t now = 0;
    for (const N& n : notes) {
      e.on(n.on - now, n.key);
      e.off(n.off - n.on, n.key);
      now = n.off;
    }
    return e.end();
  };
  const Events flute = track(73, {{0, one, 67},
                                  {one, one + kTicks, 72},
                                  {one + kTicks, one + kTicks + third, 74},
                                  {one + kTicks + third, one + kTicks + 2 * third, 76},
                                  {one + kTicks + 2 * third, one + 2 * kTicks, 77},
                                  {one + 2 * kTicks, one + bar, 79},
                                  {one + bar, one + 2 * bar, 72}});
  const Events bass =
      track(32, {{one, one + 2 * kTicks, 36}, {one + 2 * kTicks, one + bar, 31}, {one + bar, one + 2 * bar, 36}});
  const Events conductor = Events().tempo(0, 600000).timeSignature(0, 1, 2).timeSignature(one, 4, 2).end();
  return SMF(1, 3, static_cast<uint16_t>(kTicks)).chunk(conductor.b).chunk(flute.b).chunk(bass.b).bytes;
}

// The score's first note record of a stave: where a text that belongs to
// it goes, just after it.
int32_t AfterFirstNote(int stave) {
  for (int32_t at = 0; at < manuscriptPtr[stave];) {
    const char* record = manuscriptArea[stave] + at;
    const int32_t n = getnumbytesBounded(record, manuscriptPtr[stave] - at, CurrentScoreVersion);
    if (n <= 0) break;
    if (recordKind(record) == kBlockNote) return at + n;
    at += n;
  }
  return -1;
}

const char* const kMusicXMLReader = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print('date', root.findtext('identification/encoding/encoding-date'))
for m in root.iter('metronome'):
    print('metronome', m.findtext('beat-unit'), m.findtext('per-minute'))
for w in root.iter('words'):
    print('words', w.text)
for part in root.findall('part'):
    pid = part.get('id')
    measures = part.findall('measure')
    print(pid, 'measures', len(measures), 'implicit', [m.get('number') for m in measures if m.get('implicit') == 'yes'])
    for c in part.iter('clef'):
        print(pid, 'clef', c.findtext('sign'), c.findtext('line'), c.findtext('clef-octave-change') or '0')
    for m in measures:
        notes = []
        for n in m.findall('note'):
            p = n.find('pitch')
            what = 'rest' if n.find('rest') is not None else p.findtext('step') + (p.findtext('alter') or '') + p.findtext('octave')
            tm = n.find('time-modification')
            notes.append(what + ('/3' if tm is not None and tm.findtext('actual-notes') == '3' else ''))
        print(pid, m.get('number'), ' '.join(notes))
)PY";

// Every note of a MusicXML part where it sounds: the part, the onset in
// quarters from the start of the piece and the pitch, one a line in the
// order they sound; and any voice whose notes in a measure run past the
// measure's length ("overrun part measure voice").
const char* const kOnsetReader = R"PY(
import sys, xml.etree.ElementTree as ET
from fractions import Fraction
root = ET.parse(sys.argv[1]).getroot()
out = []
for part in root.findall('part'):
    pid = part.get('id')
    divisions, beats, beat_type, start = 1, 4, 4, Fraction(0)
    for m in part.findall('measure'):
        at, longest, ends = Fraction(0), Fraction(0), {}
        for e in m:
            if e.tag == 'attributes':
                divisions = int(e.findtext('divisions') or divisions)
                beats = int(e.findtext('time/beats') or beats)
                beat_type = int(e.findtext('time/beat-type') or beat_type)
            elif e.tag in ('backup', 'forward'):
                d = Fraction(int(e.findtext('duration')), divisions)
                at += -d if e.tag == 'backup' else d
            elif e.tag == 'note':
                d = Fraction(int(e.findtext('duration') or 0), divisions)
                if e.find('chord') is not None:
                    at -= last
                p = e.find('pitch')
                if p is not None:
                    name = p.findtext('step') + (p.findtext('alter') or '') + p.findtext('octave')
                    out.append((start + at, pid, name))
                voice = e.findtext('voice') or '1'
                ends[voice] = at + d
                at += d
                last = d
            longest = max(longest, at)
        length = Fraction(4 * beats, beat_type)
        for voice, end in ends.items():
            if end > length and m.get('implicit') != 'yes':
                print('overrun', pid, m.get('number'), voice)
        start += length if m.get('implicit') != 'yes' else longest
for onset, pid, name in sorted(out):
    print(pid, float(onset), name)
)PY";

// MuseScore's own file of an imported score: each staff's measures, the
// length of its first, its clef, tuplets, tempo (quarters a minute) and
// pitches.
const char* const kMuseScoreReader = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for staff in root.find('Score').findall('Staff'):
    measures = staff.findall('Measure')
    if not measures: continue
    clef = staff.find('.//Clef/concertClefType')
    tempo = staff.find('.//Tempo/tempo')
    print('staff', staff.get('id'), 'measures', len(measures), 'first', measures[0].get('len'),
          'clef', clef.text if clef is not None else '-', 'tuplets', len(staff.findall('.//Tuplet')),
          'tempo', round(float(tempo.text) * 60) if tempo is not None else '-')
    print('staff', staff.get('id'), 'pitches', ' '.join(p.text for p in staff.iter('pitch')))
)PY";

const char* const kMidiReader = R"PY(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print('division', f.ticks_per_beat)
for i, t in enumerate(f.tracks):
    now = 0
    seen = set()
    for m in t:
        now += m.time
        if m.type == 'time_signature':
            print(i, now, 'time', m.numerator, m.denominator)
        elif m.type == 'key_signature':
            print(i, now, 'key', m.key)
        elif m.type == 'set_tempo':
            print(i, now, 'tempo', round(mido.tempo2bpm(m.tempo)))
        elif m.type == 'note_on' and m.velocity > 0:
            print(i, now, 'on', m.note)
        if m.is_meta or m.type in ('program_change', 'control_change'):
            key = (now, str(m.copy(time=0)))
            if key in seen: print(i, now, 'repeated', m.type)
            seen.add(key)
)PY";

class ExchangeRun : public HeadlessShellTest {
 protected:
  void TearDown() override {
    TQoutputSaved = 1;
    outputSaved = true;
    ShellShutDown();
    HeadlessShellTest::TearDown();
  }

  // The program, started on `file` and driven by script, to its end.
  void RunProgram(const std::string& file, const std::string& script) {
    TQoutputSaved = 1;
    outputSaved = true;
    ShellShutDown();
    ShellResetForTesting();
    Alert_ClearHistory();
    const std::string scriptPath = root + "/script.txt";
    std::ofstream(scriptPath) << script;
    setenv("TW_SCRIPT", scriptPath.c_str(), 1);
    char name[] = "tunewright";
    std::string argument = file;
    char* argv[] = {name, argument.data(), nullptr};
    EXPECT_EQ(TunewrightMain(2, argv), 0);
    unsetenv("TW_SCRIPT");
  }

  std::string Python(const char* program, const std::string& file) {
    const std::string script = root + "/read.py";
    std::ofstream(script) << program;
    int status = 0;
    const std::string out = export_test::runCommand("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // A MIDI file of one note track in 4/4 at `tempo` microseconds a quarter,
  // opened, Make Score, saved As MusicXML: the file's path, checked valid.
  std::string ScoreOfMidiTrack(const std::string& name, const Events& track, uint32_t tempo) {
    const std::string midi = root + "/" + name + ".mid", xml = root + "/" + name + ".xml";
    const Events conductor = Events().tempo(0, tempo).timeSignature(0, 4, 2).end();
    const std::vector<uint8_t> bytes =
        SMF(1, 2, static_cast<uint16_t>(kTicks)).chunk(conductor.b).chunk(track.b).bytes;
    std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    EXPECT_EQ(RunScriptSteps("open " + midi + "\nwait-idle 3\n", "open"), "");
    tb::ClearMenuBar();
    tb::SetMenuBar(tb::GetNewMBar(176));
    EXPECT_EQ(RunScriptSteps("menu 25313\nwait-idle 3\nanswer-save " + xml + " 5\nmenu 25205\nwait-idle 1\n", "score"),
              "");
    EXPECT_TRUE(fs::exists(xml));
    EXPECT_EQ(export_test::validateMusicXML(xml), "");
    return xml;
  }

  // A MIDI track (program 0, 120 quarters a minute) whose MusicXML score is
  // to hold `pitches`, the onset reader's lines.
  struct TrackCase {
    const char* what;
    const char* name;
    std::vector<TrackNote> notes;
    const char* pitches;
  };
  // Each case in a freshly started program. The reader lists a chord's
  // pitches in the order written (alteration as a number: G12 is G#2), so
  // the lines are compared sorted.
  void ExpectScorePitches(const std::vector<TrackCase>& cases) {
    for (const TrackCase& c : cases) {
      ShellShutDown();
      ShellResetForTesting();
      ASSERT_TRUE(ShellStartUp());
      const std::string xml = ScoreOfMidiTrack(c.name, noteTrack(c.notes, 0), 500000);
      ASSERT_FALSE(HasFailure()) << c.what;
      const std::string out = Python(kOnsetReader, xml);
      std::vector<std::string> lines, expected;
      std::istringstream got(out), want(c.pitches);
      for (std::string l; std::getline(got, l);) lines.push_back(l);
      for (std::string l; std::getline(want, l);) expected.push_back(l);
      std::sort(lines.begin(), lines.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(lines, expected) << c.what << "\n" << out;
    }
  }
};

TEST_F(ExchangeRun, AScoreFromAMIDIFileReachesOtherProgramsAsItStands) {
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) GTEST_SKIP() << "python3-mido is missing";
  ASSERT_TRUE(ShellStartUp());
  const std::string midi = root + "/Tune.midi", document = root + "/Tune.opt";
  const std::vector<uint8_t> bytes = TuneFile();
  std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

  // The file is opened by its .midi name, and its score made.
  ASSERT_EQ(RunScriptSteps("open " + midi + "\nwait-idle 3\n", "open"), "");
  EXPECT_TRUE(Alert_History().empty());
  ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  tb::ClearMenuBar();
  tb::SetMenuBar(tb::GetNewMBar(176));
  ASSERT_EQ(RunScriptSteps("menu 25313\nwait-idle 3\n", "make score"), "");
  ASSERT_GE(NumPages, 1);
  ASSERT_GE(openScan.numStaves, 3) << "a stave for each part";

  // A hidden text after the flute's first note, as the text dialog stores
  // a text with its hidden box ticked.
  const int32_t at = AfterFirstNote(1);
  ASSERT_GT(at, 0);
  Bytes channel = channelBytes(1);
  const Bytes hidden = relativeText(kMiscStaffText, 0, 0, u"~rit.", CurrentScoreVersion);
  channel.insert(channel.begin() + at, hidden.begin(), hidden.end());
  setChannel(1, channel);
  ASSERT_EQ(RunScriptSteps("answer-save " + document + " 0\nmenu 25205\nwait-idle 1\n", "save"), "");
  ASSERT_TRUE(fs::exists(document));

  // The program on the document: Save As MusicXML, then MIDI.
  const std::string xml = root + "/Tune.xml", exported = root + "/Tune.mid";
  RunProgram(document, "wait-idle 5\nanswer-save " + xml + " 5\nmenu 25205\nwait-idle 1\nanswer-save " + exported +
                           " 3\nmenu 25205\nwait-idle 1\nquit\n");
  ASSERT_TRUE(fs::exists(xml));
  ASSERT_TRUE(fs::exists(exported));

  // MusicXML: valid, dated, its tempo a metronome mark, the hidden text
  // not printed, the bass's octave clef, the upbeat an implicit measure,
  // the triplet's notes.
  EXPECT_EQ(export_test::validateMusicXML(xml), "");
  std::ifstream in(xml, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find('~'), std::string::npos);
  EXPECT_EQ(text.find("&lt;"), std::string::npos) << "no symbol names as text";
  const std::string read = Python(kMusicXMLReader, xml);
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  EXPECT_NE(read.find(std::string("date ") + today + "\n"), std::string::npos) << read;
  EXPECT_NE(read.find("metronome quarter 100\n"), std::string::npos) << read;
  EXPECT_EQ(read.find("words"), std::string::npos) << read;
  EXPECT_NE(read.find("P1 measures 3 implicit ['1']\n"), std::string::npos) << read;
  EXPECT_NE(read.find("P2 measures 3 implicit ['1']\n"), std::string::npos) << read;
  EXPECT_NE(read.find("P2 clef F 4 -1\n"), std::string::npos) << read;
  EXPECT_NE(read.find("P1 1 G4\n"), std::string::npos) << read;
  EXPECT_NE(read.find("P1 2 C5 D5/3 E5/3 F5/3 G5\n"), std::string::npos) << read;
  EXPECT_NE(read.find("P2 2 C2 G1\n"), std::string::npos) << "the bass sounds where it was played: " << read;

  // A notation program, where one is installed, imports the MusicXML as the
  // score stands: no complaint, the pickup a bar of a quarter, the tempo,
  // the triplet, the bass's octave clef and the bass where it sounds.
  if (std::system("command -v mscore3 >/dev/null 2>&1") == 0) {
    const std::string home = root + "/musescore", score = root + "/Tune.mscx";
    fs::create_directories(home + "/run");
    fs::permissions(home + "/run", fs::perms::owner_all);
    int status = 0;
    const std::string said = export_test::runCommand("HOME='" + home + "' XDG_RUNTIME_DIR='" + home +
                                                         "/run' QT_QPA_PLATFORM=offscreen timeout 120 mscore3 -o '" +
                                                         score + "' '" + xml + "' 2>&1",
                                                     &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.find("not a valid MusicXML file"), std::string::npos) << said;
    const std::string imported = Python(kMuseScoreReader, score);
    EXPECT_EQ(imported,
              "staff 1 measures 3 first 1/4 clef G tuplets 1 tempo 100\n"
              "staff 1 pitches 67 72 74 76 77 79 72\n"
              "staff 2 measures 3 first 1/4 clef F8vb tuplets 0 tempo -\n"
              "staff 2 pitches 36 31 36\n");
  }

  // MIDI: the upbeat's 1/4 then 4/4, each once; the triplet on exact
  // thirds of the beat; keys only at bar starts; nothing repeated.
  const std::string heard = Python(kMidiReader, exported);
  EXPECT_NE(heard.find("division 256\n"), std::string::npos) << heard;
  std::istringstream lines(heard);
  std::string line, times, ons;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string track, tick, kind;
    words >> track >> tick >> kind;
    if (kind == "time") times += tick + " " + line.substr(line.find("time") + 5) + "; ";
    if (kind == "on" && track == "1") ons += tick + " ";
    if (kind == "key") {
      const long t = std::stol(tick);
      EXPECT_TRUE(t == 0 || (t - 256) % 1024 == 0) << "a key signature mid-bar: " << line;
    }
    EXPECT_NE(kind, "repeated") << line;
  }
  EXPECT_EQ(times, "0 1 4; 256 4 4; ") << heard;
  EXPECT_EQ(ons, "0 256 512 597 683 768 1280 ") << heard;

  // The score's MIDI file opened again: its bars where the score has them.
  TQoutputSaved = 1;
  outputSaved = true;
  ShellShutDown();
  ShellResetForTesting();
  Alert_ClearHistory();
  ASSERT_TRUE(ShellStartUp());
  ASSERT_EQ(RunScriptSteps("open " + exported + "\nwait-idle 3\n", "reopen"), "");
  EXPECT_TRUE(Alert_History().empty());
  ASSERT_GE(tunewrightTracks.nTracks, 1u);
  const TunewrightTrack& t = tunewrightTracks.track[0];
  EXPECT_EQ(t.timeSigNumerator, 4);
  EXPECT_EQ(t.timeSigDenominator, 4);
  ASSERT_GE(t.nBarlines, 2u);
  // A bar of 4/4 at 100 lasts 2.4 s; the upbeat stands its quarter (0.6 s)
  // before the first barline.
  EXPECT_NEAR(t.barlineTime[0], 2.4, t.sampleBlockDuration);
  EXPECT_NEAR(t.barlineTime[1], 4.8, t.sampleBlockDuration);
  ASSERT_GE(t.nNotes, 1u);
  EXPECT_NEAR(t.notes[0].origStartTime, 1.8, t.sampleBlockDuration);
}

// A MIDI file named .midi opens by every road a file takes into the
// program, as one named .mid does.
TEST_F(ExchangeRun, AMIDIFileNamedDotMidiOpensByEveryRoad) {
  const std::string midi = root + "/Tune.midi";
  const std::vector<uint8_t> bytes = TuneFile();
  std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  const struct {
    const char* road;
    std::string steps;
  } roads[] = {
      {"named on the command line (the open-documents event)", "open " + midi},
      {"dropped on the program", "drop 100 " + std::to_string(tb::GetMBarHeight() + 10) + " " + midi},
      {"chosen in the Open dialog", "answer-open " + midi + "\nmenu 25101"},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    TQoutputSaved = 1;
    ShellShutDown();
    ShellResetForTesting();
    Alert_ClearHistory();
    ASSERT_TRUE(ShellStartUp());
    ASSERT_EQ(RunScriptSteps(r.steps + "\nwait-idle 3\n", "open"), "");
    EXPECT_TRUE(Alert_History().empty());
    EXPECT_EQ(tunewrightTracks.nTracks, 2u) << "the flute and the bass";
  }
}

// Waves as sox writes them: a 32-bit one has an extensible header; an
// empty one and one of 10 ms. Each opens with the right notes or says
// clearly why it does not.
TEST_F(ExchangeRun, WavesOfOtherProgramsOpenWithTheirNotesOrAClearMessage) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is missing";
  ASSERT_TRUE(ShellStartUp());
  auto notesOf = [](const TunewrightTrack& t) {
    std::string pitches;
    for (uint32_t i = 0; i < t.nNotes; ++i) pitches += std::to_string(t.notes[i].pitch[0].midiPitch) + " ";
    return pitches;
  };
  const struct {
    const char* name;
    std::string made;     // sox's arguments after the file name
    std::string pitches;  // the notes found; empty: refused
    bool alert;
  } cases[] = {
      {"16-bit, the plain header", "synth 0.6 sine 440 : synth 0.6 sine 523.25", "69 72 ", false},
      {"32-bit integer: an extensible header", "synth 0.6 sine 440 : synth 0.6 sine 523.25", "69 72 ", false},
      {"empty", "synth 1 sine 440 trim 0 0", "", true},
      {"10 ms", "synth 0.01 sine 440", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wave = root + "/wave.wav";
    const std::string bits = std::string(c.name).rfind("32", 0) == 0 ? "-b 32 -e signed-integer" : "-b 16";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 " + bits + " '" + wave + "' " + c.made).c_str()), 0);
    Alert_ClearHistory();
    // Opening over the last wave's unsaved analysis asks first: not saved.
    ASSERT_EQ(RunScriptSteps("answer-alert 4\nopen " + wave + "\nwait-idle 10\n", "open"), "");
    std::string said;
    for (const AlertRecord& a : Alert_History()) {
      const std::string text = Uni_ToUTF8(a.params[0]);
      if (text.rfind("The analysis has changed since it was last saved.", 0) != 0) said += text + "\n";
    }
    EXPECT_EQ(!said.empty(), c.alert) << said;
    if (c.alert) continue;
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    EXPECT_EQ(notesOf(tunewrightTracks.track[0]), c.pitches);
  }
}

// A MIDI file opened after a wave in one session: the wave's track (no
// rhythm, its barlines) leaves nothing behind, so the song has the bars and
// the MusicXML export the measures and notes that the file gives when it
// is the first one opened.
TEST_F(ExchangeRun, AFileOpenedAfterAWaveHasItsOwnBarsAndExport) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is missing";
  const std::string midi = root + "/Tune.mid", wave = root + "/wave.wav";
  const std::vector<uint8_t> bytes = TuneFile();
  std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + wave + "' synth 2 sine 440").c_str()), 0);
  const char* const measures = R"PY(
import sys, xml.etree.ElementTree as ET
for part in ET.parse(sys.argv[1]).getroot().findall('part'):
  print(' | '.join(' '.join(p.findtext('step') + p.findtext('octave') for p in m.findall('note/pitch'))
                   for m in part.findall('measure')))
)PY";
  struct Run {
    std::vector<float> barlines;
    std::string exported;
  };
  // Opens the steps' files in a freshly started program, then saves the
  // wave view's MusicXML.
  const auto open = [&](const std::string& steps, const std::string& xml) {
    Run run;
    TQoutputSaved = 1;
    outputSaved = true;
    ShellShutDown();
    ShellResetForTesting();
    EXPECT_TRUE(ShellStartUp());
    EXPECT_EQ(RunScriptSteps(steps, "open"), "");
    tb::ClearMenuBar();
    tb::SetMenuBar(tb::GetNewMBar(176));
    EXPECT_EQ(RunScriptSteps("answer-save " + xml + " 2\nmenu 25305\nwait-idle 1\n", "export"), "");
    const TunewrightTrack& t = tunewrightTracks.track[0];
    run.barlines.assign(t.barlineTime, t.barlineTime + t.nBarlines);
    run.exported = Python(measures, xml);
    return run;
  };
  const Run alone = open("open " + midi + "\nwait-idle 3\n", root + "/alone.xml");
  ASSERT_GE(alone.barlines.size(), 2u);
  ASSERT_FALSE(alone.exported.empty());
  const Run second = open("open " + wave + "\nwait-idle 10\nanswer-alert 4\nopen " + midi + "\nwait-idle 3\n",
                          root + "/second.xml");
  ASSERT_EQ(tunewrightTracks.nTracks, 2u) << "the flute and the bass, and no wave track";
  EXPECT_EQ(second.barlines, alone.barlines);
  EXPECT_EQ(second.exported, alone.exported);
}

// A song whose barlines run a bar past its music, as the silence after a
// recording gives: the wave view's MusicXML and NIFF exports have the bars
// of the music, as Make Score and Save As from the score window have.
TEST_F(ExchangeRun, TheWaveViewsExportsEndWithTheMusic) {
  ASSERT_TRUE(ShellStartUp());
  TunewrightTrack& t = StartMadeScoreTrack();
  t.timeSigNumerator = 3;
  AddMadeScoreNotes(18);  // six bars of quarter notes
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(t.nBarlines, 6u);
  t.barlineTime[t.nBarlines] = t.barlineTime[t.nBarlines - 1] + 1.5f;  // a bar of silence
  ++t.nBarlines;

  const std::string direct = root + "/direct.xml", niff = root + "/direct.nif", made = root + "/made.xml";
  tb::ClearMenuBar();
  tb::SetMenuBar(tb::GetNewMBar(176));
  ASSERT_EQ(RunScriptSteps("answer-save " + direct + " 2\nmenu 25305\nwait-idle 1\nanswer-save " + niff +
                               " 3\nmenu 25305\nwait-idle 1\n",
                           "wave view exports"),
            "");
  RunMakeScoreCommand();
  ASSERT_EQ(RunScriptSteps("answer-save " + made + " 5\nmenu 25205\nwait-idle 1\n", "score window export"), "");
  const char* const measures = R"PY(
import sys, xml.etree.ElementTree as ET
part = ET.parse(sys.argv[1]).getroot().find('part')
last = part.findall('measure')[-1]
print(len(part.findall('measure')), 'notes in the last' if last.find('note/pitch') is not None else 'rests in the last')
)PY";
  EXPECT_EQ(Python(measures, direct), "6 notes in the last\n");
  EXPECT_EQ(Python(measures, made), "6 notes in the last\n");
  // NIFF: a measure-start time slice opens each bar after the first.
  int status = 0;
  const std::string walked = export_test::runCommand("/usr/bin/python3 '" + std::string(std::getenv("TW_SOURCE_DIR")) +
                                                         "/FileExporting/testdata/niff/walk_rifx.py' '" + niff + "'",
                                                     &status);
  ASSERT_EQ(status, 0) << walked;
  size_t starts = 0;
  for (size_t at = walked.find("\ntmsl 01"); at != std::string::npos; at = walked.find("\ntmsl 01", at + 1)) ++starts;
  EXPECT_EQ(starts, 6u) << walked;
}

// One MIDI track of two lines that overlap, so the score writes them as two
// voices of one stave: beside the upper line's triplet the lower one moves
// on an eighth, and in the second bar the upper line's eighths stand over
// the lower line's quarter rest. The MusicXML that Save As writes puts
// every note where it sounds and no voice past its bar.
TEST_F(ExchangeRun, TwoVoicesOfOneTrackReachMusicXMLWhereTheySound) {
  ASSERT_TRUE(ShellStartUp());
  const uint32_t q = kTicks, third = kTicks / 3, e = kTicks / 2, bar = 4 * kTicks;
  const Events track = noteTrack({{0, q, 72},
                                  {0, 3 * e, 64},
                                  {q, q + third, 74},
                                  {q + third, q + 2 * third, 76},
                                  {3 * e, 2 * q, 65},
                                  {q + 2 * third, 2 * q, 77},
                                  {2 * q, bar, 79},
                                  {2 * q, bar, 64},
                                  {bar, bar + 3 * q, 76},
                                  {bar, bar + 2 * q, 60},
                                  {bar + 2 * q, bar + 3 * q, 55},
                                  {bar + 3 * q, bar + 3 * q + e, 74},
                                  {bar + 3 * q + e, 2 * bar, 72}},
                                 0);
  const std::string xml = ScoreOfMidiTrack("Voices", track, 600000);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Python(kOnsetReader, xml),
            "P1 0.0 C5\nP1 0.0 E4\nP1 1.0 D5\nP1 1.3333333333333333 E5\nP1 1.5 F4\nP1 1.6666666666666667 F5\n"
            "P1 2.0 E4\nP1 2.0 G5\nP1 4.0 C4\nP1 4.0 E5\nP1 6.0 G3\nP1 7.0 D5\nP1 7.5 C5\n");
}

// A MIDI file written on the grid: a sixteenth after a dotted eighth, with
// a rest after it, is meant where it stands. Make Score and Save As keep it
// on the last sixteenth of its beat, not moved onto the next beat.
TEST_F(ExchangeRun, AWrittenOffBeatNoteReachesMusicXMLWhereItIs) {
  ASSERT_TRUE(ShellStartUp());
  const uint32_t q = kTicks, s = kTicks / 4, bar = 4 * kTicks;
  const Events track =
      noteTrack({{0, q, 72}, {q, q + 3 * s, 74}, {q + 3 * s, 2 * q, 76}, {3 * q, bar, 77}, {bar, 2 * bar, 79}}, 0);
  const std::string xml = ScoreOfMidiTrack("OffBeat", track, 500000);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Python(kOnsetReader, xml), "P1 0.0 C5\nP1 1.0 D5\nP1 1.75 E5\nP1 3.0 F5\nP1 4.0 G5\n");
}


// A chord wider than a stave's lines reach in the clef its part mostly
// needs: a treble part with a chord down to G#2, and a bass part with a
// chord up to F#5; and a low G2 struck by one voice while the other holds
// a high D6 tied over the half bar, where no clef may come between the
// tied pieces. Make Score puts each chord on a clef where every head has
// its own line, and Save As writes every pitch as it sounds, none an
// octave nearer the stave.
TEST_F(ExchangeRun, AChordBeyondItsStavesLinesReachesMusicXMLAtItsPitches) {
  ASSERT_TRUE(ShellStartUp());
  const uint32_t q = kTicks, bar = 4 * kTicks;
  ExpectScorePitches({
      {"a treble part's chord down to G#2",
       "Low",
       {{0, q, 72}, {q, 2 * q, 74}, {2 * q, 3 * q, 76}, {3 * q, bar, 77},
        {bar, 2 * bar, 44}, {bar, 2 * bar, 64}, {bar, 2 * bar, 71},
        {2 * bar, 3 * bar, 79}},
       "P1 0.0 C5\nP1 1.0 D5\nP1 2.0 E5\nP1 3.0 F5\nP1 4.0 B4\nP1 4.0 E4\nP1 4.0 G12\nP1 8.0 G5\n"},
      {"a bass part's chord up to F#5",
       "High",
       {{0, q, 48}, {q, 2 * q, 50}, {2 * q, 3 * q, 52}, {3 * q, bar, 53},
        {bar, 2 * bar, 48}, {bar, 2 * bar, 67}, {bar, 2 * bar, 78},
        {2 * bar, 3 * bar, 41}},
       "P1 0.0 C3\nP1 1.0 D3\nP1 2.0 E3\nP1 3.0 F3\nP1 4.0 C3\nP1 4.0 F15\nP1 4.0 G4\nP1 8.0 F2\n"},
      {"a low note struck under another voice's tied high note",
       "Tied",
       {{0, q, 72}, {q, q + q / 2, 74}, {q + q / 2, 2 * q + q / 2, 86}, {2 * q + q / 2, 3 * q, 84},
        {3 * q, bar, 72}, {0, q, 50}, {q, q + q / 4, 56}, {2 * q, 2 * q + q / 2, 43},
        {2 * q + q / 2, 3 * q, 47}, {3 * q, bar, 48}},
       "P1 0.0 C5\nP1 0.0 D3\nP1 1.0 A-13\nP1 1.0 D5\nP1 1.5 D6\nP1 2.0 D6\nP1 2.0 G2\nP1 2.5 B2\nP1 2.5 C6\n"
       "P1 3.0 C3\nP1 3.0 C5\n"},
  });
}

// Each tie of a MusicXML file as its reader pairs them: a start stands
// open in its voice until a later note of that voice at the same pitch
// stops it. Prints one line per tie that pairs ("tie P1 C5"), and one per
// start nothing stops or stop nothing started.
const char* const kTieReader = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
out = []
for part in root.findall('part'):
    pid, open_ties = part.get('id'), {}
    for m in part.findall('measure'):
        for e in m.findall('note'):
            p = e.find('pitch')
            if p is None:
                continue
            name = p.findtext('step') + (p.findtext('alter') or '') + p.findtext('octave')
            key = (e.findtext('voice') or '1', name)
            types = [t.get('type') for t in e.findall('tie')]
            if 'stop' in types:
                if open_ties.pop(key, None):
                    out.append('tie %s %s' % (pid, name))
                else:
                    out.append('stop without start %s v%s %s' % (pid, key[0], name))
            if 'start' in types:
                if key in open_ties:
                    out.append('start never stopped %s v%s %s' % (pid, key[0], name))
                open_ties[key] = True
    for key in open_ties:
        out.append('start never stopped %s v%s %s' % (pid, key[0], key[1]))
print('\n'.join(sorted(out)))
)PY";

// A chord held over the barline while one of its notes ends there: Make
// Score ties the notes that go on and Save As writes a tie start only on
// the notes the next chord continues, each stopped at its pitch. A melody
// high above the treble stave is written at the pitches played, none an
// octave lower.
TEST_F(ExchangeRun, TiesAndFarLedgerLinesReachMusicXMLAsPlayed) {
  ASSERT_TRUE(ShellStartUp());
  const uint32_t q = kTicks, bar = 4 * kTicks;
  const Events chords = noteTrack({{0, 2 * q, 67},
                                   {2 * q, bar + q, 72},
                                   {2 * q, bar + q, 76},
                                   {2 * q, bar, 79},
                                   {bar + q, 2 * bar, 74}},
                                  0);
  const std::string xml = ScoreOfMidiTrack("PartTie", chords, 500000);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Python(kTieReader, xml), "tie P1 C5\ntie P1 E5\n");

  ShellShutDown();
  ShellResetForTesting();
  ASSERT_TRUE(ShellStartUp());
  const Events high = noteTrack({{0, q, 93}, {q, 2 * q, 95}, {2 * q, 3 * q, 96}, {3 * q, bar, 91}}, 0);
  const std::string highXml = ScoreOfMidiTrack("High", high, 500000);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Python(kOnsetReader, highXml), "P1 0.0 A6\nP1 1.0 B6\nP1 2.0 C7\nP1 3.0 G6\n");
}

// The accidentals a bar shows hold for every reader of the MusicXML as the
// score shows them: an upper voice's C sharp struck in the next bar while a
// lower voice holds a note tied over the barline, and a G natural after a G
// sharp and two clef changes in one bar, are written at the pitches played.
TEST_F(ExchangeRun, AccidentalsOfTheScoreReachMusicXMLAtThePitchesPlayed) {
  ASSERT_TRUE(ShellStartUp());
  const uint32_t q = kTicks, bar = 4 * kTicks;
  ExpectScorePitches({
      {"C sharp struck beside a note tied over the barline",
       "TiedOver",
       {{0, q, 73}, {q, 2 * q, 76}, {2 * q, 3 * q, 77}, {3 * q, bar, 79}, {bar, bar + q, 73},
        {bar + q, bar + 2 * q, 76}, {bar + 2 * q, bar + 3 * q, 77}, {bar + 3 * q, 2 * bar, 72}, {0, 2 * q, 64},
        {2 * q, bar + 2 * q, 62}, {bar + 2 * q, 2 * bar, 60}},
       "P1 0.0 C15\nP1 0.0 E4\nP1 1.0 E5\nP1 2.0 D4\nP1 2.0 F5\nP1 3.0 G5\nP1 4.0 C15\nP1 4.0 D4\nP1 5.0 E5\n"
       "P1 6.0 C4\nP1 6.0 F5\nP1 7.0 C5\n"},
      {"G natural after G sharp and clefs in one bar",
       "Clefs",
       {{0, q, 72}, {q, 2 * q, 74}, {2 * q, 3 * q, 76}, {3 * q, bar, 77}, {bar, bar + q, 68}, {bar + q, bar + 2 * q, 40},
        {bar + 2 * q, bar + 3 * q, 38}, {bar + 3 * q, 2 * bar, 67}, {2 * bar, 3 * bar, 72}},
       "P1 0.0 C5\nP1 1.0 D5\nP1 2.0 E5\nP1 3.0 F5\nP1 4.0 G14\nP1 5.0 E2\nP1 6.0 D2\nP1 7.0 G4\nP1 8.0 C5\n"},
  });
}

}  // namespace exchange_e2e_test
