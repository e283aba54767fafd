// Hi-res bin conversions, loudness scaling and the guarded amplitude store.
#include "pitch/hires_helpers.h"

#include "audio_io/synthesis_tables.h"
#include "pitch/pitch_test_support.h"
#include "spectrum/recognition.h"

namespace {

// Checks the conversion between hi-res bins and hertz, the loudness scaling of an amplitude and
// the bounds-checked store into a harmonic's amplitude array. Each test sets up the track fields,
// table entries or group it needs, calls the helper and compares exact results, mostly at the
// edges of the valid range.
class HiresHelpers : public PitchTest {};

TEST_F(HiresHelpers, BinsAndFrequencies) {
  track().hiresBinSpacing = 2.5f;
  track().ftBinSpacing = 20.0f;  // the hi-res base frequency
  // A bin is reported at its centre: 20 + 0.5 x 2.5 = 21.25.
  EXPECT_DOUBLE_EQ(hiresFreqBlockFreq_Inlined(0), 21.25);
  EXPECT_EQ(hiresFreqBlockFromFreq_Inlined(20.0 + 3.99 * 2.5), 3u);
  EXPECT_EQ(hiresFreqBlockFromFreq_Inlined(5.0), 0u) << "below the base";
  // The quotient, about 4e11, exceeds 32 bits, so the result must saturate rather than wrap.
  EXPECT_EQ(hiresFreqBlockFromFreq_Inlined(1e12), 4294967295u);
}

TEST_F(HiresHelpers, LoudnessFactorIsLimitedTo20To14999Hz) {
  // The table is shared by the whole program, so both entries are put back at the end.
  const float saved20 = equivalentLoudnessRatioTable[20], saved14999 = equivalentLoudnessRatioTable[14999];
  equivalentLoudnessRatioTable[20] = 0.5f;
  equivalentLoudnessRatioTable[14999] = 3.0f;
  EXPECT_EQ(adjustMagnitudeForEquivalentLoudness_Inlined(10.0, 19.9f), 5.0);
  EXPECT_EQ(adjustMagnitudeForEquivalentLoudness_Inlined(10.0, 15000.7f), 30.0);
  equivalentLoudnessRatioTable[20] = saved20;
  equivalentLoudnessRatioTable[14999] = saved14999;
}

TEST_F(HiresHelpers, GuardedAmplitudeStore) {
  // Two layers of four blocks, one after the other: block 12 in layer 1 is entry 1 x 4 + (12 - 10)
  // = 6.
  uint16_t amplitudes[2 * 4] = {};
  HarmonicMultiple harmonic{};
  harmonic.amplitudes = amplitudes;
  HarmonicGroup group{};
  group.startBlock = 10;
  group.endBlock = 14;
  group.nHarmonics = 1;
  group.nLayers = 2;
  group.harmonics[0] = &harmonic;

  struct Case {
    const char* what;
    uint32_t block;
    float amplitude;
    int layer, track;
    int index;  // entry written, -1 none
    uint16_t stored;
  };
  const Case cases[] = {
      {"above the range", 10, 70000.0f, 0, -1, 0, 65535},
      {"negative", 11, -3.0f, 0, -1, 1, 0},
      {"truncated", 12, 12.9f, 1, -1, 6, 12},
      {"end block", 14, 5.0f, 0, -1, -1, 0},
      {"before the group", 9, 5.0f, 0, -1, -1, 0},
      {"layer count", 12, 5.0f, 2, -1, -1, 0},
      {"track beyond the song", 12, 5.0f, 0, 3, -1, 0},
  };
  for (const Case& c : cases) {
    // 77 marks untouched entries, so a stored 0 differs from no store, and refilling keeps cases
    // independent.
    std::fill(std::begin(amplitudes), std::end(amplitudes), uint16_t{77});
    setHarmonicBlockAmpSV(&group, 0, c.block, c.amplitude, c.layer, c.track);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(amplitudes[i], i == c.index ? c.stored : 77) << c.what << " entry " << i;
  }
  setHarmonicBlockAmpSV(&group, 1, 11, 5.0f, 0, -1);  // harmonic out of range: no crash, nothing stored
  setHarmonicBlockAmpSV(nullptr, 0, 11, 5.0f, 0, -1);
}

}  // namespace
