/*
 * Exercises the path from the per-block noise bands to noise attached to a note: the band readers,
 * the making of groups, the exchange between noise and harmonics, and the attachment. Most tests
 * write bands, slices or groups by hand, run one step and compare exact blocks and times; two go
 * through formHarmonicGroupsOfRange() instead. With 10 ms blocks, 1.00 s is block 100. Band rows
 * count from the slice window's start and free groups from the song's, so a test that moves the
 * window must keep the two apart. Those needing bands allocate the slice buffer first.
 */
#include <algorithm>
#include <vector>

#include "audio_io/analysis_driver.h"
#include "audio_io/detected_pitch.h"
#include "harmonics/group_creation.h"
#include "harmonics/slice_buffer.h"
#include "instruments/noise_analysis.h"
#include "instruments/test_instruments.h"
#include "pitch/grid_driver.h"
#include "song/frequency_records.h"
#include "song/noise_groups.h"

namespace {

// A one-track song of 10 ms blocks with 10 Hz hi-res bins from 0 Hz and the
// slice window at block 0; the analysis globals are put back afterwards.
class NoiseBandsTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    // Filled by position, so this order must match the fields of `saved`. These are globals, and a
    // value left changed would reach the tests that run later.
    saved = {gridBlock.nHiresBins, gridBlock.nBlocksPerGrid, gMinimumFrequency, gMaximumFrequency,
             g_TQRipCutMonophonic, g_TQLastGridBlock, g_TQFilterMarginGrids};
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.hiresBinSpacing = 10.0f;
    t.ftBinSpacing = 0.0f;
    gridBlock.nHiresBins = 2000;
    // With the margin of 1 grid set below, 16 / 2 = 8 blocks are held back before the last grid.
    gridBlock.nBlocksPerGrid = 16;
    gMinimumFrequency = 30.0f;
    gMaximumFrequency = 10000.0f;
    g_TQRipCutMonophonic = false;
    g_TQLastGridBlock = true;
    g_TQFilterMarginGrids = 1;
    ASSERT_TRUE(allocateNoiseGroupsMemory(true, 0));
  }
  void TearDown() override {
    // Frees the buffer here for all tests, including those that never allocated it.
    deallocateHarmonicGroupsSliceMemory();
    gridBlock.nHiresBins = saved.bins;
    gridBlock.nBlocksPerGrid = saved.perGrid;
    gMinimumFrequency = saved.lowest;
    gMaximumFrequency = saved.highest;
    g_TQRipCutMonophonic = saved.ripCut;
    g_TQLastGridBlock = saved.lastGrid;
    g_TQFilterMarginGrids = saved.margin;
    InstrumentTest::TearDown();
  }

  static TunewrightTrack& track() { return tunewrightTracks.track[0]; }
  // No bounds check: the slice buffer must be allocated and the block must lie in the window.
  static float& band(int block, int b) { return g_TQHarmonicNoiseSlice[block * TQNoiseFloatsPerSlice() + b]; }
  // Fills bands [lo, hi) of blocks [k0, k1) of the window.
  static void burst(int k0, int k1, int lo, int hi, float v) {
    for (int k = k0; k < k1; ++k)
      for (int b = lo; b < hi; ++b) band(k, b) = v;
  }
  // Appends a free noise group of a type over absolute blocks [start, end).
  static NoiseGroup& addGroup(int32_t start, int32_t end, uint8_t type) {
    TunewrightTrack& t = track();
    NoiseGroup& g = t.noiseGroups[t.nNoiseGroups++];
    g = NoiseGroup{};
    g.startBlock = start;
    g.nBlocks = static_cast<uint16_t>(end - start);
    // A single band, so the index into `amplitudes` is simply the block's offset in the group.
    g.lowestBand = 200;
    g.bandEnd = 201;
    g.noiseType = type;
    g.noiseId = g_TQNextNoiseGroupId++;
    g.amplitudes = static_cast<float*>(std::calloc(g.nBlocks, sizeof(float)));
    return g;
  }
  // A note over [start, end) s at MIDI pitch 57 with its group relative to
  // the note's first block and no noise attached.
  NotesFound& pitchedNote(float start, float end, uint8_t midi = 57) {
    NotesFound& n = addNote(start, end, 220.0f, true);
    n.pitch[0].midiPitch = midi;
    // -1 marks a free slot. Attachment looks for the first one, so without this fill the noise
    // might find no place.
    std::fill(n.pitch[0].noiseId, n.pitch[0].noiseId + kTQNoiseIdsPerPitch, -1);
    return n;
  }

  struct {
    uint32_t bins, perGrid;
    float lowest, highest;
    bool ripCut, lastGrid;
    uint32_t margin;
  } saved{};
};

int bandOf(float hz) { return noiseBandFromFreq(hz); }

// ---- Reading the noise bands ----

TEST_F(NoiseBandsTest, BandReadersAverageOverBlocksAndNeighbours) {
  ASSERT_TRUE(allocateHarmonicGroupsSliceMemory());
  band(10, 100) = 3;
  band(11, 100) = 6;
  band(10, 99) = 9;
  band(10, 255) = 12;
  EXPECT_FLOAT_EQ(noiseAmpUnclaimedAtBlockBand(11, 100), 6);
  EXPECT_FLOAT_EQ(noiseAmpUnclaimedAtBlockBand(-1, 100), 0) << "outside the window";
  // (3 + 6) / 2 over blocks 10 and 11.
  EXPECT_FLOAT_EQ(avNoiseAmpUnclaimedAtBlockBand(10, 100, 2), 4.5f);
  // (9 + 3 + 0) / 3 over bands 99, 100 and 101.
  EXPECT_FLOAT_EQ(avNoiseAmpUnclaimedAtBlockBandV(10, 100), 4);
  EXPECT_FLOAT_EQ(avNoiseAmpUnclaimedAtBlockBandV(10, 255), 4) << "the top band has one neighbour";
  EXPECT_FLOAT_EQ(avNoiseAmpUnclaimedAtBlockBands(10, 99, 101, 2), 4.5f + 4.5f);
  // The groups' amplitude: free groups only, back to the window's start.
  track().sliceFirstBlockInMem = 100;
  addGroup(50, 60, 0).amplitudes[0] = 100;  // ended before the window
  NoiseGroup& inside = addGroup(105, 115, 0);
  inside.amplitudes[5] = 7;
  NoiseGroup& attached = addGroup(105, 115, 0);
  attached.amplitudes[5] = 50;
  attached.flags = kTQNoiseRelative;
  // Window block 10 is song block 110, offset 5 in both groups that start at 105. Only the free
  // group's 7 is counted, not the 50 of the attached one.
  EXPECT_FLOAT_EQ(noiseAmpAtBlockBand(10, 200), 7);
  EXPECT_FLOAT_EQ(noiseAmpAtBlockBand(11, 200), 0);
}

// ---- Noise groups from the bands ----

TEST_F(NoiseBandsTest, GroupsAreMadeFromLoudRegionsAndConsumeThem) {
  ASSERT_TRUE(allocateHarmonicGroupsSliceMemory());
  // Well above the creation threshold, even in an edge band where the three-band mean keeps a
  // third of it.
  const float loud = 20 * amplitudeFromLoudness(0.02);
  const int B = bandOf(1000);
  // The burst covers blocks 50 to 69 in every case. The fields after `groups` are compared only
  // where a group is expected, while `consumed` is checked in all cases.
  struct Case {
    const char* what;
    int lo, hi;  // bands of the burst
    float level;
    bool lastGrid;
    uint32_t first, end;
    int groups;
    int32_t start, blocks;
    int lowest, bandEnd;
    bool consumed;
  } cases[] = {
      // The three-band measure takes one band either side into the group.
      {"wide", B, B + 16, loud, true, 0, 300, 1, 50, 20, B - 1, B + 17, true},
      {"too narrow", B, B + 3, loud, true, 0, 300, 0, 0, 0, 0, 0, true},
      {"too quiet", B, B + 16, amplitudeFromLoudness(0.01), true, 0, 300, 0, 0, 0, 0, 0, false},
      // Before the last grid half a grid is held back, and the free tail.
      {"held back", B, B + 16, loud, false, 0, 70, 1, 50, 11, B - 1, B + 17, false},
      {"within the margin", B, B + 16, loud, false, 0, 8, 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with an empty list, since the count and entry 0 are compared.
    ASSERT_TRUE(allocateNoiseGroupsMemory(true, 0));
    std::fill(g_TQHarmonicNoiseSlice, g_TQHarmonicNoiseSlice + g_TQHarmonicGroupSliceBufferSize * 256, 0.0f);
    burst(50, 70, c.lo, c.hi, c.level);
    g_TQLastGridBlock = c.lastGrid;
    // Read before the call, as making a group advances the counter.
    const uint32_t id = g_TQNextNoiseGroupId;
    // In the held-back case the end of 70 loses 8 blocks of margin and 1 of free tail, which
    // leaves blocks 50 to 60: 11 blocks. An end of 8 is used up by the margin.
    ASSERT_TRUE(createNoiseGroupsFromSlices(c.first, c.end));
    ASSERT_EQ(static_cast<int>(track().nNoiseGroups), c.groups);
    if (c.groups) {
      const NoiseGroup& g = track().noiseGroups[0];
      EXPECT_EQ(g.startBlock, c.start);
      EXPECT_EQ(g.nBlocks, c.blocks);
      EXPECT_EQ(g.lowestBand, c.lowest);
      EXPECT_EQ(g.bandEnd, c.bandEnd);
      EXPECT_EQ(g.noiseType, 0);
      EXPECT_EQ(g.noiseId, id);
      EXPECT_FLOAT_EQ(noiseBlockAmp(&g, B + 2, 55), c.level);
      EXPECT_EQ(band(55, B + 2), 0.0f) << "taken from the bands";
    }
    // Block 69 is the burst's last. It is cleared along with a whole group and also with a burst
    // that is too narrow, but stays where the burst is too quiet or the block was held back.
    EXPECT_EQ(band(69, B + 1) == 0.0f, c.consumed);
  }
  // Block numbers are absolute: the window's start is added.
  ASSERT_TRUE(allocateNoiseGroupsMemory(true, 0));
  std::fill(g_TQHarmonicNoiseSlice, g_TQHarmonicNoiseSlice + g_TQHarmonicGroupSliceBufferSize * 256, 0.0f);
  track().sliceFirstBlockInMem = 1000;
  burst(10, 20, B, B + 10, loud);
  g_TQLastGridBlock = true;
  // The range is given in song blocks: 1000 becomes row 0, and the burst in row 10 comes out as
  // block 1010.
  ASSERT_TRUE(createNoiseGroupsFromSlices(1000, 1300));
  ASSERT_EQ(track().nNoiseGroups, 1u);
  EXPECT_EQ(track().noiseGroups[0].startBlock, 1010);
}

TEST_F(NoiseBandsTest, CreationWithoutSliceBufferMakesNothing) {
  EXPECT_TRUE(createNoiseGroupsFromSlices(0, 300));
  EXPECT_EQ(track().nNoiseGroups, 0u);
  // Dropping the list as well shows that it is made again even though there are no bands to fill
  // it from.
  deallocateNoiseGroupsMemory(0);
  EXPECT_TRUE(createNoiseGroupsFromSlices(0, 300));
  EXPECT_NE(track().noiseGroups, nullptr) << "the track's group array is made";
}

// The driver's range in the rip-cut mode makes the noise groups of the bands
// the detection's fill wrote.
TEST_F(NoiseBandsTest, TheDriversRangeMakesTheNoiseGroupsOfTheBands) {
  ASSERT_TRUE(allocateHarmonicGroupsSliceMemory());
  g_TQRipCutMonophonic = true;
  std::fill(g_TQHarmonicNoiseSlice, g_TQHarmonicNoiseSlice + g_TQHarmonicGroupSliceBufferSize * 256, 0.0f);
  // Twelve bands measure 14 on the three-band mean, well over the least span of 6.
  burst(50, 70, bandOf(1000), bandOf(1000) + 12, 20 * amplitudeFromLoudness(0.02));
  formHarmonicGroupsOfRange(0, 300, 300, setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(track().nNoiseGroups, 1u);
  EXPECT_EQ(track().noiseGroups[0].startBlock, 50);
  EXPECT_EQ(track().noiseGroups[0].noiseType, 0) << "a wide low noise is no sibilant";
}

// The driver's range makes the range's noise groups and attaches the noise
// to the notes (which drops a group that ended before the window) in the
// rip-cut mode only.
TEST_F(NoiseBandsTest, TheDriversRangeTreatsNoiseOnlyInTheRipCutMode) {
  struct Case {
    const char* what;
    bool ripCut;
    int32_t groupStart;  // of the one group left
  } cases[] = {
      {"rip-cut: the burst's group made, the old one dropped", true, 100},
      {"otherwise the old group alone", false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(allocateHarmonicGroupsSliceMemory());
    ASSERT_TRUE(allocateNoiseGroupsMemory(true, 0));
    std::fill(g_TQHarmonicNoiseSlice, g_TQHarmonicNoiseSlice + g_TQHarmonicGroupSliceBufferSize * 256, 0.0f);
    g_TQRipCutMonophonic = c.ripCut;
    // Row 50 of the bands is now song block 100, the start expected in rip-cut mode. The old group
    // ended at block 20, before the window.
    track().sliceFirstBlockInMem = 50;
    addGroup(10, 20, 44);
    burst(50, 70, bandOf(1000), bandOf(1000) + 12, 20 * amplitudeFromLoudness(0.02));
    formHarmonicGroupsOfRange(50, 350, 350, setTQNoteFreqPitchAndAmp);
    // One group is left either way, so its start tells which one it is: the new at 100 or the old
    // at 10.
    ASSERT_EQ(track().nNoiseGroups, 1u);
    EXPECT_EQ(track().noiseGroups[0].startBlock, c.groupStart);
  }
}

TEST_F(NoiseBandsTest, NoiseAndTheHarmonicsOfSlices) {
  ASSERT_TRUE(allocateHarmonicGroupsSliceMemory());
  HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[5];
  record.count = 2;
  HarmonicGroupSlice& rich = record.slices[0];
  rich.nHarmonics = 6;
  for (int h = 0; h < 6; ++h) {
    rich.partials[h].harmonicNumber = 0;  // absolute frequencies
    rich.partials[h].frequency = 500.0f * (h + 1) + 5;
    // Partial h lies in bin 50 * (h + 1), whose centre with 10 Hz bins is (50 + 0.5) * 10 = 505 Hz
    // for the first, exactly its frequency.
    rich.partials[h].startBin = rich.partials[h].endBin = static_cast<int16_t>(50 * (h + 1));
    rich.partials[h].amplitude = 10;
  }
  HarmonicGroupSlice& poor = record.slices[1];
  // A copy cut to four harmonics, so that it differs in nothing but the count that decides whether
  // noise is taken off.
  poor = rich;
  poor.nHarmonics = 4;
  band(5, bandOf(2505)) = 2;  // under the fifth harmonic
  band(5, bandOf(2005)) = 2;  // under the fourth
  filterNoiseFromHarmonicGroupSlices(0, 10);
  // 10 less the 2 in the one band under its single bin.
  EXPECT_EQ(rich.partials[4].amplitude, 8.0f);
  EXPECT_EQ(rich.partials[3].amplitude, 10.0f) << "harmonics before the fifth keep theirs";
  EXPECT_EQ(poor.partials[3].amplitude, 10.0f) << "fewer than five harmonics";
  // Each harmonic's amplitude leaves the noise bands around it.
  band(5, bandOf(1005)) = 20;
  band(5, bandOf(1305)) = 50;
  removeHarmonicAmpFromNoiseSlices(0, 10);
  // Both slices have a partial of 10 at 1005 Hz, and each takes its full 10 at the centre bin, so
  // the band's 20 is used up.
  EXPECT_EQ(band(5, bandOf(1005)), 0.0f);
  // The nearest partials are at 1005 and 1505 Hz, and each reaches only four bins, about 40 Hz, to
  // either side.
  EXPECT_EQ(band(5, bandOf(1305)), 50.0f) << "away from every harmonic";
}

TEST_F(NoiseBandsTest, SilentEdgesOfAGroup) {
  HarmonicGroup* g = madeGroup(10, 20, {1000, 500, 250}, 200.0f);
  // Silences three blocks at the front and two at the end of a group over blocks 10 to 30, which
  // leaves 13 to 28.
  for (int h = 0; h < 3; ++h)
    for (int32_t b : {10, 11, 12, 28, 29}) amp(*g, h, b) = 0;
  float low, high;
  EXPECT_FALSE(getNonNoiseHarmonicFrequencyRangeInGroupBlock(g, 11, low, high));
  ASSERT_TRUE(getNonNoiseHarmonicFrequencyRangeInGroup(g, low, high));
  // Silent blocks add nothing to the range, so it runs from the first harmonic to the third as in
  // a sounding block.
  EXPECT_FLOAT_EQ(low, harmonicBlockFreq(g, 0, 15));
  EXPECT_FLOAT_EQ(high, harmonicBlockFreq(g, 2, 15));
  stripNoiseFromGroup(g);
  EXPECT_EQ(g->startBlock, 13);
  EXPECT_EQ(g->endBlock, 28);
  EXPECT_GT(harmonicBlockAmp(g, 0, 13, 0), 0);
  // The group's contents are released first, because the struct that points to them is freed next.
  freeHarmonicGroupMemory(g, false);
  std::free(g);
  EXPECT_EQ(getNoiseTypesFromInstrumentId(5), 0u) << "no stored group of that id";
  EXPECT_EQ(getNoiseTypesForInstrument(6, 0), 30u);
}

// ---- Attachment to the notes ----

TEST_F(NoiseBandsTest, TypedNoiseJoinsTheNearestPitchAndWidensItsNote) {
  NotesFound& n = pitchedNote(1.00f, 1.50f);
  // Noted before the call, which shifts the group's blocks along with the note's start.
  const int32_t groupEnd = n.pitch[0].harmonicGroup->endBlock;
  NoiseGroup& g = addGroup(98, 104, 44);  // 20 ms before the note
  const uint32_t id = g.noiseId;
  // The noise over blocks 98 to 104 overlaps the pitch from block 100, so the gap is 0. The note
  // moves back by 2 blocks, and the harmonic group's start rises from 0 to 2 to make up for it.
  attachNoiseToNotesFound(0, 300);
  EXPECT_EQ(n.pitch[0].noiseId[0], static_cast<int32_t>(id));
  EXPECT_EQ(n.pitch[0].noiseId[1], -1);
  EXPECT_TRUE(g.flags & kTQNoiseRelative);
  EXPECT_EQ(g.startBlock, 0) << "relative to the note's new start";
  EXPECT_FLOAT_EQ(n.startTime, 0.98f);
  EXPECT_FLOAT_EQ(n.origStartTime, 0.98f);
  EXPECT_FLOAT_EQ(n.harmonicStartTime, 0.98f);
  EXPECT_EQ(n.pitch[0].harmonicGroup->startBlock, 2) << "the pitch keeps its place in the wave";
  EXPECT_EQ(n.pitch[0].harmonicGroup->endBlock, groupEnd + 2);
  // The noise ends at block 104, inside the note, so the end stays.
  EXPECT_FLOAT_EQ(n.endTime, 1.50f);
}

// Each case changes one condition on a note over blocks 100 to 150. The limits allow a gap of 2
// blocks before and 10 after: an end at 97 leaves 3 and a start at 161 leaves 11, both too far,
// while 160 just fits. The group ending at 310 lies past the range's end of 300 and waits, as the
// last grid has not come.
TEST_F(NoiseBandsTest, NoiseIsLeftAloneWhereItDoesNotBelong) {
  struct Case {
    const char* what;
    int32_t start, end;
    uint8_t type, midi;
    bool lastGrid;
    bool attached;
  } cases[] = {
      {"30 ms before the note", 95, 97, 44, 57, true, false},
      {"untyped", 98, 104, 0, 57, true, false},
      {"type above 64", 98, 104, 65, 57, true, false},
      {"pitch too high", 98, 104, 44, 97, true, false},
      {"pitch too low", 98, 104, 44, 27, true, false},
      {"past the range before the last grid", 140, 310, 44, 57, false, false},
      {"inside the note", 120, 130, 33, 57, true, true},
      {"100 ms after the note", 160, 165, 46, 57, true, true},
      {"110 ms after the note", 161, 165, 46, 57, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(allocateNoiseGroupsMemory(true, 0));
    NotesFound& n = pitchedNote(1.00f, 1.50f, c.midi);
    NoiseGroup& g = addGroup(c.start, c.end, c.type);
    g_TQLastGridBlock = c.lastGrid;
    attachNoiseToNotesFound(0, 300);
    EXPECT_EQ(n.pitch[0].noiseId[0] != -1, c.attached);
    EXPECT_EQ((g.flags & kTQNoiseRelative) != 0, c.attached);
    // None of the attached cases starts before block 100, so the start holds throughout.
    EXPECT_FLOAT_EQ(n.startTime, 1.00f);
    // Attached noise prolongs the note only if it ends later: block 165 gives 1.65 s, while 130
    // leaves 1.50 s.
    EXPECT_FLOAT_EQ(n.endTime, c.attached ? std::max(1.50f, c.end * 0.01f) : 1.50f);
    // The next case adds its own note, so this one's group is freed and the count put back to 0.
    // Otherwise the old note would be a candidate as well.
    freeTQNoteHarmonicGroupMemory(&n, -1, TQRemovedGroup::Freed);
    track().nNotes = 0;
  }
}

TEST_F(NoiseBandsTest, AttachmentDeletesOldGroupsAndRespectsNeighbours) {
  // A group that ended before the window goes.
  track().sliceFirstBlockInMem = 50;
  addGroup(10, 20, 44);
  // The list is read back from its count, since the group itself no longer exists after the call.
  attachNoiseToNotesFound(50, 300);
  EXPECT_EQ(track().nNoiseGroups, 0u);
  // In the rip-cut mode the note grows no further than its neighbours.
  track().sliceFirstBlockInMem = 0;
  g_TQRipCutMonophonic = true;
  pitchedNote(0.50f, 0.99f);
  pitchedNote(1.00f, 1.50f);
  pitchedNote(1.52f, 2.00f, 100);  // no candidate, but a neighbour
  // The middle note, the one whose neighbours limit it on both sides.
  NotesFound& n = track().notes[1];
  addGroup(98, 104, 44);
  addGroup(148, 156, 44);
  // The list is worked from its end. The group from 148 is attached first and would end the note
  // at 1.56 s, but the next start holds it to 1.52 s. The group from 98 then asks for 0.98 s and
  // gets 0.99 s, the end of the note before.
  attachNoiseToNotesFound(0, 300);
  EXPECT_FLOAT_EQ(n.startTime, 0.99f) << "not before the previous note's end";
  EXPECT_FLOAT_EQ(n.endTime, 1.52f) << "not past the next note's start";
  EXPECT_NE(n.pitch[0].noiseId[0], -1);
  EXPECT_NE(n.pitch[0].noiseId[1], -1);
  // A pitch with every slot taken leaves the group free.
  NotesFound& full = track().notes[0];
  // No group here has this id; what matters is that the slots are not -1. The late group overlaps
  // this note, so it is the nearest one, and the noise is not passed on to another.
  std::fill(full.pitch[0].noiseId, full.pitch[0].noiseId + kTQNoiseIdsPerPitch, 12345);
  NoiseGroup& late = addGroup(45, 55, 44);
  attachNoiseToNotesFound(0, 300);
  EXPECT_FALSE(late.flags & kTQNoiseRelative);
}

}  // namespace
