// Instrument recognition in a whole headless run: start-up loads the
// shipped instrument files without a message, and the first quit writes the
// empty instrument harmonic-group store and no instrument data file;
// rendered notes are identified, painted in their instrument's colour and
// separated onto a track of their instrument.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio_io/wave_loader.h"
#include "instruments/instrument_data.h"
#include "instruments/instrument_table.h"
#include "platform/midi_synth.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "song/harmonic_group.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "waveview/mappings.h"
#include "waveview/scrolling.h"
#include "waveview/test_window.h"
#include "waveview/waveview_size.h"
#include "platform/alerts.h"
#include "runtime/paths.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "spectrum/instrument_models.h"

namespace {

class InstrumentsRun : public HeadlessShellTest {};

TEST_F(InstrumentsRun, StartUpLoadsTheShippedFilesAndTheFirstQuitWritesAnEmptyStore) {
  const std::string store = Filename_SemiPosixToPosix(MusicPagesFilePath(u"Default.ihg").c_str());
  ASSERT_FALSE(std::filesystem::exists(store));
  ASSERT_TRUE(ShellStartUp());
  EXPECT_EQ(g_TQnInstruments, 0u) << "the shipped TQInst.dat has no definitions";
  EXPECT_GT(g_TQnTimbreDescs, 100u) << "the shipped idat's timbres";
  EXPECT_EQ(std::u16string(g_TQInstrumentDescs[11]->name), u"Clarinet");
  for (const AlertRecord& a : Alert_History()) ADD_FAILURE() << "alert " << a.resourceId;
  tb::StartScript("wait-idle 1\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
  EXPECT_EQ(tb::ScriptError(), "");
  std::ifstream in(store, std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes, std::vector<char>(8, 0)) << "next id 0 and no groups";
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(MusicPagesFilePath(u"idat").c_str())));
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(MusicPagesFilePath(u"idat_training").c_str())));
  EXPECT_EQ(g_TQnTimbreDescs, 0u) << "freed at shut-down";
}

// Three notes of one instrument, rendered through the General MIDI
// SoundFont, are opened, identified as after a recording (one note at a
// time, the track adapted to its instrument) and painted in the
// instrument's colour, or separated onto a track of their instrument.
class InstrumentColoursRun : public HeadlessShellTest {
 public:
  std::string WriteTones(int program, const char* soundFont = midisynth::kDefaultSoundFont,
                         const std::vector<int>& keys = {64, 67, 70}) {
    std::vector<midisynth::Note> notes;
    double start = 0.3;
    for (int key : keys) {
      notes.push_back({0, program, key, 96, start, start + 0.7});
      start += 1.0;
    }
    std::vector<int16_t> samples;
    std::string error;
    EXPECT_TRUE(midisynth::RenderNotes(soundFont, notes, 44100, start + 0.5, 1.0, samples, error))
        << error;
    const std::string path = root + "/tones.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    return path;
  }
  static bool WaitForAnalysis(double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (TQWaveLoadInProgress()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      tb::RunCurrentEventLoop(0.01);
    }
    tb::RunCurrentEventLoop(0.05);
    return true;
  }
  // How many pixels of a column of the wave view have exactly the colour
  // (8-bit channels).
  static int PixelsOfColour(int column, int top, int bottom, unsigned r, unsigned g, unsigned b) {
    tb::GrafPtr screen = tb::ComposeScreen();
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      const tb::Point global = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(column)});
      const tb::RGBColor c = tb::PixelColor(screen, tb::GetBufferPixel(screen, global.h, global.v));
      n += c.red >> 8 == r && c.green >> 8 == g && c.blue >> 8 == b;
    }
    return n;
  }
  // Opens, identifies and paints the notes of a program; the number of
  // notes whose trace shows the colour.
  int NotesInColour(int program, const std::string& shot, unsigned r, unsigned g, unsigned b) {
    const std::string wave = WriteTones(program);
    EXPECT_EQ(RunScriptSteps("open " + wave + "\nwait-idle 2\n", "open"), "");
    EXPECT_TRUE(WaitForAnalysis(120)) << "the analysis did not finish";
    EXPECT_TRUE(WindowExists(waveviewWin));
    g_TQMaxSimultaneousNotes = 1;
    TQResetInstrumentAllocations();
    TQCalculateInstrumentIdsForNotes(true, true);
    waveviewTimeZoomFit = false;
    waveviewTimeZoom = 64.0f / waveviewTimeScale;
    waveviewHScroll = 0;
    Window_ForceWholeRedraw(waveviewWin);
    EXPECT_EQ(RunScriptSteps("wait-idle 1\nscreenshot " + root + "/" + shot + "\n", "paint"), "");
    const TunewrightTrack& t = TQCurrentTrack();
    const double pps = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
    int shown = 0;
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      const NotesFound& n = t.notes[i];
      const int column = waveviewTimeOrigin() - 1 +
                         static_cast<int>(std::ceil((n.harmonicStartTime + n.harmonicEndTime) / 2 * pps - waveviewHScroll));
      const int row = TQTestNoteRow(n) + 1 - waveviewVScroll;
      shown += PixelsOfColour(column, row - 20, row + 20, r, g, b) > 0;
    }
    return shown;
  }
};

TEST_F(InstrumentColoursRun, FluteNotesShowInLightPink) {
  ASSERT_TRUE(ShellStartUp());
  EXPECT_GE(NotesInColour(73, "flute.png", 255, 176, 176), 3);
}

TEST_F(InstrumentColoursRun, ClarinetNotesShowInLightRed) {
  ASSERT_TRUE(ShellStartUp());
  EXPECT_GE(NotesInColour(71, "clarinet.png", 255, 64, 64), 3);
}

// Separate Instruments on a rendered melody of a program, on semitones
// between those the shipped instrument data was learnt from, whose notes are
// identified as after a recording: the track holding most of the notes
// afterwards, which must be a track of the instrument played (made for the
// notes unless the melody's track already was of it).
const TunewrightTrack* SeparatedMelody(InstrumentColoursRun& run, int program, const std::vector<int>& keys) {
  const std::string wave = run.WriteTones(program, midisynth::kDefaultSoundFont, keys);
  EXPECT_EQ(RunScriptSteps("open " + wave + "\nwait-idle 2\n", "open"), "");
  EXPECT_TRUE(InstrumentColoursRun::WaitForAnalysis(120)) << "the analysis did not finish";
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_GE(TQCurrentTrack().nNotes, keys.size());
  g_TQMaxSimultaneousNotes = 1;
  TQResetInstrumentAllocations();
  TQCalculateInstrumentIdsForNotes(true, true);
  EXPECT_EQ(RunScriptSteps("menu 13801\nwait-idle 1\n", "separate"), "");
  const TunewrightTrack* most = nullptr;
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    if (!most || tunewrightTracks.track[t].nNotes > most->nNotes) most = &tunewrightTracks.track[t];
  return most;
}

TEST_F(InstrumentColoursRun, SeparateInstrumentsMovesAFluteMelodyToAFluteTrack) {
  ASSERT_TRUE(ShellStartUp());
  const TunewrightTrack* melody = SeparatedMelody(*this, 73, {61, 64, 67});
  ASSERT_NE(melody, nullptr);
  constexpr uint16_t kFlute = 9;
  EXPECT_EQ(melody->instrumentId, kFlute) << "a flute track holds the melody";
  EXPECT_GE(melody->nNotes, 3u) << "the melody's notes moved to it";
  TQoutputSaved = 1;
  ShellShutDown();
}

// The same for a bowed and a struck melody.
struct Melody {
  const char* name;
  int program;
  uint16_t id;  // the instrument's
  std::vector<int> keys;
};
void PrintTo(const Melody& m, std::ostream* os) { *os << m.name; }

class SeparateInstrumentsRun : public InstrumentColoursRun, public ::testing::WithParamInterface<Melody> {};

TEST_P(SeparateInstrumentsRun, LeavesTheMelodyOnATrackOfItsInstrument) {
  const Melody& m = GetParam();
  ASSERT_TRUE(ShellStartUp());
  const TunewrightTrack* melody = SeparatedMelody(*this, m.program, m.keys);
  ASSERT_NE(melody, nullptr);
  EXPECT_EQ(melody->instrumentId, m.id) << m.name;
  EXPECT_GE(melody->nNotes, 3u) << m.name;
  TQoutputSaved = 1;
  ShellShutDown();
}

INSTANTIATE_TEST_SUITE_P(Melodies, SeparateInstrumentsRun,
                         ::testing::Values(Melody{"Violin", 40, 13, {59, 62, 65}}, Melody{"Piano", 0, 3, {61, 64, 67}}),
                         [](const ::testing::TestParamInfo<Melody>& info) { return std::string(info.param.name); });

}  // namespace
