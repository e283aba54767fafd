// Tests of empty stave systems and bar positions: the stave that stands in
// for an empty system, the time of that system (start-repeat barlines,
// time signatures, the playback start), the counters and state at a
// position of a stave, and damaged channels.
#include "FileExporting/empty_staves.h"

#include <gtest/gtest.h>

#include "FileExporting/score_playback.h"
#include "FileExporting/stave_test_builder.h"

namespace {

using namespace stave_test;

// Builds small scores record by record and checks what the replacement, timing and position
// functions report for them. The fixture writes three channels with the stave builder, whose marks
// remember byte offsets that the tests pass in or expect back. Installing a score and setting the
// playback start change state that outlives a test, so the tear-down resets both. Most questions
// are asked about stave 1 at or near its empty system; the answers come from stave 2, as stave 3
// is empty in that system too.
constexpr int32_t kBarOf34 = 768;  // ticks of a 3/4 bar

// Three staves, four systems on page 1 and one on page 2. Staves 1 and 3
// are empty in system 3, where stave 2 has four bars of 3/4 after a
// start-repeat barline.
class EmptySystems : public ::testing::Test {
 protected:
  Stave one, two, three;

  void SetUp() override {
    one.add(clef(7)).add(time(4, 5)).mark("first bar");
    one.bars(2).add(endOfSystem()).bars(2).add(endOfSystem());
    // A mark keeps the offset of the record added after it. "before empty" is therefore the
    // end-of-system marker of system 2, and "empty" is the marker directly behind it; two such
    // markers in a row make system 3 empty.
    one.bars(2).mark("before empty").add(endOfSystem());
    one.mark("empty").add(endOfSystem());
    one.mark("after empty").bars(1).add(endOfSystem()).add(endOfPage());
    one.mark("page 2").bars(1).add(endOfSystem()).add(endOfScore());

    two.bars(2).add(endOfSystem()).bars(2).add(endOfSystem()).bars(2).add(endOfSystem());
    // The 3/4 differs from the 4 beats set on stave 1, so a result shows whose time was used. The
    // opening barline ends no bar: counting it would give five bars instead of four.
    two.mark("system 3").add(barline(kBarlineStartRepeat)).add(time(3, 5)).bars(4).add(endOfSystem());
    two.bars(1).add(endOfSystem()).add(endOfPage()).bars(1).add(endOfSystem()).add(endOfScore());

    three.bars(2).add(endOfSystem()).bars(2).add(endOfSystem()).bars(2).add(endOfSystem());
    three.mark("empty").add(endOfSystem()).bars(1).add(endOfSystem()).add(endOfPage());
    three.bars(1).add(endOfSystem()).add(endOfScore());
    installScore({&one, &two, &three});
  }

  void TearDown() override {
    // The playback start is global. A value left over from one test would shorten the ticks
    // counted for an empty system in the next.
    midiStartStave = midiStartBar = 0;
    emptyAllChannels();
  }

  static constexpr int kBarlineStartRepeat = 2;
};

TEST_F(EmptySystems, AreReplacedByTheFirstStaveWithMusicThere) {
  int stave = -1;
  int32_t offset = -1;
  ASSERT_TRUE(getEmptyStaveReplacement(1, one.at["empty"], &stave, &offset, nullptr));
  EXPECT_EQ(stave, 2);
  EXPECT_EQ(offset, two.at["system 3"]);

  // Stave 1 is tried first for stave 3, but it is empty there too.
  ASSERT_TRUE(getEmptyStaveReplacement(3, three.at["empty"], &stave, &offset, nullptr));
  EXPECT_EQ(stave, 2);

  // A later start of the replacement's range moves the reading there.
  int32_t starts[kUsedChannels] = {};
  // The later of the two offsets is expected. Three bytes into system 3 the given start wins; the
  // start of 1 tried next lies before the system, so the system's own first record is returned.
  starts[2] = two.at["system 3"] + 3;
  ASSERT_TRUE(getEmptyStaveReplacement(1, one.at["empty"], &stave, &offset, starts));
  EXPECT_EQ(offset, starts[2]);
  starts[2] = 1;
  ASSERT_TRUE(getEmptyStaveReplacement(1, one.at["empty"], &stave, &offset, starts));
  EXPECT_EQ(offset, two.at["system 3"]);
}

TEST_F(EmptySystems, TakeTheTimeOfTheReplacementsBars) {
  int numerator = 4, code = 5;
  // The numerator and code go in as stave 1's time and come back as the replacement's, so 4 must
  // turn into 3. Four bars of 768 ticks make 3072.
  EXPECT_EQ(getEmptyStaveTiming(1, one.at["empty"], true, &numerator, &code), 4 * kBarOf34)
      << "four bars of 3/4; the start-repeat barline opening the system is no bar";
  EXPECT_EQ(numerator, 3);
  EXPECT_EQ(code, 5);

  // From the marker before the empty system, counting that marker.
  numerator = 4;
  EXPECT_EQ(getEmptyStaveTiming(1, one.at["before empty"], false, &numerator, &code), 4 * kBarOf34);
}

TEST_F(EmptySystems, CountOnlyTheBarsFromWherePlaybackStarts) {
  struct Case {
    const char* what;
    int startSystem, startBar;
    int32_t ticks;
  };
  // The start bar is 0-based and matters only when the start system is the empty one. Starting at
  // bar 2 of system 3 skips two of its four bars and leaves 2 * 768 = 1536 ticks; bar 3 of system
  // 2 skips nothing here.
  const Case cases[] = {
      {"playback from the page start", 0, 0, 4 * kBarOf34},
      {"started in an earlier system", 2, 3, 4 * kBarOf34},
      {"started in this system at its third bar", 3, 2, 2 * kBarOf34},
  };
  for (const Case& c : cases) {
    midiStartStave = c.startSystem;
    midiStartBar = c.startBar;
    int numerator = 4, code = 5;
    EXPECT_EQ(getEmptyStaveTiming(1, one.at["empty"], true, &numerator, &code), c.ticks) << c.what;
  }
}

TEST_F(EmptySystems, GiveNoTimeWhenEveryStaveIsEmptyThere) {
  Stave bare;
  bare.bars(2).add(endOfSystem()).bars(2).add(endOfSystem()).bars(2).add(endOfSystem());
  // The marker added here directly follows the third one, so this stave has no music in system 3
  // either and no candidate is left.
  bare.add(endOfSystem()).add(endOfScore());
  installScore({&one, &bare, &three});
  int stave = -1, numerator = 4, code = 5;
  int32_t offset = -1;
  EXPECT_FALSE(getEmptyStaveReplacement(1, one.at["empty"], &stave, &offset, nullptr));
  EXPECT_EQ(getEmptyStaveTiming(1, one.at["empty"], true, &numerator, &code), 0);
  // Without a replacement the caller's time must stay as it was passed in.
  EXPECT_EQ(numerator, 4);
}

TEST_F(EmptySystems, PositionsCountPagesSystemsAndBarsThroughThem) {
  struct Case {
    const char* what;
    int32_t offset;
    int page, system, bar, numerator;
    bool inReplacement;
  };
  // Pages count from 1 here, while systems restart from 0 on each page. At the empty system itself
  // the numerator is still stave 1's 4; the replacement's 3 applies from the next system on and
  // carries over the page end.
  const Case cases[] = {
      {"the first bar, after the clef", one.at["first bar"], 1, 0, 0, 4, false},
      {"third system after two bars", one.at["before empty"], 1, 2, 2, 4, false},
      {"the empty system, read from stave 2", one.at["empty"], 1, 3, 0, 4, true},
      {"after it, in the replacement's time", one.at["after empty"], 1, 4, 0, 3, false},
      {"right after the end of the page", one.at["page 2"], 2, 0, 0, 3, false},
      {"the end of the stave", static_cast<int32_t>(one.bytes.size()), 2, 1, 0, 3, false},
  };
  for (const Case& c : cases) {
    int page = -1, system = -1, bar = -1, numerator = -1, code = -1, clef = -1, mark = -1, count = -1, stave = -9;
    // The outputs start at values no case expects, and the flag at the opposite of the expected
    // one, so an output that is never written fails the test. A stave or offset of -1 must be
    // written to mean that nothing is replaced.
    bool sharps = true, inReplacement = !c.inReplacement;
    long tempo = 0;
    int32_t offset = -9;
    ASSERT_TRUE(GetPageStaveBarPositionFromTrackAndPtr(1, c.offset, &page, &system, &bar, &numerator, &code, &clef,
                                                       &mark, &sharps, &count, &tempo, &inReplacement, &stave,
                                                       &offset))
        << c.what;
    EXPECT_EQ(page, c.page) << c.what;
    EXPECT_EQ(system, c.system) << c.what;
    EXPECT_EQ(bar, c.bar) << c.what;
    EXPECT_EQ(numerator, c.numerator) << c.what;
    EXPECT_EQ(clef, 7) << c.what;
    EXPECT_FALSE(sharps) << c.what;
    EXPECT_EQ(inReplacement, c.inReplacement) << c.what;
    EXPECT_EQ(stave, c.inReplacement ? 2 : -1) << c.what;
    EXPECT_EQ(offset, c.inReplacement ? two.at["system 3"] : -1) << c.what;
  }
  // The end of the channel is still a valid position, as the last case shows; one byte further is
  // not.
  EXPECT_FALSE(GetPageStaveBarPositionFromTrackAndPtr(1, static_cast<int32_t>(one.bytes.size()) + 1, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(EmptySystems, StaveAndBarCountFromThePageStart) {
  struct Case {
    const char* what;
    int page, channel;
    int32_t offset;
    bool ok;
    int bar, system;
  };
  // Pages count from 0 in this function, so page 1 is the one the test above calls 2. The record
  // at the offset is counted as well: asking at the empty system's marker gives system 4, and
  // asking at a barline includes the bar it closes. Unlike the position function, this one refuses
  // an offset equal to the channel's size.
  const Case cases[] = {
      {"the barline closing the second bar of system 2", 0, 1, one.at["before empty"] - 1, true, 2, 2},
      {"the marker of the empty system counts", 0, 1, one.at["empty"], true, 0, 4},
      {"a rest opening page 2", 1, 1, one.at["page 2"], true, 0, 0},
      {"the barline after it", 1, 1, one.at["page 2"] + 2, true, 1, 0},
      {"a page the table does not have", 25, 1, 0, false, 0, 0},
      {"a channel the score does not have", 0, 14, 0, false, 0, 0},
      {"an offset beyond the channel", 0, 1, static_cast<int32_t>(one.bytes.size()), false, 0, 0},
  };
  for (const Case& c : cases) {
    int bar = -1, system = -1;
    EXPECT_EQ(getStaveAndBar(c.page, c.channel, c.offset, &bar, &system), c.ok) << c.what;
    // The outputs are checked only after success; nothing is expected of them when the call fails.
    if (!c.ok) continue;
    EXPECT_EQ(bar, c.bar) << c.what;
    EXPECT_EQ(system, c.system) << c.what;
  }
}

TEST_F(EmptySystems, DamagedChannelsEndTheWalkCleanly) {
  // Stave 2 breaks in system 1: a text record whose length runs past the
  // channel. It can no longer stand in for system 3; stave 3 cannot either.
  Stave broken;
  broken.bars(2).add(endOfSystem()).mark("damage").add({makeMiscKindByte(kMiscDynamic), 0xF0, 0x7F, 0, 0});
  installScore({&one, &broken, &three});
  int stave = -1, numerator = 4, code = 5;
  int32_t offset = -1;
  EXPECT_FALSE(getEmptyStaveReplacement(1, one.at["empty"], &stave, &offset, nullptr));
  EXPECT_EQ(getEmptyStaveTiming(1, one.at["empty"], true, &numerator, &code), 0);
  int page = 0, system = 0, bar = 0;
  // Asking for the damaged record's own offset succeeds, because the walk only has to pass the
  // sound records in front of it. Outputs the caller does not want may be null.
  EXPECT_TRUE(GetPageStaveBarPositionFromTrackAndPtr(2, broken.at["damage"], &page, &system, &bar, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr));
  EXPECT_EQ(system, 1);
  // One byte further the walk would have to step over the damaged record, whose length cannot be
  // used, so the call has to fail.
  EXPECT_FALSE(GetPageStaveBarPositionFromTrackAndPtr(2, broken.at["damage"] + 1, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr));
  EXPECT_FALSE(getStaveAndBar(0, 2, static_cast<int32_t>(broken.bytes.size()) + 3, &bar, &system));
}

}  // namespace
