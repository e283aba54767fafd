// The monophonic road of reading new audio into the analysis: a short sung
// melody loaded as a wave becomes the frequency table's one pitch per block
// and then notes, through the analysis thread's reads.
#include "audio_io/analysis_read.h"

#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_loader.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/frequency_records.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/cut_away.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/raw_samples.h"
#include "spectrum/recognition.h"
#include "spectrum/test_models.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr uint32_t kRate = 44100;

class MonophonicReadTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    TQCalculateEquivalentLoudnessPowerRatios();
    TQCalculateFundamentalHarmonicsBoosters();
    saved_ = {gMinimumFrequency, gMaximumFrequency, gPreferredFFTSampleDuration, g_TQSemitoneDivisions};
    TQMonophonic = true;
    gMinimumFrequency = 82.5f;
    gMaximumFrequency = 5000.0f;
    gPreferredFFTSampleDuration = 0.03125f;
    g_TQSemitoneDivisions = 2.0f;
    g_TQUIForScoring = false;
    models.Instrument(52, 40, 84, 4);  // a voice ("choir aahs"), four partials
  }
  void TearDown() override {
    AudioTest::TearDown();
    TQMonophonic = false;
    g_TQRipCutMonophonic = false;
    gMinimumFrequency = saved_[0];
    gMaximumFrequency = saved_[1];
    gPreferredFFTSampleDuration = saved_[2];
    g_TQSemitoneDivisions = saved_[3];
    clearBasicFFTSpectrum(true);
    freeUnCutAwayHarmonics();
  }

  // Notes of `seconds` each with four harmonics, between short silences.
  std::vector<double> melody(const std::vector<int>& pitches, double seconds) {
    const uint32_t pad = kRate / 4, each = static_cast<uint32_t>(seconds * kRate);
    std::vector<double> s(2 * pad + each * pitches.size(), 0.0);
    for (std::size_t n = 0; n < pitches.size(); ++n) {
      const double f = 440.0 * std::pow(2.0, (pitches[n] - 69) / 12.0);
      for (uint32_t i = 0; i < each; ++i) {
        double v = 0;
        for (int h = 1; h <= 4; ++h) v += std::sin(2 * kPi * f * h * i / kRate) / h;
        s[pad + n * each + i] = std::lround(6000 * v);
      }
    }
    return s;
  }

  // Loads the wave with the rip-cut spectra on (the loader itself clears
  // the flag), holding the first read back until the flag is set.
  void load(const std::vector<double>& samples) {
    const std::u16string path = writeWave("voice.wav", WaveSpec{1, 1, kRate, 16}, samples);
    {
      NTLockGuard hold(TQWaveProcessingMutex);
      ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
      g_TQRipCutMonophonic = true;
    }
    ASSERT_TRUE(waitForLoad(60.0));
  }

  std::vector<uint8_t> pitches() {
    std::vector<uint8_t> out;
    const TunewrightTrack& t = TQCurrentTrack();
    for (uint32_t i = 0; i < t.nNotes; ++i) out.push_back(t.notes[i].pitch[0].midiPitch);
    return out;
  }

  TestModels models;
  std::array<float, 4> saved_{};
};

TEST_F(MonophonicReadTest, FindsTheNotesOfASungMelody) {
  const std::vector<int> tune = {60, 64, 62, 67, 60};
  load(melody(tune, 0.5));
  EXPECT_TRUE(alertTexts().empty());
  EXPECT_EQ(pitches(), std::vector<uint8_t>(tune.begin(), tune.end()));
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; i < t.nNotes && i < tune.size(); ++i) {
    SCOPED_TRACE(i);
    // Each note within a couple of blocks of where it was sung.
    EXPECT_NEAR(t.notes[i].startTime, 0.25 + 0.5 * i, 3 * t.sampleBlockDuration);
    const double cents =
        1200 * std::log2(t.notes[i].pitch[0].frequency / (440.0 * std::pow(2.0, (tune[i] - 69) / 12.0)));
    EXPECT_NEAR(cents, 0.0, 10.0);
  }
  // The last detection reached the end of the analysed blocks.
  EXPECT_EQ(g_TQLastTunewrightedSample, t.nSampleBlocks * t.sampleBlockSize);
  EXPECT_GT(t.nSampleBlocks * t.sampleBlockDuration, 2.75);
  // Every block reached the frequency-table work files.
  ASSERT_EQ(openFTFile(kFileAccessRead), 1);
  EXPECT_EQ(TQFTIndexEntryCount(g_pFTIndexFile), t.nSampleBlocks);
  closeFTFile(false);
}

// MIDI-driver mode while capturing: the reads are fed by hand as the
// capture write thread would, and the audio that is done with is cut from
// the front of the song as the notes are found.
TEST_F(MonophonicReadTest, MidiDriverCaptureKeepsOnlyTheAudioStillPlaying) {
  TunewrightTrack& t = TQCurrentTrack();
  ASSERT_EQ(tunewrightTracks.nTracks, 0u);
  TQAddTrack(0, {.initialiseWave = true});
  g_TQCurrentTrack = 0;
  t.waveFormat = {1, 1, kRate, kRate * 2, 2, 16, 0, 0};
  g_TQRipCutMonophonic = true;
  g_TQMIDIDriverMode = true;
  g_TQCapturingWave = true;
  // Whatever happens, the modes go back and the raw buffer (the test's
  // own) is not freed as the loader's.
  struct Restore {
    double latency = g_TQMIDIPlaybackLatencySecs;
    float proportion = g_TQMinTunewrightingTimeProportion;
    ~Restore() {
      g_TQMIDIDriverMode = false;
      g_TQCapturingWave = false;
      g_TQMIDIPlaybackLatencySecs = latency;
      g_TQMinTunewrightingTimeProportion = proportion;
      g_TQMIDIPlaybackRemovedTime = 0.0f;
      g_TQRawWave.format = nullptr;
      g_TQRawWave.samples16 = nullptr;
      g_TQRawSamples = TQRawSamples{};
      deinitialiseFrequencyTable();
    }
  } restore;
  g_TQMIDIPlaybackLatencySecs = 0.0;  // detect notes after every read
  g_TQMinTunewrightingTimeProportion = 1.0f;
  g_TQMIDIPlaybackRemovedTime = 0.0f;
  initialiseFrequencyTable();
  t.flags |= kTQTrackNoWorkWave;  // no work wave to cut in this test
  static tWAVEFORMATEX format;
  format = t.waveFormat;
  g_TQRawWave.format = &format;
  g_TQRawSamples = TQRawSamples{format, nullptr, 0, 0};

  const uint32_t d = FTToWaveformDisplacementSamples(), grid = samplesReadForFTGrid();
  // Eight seconds of half-second notes, C4 and E4 in turn, with d samples
  // of silence before them as the first read's buffer has them.
  std::vector<int16_t> audio(d + 8 * kRate + grid + d, 0);
  for (uint32_t i = 0; i < 8 * kRate; ++i) {
    const double f = (i / (kRate / 2)) % 2 ? 329.63 : 261.63;
    double v = 0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2 * kPi * f * h * i / kRate) / h;
    audio[d + i] = static_cast<int16_t>(std::lround(6000 * v));
  }
  g_dwFirstSampleRead = g_dwLastSampleRead = 0;
  g_TQCurrentWaveFileWritePointer = 0xF0000000u;  // the capture is far ahead
  uint32_t analysed = 0;                          // samples analysed, counted from the capture's start
  while (analysed + grid <= 7 * kRate) {
    const uint32_t removed = static_cast<uint32_t>(std::lround(g_TQMIDIPlaybackRemovedTime * kRate));
    ASSERT_EQ(g_dwLastSampleRead + removed, analysed);
    g_TQRawWave.samples16 = audio.data() + analysed;  // from d before the read
    g_TQRawSamples.data = g_TQRawWave.samples16;
    g_TQRawSamples.nSamples = grid + 2 * d;
    g_TQRawSamples.sampleOffset = g_dwLastSampleRead - std::min(g_dwLastSampleRead, d);
    g_dwTotalCaptureLength = 2 * (grid + (analysed == 0 ? d : 0));
    tunewrightWaveformData();
    analysed += grid;
    std::this_thread::sleep_for(std::chrono::milliseconds(12));  // a centisecond passes between reads
  }
  const float removed = g_TQMIDIPlaybackRemovedTime;
  const double D = t.sampleBlockDuration;
  // Every read ends with a detection; the time that is done with (before
  // the redo start less the extra latency, once that is 2 s in) has gone
  // from the front, so the song holds little more than the analysis needs.
  EXPECT_GT(removed, 1.0f);
  EXPECT_LT(t.nSampleBlocks * t.sampleBlockDuration,
            2.0 + g_TQAllowedRecordingLatencySecs + g_TQAllowedExtraMonophonicLatencySecs + 1.0);
  EXPECT_NEAR(removed + t.nSampleBlocks * D, static_cast<double>(analysed) / kRate, 1e-6);
  EXPECT_NEAR(static_cast<double>(g_dwLastSampleRead) / kRate, t.nSampleBlocks * D, 1e-6);
  EXPECT_GE(t.nSampleBlocks * D, g_TQAllowedRecordingLatencySecs + g_TQAllowedExtraMonophonicLatencySecs - 2 * D);
  // The window and the notes moved with the song: the newest block holds
  // the note sung last, and the notes left alternate on the song's new
  // timeline, where the half-second grid of the notes is shifted by the
  // time removed.
  const double songEnd = static_cast<double>(analysed) / kRate;
  const int lastNote = static_cast<int>(songEnd / 0.5 - 1e-9);
  const DetectedFrequencies* last = ftDetectedBlock(t.nSampleBlocks - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_NEAR(last->entries[0].frequency, lastNote % 2 ? 329.63f : 261.63f, 3.0f);
  ASSERT_GE(t.nNotes, 3u);
  for (uint32_t i = 1; i + 1 < t.nNotes; ++i) {
    SCOPED_TRACE(i);
    const NotesFound& n = t.notes[i];
    const int sung = static_cast<int>(std::lround((n.startTime + removed) / 0.5));
    EXPECT_NEAR(n.startTime + removed, 0.5 * sung, 3 * D);
    EXPECT_EQ(n.pitch[0].midiPitch, sung % 2 ? 64 : 60);
  }
}

}  // namespace
