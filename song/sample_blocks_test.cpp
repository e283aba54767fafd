// Tests of the sample-block timing and pitch arithmetic.
#include "song/sample_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// One track of 256-sample blocks at 44100 Hz with the given analysed blocks.
void setUpTrack(uint32_t blocks) {
  // Zeroing the whole track table makes each test independent of the one before. It also nulls the
  // track's sampleBlockDurations pointer without freeing it, so a test that grows that table has
  // to free it itself.
  std::memset(&tunewrightTracks, 0, sizeof tunewrightTracks);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.sampleBlockSize = 256;
  // The division is done in float and only then widened, so the tests work with the rounding of a
  // single-precision stored duration, about 0.005805 s, rather than the exact quotient.
  t.sampleBlockDuration = static_cast<double>(256.0f / 44100.0f);
  t.nSampleBlocks = blocks;
  t.waveFormat.samplesPerSec = 44100;
}

TEST(SemitoneArithmetic, KnownPitchesConvertBothWays) {
  EXPECT_EQ(getSemitoneFromFrequency(440.0f, 440.0f), 69);
  // 261.63 Hz is slightly off the exact pitch of semitone 60, about 261.6256 Hz, so this needs
  // rounding to the nearest semitone and not an exact match.
  EXPECT_EQ(getSemitoneFromFrequency(261.63f, 440.0f), 60);
  EXPECT_FLOAT_EQ(getFrequencyFromSemitone(69, 440.0f), 440.0f);
  EXPECT_DOUBLE_EQ(getDoubleSemitoneFromFrequency(440.0, 440.0), 69.0);
  EXPECT_NEAR(getFrequencyFromDoubleSemitone(60.0, 440.0), 261.6256, 1e-3);
}

TEST(SemitoneArithmetic, HalfwayRoundsUp) {
  // Semitone 60.5 lies near 269.29 Hz. The 0.1 Hz steps to either side are far larger than float
  // spacing there, so the narrowing casts cannot push a value across the boundary.
  const double halfway = getFrequencyFromDoubleSemitone(60.5, 440.0);
  EXPECT_EQ(getSemitoneFromFrequency(static_cast<float>(halfway + 0.1), 440.0f), 61);
  EXPECT_EQ(getSemitoneFromFrequency(static_cast<float>(halfway - 0.1), 440.0f), 60);
}

TEST(SemitoneArithmetic, ExtremesClampOrWrap) {
  struct Case {
    float hz;
    int whole;
    int half;
    const char* what;
  };
  // 8 Hz lies about 0.38 semitones below semitone 0, so its half-semitone number, near -0.75,
  // would round to -1 without the clamp. 30000 Hz is semitone 142.1, or 284 half semitones, which
  // leaves 284 - 256 = 28 in a uint8_t.
  const Case cases[] = {
      {8.0f, 0, 0, "below semitone 0"},
      {30000.0f, 142, 28, "half semitones above 255 wrap"},
      {0.0f, 0, 0, "zero frequency"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getSemitoneFromFrequency(c.hz, 440.0f), c.whole) << c.what;
    EXPECT_EQ(getHalfSemitoneFromFrequency(c.hz, 440.0f), c.half) << c.what;
  }
  // A negative frequency has no logarithm, so the float form passes NaN on to its caller, while
  // the integer form has to settle on 0 because NaN has no integer value.
  EXPECT_TRUE(std::isnan(getFloatSemitoneFromFrequency(-5.0f, 440.0f)));
  EXPECT_EQ(getSemitoneFromFrequency(-5.0f, 440.0f), 0);
}

TEST(SampleBlockTiming, HalfMillisecondToleranceMovesTimesIntoNextBlock) {
  setUpTrack(1000);
  // With the half millisecond added, 0.0054 s becomes 0.0059 s, past the first boundary at
  // 0.005805 s. The next line's 0.0053 s becomes 0.0058 s and just stays in block 0.
  EXPECT_EQ(sampleBlockFromTime(0.0054), 1u);
  EXPECT_EQ(sampleBlockFromTime(0.0053), 0u);
  EXPECT_EQ(sampleBlockFromTime(-1.0), 0u);
  // 1e9 s would be about 1.7e11 blocks, more than 32 bits hold, so the limit has to apply before
  // the value becomes a uint32_t.
  EXPECT_EQ(sampleBlockFromTime(1e9), 1000u) << "clamped to the analysed count";
}

TEST(SampleBlockTiming, TrackWithoutBlocksAnswersZero) {
  setUpTrack(0);
  EXPECT_EQ(sampleBlockFromTime(1.0), 0u);
  // The 0u selects the overload that takes a reference block. A plain 0 would convert equally well
  // to the record pointer and make the call ambiguous.
  EXPECT_EQ(sampleBlockStartTime(5u, 0u), 0.0);
  EXPECT_EQ(sampleBlockEndTime(5), 0.0);
  EXPECT_EQ(sampleBlockMidTime(5), 0.0);
  EXPECT_EQ(dblSampleBlockTime(3.5), 0.0);
  // The -7 is a marker no real time could equal; finding it afterwards shows that a failed call
  // leaves the caller's start value alone.
  double s = -7, e = -7;
  EXPECT_FALSE(sampleBlockStartAndEndTime(2, &s, &e));
  EXPECT_EQ(s, -7);
}

TEST(SampleBlockTiming, BlocksBeyondTheAudioEndAtItsEnd) {
  setUpTrack(100);
  const double d = tunewrightTracks.track[0].sampleBlockDuration;
  EXPECT_DOUBLE_EQ(sampleBlockEndTime(5000), 100 * d);
  EXPECT_DOUBLE_EQ(sampleBlockStartTime(5000u, 0u), 100 * d);
  // The middle stays half a block before the end of the audio, at 99.5 blocks, whereas the start
  // and end of a block beyond it both land on 100.
  EXPECT_DOUBLE_EQ(sampleBlockMidTime(5000), 99.5 * d);
  // Block 2 measured from block 5 is -3 blocks, or -768 samples, which an unsigned result could
  // only show as a huge number.
  EXPECT_EQ(sampleFromSampleBlock(2, 5), 0u) << "a negative time gives sample 0";
  EXPECT_EQ(sampleFromSampleBlock(2, 0), 512u);
}

// The first sample of a block is a whole number of block lengths at every
// length of wave the analysis meets, also past the 27 million samples where
// the float block duration times the rate falls a sample short (10 minutes
// at 44100 Hz, 16 at 48000 Hz, 5.5 at 32000 Hz where it errs upwards); and
// a block's first sample gives the block back.
TEST(SampleBlockTiming, LongWavesKeepBlocksOnWholeSamples) {
  struct Case {
    uint32_t rate, length;
  };
  const Case cases[] = {{44100, 256}, {44100, 512}, {48000, 256}, {32000, 256}, {22050, 128}, {8000, 64}};
  for (const Case& c : cases) {
    setUpTrack(0);
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.sampleBlockSize = c.length;
    t.sampleBlockDuration = static_cast<double>(static_cast<float>(c.length) / static_cast<float>(c.rate));
    // The size, duration and rate must describe the same block, so all three are replaced together
    // before any conversion runs.
    t.waveFormat.samplesPerSec = c.rate;
    // Two hours of blocks.
    t.nSampleBlocks = 7200 * c.rate / c.length;
    for (const uint32_t minutes : {0u, 1u, 10u, 11u, 20u, 60u, 119u}) {
      // The added 7 keeps the block at or above the reference of 7 used below, even at minute 0.
      // For 44100 Hz and 256 samples, minute 10 gives 103359 + 7 = 103366, whose first sample is
      // 26461696.
      const uint32_t block = minutes * 60 * c.rate / c.length + 7;
      EXPECT_EQ(sampleFromSampleBlock(block), block * c.length) << c.rate << " Hz, " << minutes << " min";
      EXPECT_EQ(sampleFromSampleBlock(block, 7), (block - 7) * c.length) << c.rate << " Hz, " << minutes << " min";
      EXPECT_EQ(sampleBlockFromSample(block * c.length), block) << c.rate << " Hz, " << minutes << " min";
    }
  }
}

TEST(SampleBlockTiming, AlignTimeToNearestBoundary) {
  setUpTrack(100);
  const double d = tunewrightTracks.track[0].sampleBlockDuration;
  EXPECT_EQ(alignTimeToSampleBlock(-0.3), 0.0);
  EXPECT_DOUBLE_EQ(alignTimeToSampleBlock(2.4 * d), 2 * d);
  // An exact tie between two boundaries goes to the later one, so 2.5 blocks becomes 3.
  EXPECT_DOUBLE_EQ(alignTimeToSampleBlock(2.5 * d), 3 * d);
}

TEST(SampleBlockTiming, DurationTableGrowsInFiveMinuteChunks) {
  setUpTrack(100);
  TunewrightTrack& t = tunewrightTracks.track[0];
  ASSERT_TRUE(setSampleBlockDuration(3, t.sampleBlockDuration));
  // The chunk size is read back from the track, so the test doesn't depend on how many blocks five
  // minutes come to.
  const uint32_t chunk = t.nSampleBlockDurationsAllocated;
  EXPECT_GT(chunk, 3u);
  EXPECT_EQ(nSamplesInSampleBlock(3), 256u);
  EXPECT_EQ(nSamplesInSampleBlock(4), 0u) << "unset entries are zero";
  // Index chunk is the first one past the table, so this write forces exactly one more growth.
  ASSERT_TRUE(setSampleBlockDuration(chunk, t.sampleBlockDuration * 2));
  EXPECT_EQ(t.nSampleBlockDurationsAllocated, 2 * chunk);
  EXPECT_EQ(nSamplesInSampleBlock(3), 256u) << "kept across growth";
  // The end is exclusive: chunk + 1 is needed to take in the double-length block at index chunk,
  // which gives 512. An equal first and end is an empty range and gives 0.
  EXPECT_EQ(maxSamplesPerBlock(0, chunk + 1), 512u);
  EXPECT_EQ(maxSamplesPerBlock(5, 5), 0u);
  EXPECT_EQ(nSamplesInSampleBlock(10 * chunk), 0u);
  std::free(t.sampleBlockDurations);
  t.sampleBlockDurations = nullptr;
}

TEST(SmallHelpers, NeighbourAverageKeepsDivisorThree) {
  const double a[] = {3, 6, 9};
  // Index 0 has no left neighbour, yet the sum is still divided by three: (3 + 6) / 3 = 3, not
  // 4.5.
  EXPECT_DOUBLE_EQ(avHiresAmp(a, 0, 0, 3), (3 + 6) / 3.0);
  EXPECT_DOUBLE_EQ(avHiresAmp(a, 1, 0, 3), 6.0);
  EXPECT_EQ(validFreqBlock(2, 0, 1, 10, 1000), 100.0f);
  EXPECT_EQ(validFreqBlock(4, 0, 1, 10, 1000), 0.0f);
}

}  // namespace
