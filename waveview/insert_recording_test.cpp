// An insert recording into a track with audio: the part after the
// insertion point goes to the time clipboard, the new audio continues the
// track's work wave from the insertion point, and the cut part comes back
// after it starting at the same fraction of a bar as the insertion point
// had (its first barline half a bar after its start, as before).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/audio_io_calls_null.h"
#include "audio_io/audio_test_support.h"
#include "audio_io/capture.h"
#include "audio_io/capture_thread.h"
#include "pitch/grid_driver.h"
#include "platform/audio_input.h"
#include "song/bars.h"
#include "song/recording.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/time_edits.h"
#include "song/track_edits.h"
#include "song/waveview_calls.h"
#include "waveview/song_calls.h"
#include "waveview/time_clipboard.h"

namespace {

constexpr uint32_t kRate = 22050;

// The engine's calls with the song's rhythm left as the test set it: the
// final rhythm detection of a recording would otherwise replace the bars
// of a song of plain tones.
struct KeepTheBars final : NullAudioIoCalls {
  bool InsertNewTrack(uint32_t index, NewTrackOptions options, int caller) override {
    return TQInsertNewTunewrightTrack(index, options, caller);
  }
  bool SetCurrentTrack(uint32_t track, bool anchorAtPointer) override {
    return TQSetCurrentTunewrightTrack(track, anchorAtPointer);
  }
  int RemoveTimeFromSong(float time, float duration, bool quiet) override {
    return removeTimeFromSong(time, duration, quiet);
  }
  void SetNotRecordingState() override { TQSetNotRecordingState(); }
};

class InsertRecordingTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    prepareAnalysisTables();
    TQInstallWaveviewCalls();
    audio_input::UseSource(audio_input::Source::kMemory);
    g_TQCurrentInputDevice = 0;
    g_TQMetronomeState = 0;
  }
  void TearDown() override {
    if (g_TQCapturingWave) TQStopCapturingWave();
    pumpUntil([] { return !TQWaveLoadInProgress() && !TQWriteThreadRunning(); });
    audio_input::Stop();
    audio_input::UseSource(audio_input::Source::kSystem);
    TQClearClipboard();
    TQInstallEngineCalls();
    g_TQUsingTimeSelection = false;
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1;
    AudioTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }
  static bool pumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      tb::RunCurrentEventLoop(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tb::RunCurrentEventLoop(0);
    return true;
  }
  KeepTheBars keep_;
  static std::vector<double> tone(double hz, double amplitude, double seconds) {
    std::vector<double> s;
    for (uint32_t i = 0; i < static_cast<uint32_t>(seconds * kRate); ++i)
      s.push_back(std::lround(amplitude * std::sin(2 * M_PI * hz * i / kRate)));
    return s;
  }
};

TEST_F(InsertRecordingTest, TheCutPartComesBackAfterTheRecordingAtTheSameBarFraction) {
  // 2.5 s of a quiet tone, then 1.5 s of a loud one: the loud part is what
  // the insert cuts and pastes back.
  std::vector<double> song = tone(220, 3000, 2.5);
  const std::vector<double> loud = tone(660, 20000, 1.5);
  song.insert(song.end(), loud.begin(), loud.end());
  WaveSpec spec;
  spec.rate = kRate;
  ASSERT_TRUE(TQOpenWaveformFile(writeWave("song.wav", spec, song).c_str()));
  ASSERT_TRUE(waitForLoad(60));
  TunewrightTrack& t = TQCurrentTrack();
  ASSERT_GT(t.nSampleBlocks, 0u);
  AudioIo_InstallCalls(&keep_);
  // Bars of one second.
  t.nBarlines = 30;
  for (uint32_t b = 0; b < t.nBarlines; ++b) {
    t.barlineTime[b] = static_cast<float>(b);
    t.barScore[b] = -1.0;
  }
  // The insertion point, half-way through the third bar.
  g_TQUsingTimeSelection = true;
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = 2.5f;

  audio_input::MemoryDevice d;
  d.rates = {kRate};
  d.speed = 3;
  for (double v : tone(440, 8000, 10)) d.samples.push_back(static_cast<int16_t>(v));
  audio_input::SetMemoryDevice(d);
  ASSERT_EQ(TQCaptureWave(false), 0);
  EXPECT_TRUE(g_TQInsertCapture);
  EXPECT_NEAR(g_TQInsertCaptureEndBarAlignment, 0.5, 0.05);
  EXPECT_NEAR(g_TQInsertCaptureCutDuration, 1.5, 0.05);
  ASSERT_TRUE(pumpUntil([] { return g_TQWholeWaveformDuration >= 3.7f; }));
  ASSERT_EQ(TQCaptureWave(false), 0);
  ASSERT_TRUE(pumpUntil([] { return !TQRecording() && !TQWaveLoadInProgress() && !TQWriteThreadRunning(); }));
  EXPECT_FALSE(g_TQInsertCapture);

  // The work wave: the quiet tone, the recording from 2.5 s on, then the
  // loud part.
  const std::vector<uint8_t> w = readFile(workWave(g_TQCurrentTrack));
  ASSERT_GT(w.size(), 44u);
  size_t dataAt = 12;
  while (dataAt + 8 <= w.size() && std::memcmp(&w[dataAt], "data", 4) != 0) dataAt += 8 + readLE32(w, dataAt + 4);
  ASSERT_LT(dataAt + 8, w.size());
  std::vector<int16_t> s((w.size() - dataAt - 8) / 2);
  std::memcpy(s.data(), w.data() + dataAt + 8, s.size() * 2);
  const double recordedAt = 2.5;
  const size_t firstRecorded = static_cast<size_t>(recordedAt * kRate);
  ASSERT_GT(s.size(), firstRecorded + kRate);
  // The recording starts near the insertion point (whole sample blocks).
  int peak = 0;
  for (size_t i = firstRecorded + 2048; i < firstRecorded + 4096; ++i) peak = std::max(peak, std::abs(int{s[i]}));
  EXPECT_NEAR(peak, 8000, 400) << "the recording follows the insertion point";
  size_t pasted = 0;
  for (size_t i = firstRecorded; i < s.size() && !pasted; ++i)
    if (std::abs(int{s[i]}) > 12000) pasted = i;
  ASSERT_GT(pasted, 0u) << "the cut part is back";
  const double P = static_cast<double>(pasted) / kRate;
  EXPECT_GT(P, 3.7);
  // The cut part's first barline (0.5 s into it) is half a bar after its
  // start again.
  bool found = false;
  for (uint32_t b = 0; b < t.nBarlines; ++b)
    if (std::fabs(t.barlineTime[b] - (P + 0.5)) < 0.06) found = true;
  EXPECT_TRUE(found) << "no barline half a bar after the pasted part's start at " << P;
  double start = -1, end = -1;
  TQGetBarAtTime(P, &start, &end, false);
  ASSERT_GT(end, start);
  EXPECT_NEAR((P - start) / (end - start), 0.5, 0.06) << "the pasted part starts half-way through its bar";
}

// A recording onto a track with audio whose insertion point is the track's
// end cuts nothing, and its analysis starts at that point: not at the
// song's start, which would analyse the track's audio again.
TEST_F(InsertRecordingTest, ARecordingAtTheTracksEndIsAnalysedFromThere) {
  WaveSpec spec;
  spec.rate = kRate;
  ASSERT_TRUE(TQOpenWaveformFile(writeWave("song.wav", spec, tone(220, 3000, 2.0)).c_str()));
  ASSERT_TRUE(waitForLoad(60));
  const TunewrightTrack& t = TQCurrentTrack();
  AudioIo_InstallCalls(&keep_);
  const double end = sampleBlockStartTime(t.nSampleBlocks, 0u);
  g_TQUsingTimeSelection = true;
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = static_cast<float>(end);

  audio_input::MemoryDevice quiet;  // delivers nothing: no block is analysed
  quiet.rates = {kRate};
  audio_input::SetMemoryDevice(quiet);
  ASSERT_EQ(TQCaptureWave(false), 0);
  EXPECT_FALSE(g_TQInsertCapture) << "nothing after the insertion point to cut";
  EXPECT_EQ(g_TQFirstRecordingBlock, static_cast<int32_t>(sampleBlockFromTime(end)));
  audio_input::LoseMemoryDevice();  // the recording ends with its device
}

}  // namespace
