// The record command with the in-memory input device: a recording with a
// one-bar count-in keeps none of the count-in's samples, its work wave's
// sizes describe the file after every write, and the record button follows
// count-in, capture, finish and idle; a full disc stops the recording with
// its message; a lost device too; a second press within 0.1 s of the finish
// is ignored.
#include "song/recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/capture.h"
#include "audio_io/capture_thread.h"
#include "audio_io/latency.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_loader.h"
#include "harmonics/test_groups.h"
#include "platform/audio_input.h"
#include "platform/audio_output.h"
#include "spectrum/analysis_modes.h"
#include "song/app_calls_null.h"
#include "song/engine_settings.h"
#include "song/song_model.h"

namespace {

constexpr uint32_t kRate = 22050;       // the only rate the test device has
constexpr int16_t kCountInMark = 1000;  // what the device delivers during the count-in

// The record button's states as the shell would be asked to show them.
struct ButtonLog final : NullAppCalls {
  std::vector<int> states;
  int speedWarnings = 0;
  void updateRecordButton(int state) override { states.push_back(state); }
  void ShowSpeedWarning() override { ++speedWarnings; }
};

class RecordingTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    prepareAnalysisTables();
    App_InstallCalls(&buttons_);
    audio_input::UseSource(audio_input::Source::kMemory);
    // The count-in's metronome sounds into memory.
    audio_output::UseOutput(audio_output::Output::kMemory);
    g_TQCurrentInputDevice = 0;
    g_TQTempo = 240;  // a 4/4 bar lasts 1 s
    // The count-in's file takes the metronome's tempo for a song without
    // barlines.
    savedMetronomeTempo_ = g_TQMetronomeTempo;
    g_TQMetronomeTempo = 240;
  }
  void TearDown() override {
    if (g_TQCapturingWave || g_TQLeadingUpToCapturingWave) TQStopCapturingWave();
    pumpUntil([] { return !TQWaveLoadInProgress() && !TQWriteThreadRunning(); });
    audio_input::Stop();
    audio_input::UseSource(audio_input::Source::kSystem);
    audio_output::UseOutput(audio_output::Output::kDevice);
    App_InstallCalls(nullptr);
    g_TQMetronomeTempo = savedMetronomeTempo_;
    AudioTest::TearDown();
  }

  // The device delivers mark samples for the count-in's bytes, then a
  // 440 Hz sine, at three times real time.
  static std::vector<int16_t> feedDevice(uint32_t countInSamples, double seconds) {
    audio_input::MemoryDevice d;
    d.rates = {kRate};
    d.speed = 3;
    d.samples.assign(countInSamples, kCountInMark);
    std::vector<int16_t> sine;
    for (uint32_t i = 0; i < static_cast<uint32_t>(seconds * kRate); ++i)
      sine.push_back(static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * i / kRate))));
    d.samples.insert(d.samples.end(), sine.begin(), sine.end());
    audio_input::SetMemoryDevice(d);
    return sine;
  }

  // Runs the main thread's hand-offs and timers until done; false after 60 s.
  static bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& each = nullptr) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "capturing " << g_TQCapturingWave << ", finishing " << g_TQFinishRecordingAt << ", count-in "
                      << g_TQLeadingUpToCapturingWave << ", analysis " << TQWaveLoadInProgress() << ", loading "
                      << g_TQLoadingWave << ", write thread " << TQWriteThreadRunning() << ", device "
                      << audio_input::Running() << ", written " << g_TQCurrentWaveFileWritePointer;
        return false;
      }
      tb::RunCurrentEventLoop(0);
      if (each) each();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tb::RunCurrentEventLoop(0);
    return true;
  }

  // The work wave's RIFF size is its length less 8, its data chunk's size
  // reaches to its end, and the fact count is the data's samples; checked
  // under the work wave's lock, as the analysis reads it.
  void expectConsistentHeader(const char* when) {
    std::vector<uint8_t> w;
    {
      NTLockGuard hold(TQAccessWaveFileMutex);
      w = readFile(workWave(g_TQCurrentTrack));
    }
    ASSERT_GE(w.size(), 44u) << when;
    EXPECT_EQ(readLE32(w, 4), w.size() - 8) << when;
    size_t at = 12;
    while (at + 8 <= w.size()) {
      const uint32_t size = readLE32(w, at + 4);
      if (std::memcmp(&w[at], "fact", 4) == 0) factCount_ = readLE32(w, at + 8);
      if (std::memcmp(&w[at], "data", 4) == 0) {
        EXPECT_EQ(size, w.size() - at - 8) << when;
        dataOffset_ = at + 8;
        return;
      }
      at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk " << when;
  }

  std::vector<int16_t> recordedSamples() {
    const std::vector<uint8_t> w = readFile(workWave(g_TQCurrentTrack));
    std::vector<int16_t> s((w.size() - dataOffset_) / 2);
    std::memcpy(s.data(), w.data() + dataOffset_, s.size() * 2);
    return s;
  }

  ButtonLog buttons_;
  uint32_t savedMetronomeTempo_ = 0;
  size_t dataOffset_ = 0;
  uint32_t factCount_ = 0;
};

TEST_F(RecordingTest, ACountInRecordingKeepsNoCountInSamplesAndAConsistentWave) {
  g_TQMetronomeState = 2;
  // The new track takes the time signature of the song's current one: 4/4.
  tunewrightTracks.track[g_TQCurrentTrack].timeSigNumerator = 4;
  tunewrightTracks.track[g_TQCurrentTrack].timeSigDenominator = 4;
  // One silent bar of count-in (1 s) and the metronome's 0.01 s, in whole
  // 4-byte units of 16-bit samples.
  const uint32_t dropped = static_cast<uint32_t>((1.0 + 0.01) * kRate * 16 * 0.125) & ~3u;
  const std::vector<int16_t> sine = feedDevice(dropped / 2, 4.0);

  ASSERT_EQ(TQCaptureWave(true), 0);
  EXPECT_TRUE(g_TQLeadingUpToCapturingWave);
  int checks = 0;
  const auto check = [&] {
    if (g_TQCurrentWaveFileWritePointer > 0) {
      expectConsistentHeader("while recording");
      ++checks;
    }
  };
  ASSERT_TRUE(pumpUntil([] { return !g_TQLeadingUpToCapturingWave; }, check));
  ASSERT_TRUE(pumpUntil([] { return g_TQWholeWaveformDuration >= 3.0f; }, check));
  EXPECT_GT(checks, 0);
  // Finish: the button shows the run-out (state 3 below); the analysis may
  // end the capture before this thread looks again.
  ASSERT_EQ(TQCaptureWave(false), 0);
  ASSERT_TRUE(pumpUntil([] { return !TQRecording() && !TQWaveLoadInProgress() && !TQWriteThreadRunning(); }));
  tb::RunCurrentEventLoop(0);

  EXPECT_EQ(buttons_.states, (std::vector<int>{1, 2, 3, 0}));
  expectConsistentHeader("after the recording");
  const std::vector<int16_t> kept = recordedSamples();
  ASSERT_GE(kept.size(), 3u * kRate);
  EXPECT_EQ(factCount_, kept.size());
  // The wave begins with the first sample after the count-in.
  for (size_t i = 0; i < 3u * kRate; ++i) ASSERT_EQ(kept[i], sine[i]) << "sample " << i;
  EXPECT_EQ(TQCurrentTrack().waveFormat.samplesPerSec, kRate);
  EXPECT_GT(TQCurrentTrack().nSampleBlocks, 0u);
  EXPECT_TRUE(alertTexts().empty());
}

TEST_F(RecordingTest, RecordingAgainOntoATrackWithAudioContinuesItsWorkWaveAtItsEnd) {
  g_TQMetronomeState = 0;
  const std::vector<int16_t> first = feedDevice(0, 10.0);
  ASSERT_EQ(TQCaptureWave(true), 0);
  ASSERT_TRUE(pumpUntil([] { return g_TQWholeWaveformDuration >= 1.0f; }));
  ASSERT_EQ(TQCaptureWave(false), 0);
  ASSERT_TRUE(pumpUntil([] { return !TQRecording() && !TQWaveLoadInProgress() && !TQWriteThreadRunning(); }));
  const uint32_t track = g_TQCurrentTrack;
  const TunewrightTrack& t = TQCurrentTrack();
  const size_t end = static_cast<size_t>(t.nSampleBlocks) * t.sampleBlockSize;
  ASSERT_GT(end, 0u);

  // The second take: the same sine a quarter of full scale louder, onto the
  // same track, from its end.
  audio_input::MemoryDevice d;
  d.rates = {kRate};
  d.speed = 3;
  for (int16_t v : first) d.samples.push_back(static_cast<int16_t>(v + v / 4));
  audio_input::SetMemoryDevice(d);
  ASSERT_EQ(TQCaptureWave(false), 0);
  EXPECT_FALSE(g_TQInsertCapture) << "recording at the end cuts nothing";
  ASSERT_TRUE(pumpUntil([] { return g_TQWholeWaveformDuration >= 2.0f; }));
  ASSERT_EQ(TQCaptureWave(false), 0);
  ASSERT_TRUE(pumpUntil([] { return !TQRecording() && !TQWaveLoadInProgress() && !TQWriteThreadRunning(); }));
  EXPECT_EQ(g_TQCurrentTrack, track);
  expectConsistentHeader("after the second take");
  const std::vector<int16_t> kept = recordedSamples();
  ASSERT_GT(kept.size(), end + kRate / 2);
  for (size_t i = 0; i < end; ++i) ASSERT_EQ(kept[i], first[i]) << "first take, sample " << i;
  for (size_t i = 0; i < kRate / 2; ++i)
    ASSERT_EQ(kept[end + i], static_cast<int16_t>(first[i] + first[i] / 4)) << "second take, sample " << i;
}

TEST_F(RecordingTest, AFullDiscStopsTheRecordingWithItsMessageAndKeepsWhatWasWritten) {
  g_TQMetronomeState = 0;
  feedDevice(0, 10.0);
  ASSERT_EQ(TQCaptureWave(true), 0);
  ASSERT_TRUE(pumpUntil([] { return g_TQCurrentWaveFileWritePointer > 0; }));
  TQMeasureFreeDiscSpace = [](const char16_t*) -> int64_t { return int64_t{1} << 20; };
  ASSERT_TRUE(pumpUntil([] { return !TQRecording() && !TQWaveLoadInProgress() && !TQWriteThreadRunning(); }));
  tb::RunCurrentEventLoop(0);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgDiscFullWhileRecording)});
  EXPECT_FALSE(g_TQCapturingWave);
  EXPECT_FALSE(audio_input::Running());
  ASSERT_FALSE(buttons_.states.empty());
  EXPECT_EQ(buttons_.states.back(), 0);
  expectConsistentHeader("after the stop");
  EXPECT_EQ(recordedSamples().size() * 2, g_TQCurrentWaveFileWritePointer);
}

TEST_F(RecordingTest, ALostDeviceStopsTheRecordingWithItsMessage) {
  g_TQMetronomeState = 0;
  feedDevice(0, 10.0);
  ASSERT_EQ(TQCaptureWave(true), 0);
  ASSERT_TRUE(pumpUntil([] { return g_TQCurrentWaveFileWritePointer > 0; }));
  audio_input::LoseMemoryDevice();
  ASSERT_TRUE(pumpUntil([] { return !TQRecording() && !TQWaveLoadInProgress() && !TQWriteThreadRunning(); }));
  tb::RunCurrentEventLoop(0);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgCaptureDeviceLost)});
  EXPECT_EQ(buttons_.states.back(), 0);
  expectConsistentHeader("after the loss");
}

TEST_F(RecordingTest, WithoutAnInputDeviceRecordingIsRefusedWithAMessage) {
  audio_input::UseSource(audio_input::Source::kNone);
  EXPECT_EQ(TQCaptureWave(true), 1);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgNoCaptureFormat)});
  EXPECT_FALSE(TQRecording());
}

// A monophonic recording keeps only the whole blocks its analysis took: the
// stop cuts the work wave after the track's last block and makes its sizes
// describe what is left.
TEST_F(RecordingTest, AMonophonicStopCutsTheWorkWaveToTheAnalysedBlocks) {
  TunewrightTrack& t = oneTrackSongAt(kRate, 256, 10);
  tWAVEFORMATEX format{};
  format.formatTag = 1;
  format.channels = 1;
  format.samplesPerSec = kRate;
  format.bitsPerSample = 16;
  format.blockAlign = 2;
  format.avgBytesPerSec = 2 * kRate;
  t.waveFormat = format;
  g_wfxInput = format;
  g_TQRawWave.format = &g_wfxInput;
  std::vector<double> samples(10 * 256 + 100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i % 1000);
  WaveSpec spec;
  spec.rate = kRate;
  spec.fact = true;
  spec.fmtSize = 20;
  writeFile(workWave(), makeWave(spec, samples));
  g_TQCapturingWave = true;
  TQMonophonic = true;
  TQStopCapturingWave();
  TQMonophonic = false;
  g_TQRawWave.format = nullptr;

  EXPECT_EQ(g_TQCurrentWaveFileWritePointer, 10u * 256 * 2);
  EXPECT_NEAR(g_TQWholeWaveformDuration, 10.0 * 256 / kRate, 1e-6);
  expectConsistentHeader("after the stop");
  const std::vector<int16_t> kept = recordedSamples();
  ASSERT_EQ(kept.size(), 10u * 256);
  EXPECT_EQ(factCount_, kept.size());
  EXPECT_EQ(kept.back(), static_cast<int16_t>((10 * 256 - 1) % 1000));
  EXPECT_FALSE(g_TQCapturingWave);
  EXPECT_TRUE(alertTexts().empty());
}

// The analysis makes the speed warning due when it lags 5 s behind the
// capture; the redraw timer shows it once a recording; with the speed boost
// at 22050 Hz 8-bit it never becomes due.
TEST_F(RecordingTest, TheSpeedWarningIsShownOnceWhenTheAnalysisLagsFiveSeconds) {
  const bool savedShow = ShowTQSpeedWarning, savedBoost = g_TQPrefs_BoostSpeed;
  const int32_t savedQuality = g_TQInputWaveQuality;
  ShowTQSpeedWarning = true;
  g_TQPrefs_BoostSpeed = false;
  g_TQCapturingWave = true;
  struct Step {
    float lag;
    int warnings;  // shown so far
  } steps[] = {{4.9f, 0}, {5.0f, 1}, {7.0f, 1}};
  for (const Step& s : steps) {
    g_TQCurrentRecordingLatencySecs = s.lag;
    TQShowThreadedLatencyMessage();
    TQRedrawTimerProc(0, nullptr);
    TQRedrawTimerProc(0, nullptr);
    EXPECT_EQ(buttons_.speedWarnings, s.warnings) << s.lag;
  }
  // A new recording may warn again; with the boost at format 8 it does not.
  g_TQShowingTQSpeedWarning = false;
  TQRedrawTimerProc(0, nullptr);
  g_TQPrefs_BoostSpeed = true;
  g_TQInputWaveQuality = 8;
  TQShowThreadedLatencyMessage();
  TQRedrawTimerProc(0, nullptr);
  EXPECT_EQ(buttons_.speedWarnings, 1);
  // The warning after a finish, from the lag when the finish was asked.
  g_TQPrefs_BoostSpeed = false;
  g_TQFinalRecordingLatencySecs = 5.0f;
  TQShowLatencyMessage();
  EXPECT_EQ(buttons_.speedWarnings, 2);
  g_TQCapturingWave = false;
  g_TQShowingTQSpeedWarning = false;
  g_TQCurrentRecordingLatencySecs = g_TQFinalRecordingLatencySecs = 0;
  ShowTQSpeedWarning = savedShow;
  g_TQPrefs_BoostSpeed = savedBoost;
  g_TQInputWaveQuality = savedQuality;
}

TEST_F(RecordingTest, ASecondPressWithinATenthOfASecondOfTheFinishIsIgnored) {
  // The presses are timed by a clock the test moves, in centiseconds.
  static int64_t clock = 0;
  clock = 100000;
  const auto savedClock = TQRecordPressClock;
  TQRecordPressClock = [] { return clock; };
  // A press that stops at the disc check stores its time.
  TQMeasureFreeDiscSpace = [](const char16_t*) -> int64_t { return 0; };
  EXPECT_EQ(TQCaptureWave(true), 1);
  g_TQFinishRecordingAt = 1;
  g_TQStopOpeningWaveImmediately = false;
  // 0.09 s later: a bounce, ignored.
  clock += 9;
  EXPECT_EQ(TQCaptureWave(false), 0);
  EXPECT_FALSE(g_TQStopOpeningWaveImmediately);
  // 0.1 s after the first press: a second press, which ends the run-out.
  clock += 1;
  EXPECT_EQ(TQCaptureWave(false), 0);
  EXPECT_TRUE(g_TQStopOpeningWaveImmediately);
  g_TQFinishRecordingAt = -1;
  g_TQStopOpeningWaveImmediately = false;
  TQRecordPressClock = savedClock;
}

}  // namespace
