// Tests of the rhythm correction of a bar: the triplets it adds, when it
// leaves a bar alone, the triplet test, the wrapper score generation asks
// for a bar's best times, and the shape tests.
#include <gtest/gtest.h>

#include "score/doc/score_channels.h"
#include "score/editor/core/bar_test_records.h"
#include "score/editor/core/editor_core_calls_null.h"
#include "score/editor/core/rhythm_correction.h"
#include "score/editor/core/tuplet_duration.h"

namespace {

using namespace bar_records;

class NoBracketCalls : public NullEditorCoreCalls {
 public:
  bool BracketTuplets() override { return false; }
};

class RhythmCorrectionTest : public ::testing::Test {
 protected:
  // The search state and the installed calls are both global, so each test starts with them
  // cleared and cannot inherit a best candidate, a time signature or a bracket preference from the
  // test before.
  void SetUp() override {
    resetBarCorrection();
    EditorCore_InstallCalls(nullptr);
  }
  void TearDown() override { EditorCore_InstallCalls(nullptr); }

  // Corrects the bar in 4/4 (or the time given) and answers the new bar.
  Bytes corrected(const Bytes& bar, int tsigtop = 4, int tsigbot = 5) {
    // correctRhythm edits the bytes in place and the bar can grow by a tuplet record, so the bar
    // goes into a BarBuffer first and the result is cut at the returned end, not at the old
    // length.
    BarBuffer buffer(bar);
    const int end = correctRhythm(buffer.data(), 0, buffer.length, -1, tsigtop, tsigbot, 1);
    return buffer.upTo(end);
  }
  // Whether a triplet fits at the first entry of position p.
  bool fits(Table& t, int p, unsigned* last = nullptr, int* cost = nullptr) {
    int c = 0;
    bool longMark = false;
    unsigned char count = 0;
    unsigned unitLength = 0, total = 0, lastPosition = 0;
    const bool ok = canFitTuplet(t.rows.get(), t.counts, t.positions, p, 0, &c, &longMark, count, unitLength, total,
                                 lastPosition, true);
    // Both outputs are handed on even when the triplet is refused, so a test should read them only
    // after a true answer.
    if (last) *last = lastPosition;
    if (cost) *cost = c;
    return ok;
  }
  // In 4/4 this bar is too long by one quarter: 3 x 256 + 512 = 1280 beat units against 1024. A
  // triplet on the three quarters takes them from 768 to 512, which makes the bar fit exactly.
  static Bytes threeQuartersAndAHalf() {
    return cat({noteOf(kQuarter), noteOf(kQuarter), noteOf(kQuarter), noteOf(kHalf)});
  }
};

TEST_F(RhythmCorrectionTest, TupletSpans) {
  // Each case gives the note count, the written total and the span really taken, in units of 8
  // beat units. Three quarters are 3 x 32 = 96 and sound in 96 x 2/3 = 64; a duplet goes the other
  // way, 64 x 3/2 = 96. Counts of 1 and 0 are the edges: one note keeps its length, none gives 0.
  struct Case {
    int n, total, span;
  } cases[] = {{3, 96, 64},  {2, 64, 96},   {5, 80, 64}, {6, 96, 64}, {8, 64, 96},
               {7, 112, 64}, {9, 144, 128}, {1, 16, 16}, {0, 16, 0}};
  for (const Case& c : cases) EXPECT_EQ(TupletDuration(c.n, c.total), c.span) << c.n << " notes in " << c.total;
}

TEST_F(RhythmCorrectionTest, ThreeQuartersTooManyBecomeATriplet) {
  const Bytes out = corrected(threeQuartersAndAHalf());
  // The one change is a tuplet record in front of the first note. Its 64 is the real length in
  // units of 8 beat units, so 512, and the notes themselves keep their quarter values.
  EXPECT_EQ(out, cat({tupletRec(64, 3, 31, 0, true), threeQuartersAndAHalf()}));
  Table t;
  t.read(out);
  int times[4];
  t.times(times);
  EXPECT_EQ(times[0], 1024) << "2 x 256 + 512";

  NoBracketCalls noBrackets;
  EditorCore_InstallCalls(&noBrackets);
  EXPECT_EQ(corrected(threeQuartersAndAHalf()), cat({tupletRec(64, 3, 31, 0, false), threeQuartersAndAHalf()}))
      << "the bracket follows the preference";
  // noBrackets lives on this test's stack and TearDown runs after it is gone, so it is uninstalled
  // here while it still exists.
  EditorCore_InstallCalls(nullptr);
}

TEST_F(RhythmCorrectionTest, BarsThatNoTripletFillsStayAsRead) {
  const Bytes threeQuarters = cat({noteOf(kQuarter), noteOf(kQuarter), noteOf(kQuarter)});
  // The bar has to come out at exactly 1024. As read it holds 3 x 256 = 768, and a triplet would
  // shorten it further to 512, so no candidate qualifies and the bytes stay the same.
  EXPECT_EQ(corrected(threeQuarters), threeQuarters) << "neither 768 nor 512 fills 4/4";
  EXPECT_EQ(corrected(cat({noteOf(kQuarter), noteOf(kQuarter), noteOf(kQuarter), noteOf(kQuarter)})),
            cat({noteOf(kQuarter), noteOf(kQuarter), noteOf(kQuarter), noteOf(kQuarter)}))
      << "a full bar needs nothing";
  for (int beats : {6, 9, 12})
    EXPECT_EQ(corrected(threeQuartersAndAHalf(), beats, kEighth), threeQuartersAndAHalf())
        << beats << "/8: compound time takes no triplets";
}

TEST_F(RhythmCorrectionTest, WithoutATimeSignatureOnlyBeamsAndVoicesChange) {
  // Both eighths claim to start a beam and sit in voice 2. Joining the beams clears the second
  // start mark, and the voice assignment moves both to the default voice. With no bar length to
  // aim for, no tuplet record is added.
  const Bytes bar = cat({noteRec({.value = kEighth, .voice = 2, .beamed = true, .beamStart = true}),
                         noteRec({.value = kEighth, .voice = 2, .beamed = true, .beamStart = true}), noteOf(kQuarter),
                         noteOf(kQuarter)});
  const Bytes expected = cat({noteRec({.value = kEighth, .beamed = true, .beamStart = true}),
                              noteRec({.value = kEighth, .beamed = true}), noteOf(kQuarter), noteOf(kQuarter)});
  EXPECT_EQ(corrected(bar, -1, -1), expected);
}

TEST_F(RhythmCorrectionTest, ATripletAmongBeamedEighths) {
  Table t;
  // canFitTuplet is called directly here and takes no time signature as an argument, so the
  // globals that hold it are set by hand.
  Gtsigtop = 4;
  Gtsigbot = kQuarter;
  const NoteFields start{.value = kEighth, .beamed = true, .beamStart = true};
  const NoteFields joined{.value = kEighth, .beamed = true};
  // The fourth eighth starts a beam of its own, so the joined group ends at position 2, which is
  // where the triplet must end too.
  t.read(cat({noteRec(start), noteRec(joined), noteRec(joined), noteRec(start)}));
  unsigned last = 0;
  EXPECT_TRUE(fits(t, 0, &last)) << "three beamed eighths with an eighth not joined to them";
  EXPECT_EQ(last, 2u);
  t.read(cat({noteRec(start), noteRec(joined), noteRec(joined), noteRec(joined)}));
  EXPECT_FALSE(fits(t, 0)) << "four joined eighths";
  EXPECT_FALSE(fits(t, 1)) << "a triplet does not start inside a beam of equal notes";

  t.read(cat({noteOf(kQuarter), noteOf(kQuarter), noteOf(kQuarter)}));
  // The tuplet is put straight into the row at position 0 and reaches to the bar end, so it covers
  // position 1. A search must not nest a second triplet in it.
  t.at(0, 0).tuplet = {64, kTupletToBarEnd, 3, 31, {}, 0};
  EXPECT_FALSE(fits(t, 1)) << "inside a tuplet read from the score";
  t.read(cat({noteOf(kHalf), noteOf(kHalf), noteOf(kHalf)}));
  EXPECT_FALSE(fits(t, 0)) << "halves make no triplet";
  // Only the first of the three entries is a note; the two after it are rests, and that is not
  // enough for a triplet.
  t.read(cat({noteOf(kQuarter), restRec({.value = kQuarter}), restRec({.value = kQuarter})}));
  EXPECT_FALSE(fits(t, 0)) << "no member is a note";
}

TEST_F(RhythmCorrectionTest, AFingeringThreeOnTheMiddleNoteIsTakenForTheTripletNumber) {
  Table t;
  Gtsigtop = 4;
  Gtsigbot = kQuarter;
  // A fingering record stands before the note it belongs to, so this 3 lands on position 1, the
  // middle of the three quarters.
  const Bytes withFinger =
      cat({noteOf(kQuarter), fingeringRec({0x03, 0, 0, 0, 0}, 5), noteOf(kQuarter), noteOf(kQuarter), noteOf(kHalf)});
  t.read(withFinger);
  int cost = 0;
  // The cost means something only when the triplet fits, hence the assertion before it. At -1 this
  // triplet is cheaper than the plain one at 0, so the search prefers it.
  ASSERT_TRUE(fits(t, 0, nullptr, &cost));
  EXPECT_EQ(cost, -1);
  // The test itself clears the keep flag in the table, and that is what later leaves the record
  // out when the bar is written back.
  EXPECT_FALSE(t.at(1, 0).fingeringFlags & kNRFingeringKeep);

  t.read(cat({noteOf(kQuarter), noteOf(kQuarter), fingeringRec({0x50, 0, 0, 0, 0}, 5), noteOf(kQuarter)}));
  ASSERT_TRUE(fits(t, 0, nullptr, &cost));
  EXPECT_EQ(cost, 0) << "a 5 on another note of the triplet";

  EXPECT_EQ(corrected(withFinger), cat({tupletRec(64, 3, 31, 0, true), threeQuartersAndAHalf()}))
      << "the fingering record is dropped: it was the triplet's number";
}

TEST_F(RhythmCorrectionTest, TheWrapperGivesTheBestTimesWithoutChangingTheBar) {
  Table t;
  t.read(threeQuartersAndAHalf());
  // The -1 values show that the call really fills the outputs: the unused voice 1 must come back
  // as 0, not untouched.
  int times[4] = {-1, -1, -1, -1}, tieBreak = -1;
  EXPECT_TRUE(makenewRhythm(t.rows.get(), t.counts, t.positions, 4, kQuarter, times, &tieBreak, 1));
  EXPECT_EQ(times[0], 1024);
  EXPECT_EQ(times[1], 0);
  EXPECT_EQ(tieBreak, 4);
  EXPECT_EQ(t.at(0, 0).tuplet.count, 0) << "the table keeps the preparation";

  // The first call leaves its voice assignment in the table, so the bar is read afresh before the
  // second. Its expected time is the plain sum, 3 x 256 + 512 = 1280.
  t.read(threeQuartersAndAHalf());
  makenewRhythm(t.rows.get(), t.counts, t.positions, -1, -1, times, &tieBreak, 1);
  EXPECT_EQ(times[0], 1280) << "without a time signature, this bar's own times";
}

TEST_F(RhythmCorrectionTest, TheSearchGivesUpAtItsBudget) {
  // A bar of many quarters offers a triplet at almost every note.
  Bytes bar;
  for (int i = 0; i < 30; ++i) bar = cat({bar, noteOf(kQuarter)});
  Table t;
  t.read(bar);
  int times[4], tieBreak = 0;
  makenewRhythm(t.rows.get(), t.counts, t.positions, 4, kQuarter, times, &tieBreak, 1);
  // Past the budget each node returns at once; only the open loops of the
  // nodes above (one call per entry and level) still count.
  EXPECT_GT(nMNRCalls, 4096);
  // The allowance is 30 entries times 8 levels, so at most 4096 + 240 = 4336 calls.
  EXPECT_LE(nMNRCalls, 4096 + 30 * 8);
}

TEST_F(RhythmCorrectionTest, ShapeTests) {
  Table t;
  int value = -1, cost = -1;
  // Seen from the middle note, the group holds one value 3 and two of value 4. The nearest other
  // value is 4 and it is the more common one, so it is proposed.
  t.read(cat({noteRec({.value = kEighth, .beamed = true, .beamStart = true}), noteRec({.value = 3, .beamed = true}),
              noteRec({.value = kEighth, .beamed = true})}));
  EXPECT_TRUE(oddBeam(t.rows.get(), t.counts, t.positions, 1, 0, &value, &cost)) << "a sixteenth among eighths";
  EXPECT_EQ(value, kEighth);
  EXPECT_EQ(cost, 2);
  t.read(cat({noteOf(kEighth)}));
  EXPECT_TRUE(oddBeam(t.rows.get(), t.counts, t.positions, 0, 0, &value, &cost)) << "a lone flagged note";
  EXPECT_EQ(value, kQuarter);
  EXPECT_EQ(cost, 4);

  // oddBeam needs no time signature, but both dotted-note tests ask allowedTsig, so 4/4 is set
  // before they run.
  Gtsigtop = 4;
  Gtsigbot = kQuarter;
  t.read(cat({noteOf(kQuarter), noteOf(kEighth)}));
  EXPECT_TRUE(dotandaThirdA(t.rows.get(), t.counts, t.positions, 0, 0, &cost));
  EXPECT_EQ(cost, 2);
  // The dotted eighth lasts 192, and two thirds of that is 128, exactly half the quarter's 256.
  // That gives the value one code down, an eighth.
  t.read(cat({noteRec({.value = kEighth, .dots = 1}), noteOf(kQuarter)}));
  EXPECT_TRUE(dotandaThirdB(t.rows.get(), t.counts, t.positions, 1, 0, &cost, &value))
      << "a quarter after a dotted eighth";
  EXPECT_EQ(value, kEighth);
  Gtsigtop = 6;
  Gtsigbot = kEighth;
  EXPECT_FALSE(allowedTsig());
  EXPECT_FALSE(dotandaThirdA(t.rows.get(), t.counts, t.positions, 0, 0, &cost));

  // Four positions are the fewest solitaryNote accepts. The heads at 10 and 16 put the neighbour
  // lower, on the side where the last note's stem points.
  t.read(
      cat({noteOf(kQuarter), noteOf(kQuarter), noteRec({.heads = {10}}), noteRec({.heads = {16}, .stemDown = true})}));
  EXPECT_TRUE(solitaryNote(t.rows.get(), t.counts, t.positions, 3, 0, &cost)) << "the only stem down";
  EXPECT_EQ(cost, -1) << "its neighbour lies below, beyond its stem";
  EXPECT_FALSE(solitaryNote(t.rows.get(), t.counts, t.positions, 0, 0, &cost));
}

}  // namespace
