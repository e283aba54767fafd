// End-to-end run of the MIDI file import, headless: a Standard MIDI File
// dropped on the program, or named on its command line, replaces the song
// with its note tracks and shows them in the wave view. The notes are
// checked against the file as mido reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/toolbox/script.h"
#include "platform/alerts.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "audio_io/midi.h"
#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "platform/audio_output.h"
#include "platform/midi_synth.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "song/recording.h"
#include "platform/midi_port.h"
#include "shell/midi_file_test_writer.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/engine_settings.h"
#include "song/midi_test_support.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"

namespace {

// A conductor track (500,000 us a quarter, 3/4) and two note tracks at 480
// ticks a quarter: a rising C major line on a violin, a held bass.
std::vector<uint8_t> Song() {
  std::vector<uint8_t> f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0};
  SmfChunk(f, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> line{0x00, 0xC0, 40};
  const uint8_t keys[] = {60, 62, 64, 65, 67, 69};
  for (uint8_t k : keys) line.insert(line.end(), {0x00, 0x90, k, 96, 0x83, 0x60, 0x80, k, 0x00});
  line.insert(line.end(), {0x00, 0xFF, 0x2F, 0x00});
  SmfChunk(f, line);
  SmfChunk(f, {0x00, 0x91, 48, 80, 0x96, 0x40, 0x81, 48, 0x00, 0x00, 0xFF, 0x2F, 0x00});  // 3 s
  return f;
}

// The file's notes as mido reads them: track, key, start and end seconds.
std::vector<std::tuple<int, int, double, double>> MidoNotes(const std::string& path) {
  const std::string out = commandOutput(
      "/usr/bin/python3 -c \"import mido,sys\n"
      "m=mido.MidiFile(sys.argv[1])\n"
      "for i,tr in enumerate(m.tracks):\n"
      "  t=0; held={}\n"
      "  for msg in tr:\n"
      "    t+=msg.time\n"
      "    if msg.type=='note_on' and msg.velocity>0: held[msg.note]=t\n"
      "    elif msg.type in ('note_on','note_off'):\n"
      "      s=held.pop(msg.note); print(i,msg.note,mido.tick2second(s,m.ticks_per_beat,500000),"
      "mido.tick2second(t,m.ticks_per_beat,500000))\n\" " +
      path);
  std::vector<std::tuple<int, int, double, double>> notes;
  std::istringstream in(out);
  int track, key;
  double start, end;
  while (in >> track >> key >> start >> end) notes.emplace_back(track, key, start, end);
  return notes;
}

class MIDIRun : public HeadlessShellTest {
 protected:
  // Nothing to ask at the end: the song is shut down with the shell.
  void TearDown() override {
    TQoutputSaved = 1;
    ShellShutDown();
    HeadlessShellTest::TearDown();
  }
  std::string WriteSong(const std::string& leaf) {
    const std::string path = root + "/" + leaf;
    const std::vector<uint8_t> bytes = Song();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  void ExpectSongMatches(const std::string& path) {
    const auto notes = MidoNotes(path);
    ASSERT_EQ(notes.size(), 7u) << "mido reads the file";
    ASSERT_EQ(tunewrightTracks.nTracks, 2u) << "one track per note track of the file";
    std::vector<uint32_t> next(2, 0);
    for (const auto& [fileTrack, key, start, end] : notes) {
      const TunewrightTrack& t = tunewrightTracks.track[fileTrack - 1];
      ASSERT_LT(next[fileTrack - 1], t.nNotes);
      const NotesFound& n = t.notes[next[fileTrack - 1]++];
      EXPECT_EQ(n.pitch[0].midiPitch, key);
      EXPECT_NEAR(n.origStartTime, start, t.sampleBlockDuration);
      EXPECT_NEAR(n.origEndTime, end, t.sampleBlockDuration);
    }
    EXPECT_EQ(tunewrightTracks.track[0].nNotes, 6u);
    EXPECT_EQ(tunewrightTracks.track[1].nNotes, 1u);
    EXPECT_EQ(tunewrightTracks.track[0].timeSigNumerator, 3);
    EXPECT_EQ(g_TQTempo, 120u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(tunewrightTracks.track[0].instrumentName)).substr(0, 6),
              u"Violin");
  }
};

TEST_F(MIDIRun, ADroppedMIDIFileShowsItsTracksInTheWaveView) {
  ASSERT_TRUE(ShellStartUp());
  const std::string path = WriteSong("tune.mid");
  EXPECT_EQ(RunScriptSteps("drop 100 " + std::to_string(tb::GetMBarHeight() + 10) + " " + path +
                               "\nwait-idle 2\nscreenshot " + root + "/dropped.png\n",
                           "drop"),
            "");
  EXPECT_TRUE(Alert_History().empty());
  ExpectSongMatches(path);
  ASSERT_TRUE(WindowExists(waveviewWin)) << "the import shows the wave view";
  EXPECT_TRUE(tb::IsWindowVisible(waveviewWin));
  if (const char* keep = std::getenv("TW_KEEP_SCREENSHOTS"))
    std::filesystem::copy_file(root + "/dropped.png", std::string(keep) + "/midi-dropped.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(MIDIRun, AMIDIFileNamedOnTheCommandLineLoadsAndADamagedOneIsRefused) {
  ASSERT_TRUE(ShellStartUp());
  const std::string path = WriteSong("tune");  // no extension: known by its contents
  EXPECT_EQ(RunScriptSteps("open " + path + "\nwait-idle 2\n", "open"), "");
  EXPECT_TRUE(Alert_History().empty());
  ExpectSongMatches(path);

  // A damaged file is refused with a message and the song stays.
  std::vector<uint8_t> bytes = Song();
  bytes.resize(bytes.size() - 6);
  std::ofstream(root + "/cut.mid", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(RunScriptSteps("open " + root + "/cut.mid\nwait-idle 2\n", "open"), "");
  EXPECT_EQ(Alert_History().size(), 1u);
  ExpectSongMatches(path);
}

}  // namespace

namespace {

// Keys played on the in-memory MIDI source while the program records: the
// 200 ms poll turns them into notes that grow while held.
TEST_F(MIDIRun, LiveKeysGrowIntoNotesWhileHeld) {
  ASSERT_TRUE(ShellStartUp());
  MidiPort_UseMemory(true);
  enumerateMIDIRecordingDevices();
  ASSERT_EQ(g_nMIDIInputDevices, 1);
  g_TQCurrentMIDIInputDevice = 0;
  // The song's first track asks for its tempo and time signature: Return
  // takes the ones shown.
  tb::StartScript("wait-idle 1\nkey return\n", "new song");
  ASSERT_EQ(TQCaptureMIDI(false), 0);
  const double t0 = MidiPort_Now();
  MidiIn_PushForTesting(0x90, 60, 100, t0);
  MidiIn_PushForTesting(0x90, 64, 100, t0);
  EXPECT_EQ(RunScriptSteps("wait 0.5\n", "hold"), "");
  ASSERT_EQ(TQCurrentTrack().nNotes, 2u);
  const float early = TQCurrentTrack().notes[0].endTime;
  uint8_t keys[128];
  TQMIDILiveQueryPlayingNotes(keys);
  EXPECT_EQ(keys[60], 1);
  EXPECT_EQ(keys[64], 1);
  EXPECT_EQ(RunScriptSteps("wait 0.6\nscreenshot " + root + "/held.png\n", "hold"), "");
  EXPECT_GT(TQCurrentTrack().notes[0].endTime, early + 0.3f) << "the held note grew with the polls";
  MidiIn_PushForTesting(0x80, 60, 0, MidiPort_Now());
  MidiIn_PushForTesting(0x80, 64, 0, MidiPort_Now());
  EXPECT_EQ(RunScriptSteps("wait 0.4\n", "release"), "");
  TQMIDILiveQueryPlayingNotes(keys);
  EXPECT_EQ(keys[60], 0);
  EXPECT_TRUE(TQStopCapturingMIDI());
  EXPECT_FALSE(g_TQCapturingMIDI);
  MidiPort_UseMemory(false);
  if (const char* keep = std::getenv("TW_KEEP_SCREENSHOTS"))
    std::filesystem::copy_file(root + "/held.png", std::string(keep) + "/midi-held.png",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

namespace {

int recordButton() {
  for (int i = 0; i < mainTBn; ++i)
    if (mainTB[i].key == 4096) return i;
  return -1;
}

std::u16string recordLabel() {
  const int b = recordButton();
  return b < 0 ? u"" : std::u16string(mainTB[b].label);
}

// Turns the event loop until done answers true or ten seconds have passed.
bool PumpUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    tb::RunCurrentEventLoop(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class MIDICountIn : public MIDIRun {
 protected:
  void SetUp() override {
    MIDIRun::SetUp();
    if (!std::filesystem::exists(midisynth::kDefaultSoundFont)) GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_TRUE(ShellStartUp());
    audio_output::UseOutput(audio_output::Output::kMemory);
    MidiPort_UseMemory(true);
    enumerateMIDIRecordingDevices();
    ASSERT_EQ(g_nMIDIInputDevices, 1);
    g_TQCurrentMIDIInputDevice = 0;
    g_TQMetronomeState = 2;  // a count-in before every recording
  }
  void TearDown() override {
    g_TQMetronomeState = 0;
    MidiPort_UseMemory(false);
    audio_output::UseOutput(audio_output::Output::kDevice);
    MIDIRun::TearDown();
  }
  // Starts a recording into the song's first track: its tempo and time
  // signature are asked first, and Return takes the ones shown.
  void StartRecording() {
    tb::StartScript("wait-idle 1\nkey return\n", "new song");
    ASSERT_EQ(TQCaptureMIDI(false), 0);
  }
};

// The record command counts in with the metronome: its clicks sound from
// the song's MIDI file, keys played meanwhile are not recorded, and the
// recording starts when the count-in's bar is over.
TEST_F(MIDICountIn, TheMetronomeCountsInBeforeKeysAreRecorded) {
  StartRecording();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(g_TQLeadingUpToCapturingMIDI);
  EXPECT_FALSE(g_TQCapturingMIDI);
  EXPECT_TRUE(TQRecording());
  EXPECT_EQ(recordLabel(), u"Count-in");

  // The count-in's file is read after the recording (reading it takes
  // longer than a bar on a busy machine): a copy keeps it.
  char16_t path[kPathMax];
  MakeMusicPagesFileName(path, u"Temp0001");
  const std::string file = Filename_SemiPosixToPosix(path);
  const std::string copy = root + "/count-in.mid";
  ASSERT_TRUE(std::filesystem::copy_file(file, copy));

  // A key during the count-in is not part of the recording.
  MidiIn_PushForTesting(0x90, 67, 100, MidiPort_Now());
  MidiIn_PushForTesting(0x80, 67, 0, MidiPort_Now());
  EXPECT_EQ(RunScriptSteps("wait 0.2\nscreenshot " + root + "/count-in.png\n", "count-in"), "");
  EXPECT_TRUE(g_TQLeadingUpToCapturingMIDI);
  EXPECT_GT(audio_output::MemoryPeak(), 0.01f) << "the clicks sound";

  // One bar of 4/4 at the song's tempo, at the least.
  ASSERT_TRUE(PumpUntil([] { return g_TQCapturingMIDI; }));
  const double countIn = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(countIn, 4 * 60.0 / g_TQTempo - 0.05);
  EXPECT_FALSE(g_TQLeadingUpToCapturingMIDI);
  EXPECT_EQ(recordLabel(), u"Stop");
  MidiIn_PushForTesting(0x90, 60, 100, MidiPort_Now());
  EXPECT_EQ(RunScriptSteps("wait 0.5\n", "hold"), "");
  MidiIn_PushForTesting(0x80, 60, 0, MidiPort_Now());
  EXPECT_EQ(RunScriptSteps("wait 0.3\nscreenshot " + root + "/recorded.png\n", "release"), "");
  ASSERT_EQ(TQCurrentTrack().nNotes, 1u) << "only the key played after the count-in";
  EXPECT_EQ(TQCurrentTrack().notes[0].pitch[0].midiPitch, 60);

  EXPECT_TRUE(TQStopCapturingMIDI());
  EXPECT_FALSE(TQRecording());
  EXPECT_EQ(recordLabel(), u"Record");
  EXPECT_FALSE(File_Exists(path)) << "the count-in's file goes with the stop";
  // The count-in's file, as mido reads it: a metronome track clicking on
  // the drum channel, the first beat of each bar on its own key.
  const std::string clicks = commandOutput(
      "/usr/bin/python3 -c \"import mido,sys\n"
      "m=mido.MidiFile(sys.argv[1])\n"
      "names=[msg.name for tr in m.tracks for msg in tr if msg.type=='track_name']\n"
      "keys=[(msg.channel,msg.note) for tr in m.tracks for msg in tr if msg.type=='note_on' and msg.velocity>0]\n"
      "print('Metronome' in names, keys[0], keys[1])\" '" +
      copy + "'");
  EXPECT_EQ(clicks, "True (9, 76) (9, 77)\n");
  if (const char* keep = std::getenv("TW_KEEP_SCREENSHOTS"))
    for (const char* shot : {"count-in.png", "recorded.png"})
      std::filesystem::copy_file(root + "/" + shot, std::string(keep) + "/midi-" + shot,
                                 std::filesystem::copy_options::overwrite_existing);
}

// The record command during the count-in stops it: nothing is recorded and
// the new track, still empty, goes again. With the metronome on for later
// tracks only, the song's first track is recorded at once.
TEST_F(MIDICountIn, RecordDuringTheCountInStopsItAndDropsTheEmptyTrack) {
  g_TQMetronomeState = 1;
  StartRecording();
  EXPECT_FALSE(g_TQLeadingUpToCapturingMIDI) << "no count-in on the first track";
  ASSERT_TRUE(g_TQCapturingMIDI);
  EXPECT_TRUE(TQStopCapturingMIDI());
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);

  ASSERT_EQ(TQCaptureMIDI(true), 0);
  ASSERT_TRUE(g_TQLeadingUpToCapturingMIDI) << "a count-in on a later track";
  ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  MidiIn_PushForTesting(0x90, 67, 100, MidiPort_Now());
  EXPECT_EQ(TQCaptureWave(false), 0);
  EXPECT_FALSE(TQRecording());
  EXPECT_FALSE(TQPlaying(true)) << "the metronome stopped";
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(recordLabel(), u"Record");
  // The count-in's timer went with it: nothing starts later.
  EXPECT_EQ(RunScriptSteps("wait 2.5\n", "after"), "");
  EXPECT_FALSE(g_TQCapturingMIDI);
}

// Recording scrolls the wave view along: the end of the track stays at the
// window's right edge while the view is zoomed in and not fitted.
TEST_F(MIDICountIn, TheWaveViewFollowsTheRecordingsEnd) {
  g_TQMetronomeState = 0;
  StartRecording();
  ASSERT_TRUE(g_TQCapturingMIDI);
  EXPECT_EQ(recordLabel(), u"Stop");
  waveviewTimeZoomFit = false;
  waveviewTimeZoom = waveviewMaxTimeZoomFactor;
  MidiIn_PushForTesting(0x90, 60, 100, MidiPort_Now());
  EXPECT_EQ(RunScriptSteps("wait 1.5\n", "hold"), "");
  EXPECT_GT(waveviewHScroll, 0.0f);
  const float before = waveviewHScroll;
  EXPECT_EQ(RunScriptSteps("wait 1\nscreenshot " + root + "/following.png\n", "hold"), "");
  EXPECT_GT(waveviewHScroll, before) << "the view moved on with the recording";
  EXPECT_EQ(recordLabel(), u"Stop");
  MidiIn_PushForTesting(0x80, 60, 0, MidiPort_Now());
  EXPECT_TRUE(TQStopCapturingMIDI());
  if (const char* keep = std::getenv("TW_KEEP_SCREENSHOTS"))
    std::filesystem::copy_file(root + "/following.png", std::string(keep) + "/midi-following.png",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
