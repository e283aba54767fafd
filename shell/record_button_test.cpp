// The record button's label follows the recording's states on the main
// toolbar only; a button already showing the asked label is left alone. And
// the whole program, headless, records from the in-memory input device when
// the record button is clicked: count-in, capture, finish and idle show on
// the button, and the recorded work wave reads back with python's wave
// module.
#include "shell/record_button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "audio_io/capture_thread.h"
#include "audio_io/wave_loader.h"
#include "audio_io/playback.h"
#include "platform/audio_input.h"
#include "platform/audio_output.h"
#include "platform/toolbox/screen.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "song/work_files.h"
#include "shell/test_support.h"

namespace {

class RecordButtonTest : public HeadlessShellTest {};

int recordButtonIndex() {
  for (int i = 0; i < mainTBn; ++i)
    if (mainTB[i].key == 4096) return i;
  return -1;
}

TEST_F(RecordButtonTest, TheLabelFollowsCountInCaptureFinishAndIdle) {
  ASSERT_TRUE(ShellStartUp());
  const int b = recordButtonIndex();
  ASSERT_GE(b, 0);
  EXPECT_EQ(std::u16string(mainTB[b].label), u"Record");
  struct Step {
    int state;
    const char16_t* label;
  } steps[] = {{1, u"Count-in"}, {2, u"Stop"}, {3, u"Finishing"}, {0, u"Record"}};
  for (const Step& s : steps) {
    updateRecordButton(mainTB, s.state);
    EXPECT_EQ(std::u16string(mainTB[b].label), s.label) << s.state;
  }
  // Asked again for the label it shows: nothing matches, nothing changes.
  updateRecordButton(mainTB, 0);
  EXPECT_EQ(std::u16string(mainTB[b].label), u"Record");
  // Other toolbars are not the record button's.
  OWNTB other[1];
  std::u16string(u"Record").copy(other[0].label, 6);
  updateRecordButton(other, 2);
  EXPECT_EQ(std::u16string(other[0].label), u"Record");
  updateRecordButton(mainTB, 7);
  EXPECT_EQ(std::u16string(mainTB[b].label), u"Record");
  ShellShutDown();
}

std::string label(int b) {
  std::string out;
  for (const char16_t* c = mainTB[b].label; *c; ++c) out += static_cast<char>(*c);
  return out;
}

TEST_F(RecordButtonTest, ClickingRecordRecordsFromTheInputDeviceThroughItsStages) {
  ASSERT_TRUE(ShellStartUp());
  const int b = recordButtonIndex();
  ASSERT_GE(b, 0);
  audio_input::MemoryDevice device;
  device.rates = {22050};
  device.speed = 2;
  for (int i = 0; i < 22050 * 10; ++i)
    device.samples.push_back(static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * 330 * i / 22050.0))));
  audio_input::SetMemoryDevice(device);
  audio_input::UseSource(audio_input::Source::kMemory);
  g_TQMetronomeState = 2;  // a count-in before every recording
  g_TQTempo = 240;         // of one second
  // The metronome's clicks are kept in memory.
  audio_output::UseOutput(audio_output::Output::kMemory);
  const std::string click = "click " + std::to_string(mainTB[b].x + mainTB[b].width / 2) + " " +
                            std::to_string(tb::GetMBarHeight() + mainTB[b].y + mainTB[b].height / 2) + "\n";

  // The song's first track asks for its tempo and time signature first:
  // Return takes the ones shown.
  EXPECT_EQ(RunScriptSteps(click + "wait-idle 1\nkey return\n", "record"), "");
  EXPECT_EQ(label(b), "Count-in");
  const auto pumpUntil = [](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      tb::RunCurrentEventLoop(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  // The count-in sounds the metronome from the song's MIDI file.
  EXPECT_TRUE(TQPlayingMIDI(false));
  EXPECT_TRUE(pumpUntil([&] { return audio_output::MemoryPeak() > 0.01f || label(b) == "Stop"; }));
  EXPECT_GT(audio_output::MemoryPeak(), 0.01f);
  ASSERT_TRUE(pumpUntil([&] { return label(b) == "Stop"; }));
  // Zoomed in, the view follows the recording's end.
  waveviewTimeZoomFit = false;
  waveviewTimeZoom = waveviewMaxTimeZoomFactor;
  ASSERT_TRUE(pumpUntil([] { return g_TQWholeWaveformDuration >= 1.5f; }));
  ASSERT_TRUE(pumpUntil([] { return waveviewHScroll > 0; }));
  const float scrolled = waveviewHScroll;
  EXPECT_TRUE(pumpUntil([&] { return waveviewHScroll > scrolled; })) << "the view moves on with the recording";
  EXPECT_EQ(RunScriptSteps("screenshot " + root + "/recording.png\n", "shot"), "");
  EXPECT_EQ(RunScriptSteps(click, "finish"), "");
  EXPECT_TRUE(label(b) == "Finishing" || label(b) == "Record") << label(b);
  ASSERT_TRUE(pumpUntil([] { return !TQRecording() && !TQWaveLoadInProgress() && !TQWriteThreadRunning(); }));
  ASSERT_TRUE(pumpUntil([&] { return label(b) == "Record"; }));
  audio_input::UseSource(audio_input::Source::kSystem);
  audio_output::UseOutput(audio_output::Output::kDevice);
  EXPECT_FALSE(TQPlaying(true)) << "the metronome stops with the recording";

  // The work wave, read by python's own wave reader.
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, g_TQCurrentTrack, kTQWaveExt);
  const std::string posix = Filename_SemiPosixToPosix(path);
  const std::string command = "/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                              "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes())\" '" +
                              posix + "'";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  unsigned rate = 0, channels = 0, width = 0, frames = 0;
  EXPECT_EQ(std::fscanf(p, "%u %u %u %u", &rate, &channels, &width, &frames), 4);
  pclose(p);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(channels, 1u);
  EXPECT_EQ(width, 2u);
  EXPECT_GE(frames, 22050u * 3 / 2);
  ShellShutDown();
}

}  // namespace
