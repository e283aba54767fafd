// The grid driver: how a block's descriptions become its slices, and how the
// slice window follows the grids.
#include "pitch/grid_driver.h"

#include "harmonics/slice_area.h"
#include "harmonics/slice_noise.h"
#include "harmonics/test_slice_window.h"
#include "pitch/mono_slice_fill.h"
#include "song/noise_groups.h"
#include "spectrum/raw_samples.h"

namespace {

// Checks the grid driver from the inside out: descriptions are sorted and grouped, groupings are
// written as slice records, and whole grids are stepped through TQStartGridSlices and
// TQFillGridSlices to see which blocks come due and how the slice window moves. RipCutFill builds
// on this fixture and feeds the monophonic fill from a high-resolution buffer drawn by hand. The
// tests share the driver's global counters and the track's window ends, so each sets the ones it
// depends on before it starts.
class GridDriver : public SliceWindowTest {
 protected:
  // A description of one harmonic of a group.
  static HarmonicBlockDescription description(int32_t group, uint8_t harmonic, double amplitude, float f = 220.0f,
                                              uint8_t type = kTQStringHarmonic) {
    // Zeroing leaves mark without the grouped bit; TQGroupBlockDescriptions would skip a
    // description that had it.
    HarmonicBlockDescription d{};
    d.frequency = f * harmonic;
    d.phase = 1.0f;
    d.offset = 3.0f;
    d.amplitude = d.amplitude2 = amplitude;
    d.groupId = group;
    d.harmonicNumber = harmonic;
    d.fundamental = f;
    d.type = type;
    d.stringId = static_cast<uint32_t>(group * 100 + harmonic);
    return d;
  }
  // The slice record that block j of the grid being written goes to.
  HarmonicGroupsSlice& written(uint32_t j) {
    // The same index as in TQCreateHarmonicGroupSlices, counted from the window's end. It holds
    // only until a fill moves that end past the grid.
    const TunewrightTrack& t = track();
    return g_TQHarmonicGroupsSlice[t.sliceEndBlockInMem + j - t.sliceFirstBlockInMem];
  }
};

TEST_F(GridDriver, DescriptionsAreGroupedByNoteLoudestFirst) {
  std::vector<HarmonicBlockDescription> d = {description(7, 2, 100.0), description(9, 1, 500.0),
                                             description(7, 1, 300.0), description(9, 3, 50.0),
                                             description(7, 2, 20.0)};
  TQHarmonicGrouping g[kTQMaxSlicesPerBlock];
  // Sorted, the amplitudes are 500, 300, 100, 50 and 20. Group 9 opens with 500 and collects 50;
  // group 7 opens with 300 and collects 100 and 20.
  ASSERT_EQ(TQGroupBlockDescriptions(d.data(), static_cast<uint32_t>(d.size()), g), 2u);
  EXPECT_EQ(g[0].groupId, 9u) << "the loudest description opens the first grouping";
  EXPECT_EQ(g[1].groupId, 7u);
  EXPECT_DOUBLE_EQ(g[0].amplitudeSum, 550.0);
  EXPECT_DOUBLE_EQ(g[1].amplitudeSum, 420.0);
  // The slots index the array as sorted by the call, so d must be read after it. Both descriptions
  // of harmonic 2 count in the sum of 420, though the slot keeps only the quieter one.
  EXPECT_EQ(d[g[1].harmonicSlot[1]].amplitude, 20.0) << "a later description of one harmonic replaces the earlier";
  EXPECT_EQ(g[1].harmonicSlot[2], -1);

  std::vector<HarmonicBlockDescription> many;
  // Amplitudes fall from 1000 to 981, so groups 0 to 15 fill the sixteen groupings and the four
  // quietest are left out.
  for (int32_t group = 0; group < 20; ++group) many.push_back(description(group, 1, 1000.0 - group));
  EXPECT_EQ(TQGroupBlockDescriptions(many.data(), static_cast<uint32_t>(many.size()), g), kTQMaxSlicesPerBlock);
  EXPECT_EQ(g[15].groupId, 15u);
}

TEST_F(GridDriver, GroupingsBecomeTheBlocksSlices) {
  const std::vector<HarmonicBlockDescription> d = {description(7, 1, 300.0), description(7, 3, 100.0),
                                                   description(8, 1, 200.0, 60.0f, kTQStringDrum),
                                                   description(8, 2, 90.0, 60.0f, kTQStringDrum)};
  TQHarmonicGrouping g[2];
  g[0] = {220.0f, 0.001f, 400.0, kTQStringHarmonic, 701, 7, {}};
  // The braces above set the slots to 0, which is a valid description index; -1 marks a harmonic
  // without a description.
  std::fill(g[0].harmonicSlot, g[0].harmonicSlot + kTQSliceHarmonics, -1);
  g[0].harmonicSlot[0] = 0;
  g[0].harmonicSlot[2] = 1;
  g[1] = {60.0f, 0.0f, 290.0, kTQStringDrum, 801, 8, {}};
  std::fill(g[1].harmonicSlot, g[1].harmonicSlot + kTQSliceHarmonics, -1);
  g[1].harmonicSlot[0] = 2;
  g[1].harmonicSlot[1] = 3;

  TQCreateHarmonicGroupSlices(3, g, 2, d.data());
  const HarmonicGroupsSlice& r = written(3);
  ASSERT_EQ(r.count, 2);
  const HarmonicGroupSlice& h = r.slices[0];
  EXPECT_EQ(h.flags, kTQSliceFromAnalysis);
  EXPECT_EQ(h.microId, 7);
  // Each of the partials is counted, also the empty ones, so this is no measure of how many
  // harmonics were found.
  EXPECT_EQ(h.nHarmonics, kTQSliceHarmonics);
  EXPECT_FLOAT_EQ(h.offset, 3.0f);
  EXPECT_EQ(h.amplitudeRow, -1);
  EXPECT_EQ(h.candidates[0].id, kTQSliceNoInstrument);
  for (uint32_t k = 0; k < kTQSliceHarmonics; ++k) {
    EXPECT_EQ(h.partials[k].harmonicNumber, k + 1);
    EXPECT_EQ(h.partials[k].frequency, 0.0f);
    EXPECT_EQ(h.partials[k].amplitude > 0.0f, k == 0 || k == 2) << k;
  }
  const HarmonicGroupSlice& p = r.slices[1];
  EXPECT_EQ(p.flags, kTQSlicePercussion | kTQSliceFromAnalysis);
  EXPECT_EQ(p.partials[0].harmonicNumber, 0);
  EXPECT_FLOAT_EQ(p.partials[1].frequency, 120.0f) << "drum modes keep their absolute frequency";
  EXPECT_EQ(p.partials[2].frequency, 0.0f);
  EXPECT_EQ(p.partials[2].amplitude, 0.0f);

  TQCreateHarmonicGroupSlices(3, g, 0, d.data());
  EXPECT_EQ(written(3).count, 0) << "no groupings leave an empty record";
  TQCreateHarmonicGroupSlices(g_TQHarmonicGroupSliceBufferSize + 5, g, 2, d.data());  // outside: ignored
}

TEST_F(GridDriver, TheSliceWindowFollowsTheGridsAndKeepsThree) {
  g_TQRawSamples = {};  // silence
  // Makes the first TQStartGridSlices reset the grid counters and open the window at block 0.
  g_TQFirstGridBlock = true;
  const int32_t G = static_cast<int32_t>(kGrid);
  uint32_t p1, p2, p3, A, p5, p6, p7, p8;
  // The fourth value is the long window, by which safeLast stays behind the window's end.
  initialiseHarmonicGroupSliceAreaParameters(p1, p2, p3, A, p5, p6, p7, p8);
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Read before the grid is filled, since safeLast is worked out from the end that the previous
    // grid left.
    const int32_t endBefore = track().sliceEndBlockInMem;
    const TQGroupsDue before = TQStartGridSlices(i * kGrid);
    // The groups of a grid are due once two more grids followed it: the
    // blocks of grid i - 3, complete up to the window's end less the long
    // window.
    ASSERT_EQ(before.due, i >= 3);
    // The margin is one grid here, so blocks come due from index 1 + 2 = 3 on: grid 3 hands back
    // the blocks of grid 0, grid 4 those of grid 1.
    if (before.due) {
      EXPECT_EQ(before.first, (i - 3) * kGrid);
      EXPECT_EQ(before.end, (i - 2) * kGrid);
      EXPECT_EQ(before.safeLast, static_cast<uint32_t>(std::max(0, endBefore - static_cast<int32_t>(A))));
      EXPECT_FALSE(before.closesWindow);
    }
    EXPECT_FALSE(TQFillGridSlices(false, i * kGrid).due) << "only the last grid hands back what is left";
    EXPECT_EQ(g_TQNextGridIndex, i);
    EXPECT_EQ(g_TQNGridsCopied, i + 1);
    // The end moves by one grid even though there is only silence to analyse; otherwise later
    // grids would be written onto the wrong blocks.
    EXPECT_EQ(track().sliceEndBlockInMem, G * static_cast<int32_t>(i + 1));
    // The shift runs before the new grid is written and keeps three grids. At i = 4 the window
    // holds grids 0 to 3, so grid 0 is dropped and the window starts at block G.
    EXPECT_EQ(track().sliceFirstBlockInMem, std::max(0, G * (static_cast<int32_t>(i) - 3)))
        << "three grids are kept before a grid is written";
  }
  EXPECT_EQ(track().nNotes, 0u) << "the detection forms no groups itself";
  // The last grid hands back the rest of the track, which closes the window;
  // the buffer stays until the groups are formed.
  EXPECT_TRUE(TQStartGridSlices(6 * kGrid).due);
  const TQGroupsDue rest = TQFillGridSlices(true, 6 * kGrid);
  ASSERT_TRUE(rest.due);
  // Index 6 less the margin of 1 less 1 gives grid 4, right after grid 3, which the start of this
  // last grid handed back.
  EXPECT_EQ(rest.first, 4 * kGrid);
  EXPECT_EQ(rest.end, track().nSampleBlocks);
  EXPECT_EQ(rest.safeLast, track().nSampleBlocks);
  EXPECT_TRUE(rest.closesWindow);
  EXPECT_EQ(track().sliceEndBlockInMem, static_cast<int32_t>(track().nSampleBlocks));
  ASSERT_NE(g_TQHarmonicGroupsSlice, nullptr);
  // The grid index and margin have not changed since the last fill, so the same range is worked
  // out again.
  EXPECT_TRUE(TQRemainingHarmonicGroups().due) << "a reading that stops here leaves the same rest";
  TQCloseSliceWindow();
  EXPECT_EQ(g_TQHarmonicGroupsSlice, nullptr);
  EXPECT_FALSE(TQRemainingHarmonicGroups().due) << "nothing is left once the window closed";
  // Closing released the slice buffer, so a new one is put in place before the fixture is torn
  // down.
  ASSERT_TRUE(allocateHarmonicGroupsSliceMemory());
}

TEST_F(GridDriver, AFillThreadIsAlwaysJoined) {
  EXPECT_EQ(TQJoinFillHarmonicGroupSlicesMemoryThread(), -1) << "none runs: returns at once";
  TQStartFillHarmonicGroupSlicesMemoryThread();
  // The fill of the plain test track has no hi-res buffer to read.
  EXPECT_EQ(TQJoinFillHarmonicGroupSlicesMemoryThread(), 0) << "the joiner gets the fill's answer";
  EXPECT_EQ(TQpFillHarmonicGroupSlicesMemoryThread.load(), nullptr);
  EXPECT_EQ(TQJoinFillHarmonicGroupSlicesMemoryThread(), -1) << "an answer is taken once";
}

}  // namespace

namespace {

// The rip-cut fill reads the grid from the high-resolution buffer.
class RipCutFill : public GridDriver {
 protected:
  void SetUp() override {
    GridDriver::SetUp();
    setAnalysedRange(60.0f, 4000.0f);
    TQCalculateEquivalentLoudnessPowerRatios();
    track().ftBinSpacing = 10.0f;  // hi-res bin b is (2 b + 10) Hz
    savedBins = gridBlock.nHiresBins;
    // Bin 1999 lies at 4008 Hz, just above the analysed range. The count is set before the buffer
    // is made because it is also the length of a row.
    gridBlock.nHiresBins = 2000;
    ASSERT_TRUE(setupHiresBuffer());
    g_TQRipCutMonophonic = true;
    g_TQNGridsCopied = 10;  // well into the audio
    g_TQLastGridBlock = false;
  }
  void TearDown() override {
    freeHiresBuffer();
    gridBlock.nHiresBins = savedBins;
    GridDriver::TearDown();
  }
  // Every row of the buffer holds a 330 Hz tone of six harmonics.
  void toneInEveryRow() {
    uint32_t p1, p2, p3, p4, p5, p6, p7, p8;
    initialiseHarmonicGroupSliceAreaParameters(p1, p2, p3, p4, p5, p6, p7, p8);
    // The sixth value is the margin and the eighth the carried rows plus those of the grid;
    // together they cover the rows to be drawn.
    const uint32_t rows = p8 + p6;
    for (uint32_t r = 0; r < rows; ++r)
      for (int h = 1; h <= 6; ++h) {
        // Turns the frequency back into its bin: 330 Hz gives (330 - 10) / 2 = 160, and the sixth
        // harmonic, 1980 Hz, gives 985.
        const uint32_t b = static_cast<uint32_t>((330.0 * h - 10.0) / 2.0 + 0.5);
        double* row = g_TQHiresBuffer + static_cast<size_t>(r) * gridBlock.nHiresBins;
        row[b] = 40000.0 / h;
        // The neighbours get 0.6 of the middle bin, so each harmonic is a peak three bins wide
        // with a clear top.
        row[b - 1] = row[b + 1] = 24000.0 / h;
      }
  }
  uint32_t savedBins = 0;
};

TEST_F(RipCutFill, WritesAGridOfSlicesOfTheToneInTheSpectrum) {
  toneInEveryRow();
  const int32_t end = track().sliceEndBlockInMem;
  ASSERT_EQ(fillHarmonicGroupSlicesMemory(), 1);
  EXPECT_EQ(track().sliceEndBlockInMem, end + static_cast<int32_t>(kGrid)) << "one grid of blocks written";
  for (uint32_t j = 0; j < kGrid; ++j) {
    SCOPED_TRACE(j);
    // Uses the end saved before the fill; written() would look one grid too far now that the end
    // has moved.
    const HarmonicGroupsSlice& r = g_TQHarmonicGroupsSlice[end + j - track().sliceFirstBlockInMem];
    ASSERT_EQ(r.count, 1) << "the rip-cut mode keeps the strongest group only";
    EXPECT_NEAR(r.slices[0].fundamental, 330.0f, 330.0f / 34.6f);
    EXPECT_GT(r.slices[0].partials[0].amplitude, 0.0f);
    EXPECT_EQ(r.slices[0].microId, -1);
  }
}

// Each block the fill writes gets its noise bands: what the spectrum holds
// beside the block's slices, the bands the tone's harmonics cover empty; the
// background level of harmonics follows the mode.
TEST_F(RipCutFill, WritesTheNoiseBandsBesideTheSlices) {
  toneInEveryRow();
  uint32_t p1, p2, p3, p4, p5, p6, p7, p8;
  initialiseHarmonicGroupSliceAreaParameters(p1, p2, p3, p4, p5, p6, p7, p8);
  for (uint32_t r = 0; r < p8 + p6; ++r) {
    double* row = g_TQHiresBuffer + static_cast<size_t>(r) * gridBlock.nHiresBins;
    // Lifts the empty bins to a floor of 30 and leaves the tone alone, whose weakest bin is 24000
    // / 6 = 4000.
    for (uint32_t b = 0; b < gridBlock.nHiresBins; ++b) row[b] = std::max(row[b], 30.0);
  }
  // Cleared first, so that the value checked below can only come from the fill.
  g_TQBackgroundNoiseForHarmonicsAmp = 0;
  const int32_t end = track().sliceEndBlockInMem;
  ASSERT_EQ(fillHarmonicGroupSlicesMemory(), 1);
  EXPECT_FLOAT_EQ(g_TQBackgroundNoiseForHarmonicsAmp, amplitudeFromLoudness(0.002));
  for (uint32_t j = 0; j < kGrid; ++j) {
    SCOPED_TRACE(j);
    const uint32_t index = end + j - track().sliceFirstBlockInMem;
    ASSERT_GE(g_TQHarmonicGroupsSlice[index].count, 1);
    const float* bands = g_TQHarmonicNoiseSlice + static_cast<size_t>(index) * TQNoiseFloatsPerSlice();
    // The tone ends at 1980 Hz, so the spectrum holds just the floor of 30 here.
    EXPECT_FLOAT_EQ(bands[noiseBandFromFreq(3000.0f)], 30.0f) << "between the harmonics";
    EXPECT_EQ(bands[noiseBandFromFreq(990.0f)], 0.0f) << "under the third harmonic";
    EXPECT_EQ(bands[noiseBandFromFreq(400.0f)], 0.0f) << "below the noise bands";
  }
}

TEST_F(RipCutFill, AnEmptySpectrumGivesEmptyRecordsThatStillCount) {
  const int32_t end = track().sliceEndBlockInMem;
  // Finding no group is not a failure: the fill answers 1 and the window's end moves on.
  ASSERT_EQ(fillHarmonicGroupSlicesMemory(), 1);
  EXPECT_EQ(track().sliceEndBlockInMem, end + static_cast<int32_t>(kGrid));
  for (uint32_t j = 0; j < kGrid; ++j)
    EXPECT_EQ(g_TQHarmonicGroupsSlice[end + j - track().sliceFirstBlockInMem].count, 0) << j;
}

}  // namespace

namespace {

TEST_F(RipCutFill, TheLastGridHandsBackTheRestWhetherFilledHereOrOnItsThread) {
  const uint32_t savedCores = g_NumberOfProcessorCores;
  // One core makes TQFillGridSlices run the fill itself; with two it starts the fill thread and,
  // for the last grid, joins it.
  for (const uint32_t cores : {1u, 2u}) {
    SCOPED_TRACE(cores);
    g_NumberOfProcessorCores = cores;
    g_TQFirstGridBlock = true;
    EXPECT_FALSE(TQStartGridSlices(0).due);
    // Set after TQStartGridSlices, which puts the counter back to 0 on the first grid of an
    // analysis.
    g_TQNGridsCopied = 10;  // the fill needs a window well into the audio
    // With the same tone in each row, the shift of the carried rows in TQFillGridSlices does not
    // change what they hold.
    toneInEveryRow();
    const TQGroupsDue rest = TQFillGridSlices(true, 0);
    EXPECT_EQ(TQpFillHarmonicGroupSlicesMemoryThread.load(), nullptr) << "the last grid's fill was waited for";
    ASSERT_TRUE(rest.due);
    // At grid index 0 the subtraction of the margin would go below zero; it is held at 0, so the
    // rest starts at the first block.
    EXPECT_EQ(rest.first, 0u);
    EXPECT_EQ(rest.end, track().nSampleBlocks);
    EXPECT_TRUE(rest.closesWindow);
    EXPECT_EQ(track().nNotes, 0u) << "the detection forms no groups itself";
  }
  g_NumberOfProcessorCores = savedCores;
}

}  // namespace
