// Tests of the clean-up passes of purification.
#include "harmonics/purification_cleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_io/synthesis_tables.h"
#include "harmonics/test_notes.h"
#include "song/engine.h"
#include "song/noise_groups.h"

namespace {

// Builds small notes on a test track, runs one clean-up pass over them and reads the outcome back
// from the harmonic groups, the wave buffers or the track settings. The levels are round numbers,
// so the expected values can be worked out by hand. The one-overlay switch is a global that
// outlives a test, which is why SetUp clears it before the next one runs.
class PurificationCleanup : public NoteGroupTest {
 protected:
  void SetUp() override {
    NoteGroupTest::SetUp();
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
    g_TQUseOneOverlayForFinalProcess = 0;
  }
  // Blocks count from the start of the note, not of the track: in a note starting at 1.0 s with
  // blocks of 0.01 s, b = 30 is track block 130.
  static double sv(const HarmonicGroup* g, int h, int32_t b, int layer = 0) {
    return harmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(b), layer, -1);
  }
  // A note over [start, end) whose group has two layers.
  NotesFound& twoLayerNote(float start, float end, float f) {
    NotesFound& n = addNote(start, end, f, false);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so cannot stand
    // in a function that returns a reference.
    EXPECT_TRUE(CreateHarmonicGroupForNotePitch(&n, 0, 2));
    return n;
  }
};

TEST_F(PurificationCleanup, SmoothedWaveIsTheMeanOfTheOverlays) {
  std::vector<float> a = {1, 2, 3}, b = {3, 2, 1}, c = {2, 8, 2}, out(3);
  float* buffers[] = {a.data(), b.data(), c.data()};
  // Position by position: (1 + 3 + 2) / 3 = 2, (2 + 2 + 8) / 3 = 4 and (3 + 1 + 2) / 3 = 2.
  TQCreateSmoothedWaveBuffer(out.data(), 3, buffers, 3, 0, 0);
  EXPECT_EQ(out, (std::vector<float>{2, 4, 2}));
  g_TQUseOneOverlayForFinalProcess = 1;
  TQCreateSmoothedWaveBuffer(out.data(), 3, buffers, 3, 0, 0);
  EXPECT_EQ(out, a) << "only the first overlay";
}

TEST_F(PurificationCleanup, SilentHarmonicsAreDroppedAndSilentNotesDeleted) {
  toneNote(1.0f, 1.5f, 220, {0, 0, 0});     // every harmonic silent
  toneNote(2.0f, 2.5f, 220, {100, 0, 50});  // harmonic 2 (the second) silent
  NotesFound& drum = toneNote(3.0f, 3.5f, 220, {100, 0, 50});
  drum.pitch[0].harmonicGroup->flags |= kTQGroupPercussive;
  TQReduceNHarmonics();
  ASSERT_EQ(count(), 2u) << "the silent note is deleted";
  // Indexes close up after the deletion, so note(0) is now the note added second and note(1) the
  // percussive one.
  const HarmonicGroup* g = note(0).pitch[0].harmonicGroup;
  ASSERT_EQ(g->nHarmonics, 2);
  EXPECT_EQ(g->harmonics[0]->multiple, 1);
  EXPECT_EQ(g->harmonics[1]->multiple, 3);
  EXPECT_EQ(sv(g, 1, 10), 50) << "amplitudes move with their harmonic";
  const HarmonicGroup* d = note(1).pitch[0].harmonicGroup;
  // Harmonic 3 still sounds at 50, so the silent harmonic 2 below it keeps its slot; the same
  // levels in the group without the flag came down to 2 harmonics.
  EXPECT_EQ(d->nHarmonics, 3) << "a percussive group stops at its highest sounding harmonic";
}

TEST_F(PurificationCleanup, StereoPositionsAreSmoothedByLoudness) {
  NotesFound& quiet = toneNote(1.0f, 1.5f, 220, {0});
  NotesFound& loud = toneNote(2.0f, 2.5f, 220, {100});
  for (int32_t b = 0; b < 50; ++b) {
    quiet.pitch[0].harmonicGroup->stereoPosition[b] = 60;
    // The position jumps between blocks 24 and 25, which leaves 25 blocks on either side for the
    // ends to stay unaffected.
    loud.pitch[0].harmonicGroup->stereoPosition[b] = static_cast<int8_t>(b < 25 ? -100 : 100);
  }
  TQSmoothStereoPositions();
  const int8_t* q = note(0).pitch[0].harmonicGroup->stereoPosition;
  const int8_t* s = note(1).pitch[0].harmonicGroup->stereoPosition;
  for (int32_t b = 0; b < 50; ++b) ASSERT_EQ(q[b], 0) << "no weight: centred";
  EXPECT_EQ(s[0], -100) << "far from the change";
  EXPECT_EQ(s[49], 100);
  // Only the direction is checked at the jump, so the test does not depend on the width of the
  // smoothing.
  EXPECT_GT(s[24], -100);
  EXPECT_LT(s[25], 100);
}

TEST_F(PurificationCleanup, OverlaysAndCrossmixesFollowLoudness) {
  NotesFound& n = twoLayerNote(1.0f, 1.5f, 220);
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  g->nHarmonics = 4;
  const double levels[] = {3200, 200, 40, 20};  // loud, middle, quiet, very quiet
  for (int32_t b = 0; b < 50; ++b)
    for (int h = 0; h < 4; ++h) setHarmonicBlockAmp(g, h, b, levels[h], 0);
  TQSetHarmonicOverlaysAndCrossmixes();
  // P = Pm = 3460: overlays above 36, kept above 108, short crossfades at or
  // below 27 (slot 2) and 432 (slot 1).
  EXPECT_EQ(g->harmonics[0]->layerInfo, 0x40 | 0x01);
  // 200 is above 108, so it is kept (0x40) and has an overlay (0x01), but it is not above 432 and
  // gets the short crossfade of slot 1 (0x08). The 3200 of harmonic 0 passes 432 and goes without
  // that bit.
  EXPECT_EQ(g->harmonics[1]->layerInfo, 0x40 | 0x08 | 0x01);
  // 40 lies between 36 and 108: an overlay, but not a kept one.
  EXPECT_EQ(g->harmonics[2]->layerInfo, 0x08 | 0x01);
  // 20 is below 36, so there is no overlay, and below 27, which sets the slot 2 bit alone although
  // 20 is below 432 as well.
  EXPECT_EQ(g->harmonics[3]->layerInfo, 0x10);
}

TEST_F(PurificationCleanup, SmoothPurifyMergesTwoLayers) {
  NotesFound& n = twoLayerNote(1.0f, 1.5f, 220);
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  g->nHarmonics = 2;
  for (int h = 0; h < 2; ++h) g->harmonics[h]->layerInfo = 0x01;
  g->harmonics[0]->layerInfo |= 0x40;  // harmonic 0 keeps its overlay
  for (int32_t b = 0; b < 50; ++b) {
    setHarmonicBlockAmp(g, 0, b, 100, 0);
    setHarmonicBlockAmp(g, 0, b, 300, 1);
    // Equal phases in both layers leave the amplitudes, 100 against 300, as their only difference;
    // the pass must bring that gap of 200 below 100.
    setHarmonicBlockPhase(g, 0, b, 1.0, 0);
    setHarmonicBlockPhase(g, 0, b, 1.0, 1);
  }
  TQSmoothPurify(g);
  EXPECT_EQ(g->nLayers, 2);
  EXPECT_LT(std::fabs(sv(g, 0, 20, 0) - sv(g, 0, 20, 1)), 100) << "the two layers move towards each other";
  EXPECT_EQ(g->harmonics[1]->layerInfo & 0x07, 0) << "no overlay kept";

  // Takes away the 0x40 bit, the last one in the group, so that the second call may give up the
  // second layer.
  g->harmonics[0]->layerInfo = 0x01;
  TQSmoothPurify(g);
  EXPECT_EQ(g->nLayers, 1) << "no harmonic keeps an overlay: one layer";
  EXPECT_GT(sv(g, 0, 20, 0), 0);
}

TEST_F(PurificationCleanup, NoisyAmplitudesGoBackIntoTheResidual) {
  // The buffer spans the whole track because the pass writes at track positions, not at positions
  // within the note.
  const uint32_t samples = tunewrightTracks.track[0].sampleBlockSize * tunewrightTracks.track[0].nSampleBlocks;
  std::vector<float> residual(samples, 0.0f);
  float* buffers[] = {residual.data()};
  // 800 Hz: harmonics 1 to 4 are references, harmonic 6 (4800 Hz) is tested.
  NotesFound& n = toneNote(1.0f, 1.5f, 800, {1000, 1000, 1000, 1000, 0, 100});
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  g->nHarmonics = 6;
  for (int32_t b = 0; b < 50; ++b) {
    // A fixed phase of 0 makes the partial put back an unbroken sine, whose peak can be compared
    // with the amplitude removed.
    setHarmonicBlockPhase(g, 5, b, 0.0, 0);
    setHarmonicBlockPhase(g, 1, b, 0.0, 0);
  }
  for (int32_t b = 20; b < 23; ++b) setHarmonicBlockAmp(g, 5, b, 2000, 0);  // a bump
  setHarmonicBlockAmp(g, 1, 30, 3000, 0);                                   // a spike
  TQRemoveNoisyAmplitudeFromHarmonics(buffers, 1);
  for (int32_t b = 20; b < 23; ++b) EXPECT_NEAR(sv(g, 5, b), 100, 1) << "bump lowered, block " << b;
  EXPECT_EQ(sv(g, 1, 30), 1000) << "spike lowered to its neighbours";
  EXPECT_EQ(sv(g, 0, 30), 1000) << "the rest stays";
  double put = 0;
  // The note starts at track block 100, so its block 30 is track block 130. The spike held 3000
  // between neighbours of 1000, and the peak expected here is the difference, 2000.
  for (uint32_t i = 130 * 441; i < 131 * 441; ++i) put = std::max(put, std::fabs(static_cast<double>(residual[i])));
  EXPECT_NEAR(put, 2000, 50) << "the spike's excess goes back into the residual";
}

TEST_F(PurificationCleanup, BinArraysAreFreed) {
  NotesFound& n = toneNote(1.0f, 1.5f, 220, {100});
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  ASSERT_TRUE(reallocateHarmonicGroupMemory(g, 50, false));
  // Room for 3200 entries, of which harmonic 0 uses the first 100: 50 start bins, then 50 end
  // bins. The pass takes over the release, so the test does not free the pool itself.
  g->wfreqPool = static_cast<uint16_t*>(std::calloc(2 * 32 * 50, sizeof(uint16_t)));
  g->wfreqCapacity = 50;
  g->harmonics[0]->startWfreq = g->wfreqPool;
  g->harmonics[0]->endWfreq = g->wfreqPool + 50;
  TQDeallocateStartEndWfreqs();
  EXPECT_EQ(g->wfreqPool, nullptr);
  EXPECT_EQ(g->harmonics[0]->startWfreq, nullptr);
  // With the array gone the getter answers 0xFFFF instead of reading through the null pointer.
  EXPECT_EQ(harmonicBlockStartwfreq(g, 0, 3), 0xFFFF);
}

TEST_F(PurificationCleanup, FinerBlockResolution) {
  NotesFound& n = toneNote(1.0f, 1.5f, 220, {1001});
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  g->frequency[7] = 230;
  ASSERT_TRUE(allocateNoiseGroupsMemory(true, -1));
  TunewrightTrack& t = tunewrightTracks.track[0];
  TQMultiplySampleBlockResolution(1);
  EXPECT_EQ(t.sampleBlockSize, 441u) << "a factor of 1 changes nothing";
  EXPECT_EQ(g->endBlock, 50);

  TQMultiplySampleBlockResolution(3);
  EXPECT_EQ(t.sampleBlockSize, 147u);
  EXPECT_EQ(t.nSampleBlocks, 12000u);
  EXPECT_DOUBLE_EQ(t.sampleBlockDuration, 0.01 / 3);
  // With 147 samples per block this comes to about 0.2408; the scale depends on the block size and
  // must be renewed with it.
  EXPECT_NEAR(t.amplitudeScale, std::sqrt(1.0f / 147) / 0.707f * 1.72f * 1.2f, 1e-6);
  EXPECT_EQ(g->endBlock, 150);
  // New block b takes its frequency from old block b / 3, so old block 7 becomes 21 to 23 and 24
  // already belongs to old block 8.
  for (int32_t b = 21; b < 24; ++b) EXPECT_EQ(g->frequency[b], 230.0f) << b;
  EXPECT_EQ(g->frequency[24], 220.0f);
  // Integer division drops the remainder: 1001 / 3 gives 333.
  EXPECT_EQ(g->harmonics[0]->amplitudes[100], 1001 / 3) << "stored amplitude split over the new blocks";
}

}  // namespace
