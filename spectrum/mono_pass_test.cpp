// Tests of the monophonic pass: a synthesised melody read through the
// monophonic frequency table comes out as one pitch per block on the notes
// that were played, and note detection makes those notes of it; and the
// pass's small rules.
#include "spectrum/mono_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rhythm/stage/rhythm_stage.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/frequency_records.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/cut_away.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"
#include "spectrum/produce_table.h"
#include "spectrum/recognition.h"
#include "spectrum/test_models.h"
#include "spectrum/test_track.h"
#include "spectrum/voice_passes.h"

namespace {

class MonoPassTest : public AnalysisTest {
 protected:
  static void SetUpTestSuite() {
    TQCalculateEquivalentLoudnessPowerRatios();
    TQCalculateFundamentalHarmonicsBoosters();
  }
};

TEST_F(MonoPassTest, FindsTheNotesOfAMelody) {
  TQMonophonic = true;
  g_TQRipCutMonophonic = true;
  gMinimumFrequency = 82.5f;
  gMaximumFrequency = 5000.0f;
  useRate(44100);
  initialiseFrequencyTable();
  ASSERT_NE(gridBlock.hiresMagnitudes, nullptr);

  const double notes[] = {220.0, 261.63, 329.63, 440.0};  // A3 C4 E4 A4
  const double noteSeconds = 0.5;
  const uint32_t pad = FTToWaveformDisplacementSamples();
  const uint32_t length = static_cast<uint32_t>(4 * noteSeconds * 44100);
  std::vector<int16_t> audio(pad + length + 3 * samplesReadForFTGrid(), 0);
  for (uint32_t i = 0; i < length; ++i) {
    const double t = i / 44100.0;
    const double f = notes[static_cast<int>(t / noteSeconds)];
    const double attack = std::min(1.0, std::fmod(t, noteSeconds) / 0.01);  // no clicks
    double v = 0;
    for (int h = 1; h <= 3; ++h) v += std::sin(2 * M_PI * f * h * t) / h;
    audio[pad + i] = static_cast<int16_t>(7000 * attack * v);
  }
  uint32_t sample = 0;
  while (sample < length) {
    g_TQRawSamples.data = audio.data() + sample;
    g_TQRawSamples.nSamples = static_cast<uint32_t>(audio.size()) - sample;
    const uint32_t firstBlock = track().nSampleBlocks;
    const uint32_t next = produceFrequencyTable(sample);
    ASSERT_NE(next, 0xFFFFFFFFu);
    processFTForMonophonic(firstBlock, firstBlock, 0);
    sample = next;
  }
  const double d = track().sampleBlockDuration;
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(notes[n]);
    // The middle of each note, away from the changes.
    const uint32_t from = static_cast<uint32_t>((n + 0.25) * noteSeconds / d);
    const uint32_t to = static_cast<uint32_t>((n + 0.75) * noteSeconds / d);
    uint32_t right = 0;
    for (uint32_t b = from; b < to; ++b) {
      const LoudestFrequencies* lf = ftBlock(b);
      ASSERT_NE(lf, nullptr);
      if (lf->nEntries == 1 && std::fabs(1200 * std::log2(lf->entries[0].frequency / notes[n])) < 5) ++right;
    }
    EXPECT_GE(right, (to - from) * 9 / 10);
    EXPECT_NEAR(ftDetectedBlock((from + to) / 2)->entries[0].frequency, notes[n], notes[n] * 0.003);
  }

  // Note detection over the reduced table finds the four notes, each where
  // and at the pitch it was played.
  TQCreateEngineMutexes();
  TestModels models;
  models.Instrument(52, 40, 84);
  g_TQUIForScoring = false;
  g_TQFirstNoteRead = 0;
  EXPECT_EQ(tunewrightNotes(0, 0).analysedBlocks, track().nSampleBlocks);
  freeUnCutAwayHarmonics();
  ASSERT_EQ(track().nNotes, 4u);
  const uint8_t midi[] = {57, 60, 64, 69};
  for (uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(notes[n]);
    const NotesFound& note = track().notes[n];
    EXPECT_EQ(note.pitch[0].midiPitch, midi[n]);
    EXPECT_NEAR(1200 * std::log2(note.pitch[0].frequency / notes[n]), 0.0, 5.0);
    EXPECT_NEAR(note.startTime, n * noteSeconds, 2 * d);
    EXPECT_NEAR(note.endTime, (n + 1) * noteSeconds, 3 * d);
  }
}

TEST_F(MonoPassTest, StrongestPeakKeepsTheFundamentalOfAHarmonicSeries) {
  makeWindow(10);
  gMinimumFrequency = 30.0f;
  gMaximumFrequency = 5000.0f;
  for (uint32_t b = 0; b < 10; ++b) {
    addPeak(b, 220.0f, 120);
    addPeak(b, 440.0f, 200);  // a louder octave harmonic
    addPeak(b, 660.0f, 90);
  }
  TQRemoveAllButStrongestFrequencies(0, 10, 0, 0, 0);
  for (uint32_t b = 0; b < 10; ++b) {
    ASSERT_EQ(ftBlock(b)->nEntries, 1u);
    EXPECT_NEAR(ftBlock(b)->entries[0].frequency, 220.0f, 1.0f) << b;
  }
  // Lower pitches score higher at equal amplitude: 220 x 2 beats 440 x 1.
  EXPECT_GT(adjustMagnitudeForFrequency_Mono(120, 220.0), adjustMagnitudeForFrequency_Mono(200, 440.0));
}

TEST_F(MonoPassTest, ABlockBeyondTheWindowAnswersASamplePosition) {
  makeWindow(10);
  track().sampleBlockSize = 256;
  useRate(44100);
  track().sampleBlockDuration = 256.0 / 44100;
  EXPECT_EQ(processFTForMonophonic(11, 11, 0), sampleFromSampleBlock(10, 0));
  EXPECT_FALSE(withinExistingMainsHumFrequency(50.0f));  // hum is ignored only when found
}

}  // namespace
