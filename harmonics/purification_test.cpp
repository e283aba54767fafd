// Tests of the purification thread and the block purifier.
#include "harmonics/purification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_io/synthesis_tables.h"
#include "harmonics/test_notes.h"
#include "pitch/sine_subtraction.h"
#include "song/engine.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

// Runs the purifier over synthetic sines in a short 8000 Hz track and compares the stored
// amplitudes, frequencies and flags, and the wave left over, with what was put in. Most tests
// place a note with groupNote, add the matching partials with addSine and then call run, which
// executes the thread function directly and returns when it is done. Two tests call the block
// purifier itself to choose the block and run length. The wave is both input and work buffer, so a
// refit changes it in place.
constexpr double kPurificationRate = 8000;

class Purification : public SongEditTest {
 protected:
  void SetUp() override {
    SongEditTest::SetUp();
    setBlock(64);
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
    savedMax = gMaximumFrequency;
    gMaximumFrequency = 4000;
    g_HMCancelPurification = 0;
    TQCalculateEquivalentLoudnessPowerRatios();
    // The phase fits weigh their runs with the analysis grid's window.
    savedGrid = gridBlock.nBlocksPerGrid;
    gridBlock.nBlocksPerGrid = 16;
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 1);
    savedNotes = g_TQMaxSimultaneousNotes;
    g_TQMaxSimultaneousNotes = 2;  // the fine amplitude steps of a polyphonic analysis
  }
  // Puts back the three globals saved in SetUp, so that tests of other fixtures see their usual
  // values.
  void TearDown() override {
    gridBlock.nBlocksPerGrid = savedGrid;
    g_TQMaxSimultaneousNotes = savedNotes;
    gMaximumFrequency = savedMax;
    SongEditTest::TearDown();
  }
  // The track has 200 blocks whatever their size: 64 samples make 8 ms blocks and 12800 samples,
  // 512 make 64 ms blocks and 102400 samples. The wave is cleared too, so call this before
  // addSine, and before groupNote, which turns block numbers into seconds with the new duration.
  void setBlock(uint32_t samples) {
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.waveFormat.samplesPerSec = static_cast<uint32_t>(kPurificationRate);
    t.sampleBlockSize = samples;
    t.sampleBlockDuration = samples / kPurificationRate;
    t.nSampleBlocks = 200;
    t.hiresBinSpacing = 2.0f;
    t.minFrequency = 0;
    wave.assign(static_cast<size_t>(samples) * 200, 0.0f);
  }
  // A note over blocks [first, end) whose group holds the given harmonics
  // (multiple k + 1 at k + 1 times f) at stored amplitudes.
  NotesFound& groupNote(uint32_t first, uint32_t end, float f, std::initializer_list<double> amplitudes) {
    const double d = tunewrightTracks.track[0].sampleBlockDuration;
    NotesFound& n = addNote(static_cast<float>(first * d), static_cast<float>(end * d), f);
    HarmonicGroup* g = n.pitch[0].harmonicGroup;
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
      // Clears the slots while nHarmonics still has the count the note was created with; it is
      // narrowed to the listed harmonics only after the loop.
      for (int h = 0; h < g->nHarmonics; ++h) setHarmonicBlockAmp(g, h, b, 0, 0);
      int h = 0;
      for (double a : amplitudes) setHarmonicBlockAmp(g, h++, b, a, 0);
    }
    g->nHarmonics = static_cast<uint8_t>(amplitudes.size());
    return n;
  }
  // Adds to what the wave already holds, so several calls build up a chord of partials. The sine
  // fills the whole track, not just the note.
  void addSine(double f, double amplitude, double phase = 1.0) {
    for (size_t i = 0; i < wave.size(); ++i)
      wave[i] += static_cast<float>(amplitude * std::sin(2 * M_PI * f * i / kPurificationRate + phase));
  }
  void run(uint32_t first, uint32_t end, uint32_t mode, uint32_t step) {
    // One layer, whose work wave is the fixture's own. The array is local, so the pointer in
    // params is good only during this call.
    float* works[1] = {wave.data()};
    params.firstBlock = first;
    params.endBlock = end;
    params.mode = mode;
    params.slot = 0;
    params.firstWaves = nullptr;
    params.workWaves = works;
    params.spareWaves = nullptr;
    params.step = step;
    params.windowDivisor = 1;
    params.progress = 0;
    TQPurifyThread(&params);
  }
  std::vector<float> wave;
  TQPurifyThreadParams params{};
  float savedMax = 0;
  uint32_t savedGrid = 0;
  int32_t savedNotes = 0;
};

TEST_F(Purification, HarmonicIndexesSortByRankingThenFrequency) {
  // The first value is the harmonic, the third its ranking and the last its frequency. Rankings
  // sort downwards, 9, 5, 5, 1, and the tie at 5 puts 300 before 100.
  TQHarmonicIndex entries[] = {{0, 0, 5, 0, 100}, {1, 0, 9, 0, 100}, {2, 0, 5, 0, 300}, {3, 0, 1, 0, 50}};
  ASSERT_TRUE(quickSortHarmonicIndexes(entries, 4));
  EXPECT_EQ(entries[0].harmonic, 1u);
  EXPECT_EQ(entries[1].harmonic, 2u) << "equal rankings: the higher frequency first";
  EXPECT_EQ(entries[2].harmonic, 0u);
  EXPECT_EQ(entries[3].harmonic, 3u);
}

TEST_F(Purification, MarkingModesOnlyMarkTheNotesVisited) {
  for (uint32_t mode : {0u, 1u}) {
    // Gives the second mode a fresh song and wave. TearDown has to come first, or SetUp would save
    // the already changed globals as the originals.
    TearDown();
    SetUp();
    NotesFound& inside = groupNote(20, 40, 200, {1000, 500});
    groupNote(100, 120, 200, {1000, 500});
    // A value other than -1, so the check below proves that the run wrote it.
    inside.purifiedStartTime = 1.0f;
    addSine(200, 1000);
    const std::vector<float> before = wave;
    run(0, 60, mode, 8);
    const HarmonicGroup* g = note(0).pitch[0].harmonicGroup;
    EXPECT_TRUE(g->flags & kTQGroupPurified) << mode;
    EXPECT_EQ(note(0).purifiedStartTime, -1.0f) << mode;
    EXPECT_EQ(g->frequency[5], 200.0f) << mode;
    EXPECT_EQ(harmonicBlockAmp(g, 0, 5, 0), 1000) << mode;
    EXPECT_FALSE(note(1).pitch[0].harmonicGroup->flags & kTQGroupPurified) << "not in the span";
    EXPECT_EQ(wave, before) << mode;
    // Steps of 8 over 60 blocks start at 0, 8 and so on up to 56, which gives 56 / 60.
    EXPECT_NEAR(params.progress.load(), 56.0f / 60, 1e-6) << "the last step's start";
  }
}

TEST_F(Purification, RefitRecoversAmplitudesAndSubtractsThem) {
  // Stored amplitudes are rough; the wave holds 200 Hz at 1000 and no 400 Hz.
  groupNote(20, 60, 200, {300, 300});
  addSine(200, 1000);
  // Measured before the run, because the refit subtracts from this same wave.
  const double power = TQGetWavePower(wave.data(), 30 * 64, 38 * 64, 1);
  run(30, 38, 3, 8);
  const HarmonicGroup* g = note(0).pitch[0].harmonicGroup;
  // The step covers track blocks 30 to 37, which are blocks 10 to 17 of a note starting at 20.
  // Block 12 is therefore refitted, and block 25 below is not.
  EXPECT_NEAR(harmonicBlockAmpSV(g, 0, 12, 0, -1), 1000, 30);
  EXPECT_EQ(harmonicBlockAmpSV(g, 1, 12, 0, -1), 0) << "nothing left to explain it";
  EXPECT_EQ(harmonicBlockAmpSV(g, 0, 25, 0, -1), 300) << "outside the step";
  // One hundredth of the power is a tenth of the amplitude, so less than about 100 of the 1000 may
  // remain.
  EXPECT_LT(TQGetWavePower(wave.data(), 30 * 64, 38 * 64, 1), power * 0.01) << "the partial taken out";
  EXPECT_NE(harmonicBlockPhase(g, 0, 12, 0), kTQNoPhaseValue);
}

TEST_F(Purification, WeakAndHighHarmonicsAreClearedForTheStep) {
  // Harmonic 2 far below the loudest ranking, harmonic 3 above a third of the rate.
  NotesFound& n = groupNote(20, 60, 200, {10000, 0, 100});
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  // Brings a fourth slot into use, which groupNote had left out after its three amplitudes.
  g->nHarmonics = 4;
  g->harmonics[3]->multiple = 14;  // 2800 Hz
  for (int32_t b = 0; b < 40; ++b) setHarmonicBlockAmp(g, 3, b, 5000, 0);
  addSine(200, 10000);
  run(30, 38, 3, 8);
  EXPECT_EQ(harmonicBlockAmpSV(g, 2, 12, 0, -1), 0) << "ranked below 1/512 of the loudest";
  // 14 times 200 Hz is 2800 Hz, above 8000 / 3 = 2667 Hz. The stored 5000 is loud, so it is the
  // frequency and not weakness that clears it.
  EXPECT_EQ(harmonicBlockAmpSV(g, 3, 12, 0, -1), 0) << "above a third of the sample rate";
  EXPECT_EQ(harmonicBlockAmpSV(g, 3, 25, 0, -1), 5000) << "outside the step";
  EXPECT_EQ(harmonicBlockAmpSV(g, 2, 25, 0, -1), 100);
}

TEST_F(Purification, HighFundamentalKeepsItsInharmonicity) {
  NotesFound& n = groupNote(20, 60, 2100, {700, 300});
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  g->inharmonicity = 0.001f;
  addSine(2100, 700);
  float* works[1] = {wave.data()};
  uint32_t next = 0, used = 0;
  // 20 * 64 = 1280 is the first sample of the note; block 4 is counted from there. Harmonic 2
  // would lie at 4200 Hz, beyond the 4000 Hz maximum, so one partial is left and its frequency
  // alone cannot tell stretching from pitch.
  TQPurifyAudioInHarmonicGroupBlock(g, 4, static_cast<int32_t>(20 * 64), 0, nullptr, works, nullptr, nullptr, 1.0f, 1,
                                    0, nullptr, next, used, 8, 1, nullptr, 0);
  EXPECT_EQ(g->inharmonicity, 0.001f) << "N below 2: no search";
  // 700 + 300: the total still includes harmonic 2, though it is too high to be fitted.
  EXPECT_EQ(harmonicBlockCentre(g, 4), 1000.0f) << "the window's stored total";
}

TEST_F(Purification, ResonanceMovesTheFundamentalOntoTheWave) {
  setBlock(512);
  NotesFound& n = groupNote(20, 40, 205, {1000, 500});
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  // Bands of the two harmonics, as the analysis leaves them.
  ASSERT_TRUE(allocateHarmonicGroupMemory(g, 20, false, 1, 2, 20));
  g->startBlock = 0;
  g->endBlock = 20;
  g->nHarmonics = 2;
  for (int h = 0; h < 2; ++h) {
    g->harmonics[h]->multiple = static_cast<uint8_t>(h + 1);
    for (int32_t b = 0; b < 20; ++b) {
      setHarmonicBlockAmp(g, h, b, h == 0 ? 1000 : 500, 0);
      // At 2 Hz per bin from 0 Hz, bins 90 to 110 are 180 to 220 Hz and 180 to 220 are 360 to 440
      // Hz, wide enough for both the stored 205 Hz and the true 200 Hz with their octaves.
      g->harmonics[h]->startWfreq[b] = static_cast<uint16_t>(90 * (h + 1));
      g->harmonics[h]->endWfreq[b] = static_cast<uint16_t>(110 * (h + 1));
    }
  }
  for (int32_t b = 0; b < 20; ++b) g->frequency[b] = 205;
  addSine(200, 1000);
  addSine(400, 500);
  float* works[1] = {wave.data()};
  std::vector<TQFilterFFTCache> cache(kTQFilterCacheRecords);
  uint32_t next = 0, used = 0;
  TQPurifyAudioInHarmonicGroupBlock(g, 5, static_cast<int32_t>(20 * 512), 0, nullptr, works, nullptr, nullptr, 1.0f, 0,
                                    0, cache.data(), next, used, 3, 1, nullptr, 0);
  // The run is 3 blocks from block 5. A tolerance of 2.5 Hz ends at 202.5, so an unmoved 205
  // fails.
  for (int32_t b = 5; b < 8; ++b) EXPECT_NEAR(g->frequency[b], 200, 2.5) << b;
  EXPECT_EQ(g->frequency[8], 205.0f) << "outside the run";
  EXPECT_GT(used, 0u);
}

}  // namespace
