// Tests of the loudness measures of slices and of the audibility filter over
// slice chains.
#include <gtest/gtest.h>

#include <functional>

#include "harmonics/audibility.h"
#include "harmonics/test_slice_window.h"
#include "pitch/hires_helpers.h"

namespace {

// Checks the loudness measures on single slices with hand-computed sums, then runs both filters
// over tones written into the slice window and looks at which slices are left. The table-driven
// filter tests reuse one window, so they clear it, lay the tones, adjust flags and only then
// filter. The rip-cut switch is global and is set before each measurement or filter call that
// depends on it.
class Audibility : public SliceWindowTest {
 protected:
  void SetUp() override {
    SliceWindowTest::SetUp();
    TQCalculateEquivalentLoudnessPowerRatios();
  }
  // The loudness before any hum, low-pitch or short-chain factor, so that each case states nothing
  // but the share that should remain.
  double base(const HarmonicGroupSlice& s) {
    return adjustMagnitudeForEquivalentLoudness_Inlined(getSafeTotalAmplitude(s, 0, false), s.fundamental);
  }
  // The fundamentals of the slices of an absolute block, in slot order.
  std::vector<float> fundamentals(uint32_t block) {
    std::vector<float> f;
    for (uint32_t j = 0; j < at(block).count; ++j) f.push_back(at(block).slices[j].fundamental);
    return f;
  }
};

TEST_F(Audibility, SafeTotalsCapHarmonicsStandingAboveTheOnesBelow) {
  struct Case {
    const char* what;
    std::initializer_list<float> amps;
    uint32_t from;
    bool everyNth;
    double safe, lessSafe;
  } cases[] = {
      {"a late peak counts as the quietest below it", {10, 8, 6, 4, 9}, 0, false, 32, 10 + 8 + 6 + 4 + 4},
      {"an isolated peak is cut to its louder neighbour", {10, 2, 30, 2}, 0, false, 10 + 2 + 2 + 2, 10 + 2 + 2 + 2},
      {"from a later harmonic, the one below caps it", {10, 2, 30, 2}, 2, false, 2 + 2, 2 + 2},
      {"every second harmonic from harmonic 1", {10, 8, 6, 4, 9}, 1, true, 8 + 4, 8 + 4},
      {"nothing from beyond the count", {10}, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    const HarmonicGroupSlice s = makeTestSlice(220, c.amps);
    // In the first case the amplitudes count as 10, 8, 6, 4 and then 4 instead of 9, which makes
    // 32. Starting at harmonic 1 with everyNth takes harmonics 1 and 3 only, 8 + 4.
    EXPECT_DOUBLE_EQ(getSafeTotalAmplitude(s, c.from, c.everyNth), c.safe) << c.what;
    EXPECT_DOUBLE_EQ(getLessSafeTotalRawAmplitude(s, c.from, c.everyNth), c.lessSafe) << c.what;
  }
}

TEST_F(Audibility, LoudnessIsLoweredOnMainsHumLowPitchesAndShortLowChains) {
  // Longer than the one second (172 blocks) below which low chains lose loudness, so only the
  // pitch factors act in those cases.
  const uint32_t longChain = 1000;
  const uint32_t fifthOfASecond = 34;  // 0.2 s in blocks
  struct Case {
    const char* what;
    bool ripCut;
    float f;
    uint32_t n;
    double share;
  } cases[] = {
      {"hum band", false, 50, longChain, 0.8},
      {"hum band in rip-cut", true, 50, longChain, 0.7},
      {"below 50 Hz", false, 25, longChain, 0.5},
      {"below 100 Hz in rip-cut", true, 25, longChain, 0.25},
      {"a normal pitch", false, 440, 5, 1.0},
      {"a short low chain in rip-cut", true, 100, fifthOfASecond, 1.0 - (172.0 - 34.0) / 172.0 * 0.5},
  };
  for (const Case& c : cases) {
    g_TQRipCutMonophonic = c.ripCut;
    const HarmonicGroupSlice s = makeTestSlice(c.f, {1000, 500});
    // The 100 Hz case lies just outside the scaling below 100 Hz, so the short-chain loss acts
    // alone and leaves about 0.6.
    EXPECT_NEAR(getSafeAudibleAdjustedAmp(s, c.n), c.share * base(s), 1e-6 * base(s)) << c.what;
  }
}

TEST_F(Audibility, QuietChainsBesideLoudOnesAreRemovedInRipCut) {
  g_TQSafeLastBlockInMem = 300;
  struct Case {
    const char* what;
    bool ripCut;
    std::function<void()> mark;
    bool quietRemains;
  } cases[] = {
      {"too quiet beside a loud chain", true, [] {}, false},
      {"kept chains stay", true, [&] { at(20).slices[1].flags |= kTQSliceKeep; }, true},
      {"only in rip-cut", false, [] {}, true},
  };
  for (const Case& c : cases) {
    // The filter deletes slices and sets marks in the buffer, so every case starts from an empty
    // one.
    std::memset(static_cast<void*>(g_TQHarmonicGroupsSlice), 0,
                g_TQHarmonicGroupSliceBufferSize * sizeof(HarmonicGroupsSlice));
    tone(10, 100, 440, 1, {100000, 50000});
    tone(20, 100, 330, 2, {100, 50});
    // Has to follow the tones: the quiet slice it flags exists only now, in slot 1 behind the loud
    // one. Flagging the first slice is enough to keep the whole chain.
    c.mark();
    g_TQRipCutMonophonic = c.ripCut;
    filterUnheardHarmonicGroupSliceStrings(0, 200);
    EXPECT_EQ(fundamentals(15), std::vector<float>{440}) << c.what << ": the loud chain stays";
    EXPECT_EQ(fundamentals(60), c.quietRemains ? (std::vector<float>{440, 330}) : std::vector<float>{440}) << c.what;
    // The loud tone covers blocks 10 to 109 and the quiet one 20 to 119, so in block 115 only the
    // quiet chain can be left.
    EXPECT_EQ(at(115).count, c.quietRemains ? 1 : 0) << c.what << ": the quiet chain's tail";
  }
}

TEST_F(Audibility, ShortFragmentsBesideALongStringAnOctaveBelowMoveDown) {
  g_TQSafeLastBlockInMem = 300;
  g_TQRipCutMonophonic = true;
  // A 0.08 s fragment at 440 Hz over blocks 50 .. 63, loud enough to be heard.
  struct Case {
    const char* what;
    std::function<void()> around;
    float fragment;
  } cases[] = {
      {"a long string an octave below before it", [&] { tone(0, 120, 220, 1); }, 220},
      {"the same pitch before it: the block after decides", [&] { tone(0, 120, 220, 1), tone(0, 50, 440, 2); }, 220},
      {"the same pitch on both sides", [&] { tone(0, 120, 220, 1), tone(0, 120, 440, 2); }, 440},
      {"no string below", [&] { tone(0, 50, 440, 2); }, 440},
      {"a kept fragment", [&] { tone(0, 120, 220, 1), at(50).slices[0].flags |= kTQSliceKeep; }, 440},
  };
  for (const Case& c : cases) {
    std::memset(static_cast<void*>(g_TQHarmonicGroupsSlice), 0,
                g_TQHarmonicGroupSliceBufferSize * sizeof(HarmonicGroupsSlice));
    // Laid first, so the fragment holds slot 0 where the last case flags it. At 14 blocks and 440
    // Hz it falls under the limit for short chains below 700 Hz, and only its high amplitude keeps
    // the quiet pass from deleting it.
    tone(50, 14, 440, 3, {1e7, 5e6});
    // A 440 Hz tone of 50 blocks ends at block 49 and so vetoes the move only from the block
    // before. One of 120 blocks also reaches block 64 and vetoes both sides.
    c.around();
    filterUnheardHarmonicGroupSliceStrings(0, 200);
    ASSERT_GE(at(55).count, 1) << c.what;
    bool found = false;
    for (uint32_t j = 0; j < at(55).count; ++j)
      if (at(55).slices[j].microId == 3) {
        found = true;
        EXPECT_NEAR(at(55).slices[j].fundamental, c.fragment, 0.05) << c.what;
      }
    // Without this check a deleted fragment would pass unnoticed, as the comparison in the loop
    // would never run.
    EXPECT_TRUE(found) << c.what;
  }
}

TEST_F(Audibility, TheStrictFilterDeletesShortChains) {
  g_TQSafeLastBlockInMem = 300;
  g_TQRipCutMonophonic = true;
  tone(10, 5, 440, 1);   // 29 ms: shorter than 50 ms
  tone(10, 20, 330, 2);  // 116 ms
  tone(40, 5, 220, 3);
  at(40).slices[0].flags |= kTQSliceKeep;
  tone(60, 2, 880, 4);  // a percussive chain under 20 ms stays
  for (uint32_t b = 60; b < 62; ++b) at(b).slices[0].flags |= kTQSlicePercussion;
  // Of the four chains only the first goes: the second is long enough, the third is kept by its
  // flag, and the fourth lasts about 12 ms, under the percussive minimum.
  filterUnheardHarmonicGroupSliceStringsUsingInstruments(0, 200);
  EXPECT_EQ(fundamentals(12), std::vector<float>{330});
  EXPECT_EQ(at(40).count, 1);
  EXPECT_EQ(at(60).count, 1);
}

}  // namespace
