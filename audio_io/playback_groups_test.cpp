// Tests of the playback copies of harmonic groups: the amplitudes that
// follow a pitch change, the pitch gaps filled, groups left unprocessed,
// in-place preparation, and the clamping of upper-harmonic glitches.
#include "audio_io/playback_groups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "harmonics/test_groups.h"
#include "song/engine.h"
#include "song/engine_test_fixture.h"
#include "song/note_blocks.h"

namespace {

class PlaybackCopies : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    oneTrackSongAt(44100, 256, 100);
  }
  void TearDown() override {
    for (HarmonicGroup& g : groups) deleteHarmonicGroup(&g, false, false);
    EngineTest::TearDown();
  }
  // n blocks of a fundamental f with harmonics 1..h, harmonic i at 100 x i.
  HarmonicGroup& group(int32_t n, float f, int h) {
    groups.push_back(makeTestGroup(0, n, h));
    HarmonicGroup& g = groups.back();
    for (int32_t b = 0; b < n; ++b) {
      g.frequency[b] = f;
      if (g.centre) g.centre[b] = f;
      for (int i = 0; i < h; ++i) amp(g, i, b) = static_cast<uint16_t>(100 * (i + 1));
    }
    return g;
  }
  static HarmonicGroup* prepared(HarmonicGroup& g, TQCHGFPUsage usage, bool rework, bool inPlace = false) {
    HarmonicGroup* copy = nullptr;
    EXPECT_TRUE(createHarmonicGroupForPlayback(&g, copy, 1.0f, nullptr, nullptr, -1, 0, usage,
                                               {.inPlace = inPlace, .reworkPitch = rework}, -1));
    return copy;
  }
  static void release(HarmonicGroup* copy) {
    deleteHarmonicGroup(copy, false, false);
    std::free(copy);
  }
  std::deque<HarmonicGroup> groups;
};

// A pitch ratio of 2 gathers, for multiple 2, the source multiples around
// 3 (band 2 to 4: half of 2, all of 3, half of 4); a ratio of 1 leaves the
// amplitudes alone.
TEST_F(PlaybackCopies, AmplitudesFollowThePitchRatio) {
  struct {
    float ratio;
    double multiple2;
  } cases[] = {{2.0f, 0.5 * 200 + 300 + 0.5 * 400}, {1.0f, 200}, {0.0f, 200}};
  for (const auto& c : cases) {
    HarmonicGroup& g = group(6, 220.0f, 6);
    g.formantShift = c.ratio;
    HarmonicGroup* copy = prepared(g, kTQUsagePlayback, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->nHarmonics, kTQMaxHarmonics) << "a reworked copy has every harmonic";
    EXPECT_NEAR(harmonicBlockAmp(copy, 1, 3, 0), c.multiple2, 1) << "ratio " << c.ratio;
    release(copy);
  }
}

TEST_F(PlaybackCopies, PitchGapsAreFilledUnlessTheGroupStaysUnprocessed) {
  HarmonicGroup& silent = group(5, 0.0f, 2);
  HarmonicGroup* copy = prepared(silent, kTQUsagePlayback, false);
  for (int32_t b = 0; b < 5; ++b) EXPECT_EQ(copy->frequency[b], 440.0f) << "no fundamental plays at 440 Hz";
  release(copy);

  HarmonicGroup& gappy = group(6, 300.0f, 2);
  gappy.frequency[0] = 0;
  gappy.frequency[3] = 0;
  copy = prepared(gappy, kTQUsagePlayback, false);
  EXPECT_EQ(copy->frequency[0], 300.0f) << "before the first: the first valid";
  EXPECT_EQ(copy->frequency[3], 300.0f) << "inside: the last valid";
  release(copy);

  gappy.flags |= kTQGroupDetached;  // left unprocessed
  copy = prepared(gappy, kTQUsagePlayback, false);
  EXPECT_EQ(copy->frequency[0], 0.0f);
  EXPECT_EQ(copy->frequency[3], 0.0f);
  release(copy);

  // In place: the source is prepared, the copy is the group as it was.
  gappy.flags &= static_cast<uint16_t>(~kTQGroupDetached);
  copy = prepared(gappy, kTQUsageDetach, false, true);
  EXPECT_EQ(gappy.frequency[3], 300.0f);
  EXPECT_EQ(copy->frequency[3], 0.0f);
  release(copy);
}

// An upper harmonic (multiple 6, above 4000 Hz) that jumps by far more
// than the harmonics below it is clamped around the jump; a percussive
// group is left alone.
TEST_F(PlaybackCopies, UpperHarmonicGlitchesAreClamped) {
  for (bool percussive : {false, true}) {
    HarmonicGroup& g = group(60, 1000.0f, 6);
    if (percussive) g.flags |= kTQGroupPercussive;
    for (int32_t b = 0; b < 60; ++b) amp(g, 5, b) = 10;
    for (int32_t b = 30; b < 33; ++b) amp(g, 5, b) = 3000;
    TQSmoothAmpGlitches(&g);
    if (percussive) {
      EXPECT_EQ(amp(g, 5, 31), 3000);
    } else {
      EXPECT_LT(amp(g, 5, 31), 100) << "the glitch is clamped";
      EXPECT_EQ(amp(g, 0, 31), 100) << "the fundamental is not";
    }
  }
}

}  // namespace
