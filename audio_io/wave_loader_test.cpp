// Loading waves into a track: which files load, which are refused and with
// what message, that a refusal keeps the song, and that the work wave the
// analysis writes is consistent after the whole file has been read.
#include "audio_io/wave_loader.h"

#include "audio_io/audio_test_support.h"
#include "audio_io/capture.h"
#include "audio_io/compand.h"
#include "audio_io/input_level.h"
#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_file.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

namespace {

// Full-scale-ish test samples of a width: a different value per channel so
// that the channel average is visible.
std::vector<double> samplesFor(const WaveSpec& s, uint32_t frames) {
  std::vector<double> v;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < s.channels; ++c) {
      const double x = std::sin(i * 0.05 + c) * 0.5;
      if (floatSamples(s))
        v.push_back(x);
      else if (s.bits == 8)
        v.push_back(128 + std::lround(x * 100));
      else if (s.bits == 16)
        v.push_back(std::lround(x * 20000));
      else if (s.bits == 24)
        v.push_back(std::lround(x * 20000 * 256));
      else
        v.push_back(std::lround(x * 20000 * 65536.0));
    }
  return v;
}

// The 16-bit value a sample of the file becomes before mixing.
int32_t as16(const WaveSpec& s, double v) {
  if (floatSamples(s)) return static_cast<int32_t>(std::lrint(std::clamp(v * 32767.0, -32768.0, 32767.0)));
  if (s.bits == 8) return (static_cast<int32_t>(v) - 128) * 256;
  if (s.bits == 16) return static_cast<int32_t>(v);
  if (s.bits == 24) return static_cast<int32_t>(std::floor(v / 256.0));
  return static_cast<int32_t>(std::floor(v / 65536.0));
}

}  // namespace

class WaveLoaderTest : public AudioTest {};

TEST_F(WaveLoaderTest, LoadsEveryWidthAndChannelCountIntoAMonoWorkWave) {
  struct Case {
    const char* name;
    WaveSpec spec;
    uint32_t frames;  // one short pass, or many grids
  };
  const Case cases[] = {
      {"8-bit mono", {1, 1, 44100, 8}, 60000},
      {"16-bit stereo", {1, 2, 44100, 16}, 60000},
      {"24-bit stereo", {1, 2, 44100, 24}, 6000},
      {"32-bit integer mono", {1, 1, 22050, 32}, 6000},
      {"32-bit float stereo", {3, 2, 44100, 32, -1, true, 30000}, 30000},
      {"16-bit six channels", {1, 6, 44100, 16}, 20000},
      {"16-bit at 48000 Hz", {1, 1, 48000, 16}, 50000},
      // An extensible header names its samples in a sub-format, as sox
      // writes every wave of more than 16 bits or two channels.
      {"32-bit integer extensible stereo", {0xFFFE, 2, 48000, 32, -1, true, 20000, -1, 40, 1}, 20000},
      {"24-bit integer extensible mono", {0xFFFE, 1, 44100, 24, -1, false, 0, -1, 40, 1}, 6000},
      {"16-bit extensible mono", {0xFFFE, 1, 44100, 16, -1, false, 0, -1, 40, 1}, 6000},
      {"32-bit float extensible mono", {0xFFFE, 1, 44100, 32, -1, true, 6000, -1, 40, 3}, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t frames = c.frames;
    const std::vector<double> samples = samplesFor(c.spec, frames);
    const std::u16string path = writeWave("in.wav", c.spec, samples);
    Alert_ClearHistory();
    ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(Alert_History().empty());
    const TunewrightTrack& t = TQCurrentTrack();
    EXPECT_EQ(t.waveFormat.samplesPerSec, c.spec.rate);
    EXPECT_EQ(t.waveFormat.bitsPerSample, 16);
    EXPECT_EQ(t.waveFormat.blockAlign, 2);
    EXPECT_EQ(t.waveFormat.channels, c.spec.channels);
    EXPECT_GT(t.nSampleBlocks, 0u);
    // The blocks counted cover real samples only.
    EXPECT_LE(static_cast<uint64_t>(t.nSampleBlocks) * t.sampleBlockSize, frames);

    const std::vector<uint8_t> w = readFile(workWave());
    ASSERT_GE(w.size(), 60u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(readLE32(w, 16), 20u);  // format chunk of 20 bytes
    EXPECT_EQ(readLE16(w, 22), 1);    // mono
    EXPECT_EQ(readLE16(w, 32), 2);    // block alignment of mono 16-bit
    EXPECT_EQ(readLE32(w, 28), c.spec.rate * 2);
    const uint32_t dataSize = readLE32(w, 56);
    EXPECT_EQ(dataSize, w.size() - 60);
    EXPECT_EQ(readLE32(w, 48), dataSize / 2);  // fact count
    EXPECT_EQ(readLE32(w, 4), w.size() - 8);
    // The whole file is there, each sample the channel average.
    EXPECT_EQ(dataSize / 2, frames);
    for (uint32_t i = 0; i < dataSize / 2; ++i) {
      int32_t sum = 0;
      for (uint32_t ch = 0; ch < c.spec.channels; ++ch) sum += as16(c.spec, samples[i * c.spec.channels + ch]);
      const int32_t expected = sum / static_cast<int32_t>(c.spec.channels);
      const int16_t got = static_cast<int16_t>(readLE16(w, 60 + 2 * i));
      ASSERT_NEAR(got, expected, floatSamples(c.spec) ? 2 : 0) << "sample " << i;
    }
  }
}

TEST_F(WaveLoaderTest, RefusesUnsuitableWavesWithTheirMessageAndKeepsTheSong) {
  struct Case {
    const char* name;
    WaveSpec spec;
    short message;
    size_t samples = 400;
  };
  const Case cases[] = {
      {"48001 Hz", {1, 1, 48001, 16}, kMsgSampleRateTooHigh},
      {"7999 Hz", {1, 1, 7999, 16}, kMsgSampleRateTooLow},
      {"1 Hz", {1, 1, 1, 16}, kMsgSampleRateTooLow},
      {"a header and no samples", {1, 1, 44100, 16}, kMsgWaveEmpty, 0},
      {"an 8-bit header and no samples", {1, 1, 44100, 8, 1}, kMsgWaveEmpty, 0},
      {"17 channels", {1, 17, 44100, 16}, kMsgTooManyChannels},
      {"16-bit but not PCM", {2, 1, 44100, 16, -1, true, 100, -1, 18}, kMsgNotPCM},
      {"zero block alignment", {1, 1, 44100, 16, 0}, kMsgWaveUnreadable},
      {"zero channels", {1, 0, 44100, 16}, kMsgWaveUnreadable},
      {"zero sample rate", {1, 1, 0, 16}, kMsgWaveUnreadable},
      {"12-bit samples", {1, 1, 44100, 12, 2}, kMsgWaveUnreadable},
      {"extensible of a compressed sub-format", {0xFFFE, 1, 44100, 16, -1, true, 100, -1, 40, 2}, kMsgNotPCM},
      {"24-bit float", {3, 1, 44100, 24, -1, true, 100}, kMsgNotPCM},
  };
  // A song to keep: one track with one note.
  ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
  ASSERT_TRUE(TQAddNote(0));
  tunewrightTracks.track[0].notes[0].startTime = 1.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = writeWave("bad.wav", c.spec, std::vector<double>(c.samples, 0));
    Alert_ClearHistory();
    EXPECT_FALSE(TQOpenWaveformFile(path.c_str()));
    EXPECT_FALSE(TQWaveLoadInProgress());
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(c.message)});
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    ASSERT_EQ(tunewrightTracks.track[0].nNotes, 1u);
    EXPECT_EQ(tunewrightTracks.track[0].notes[0].startTime, 1.5f);
  }
}

TEST_F(WaveLoaderTest, RefusesToStartWithLittleDiscOrWhileLoading) {
  ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
  ASSERT_TRUE(TQAddNote(0));
  tunewrightTracks.track[0].notes[0].startTime = 2.5f;
  const std::u16string path = writeWave("ok.wav", {}, std::vector<double>(4000, 100));
  TQMeasureFreeDiscSpace = [](const char16_t*) -> int64_t { return kTQMinFreeDiscForLoad - 1; };
  EXPECT_FALSE(TQOpenWaveformFile(path.c_str()));
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgLowDiscForLoad)});
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);
  ASSERT_EQ(tunewrightTracks.track[0].nNotes, 1u) << "the song survives";
  EXPECT_EQ(tunewrightTracks.track[0].notes[0].startTime, 2.5f);

  TQMeasureFreeDiscSpace = [](const char16_t*) -> int64_t { return int64_t{1} << 40; };
  Alert_ClearHistory();
  g_TQLoadingWave = true;
  EXPECT_FALSE(LoadWaveformFilePre(true));
  g_TQLoadingWave = false;
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgWaveLoading)});
}

TEST_F(WaveLoaderTest, AWaveWithoutSamplesIsRefusedWithItsMessageAndKeepsTheSong) {
  ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
  ASSERT_TRUE(TQAddNote(0));
  for (const WaveSpec& spec : {WaveSpec{1, 1, 44100, 16}, WaveSpec{0xFFFE, 2, 48000, 32, -1, true, 0, -1, 40, 1}}) {
    const std::u16string path = writeWave("empty.wav", spec, {});
    Alert_ClearHistory();
    EXPECT_FALSE(TQOpenWaveformFile(path.c_str()));
    EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgWaveEmpty)});
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    EXPECT_EQ(tunewrightTracks.track[0].nNotes, 1u) << "the song is kept";
  }
}

TEST_F(WaveLoaderTest, AFileShorterThanOneBlockEndsWithoutAPass) {
  const std::u16string path = writeWave("short.wav", {}, std::vector<double>(10, 1000));
  ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(TQCurrentTrack().nSampleBlocks, 0u);
  const std::vector<uint8_t> w = readFile(workWave());
  ASSERT_EQ(w.size(), 60u);
  EXPECT_EQ(readLE32(w, 56), 0u);
  EXPECT_EQ(readLE32(w, 48), 0u);
}

// The reads run half a grid ahead of the analysis and end on whatever is
// left of the file; however the length falls against the reads, the grids
// and the blocks, the work wave ends up holding the whole file.
TEST_F(WaveLoaderTest, TheWorkWaveHoldsEverySampleOfTheFile) {
  // At 44,100 Hz a grid is 8192 samples (32 blocks of 256) and the reads
  // run 4096 ahead: the first read takes 12,288 samples, later ones 8192.
  struct Case {
    const char* name;
    uint32_t frames;
  };
  const Case cases[] = {
      {"10 ms, shorter than the reads run ahead", 441},
      {"a few blocks, still shorter than that", 3000},
      {"shorter than the first grid", 5000},
      {"ending within the first read, past its grid", 10000},
      {"the last read takes the tail, one more grid has nothing new to read", 27000},
      {"a tail of less than a block after a whole read", 28772},
      {"two seconds and a bit", 88277},
  };
  const WaveSpec spec{1, 1, 44100, 16};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No two neighbours alike, so that a shifted or repeated stretch shows.
    std::vector<double> samples(c.frames);
    for (uint32_t i = 0; i < c.frames; ++i) samples[i] = static_cast<double>((i * 7919u) % 60001u) - 30000.0;
    const std::u16string path = writeWave("end.wav", spec, samples);
    Alert_ClearHistory();
    ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(alertTexts().empty());
    const std::vector<uint8_t> w = readFile(workWave());
    ASSERT_EQ(w.size(), 60u + 2u * c.frames);
    EXPECT_EQ(readLE32(w, 56), 2u * c.frames);
    EXPECT_EQ(readLE32(w, 48), c.frames);
    EXPECT_EQ(readLE32(w, 4), w.size() - 8);
    for (uint32_t i = 0; i < c.frames; ++i)
      ASSERT_EQ(static_cast<int16_t>(readLE16(w, 60 + 2 * i)), samples[i]) << "sample " << i;
    // The analysis reached the end; the blocks counted are the whole
    // blocks of real samples.
    const TunewrightTrack& t = TQCurrentTrack();
    EXPECT_GE(g_dwLastSampleRead, c.frames);
    EXPECT_EQ(t.nSampleBlocks, c.frames / t.sampleBlockSize);
  }
}

// A tone that sounds to the very end of the file is analysed to its end.
TEST_F(WaveLoaderTest, AToneToTheEndOfTheFileIsANoteToItsEnd) {
  prepareAnalysisTables();
  // The reads end on a whole read 100 samples short of the end: the
  // analysis then lags the file's end by half a grid and a little more.
  const uint32_t frames = 12288 + 7 * 8192 + 100;
  std::vector<double> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const double ramp = std::min(1.0, i / 220.0);  // 5 ms
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * M_PI * 220.0 * h * i / 44100.0 + 0.3 * h) / h;
    samples[i] = std::lround(6000.0 * ramp * v);
  }
  const std::u16string path = writeWave("tone.wav", WaveSpec{}, samples);
  ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
  ASSERT_TRUE(waitForLoad(60.0));
  const TunewrightTrack& t = TQCurrentTrack();
  ASSERT_GE(t.nNotes, 1u);
  double end = 0.0;
  for (uint32_t i = 0; i < t.nNotes; ++i) end = std::max(end, static_cast<double>(t.notes[i].endTime));
  EXPECT_NEAR(end, frames / 44100.0, 2 * t.sampleBlockDuration);
}

TEST_F(WaveLoaderTest, ShuttingTheEngineDownStopsARunningAnalysisFirst) {
  prepareAnalysisTables();
  // Ten seconds of a tone: far more than the analysis gets through before
  // the engine is shut down, as a headless run that quits once idle does.
  const uint32_t frames = 10 * 44100;
  std::vector<double> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) samples[i] = std::lround(6000.0 * std::sin(2.0 * M_PI * 220.0 * i / 44100.0));
  const std::u16string path = writeWave("long.wav", WaveSpec{}, samples);
  ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
  ASSERT_TRUE(TQWaveLoadInProgress());
  deinitialiseTunewright();  // frees the song and the sine tables the analysis reads
  EXPECT_FALSE(TQWaveLoadInProgress()) << "the analysis ended before anything was freed";
  EXPECT_EQ(g_TQ16BitSine, nullptr);
  EXPECT_TRUE(TQStopWaveLoad(0)) << "with no load running there is nothing to wait for";
}

// Opening another song, or the song's reset of any kind, frees the song a
// running analysis and its pitch workers read: the analysis stops first.
TEST_F(WaveLoaderTest, ResettingTheSongStopsARunningAnalysisFirst) {
  prepareAnalysisTables();
  const uint32_t frames = 10 * 44100;
  std::vector<double> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) samples[i] = std::lround(6000.0 * std::sin(2.0 * M_PI * 330.0 * i / 44100.0));
  const std::u16string path = writeWave("long.wav", WaveSpec{}, samples);
  ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
  ASSERT_TRUE(TQWaveLoadInProgress());
  ASSERT_TRUE(resetTunewright(UnsavedSong::Discard, false));
  EXPECT_FALSE(TQWaveLoadInProgress()) << "the analysis ended before the song was freed";
  EXPECT_EQ(tunewrightTracks.nTracks, 0u);
}

TEST_F(WaveLoaderTest, AThreadThatCannotReadItsInputReportsOnTheMainThreadAndCleansUp) {
  const std::u16string path = writeWave("gone.wav", {}, std::vector<double>(40000, 100));
  ASSERT_TRUE(LoadWaveformFilePre(true));
  // The thread is held back until the input is gone.
  WaitForSingleObject(TQWaveProcessingMutex, kNTWaitForever);
  ASSERT_EQ(LoadWaveformFile(path.c_str()), 1);
  std::filesystem::remove(posixOf("gone.wav"));
  ReleaseMutex(TQWaveProcessingMutex);
  ASSERT_TRUE(waitForLoad());
  EXPECT_FALSE(g_TQLoadingWave);
  EXPECT_EQ(g_TQRedrawTimer, 0u);
  const std::vector<std::u16string> texts = alertTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"could not be opened by TQOpenWaveFileDataThread"), std::u16string::npos);
}

TEST_F(WaveLoaderTest, LoadWaveformFileReportsAFailure) {
  ASSERT_TRUE(LoadWaveformFilePre(true));
  EXPECT_EQ(LoadWaveformFile(pathOf("missing.wav").c_str()), 0);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgWaveUnreadable)});
  EXPECT_FALSE(TQWaveLoadInProgress());
}

namespace {

// Waits until the analysis of a capture has gone beyond `beyond` and then
// stops advancing (it waits for more of the wave); returns how far it got.
uint32_t waitForAnalysisToSettle(uint32_t beyond) {
  // The analysis moves its position while it holds the processing lock.
  const auto analysed = [] {
    NTLockGuard hold(TQWaveProcessingMutex);
    return g_dwLastSampleRead;
  };
  uint32_t last = analysed();
  auto changed = std::chrono::steady_clock::now();
  const auto limit = changed + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    tb::RunCurrentEventLoop(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint32_t now = analysed();
    if (now != last || last <= beyond) {
      last = now;
      changed = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - changed > std::chrono::milliseconds(400)) {
      break;
    }
  }
  return last;
}

}  // namespace

class PluginWaveTest : public WaveLoaderTest {
 protected:
  void TearDown() override {
    g_TQFinalisingVSTSession = true;
    if (TQpOpenWaveFileDataThread) TQpOpenWaveFileDataThread->ResumeThread();
    WaveLoaderTest::TearDown();
    g_TQCapturingVSTWave = g_TQInitialisedVSTSession = g_TQFinalisingVSTSession = false;
  }
  // Starts the analysis of a plug-in host's wave that holds `frames` so far.
  void start(uint32_t frames) {
    samples_ = samplesFor(spec_, 200000);
    writePart(frames);
    // The host's track is made before its capture starts.
    ASSERT_TRUE(LoadWaveformFilePre(true));
    g_TQCapturingVSTWave = true;
    g_TQInitialisedVSTSession = true;
    ASSERT_EQ(LoadWaveformFile(pathOf("host.wav").c_str()), 1);
    EXPECT_EQ(g_TQMaxSimultaneousNotes, 1);
  }
  // The host has written the first `frames` frames.
  void writePart(uint32_t frames) {
    writeWave("host.wav", spec_, std::vector<double>(samples_.begin(), samples_.begin() + frames * spec_.channels));
  }
  WaveSpec spec_{1, 2, 44100, 16};
  std::vector<double> samples_;
};

TEST_F(PluginWaveTest, TheHostsWaveIsReadAsItGrowsAndFinishedWhenTheSessionEnds) {
  for (uint32_t& bar : g_TQMeterBar) bar = 0;
  start(40000);
  const uint32_t first = waitForAnalysisToSettle(0);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 40000u) << "a grid short of the end waits for the host";
  EXPECT_TRUE(TQWaveLoadInProgress());

  writePart(90000);
  TQpOpenWaveFileDataThread->ResumeThread();
  const uint32_t second = waitForAnalysisToSettle(first);
  EXPECT_GT(second, first);
  EXPECT_TRUE(TQWaveLoadInProgress());

  // The host stops its capture: the last of its wave is read.
  const bool wasActive = g_TQApplicationActive;
  g_TQApplicationActive = false;
  g_TQVSTSessionCounter = 1;
  EXPECT_EQ(TQStopVSTDataCapture(), 1);
  g_TQApplicationActive = wasActive;
  EXPECT_TRUE(g_TQFinalisingVSTSession);
  ASSERT_TRUE(waitForLoad());
  EXPECT_TRUE(alertTexts().empty());
  // Every whole block the host wrote was read and analysed.
  const uint32_t framesRead = g_TQCurrentWaveFileReadPointer / 4;
  EXPECT_LE(framesRead, 90000u);
  EXPECT_GT(framesRead + TQCurrentTrack().sampleBlockSize, 90000u);
  EXPECT_GE(g_dwLastSampleRead + samplesReadForFTGrid(), 90000u);
  EXPECT_GT(g_TQMeterBar[g_TQnMeterBars - 1], 0u) << "the meter shows the host's level";
}

TEST_F(PluginWaveTest, AHostWaveThatDisappearsEndsTheAnalysisWithItsMessageUnlessTheSessionEnds) {
  start(40000);
  waitForAnalysisToSettle(0);
  std::filesystem::remove(posixOf("host.wav"));
  TQpOpenWaveFileDataThread->ResumeThread();
  ASSERT_TRUE(waitForLoad());
  const std::vector<std::u16string> texts = alertTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], u"Input Wave file could not be opened by TQOpenWaveFileDataThread (2)");
  EXPECT_FALSE(g_TQLoadingWave);

  // While the session is being finalised a missing wave is just the end.
  Alert_ClearHistory();
  g_TQCapturingVSTWave = false;
  start(40000);
  waitForAnalysisToSettle(0);
  std::filesystem::remove(posixOf("host.wav"));
  g_TQFinalisingVSTSession = true;
  TQpOpenWaveFileDataThread->ResumeThread();
  ASSERT_TRUE(waitForLoad());
  EXPECT_TRUE(alertTexts().empty());
  EXPECT_FALSE(g_TQLoadingWave);
}

TEST_F(WaveLoaderTest, ALoadInDriverModeRunsTheMidiPollThreadUntilTheAnalysisEnds) {
  const std::u16string path = writeWave("driver.wav", {}, samplesFor({}, 30000));
  g_TQMIDIDriverMode = true;
  g_TQnMIDINotes = 5;  // left from an earlier run: cleared for the new thread
  const bool started = TQOpenWaveformFile(path.c_str());
  const bool ended = waitForLoad();
  // The mode is the program's for the whole analysis.
  g_TQMIDIDriverMode = false;
  ASSERT_TRUE(started);
  ASSERT_TRUE(ended);
  // The poll thread clears its object and count under the MIDI lock.
  const auto pollThreadRuns = [] {
    NTLockGuard hold(TQMIDIPlaybackMutex);
    return TQpPollMIDIBufferThread != nullptr;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pollThreadRuns() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(pollThreadRuns()) << "the end of the analysis stops it";
  NTLockGuard hold(TQMIDIPlaybackMutex);
  EXPECT_EQ(g_TQnMIDINotes, 0);
  EXPECT_FLOAT_EQ(g_TQAllowedRecordingLatencySecs, 2.0f);
  EXPECT_FLOAT_EQ(g_TQAllowedExtraMonophonicLatencySecs, 1.0f);
}

TEST_F(WaveLoaderTest, APluginModeLoadMayLagByThePluginLatency) {
  const std::u16string path = writeWave("plugin.wav", {}, samplesFor({}, 3000));
  g_TQVSTPluginMode = true;
  const double latency = g_TQVSTPluginLatencySecs;
  g_TQVSTPluginLatencySecs = 3.0;
  const bool started = TQOpenWaveformFile(path.c_str());
  const bool ended = waitForLoad();
  // The mode is the program's for the whole analysis.
  g_TQVSTPluginMode = false;
  g_TQVSTPluginLatencySecs = latency;
  ASSERT_TRUE(started);
  ASSERT_TRUE(ended);
  EXPECT_FLOAT_EQ(g_TQAllowedRecordingLatencySecs, 3.0f);
  EXPECT_FLOAT_EQ(g_TQAllowedExtraMonophonicLatencySecs, 1.5f);
  EXPECT_EQ(g_TQNextVSTNoteToSend, 0u);
  g_TQAllowedRecordingLatencySecs = kTQDefaultRecordingLatency;
  g_TQAllowedExtraMonophonicLatencySecs = kTQDefaultExtraMonophonicLatency;
}

TEST_F(WaveLoaderTest, AnyRecordingLoadCountInOrFinishMakesTheSongBusyForEdits) {
  EXPECT_FALSE(TQRecording());
  struct Flag {
    const char* what;
    bool* flag;
  } flags[] = {
      {"capturing MIDI", &g_TQCapturingMIDI},
      {"counting in for audio", &g_TQLeadingUpToCapturingWave},
      {"counting in for MIDI", &g_TQLeadingUpToCapturingMIDI},
      {"a plug-in capture", &g_TQCapturingVSTWave},
      {"an insert pending", &g_TQInsertCapture},
  };
  for (const Flag& f : flags) {
    *f.flag = true;
    EXPECT_TRUE(TQRecording()) << f.what;
    *f.flag = false;
  }
  g_TQLoadingWave = true;
  EXPECT_TRUE(TQRecording()) << "loading";
  g_TQLoadingWave = false;
  g_TQCapturingWave = true;
  EXPECT_TRUE(TQRecording()) << "capturing audio";
  g_TQCapturingWave = false;
  g_TQFinishRecordingAt = 0;
  EXPECT_TRUE(TQRecording()) << "a recording being finished";
  g_TQFinishRecordingAt = -1;
  EXPECT_FALSE(TQRecording());
}

TEST_F(WaveLoaderTest, TheWorkWaveIsConsistentAfterEveryAppend) {
  const WaveSpec spec{1, 1, 44100, 16};
  const std::u16string path = writeWave("long.wav", spec, samplesFor(spec, 200000));
  // Between two passes of the analysis (its processing lock held here) the
  // work wave's sizes must agree with its length; the first pass waits
  // until the empty work wave has been looked at.
  WaitForSingleObject(TQWaveProcessingMutex, kNTWaitForever);
  const bool started = TQOpenWaveformFile(path.c_str());
  ReleaseMutex(TQWaveProcessingMutex);
  ASSERT_TRUE(started);
  uint32_t lastSize = 0xFFFFFFFFu;
  int appendsSeen = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TQWaveLoadInProgress() && std::chrono::steady_clock::now() < limit) {
    {
      NTLockGuard pass(TQWaveProcessingMutex);
      NTLockGuard file(TQAccessWaveFileMutex);
      const std::vector<uint8_t> w = readFile(workWave());
      if (w.size() >= 60) {
        const uint32_t dataSize = readLE32(w, 56);
        ASSERT_EQ(dataSize, w.size() - 60);
        ASSERT_EQ(readLE32(w, 48), dataSize / 2);
        ASSERT_EQ(readLE32(w, 4), w.size() - 8);
        if (dataSize != lastSize) ++appendsSeen;
        lastSize = dataSize;
      }
    }
    tb::RunCurrentEventLoop(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(waitForLoad());
  EXPECT_GE(appendsSeen, 2) << "the wave was seen empty and grown";
}
