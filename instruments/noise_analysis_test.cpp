/*
 * Checks how noise groups get their type, on hand-built groups whose right answer can be worked
 * out beforehand. The fixture gives track 0 a noise group list, addGroup() appends a flat group
 * and set() raises single cells of its amplitude grid; the tests then run the locating, splitting
 * and typing functions on it. Blocks given to set() and returned by the search count from the
 * group's first block, while noiseBlockAmp() takes blocks of the song, so one cell is block 12 to
 * the first and 112 to the second.
 */
#include "instruments/noise_analysis.h"

#include "instruments/test_instruments.h"
#include "song/noise_groups.h"

namespace {

class NoiseTypesTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    ASSERT_TRUE(allocateNoiseGroupsMemory(true, 0));
  }
  // Appends a group over bands [lo, hi) of n blocks from block 100, every
  // amplitude `floor`.
  static NoiseGroup& addGroup(int lo, int hi, int n, float floor) {
    TunewrightTrack& t = tunewrightTracks.track[0];
    NoiseGroup& g = t.noiseGroups[t.nNoiseGroups++];
    g = NoiseGroup{};
    g.startBlock = 100;
    g.nBlocks = static_cast<uint16_t>(n);
    g.lowestBand = static_cast<uint8_t>(lo);
    g.bandEnd = static_cast<uint8_t>(hi);
    g.amplitudes = static_cast<float*>(std::calloc(static_cast<size_t>((hi - lo) * n), sizeof(float)));
    for (int i = 0; i < (hi - lo) * n; ++i) g.amplitudes[i] = floor;
    return g;
  }
  static void set(NoiseGroup& g, int band, int block, float v) {
    ASSERT_TRUE(band >= g.lowestBand && band < g.bandEnd && block < g.nBlocks);
    // The grid is stored block by block, one row of bands each. In a group of 10 bands from band
    // 50, band 53 of block 2 is cell 2 * 10 + 3 = 23.
    g.amplitudes[static_cast<size_t>(block) * noiseGroupBandCount(g) + (band - g.lowestBand)] = v;
  }
};

TEST_F(NoiseTypesTest, ASibilantBurstIsFoundAndSplitOut) {
  const int lo = noiseBandFromFreq(2000), hi = noiseBandFromFreq(16000);
  NoiseGroup& g = addGroup(lo, hi, 40, 1.0f);
  // The band scale ends at 12.5 kHz: the region's top band is the group's.
  const int r0 = noiseBandFromFreq(4000), r1 = std::min(noiseBandFromFreq(12800) + 1, hi);
  // Blocks 10 to 24 are raised, 15 in all, which gives the offset and length expected below.
  for (int k = 10; k < 25; ++k)
    for (int b = r0; b < r1; ++b) set(g, b, k, 100.0f);
  int offset, length;
  EXPECT_EQ(TQLocateNoiseTypesInNoiseGroup(&g, offset, length), 44);
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(length, 15);
  // Index 0 is the group just searched. The part split out is appended as group 1 and starts at
  // song block 100 + 10 = 110.
  ASSERT_TRUE(TQRetrieveFeaturesFromNoiseBlock(0));
  const TunewrightTrack& t = tunewrightTracks.track[0];
  ASSERT_EQ(t.nNoiseGroups, 2u);
  const NoiseGroup& made = t.noiseGroups[1];
  EXPECT_EQ(made.noiseType, 44);
  EXPECT_EQ(made.startBlock, 110);
  EXPECT_EQ(made.nBlocks, 15);
  EXPECT_EQ(made.lowestBand, r0);
  EXPECT_EQ(noiseBlockAmp(&made, r0 + 3, 112), 100.0f);
  EXPECT_EQ(noiseBlockAmp(&t.noiseGroups[0], r0 + 3, 112), 0.0f) << "moved, not copied";
  EXPECT_EQ(noiseBlockAmp(&t.noiseGroups[0], lo, 112), 1.0f) << "bands outside the region stay";
  // Flat noise has no typed part.
  NoiseGroup& flat = addGroup(lo, hi, 40, 5.0f);
  EXPECT_EQ(TQLocateNoiseTypesInNoiseGroup(&flat, offset, length), -1);
  EXPECT_EQ(offset, -1);
}

TEST_F(NoiseTypesTest, ANarrowHighPeakOfABroadShortGroupIsType44) {
  const int lo = noiseBandFromFreq(1500), hi = noiseBandFromFreq(9000);
  NoiseGroup& g = addGroup(lo, hi, 20, 1.0f);
  const int peak = noiseBandFromFreq(6000);
  // Five bands stand at 50 over a ground of 1 in each of the 20 blocks.
  for (int k = 0; k < 20; ++k)
    for (int b = peak - 2; b <= peak + 2; ++b) set(g, b, k, 50.0f);
  calcNoiseType(&g);
  EXPECT_EQ(g.noiseType, 44);
  NoiseGroup& broad = addGroup(lo, hi, 20, 1.0f);  // no peak: every band strong
  calcNoiseType(&broad);
  EXPECT_EQ(broad.noiseType, 0);
  NoiseGroup& low = addGroup(noiseBandFromFreq(200), noiseBandFromFreq(3000), 20, 1.0f);
  for (int k = 0; k < 20; ++k) set(low, noiseBandFromFreq(1000), k, 50.0f);
  calcNoiseType(&low);
  EXPECT_EQ(low.noiseType, 0) << "its strong region lies below 2000 Hz";
}

TEST_F(NoiseTypesTest, BandsAndInstrumentsOfNoiseTypes) {
  EXPECT_TRUE(noiseBandUsedForNoiseTypes(noiseBandFromFreq(600), 1));
  EXPECT_FALSE(noiseBandUsedForNoiseTypes(noiseBandFromFreq(600), 2));
  EXPECT_TRUE(noiseBandUsedForNoiseTypes(noiseBandFromFreq(3000), 4));
  EXPECT_TRUE(noiseBandUsedForNoiseTypes(noiseBandFromFreq(1000), 16));
  EXPECT_EQ(getNoiseTypesForInstrument(0, 0), 30u);
  EXPECT_EQ(getNoiseTypesForInstrument(6, 2), 30u);
  EXPECT_EQ(getNoiseTypesForInstrument(3, 0), 16u);
  EXPECT_EQ(TQNoiseRegionFromId(4)->highest, 7700.0f);
  // An id without a region gives null, so a caller must check before reading a field.
  EXPECT_EQ(TQNoiseRegionFromId(9), nullptr);
}

}  // namespace
