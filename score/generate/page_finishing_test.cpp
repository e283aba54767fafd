// Tests of the page finishing of slurs and ties: extents from chord counts,
// slurs that become ties, slurs removed, and a page left with no slur.
#include "score/generate/page_finishing.h"

#include <gtest/gtest.h>

#include "score/doc/score_test_util.h"
#include "score/generate/writer_test_util.h"

namespace {

// Builds small channels out of chord, rest and curve records and checks what the finishing passes
// make of the curves. One test runs FinishPage on temporary channel 1 and looks at the kind of
// curve left; the other calls setSTTiming alone on a byte buffer and compares the whole curve
// record. The fixture sets two staves because FinishPage starts at channel 1 and stops before the
// stave count, so exactly that channel is finished. TabStave[1] is shared state that the cases
// change, hence the reset on both sides of a test.
class PageFinishingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWriterWorld();
    readScan.numStaves = 2;
    TabStave[1] = 0;
  }
  void TearDown() override {
    setupTempManuscriptAreas();
    TabStave[1] = 0;
  }
};

// A chord record of voice v with value code `code` and the given heads.
WBytes finishChord(int v, int code, std::initializer_list<uint8_t> heads) { return noteRecord(code, v, heads); }

// A curve of the type (slur, tie ...) peaking at 1/127 of its length, 8
// high and bent up, with `extent` in its extent field: before the page is
// finished, the count of the voice's chords after the first.
WBytes curveRecord(int type, int extent, int voice = 0) {
  // The peak, height and direction are set in inputs and expected records alike, so a pass that
  // disturbed them would fail the comparison.
  WBytes r = groupRecord(type, extent, voice);
  const GroupRecordWriter curve(r.data());
  curve.setCurvePeak(1);
  curve.setCurveHeight(8);
  curve.setCurveUp(true);
  return r;
}
// A count of 0 spans two chords: the one that starts the curve and the next.
WBytes finishSlur(int further, int type = kGroupSlur) { return curveRecord(type, further); }
// A curve whose extent field is all ones, in voice 3: one that never met its end.
WBytes unendedCurve(int type) { return curveRecord(type, kMaxGroupExtent, 3); }
constexpr uint8_t kTieByte = makeGroupKindByte(kGroupTie);

WBytes finishJoin(std::initializer_list<WBytes> parts) {
  WBytes out;
  for (const WBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const WBytes kFinishTie = curveRecord(kGroupTie, 1);
// Only its kind matters here: setSlurs notes that a tie stands before the chord, and a following
// slur that would become a tie is removed instead.
const WBytes kFinishTieMarked = curveRecord(kGroupTie, 0);

TEST_F(PageFinishingTest, SlursBecomeTiesOrAreRemoved) {
  const WBytes a3 = finishChord(0, 5, {12, 14, 16});
  struct Case {
    const char* name;
    WBytes page;
    uint8_t slurAfter;  // first byte of the curve (record 0, or 1 after a tie)
    int slurIndex;
    bool tablature;
  };
  // With three heads on each chord two must match, so one match leaves a slur, which is then
  // removed. A span past the end gets extent 0, which setSlurs turns into a tie without comparing
  // heads. Under one slur over three chords the extent is 64 but the second chord adds only 32, so
  // it is no tie. In the tablature pair the string is the same and the position differs.
  const Case cases[] = {
      {"two chords with the same three heads", finishJoin({finishSlur(0), a3, a3}), kTieByte, 0, false},
      {"one head of three matching", finishJoin({finishSlur(0), a3, finishChord(0, 5, {12, 20, 22})}), kSkippedGroupByte, 0, false},
      {"a slur after a tie of the same chord", finishJoin({kFinishTieMarked, finishSlur(0), a3, a3}), kSkippedGroupByte, 1, false},
      {"a span past the channel's end", finishJoin({finishSlur(3), a3, a3}), kTieByte, 0, false},
      {"a span past the end after a tie", finishJoin({kFinishTieMarked, finishSlur(3), a3}), kSkippedGroupByte, 1, false},
      {"a curve that never met its end", finishJoin({unendedCurve(kGroupSlur), a3, a3}), kSkippedGroupByte, 0, false},
      {"a slur not to become a tie", finishJoin({finishSlur(0, kGroupSlurWhileBuilding), a3, a3}), kSkippedGroupByte, 0, false},
      {"a half tied to a quarter", finishJoin({finishSlur(0), finishChord(0, 6, {16}), finishChord(0, 5, {16})}), kTieByte,
       0, false},
      {"three chords under one slur are not a tie",
       finishJoin({finishSlur(1), finishChord(0, 6, {16}), finishChord(0, 5, {16}), finishChord(0, 5, {16})}), kSkippedGroupByte, 0,
       false},
      {"another voice's chord between", finishJoin({finishSlur(1), a3, finishChord(1, 5, {20}), a3}), kTieByte, 0, false},
      {"tablature compares strings",
       finishJoin({finishSlur(0), finishChord(0, 5, {makeNotehead(3, 1)}), finishChord(0, 5, {makeNotehead(5, 1)})}),
       kTieByte, 0, true},
      {"an ordinary stave compares positions",
       finishJoin({finishSlur(0), finishChord(0, 5, {makeNotehead(3, 1)}), finishChord(0, 5, {makeNotehead(5, 1)})}),
       kSkippedGroupByte, 0, false},
  };
  for (const Case& k : cases) {
    TabStave[1] = k.tablature ? 1 : 0;
    setTempChannel(1, k.page);
    EXPECT_EQ(FinishPage(), 1);
    const std::vector<WBytes> records = tempRecords(1);
    // Finishing rewrites records in place, so the channel must keep its length.
    ASSERT_EQ(manuscriptPtrT[1], static_cast<int32_t>(k.page.size())) << k.name;
    ASSERT_GT(records.size(), static_cast<size_t>(k.slurIndex)) << k.name;
    EXPECT_EQ(records[k.slurIndex][0], k.slurAfter) << k.name;
    if (k.slurAfter == kTieByte) {
      // The extent is wider than a byte; its two parts are checked apart because makeTie writes
      // the low byte and clears the upper bits separately.
      const GroupRecord tie(records[k.slurIndex].data());
      EXPECT_EQ(tie.extent() & 0xFF, 1) << k.name;
      EXPECT_EQ(tie.extent() >> 8, 0) << k.name;
    }
    for (const WBytes& r : records) {
      EXPECT_NE(r[0], makeGroupKindByte(kGroupSlur)) << k.name;
      EXPECT_NE(r[0], makeGroupKindByte(kGroupSlurWhileBuilding)) << k.name;
    }
  }
}

TEST_F(PageFinishingTest, ExtentCountsTheChordsAfterTheFirstInTheSlursVoice) {
  struct Case {
    const char* name;
    WBytes page;
    WBytes slur;
  };
  // A quarter is 32 units and a whole note 128. The first chord gives the voice but no time. In
  // the voice 1 case the voice 0 chord raises the chord count to 1 and the eighth raises it to 2,
  // so the extent is 16. The ten-bar rest gives 10 * 128, plus 128 for the whole note. Too few
  // chords leave 0.
  const Case cases[] = {
      {"two quarters",
       finishJoin({finishSlur(0), finishChord(0, 5, {16}), finishChord(0, 5, {16})}),
       curveRecord(kGroupSlur, 32)},
      {"a chord of voice 1 counts as a chord, not as time",
       finishJoin({finishSlur(1), finishChord(1, 5, {16}), finishChord(0, 5, {20}), finishChord(1, 4, {16})}),
       curveRecord(kGroupSlur, 16, 1)},
      {"a rest of the voice adds its time",
       finishJoin({finishSlur(0), finishChord(0, 5, {16}), restRecord(5, 0), finishChord(0, 5, {16})}),
       curveRecord(kGroupSlur, 64)},
      {"a ten-bar rest adds ten whole notes",
       finishJoin({finishSlur(0), finishChord(0, 5, {16}), multiBarRestRecord(10), finishChord(0, 7, {16})}),
       curveRecord(kGroupSlur, 1280 + 128)},
      {"too few chords",
       finishJoin({finishSlur(2), finishChord(0, 5, {16}), finishChord(0, 5, {16})}),
       curveRecord(kGroupSlur, 0)},
      {"an unended curve", finishJoin({unendedCurve(kGroupSlurWhileBuilding), finishChord(0, 5, {16})}),
       curveRecord(kGroupSkipped, 0)},
  };
  for (const Case& k : cases) {
    WBytes bytes = k.page;
    int end = static_cast<int>(bytes.size());
    setSTTiming(reinterpret_cast<char*>(bytes.data()), 0, &end);
    // The slur is the first record and five bytes long, so its shape is compared along with its
    // extent and voice.
    EXPECT_EQ(WBytes(bytes.begin(), bytes.begin() + 5), k.slur) << k.name;
    EXPECT_EQ(end, static_cast<int>(k.page.size())) << k.name;
  }
}

}  // namespace
