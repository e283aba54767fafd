// Tests of the bar timing check: which bars are counted and found bad, the
// bad-bar list, the marks a bad bar calls for, the walk's safety on cut
// channels, and the numbering of bars.
#include "score/render/bar_timing.h"

#include <gtest/gtest.h>

#include <array>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/editor/core/bar_test_records.h"
#include "score/render/bar_timing_calls_null.h"
#include "score/render/drawn_objects.h"

namespace {

using namespace bar_records;

// Lets a test turn the preference on and off through show. Since currentBadBar keeps the inherited
// answer of false, no bar here counts as selected in the rhythm-error list.
class ShowBadTimingCalls : public NullBarTimingCalls {
 public:
  bool DrawBeatCount() override { return show; }
  bool show = true;
};

// Note value codes: a note lasts 8 << code beat units, so 3 gives 64 and 0 gives 8, the same scale
// as the "timecount" symbols.
constexpr int kSixteenth = 3, kThirtySecond = 2, kSixtyFourth = 1, kHundredTwentyEighth = 0;

// A bar of notes in voice 0 adding up to 1000 beat units.
Bytes notesOf1000() {
  // 512 + 256 + 128 + 64 + 32 + 8 = 1000. That is 24 short of a 4/4 bar, well past the tolerance
  // of 8.
  return cat({noteOf(kHalf), noteOf(kQuarter), noteOf(kEighth), noteOf(kSixteenth), noteOf(kThirtySecond),
              noteOf(kHundredTwentyEighth)});
}
// ... and to 1020 (a dotted 128th is 12).
Bytes notesOf1020() {
  // The plain notes come to 1008 and the dotted 128th adds 8 + 4, so the bar is 4 short of 1024
  // and inside the tolerance.
  return cat({noteOf(kHalf), noteOf(kQuarter), noteOf(kEighth), noteOf(kSixteenth), noteOf(kThirtySecond),
              noteOf(kSixtyFourth), noteRec({.value = kHundredTwentyEighth, .dots = 1})});
}
// Untouched by the tuplet, the three eighths would add up to 384. As four of these groups have to
// fill a 4/4 bar, each must count as about 256.
Bytes eighthTriplet() { return cat({tupletRec(32, 3, 15), noteOf(kEighth), noteOf(kEighth), noteOf(kEighth)}); }
// A half in voice 1 sounding with the note before it.
Bytes secondVoiceHalf() { return noteRec({.value = kHalf, .voice = 1, .sameTime = true}); }
const Bytes kSystemEnd{kEndOfSegment};

class BarTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The channels, the scan state and the drawn-object index are globals that outlive a test, so
    // they are emptied before each one.
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 2;
    openScan.nBoxes = 0;
    clearDrawnObjects();
    BarTiming_InstallCalls(&calls_);
  }
  void TearDown() override {
    // Puts the null calls back before calls_ is destroyed with the fixture; otherwise the
    // installed pointer would dangle.
    BarTiming_InstallCalls(nullptr);
    emptyAllChannels();
    openScan.numStaves = 0;
  }
  // One page holding these stave channels from channel 1.
  void onePage(std::initializer_list<Bytes> staves) {
    int c = 1;
    for (const Bytes& s : staves) {
      setChannel(c, s);
      PagePtr[0][c++] = 0;
    }
    // c is now one past the last channel filled, so numStaves is 2 for one stave and 3 for two.
    openScan.numStaves = c;
    NumPages = 1;
    CurrentPage = 1;
  }
  struct Counts {
    int bars = 0, bad = 0;
    bool timeSig = false;
  };
  // Page -1 stands for CurrentPage, so a test that passes no page checks whichever page it has set
  // as shown.
  Counts check(BadTimingPos* list = nullptr, int page = -1) {
    Counts c;
    EXPECT_TRUE(reportBadTiming(true, &c.bars, &c.bad, &c.timeSig, page, list));
    return c;
  }
  ShowBadTimingCalls calls_;
};

TEST_F(BarTimingTest, NothingIsCheckedUnlessAskedToDrawWithShowBadTimingOn) {
  onePage({cat({timeSigRec(4, 5), notesOf1000(), barlineRec()})});
  for (bool show : {false, true}) {
    calls_.show = show;
    // The 99s and the true below are values the check would overwrite on starting. Finding them
    // intact shows that it returned before resetting the counts.
    int bars = 99, bad = 99;
    bool timeSig = true;
    // Passing !show pairs draw on with the preference off, then draw off with the preference on,
    // so each condition is shown to stop the check by itself.
    EXPECT_TRUE(reportBadTiming(!show, &bars, &bad, &timeSig, -1, nullptr));
    EXPECT_EQ(bars, 99);
    EXPECT_EQ(bad, 99);
    EXPECT_TRUE(timeSig);
  }
}

TEST_F(BarTimingTest, BarsAreBadWhenAVoiceMissesTheTimeSignature) {
  struct Case {
    const char* what;
    Bytes bar;
    bool bad;
  } cases[] = {
      {"a 4/4 bar of 1000 units", notesOf1000(), true},
      {"a 4/4 bar of 1020 units, within the tolerance", notesOf1020(), false},
      {"four triplets of eighths", cat({eighthTriplet(), eighthTriplet(), eighthTriplet(), eighthTriplet()}), false},
      {"a full bar and a second voice of a half", cat({noteOf(kWhole), secondVoiceHalf()}), false},
      {"a full bar and a second voice of three halves",
       cat({noteOf(kWhole), secondVoiceHalf(), noteOf(kHalf, 1), noteOf(kHalf, 1)}), true},
      {"a bar one quarter short", cat({noteOf(kHalf), noteOf(kQuarter)}), true},
      {"a bar one quarter long", cat({noteOf(kWhole), noteOf(kQuarter)}), true},
      {"a whole rest", restRec({.value = kWhole}), false},
  };
  // Each case is timed against 4 << 5 << 3 = 1024 units. A second voice may be short but not long:
  // one half (512) passes, three halves (1536) make the bar bad.
  for (const Case& c : cases) {
    onePage({cat({timeSigRec(4, 5), c.bar, barlineRec()})});
    const Counts counts = check();
    EXPECT_EQ(counts.bars, 1) << c.what;
    EXPECT_EQ(counts.bad, c.bad ? 1 : 0) << c.what;
    EXPECT_TRUE(counts.timeSig) << c.what;
  }
}

TEST_F(BarTimingTest, TimeSignaturesAndMultiBarRestsSetTheBarLength) {
  // 3/4: a dotted half fills it, a whole overfills it; a 5-bar rest is one
  // bar of its own length in the check.
  onePage({cat({timeSigRec(3, 5), noteRec({.value = kHalf, .dots = 1}), barlineRec(), noteOf(kWhole), barlineRec(),
                multiRestRec(5), barlineRec()})});
  // The 3/4 bar is 3 << 5 << 3 = 768 units. The dotted half is 512 + 256 and fits, while the whole
  // is 256 over and is the one bad bar.
  const Counts counts = check();
  EXPECT_EQ(counts.bars, 3);
  EXPECT_EQ(counts.bad, 1);
}

TEST_F(BarTimingTest, OpeningAndSystemStartBarlinesAreNotChecked) {
  const Bytes opening{makeBarlineRecord(2)}, systemStart{kSystemStartLine};
  onePage({cat({timeSigRec(4, 5), opening, noteOf(kWhole), barlineRec(), systemStart, noteOf(kWhole), barlineRec(),
                kSystemEnd})});
  const Counts counts = check();
  // Both special barlines stand where no note has sounded since the last barline or the start. If
  // either closed a bar, an empty one would push the count above 2.
  EXPECT_EQ(counts.bars, 2);
  EXPECT_EQ(counts.bad, 0);
}

TEST_F(BarTimingTest, ABarMayRunOverTheEndOfASystem) {
  onePage({cat({timeSigRec(4, 5), noteOf(kHalf), kSystemEnd, noteOf(kHalf), barlineRec(), kSystemEnd})});
  const Counts counts = check();
  // The two halves make 1024 only if the voice times are carried across the system end. Clearing
  // them there would leave 512 at the barline and a bad bar.
  EXPECT_EQ(counts.bars, 1);
  EXPECT_EQ(counts.bad, 0);
}

TEST_F(BarTimingTest, BadBarsAreListedInReadingOrder) {
  const Bytes shortBar = cat({noteOf(kHalf), barlineRec()}), fullBar = cat({noteOf(kWhole), barlineRec()});
  // Every bar here is 7 bytes, a 6-byte note and a 1-byte barline, after a 2-byte time signature.
  // The offsets expected below are built from these sizes.
  const Bytes upper = cat({timeSigRec(4, 5), fullBar, shortBar, kSystemEnd, shortBar});
  const Bytes lower = cat({timeSigRec(4, 5), shortBar, fullBar, kSystemEnd, fullBar});
  onePage({upper, lower});
  BadTimingPos list[kMaxBadBars] = {};
  const Counts counts = check(list);
  EXPECT_EQ(counts.bars, 6);
  ASSERT_EQ(counts.bad, 3);
  // System 0: bar 0 of the lower stave, bar 1 of the upper; then system 1.
  EXPECT_EQ(list[0].stave, 2);
  // The list gives the barline's own offset, not the start of its bar: 2 bytes of time signature
  // and 6 of note put it at 8. In plain channel order, both bad bars of stave 1 would come before
  // this one.
  EXPECT_EQ(list[0].offset, 2 + 6);
  EXPECT_EQ(list[1].stave, 1);
  EXPECT_EQ(list[1].offset, 2 + 7 + 6);
  EXPECT_EQ(list[2].stave, 1);
  EXPECT_EQ(list[2].system, 1);
}

TEST_F(BarTimingTest, TheShownPageCarriesTheTimeSignatureOfThePageBefore) {
  // Page 1 in 3/4; page 2 has no time signature of its own.
  const Bytes page1 =
      cat({timeSigRec(3, 5), noteRec({.value = kHalf, .dots = 1}), barlineRec(), kSystemEnd, Bytes{kEndOfPage}});
  const Bytes page2 = cat({noteOf(kWhole), barlineRec(), noteRec({.value = kHalf, .dots = 1}), barlineRec()});
  setChannel(1, cat({page1, page2}));
  PagePtr[0][1] = 0;
  // PagePtr holds byte offsets into the channel and counts pages from 0, whereas CurrentPage and
  // the page argument count from 1.
  PagePtr[1][1] = static_cast<int32_t>(page1.size());
  openScan.numStaves = 2;
  NumPages = 2;
  CurrentPage = 2;
  const Counts shown = check();
  EXPECT_EQ(shown.bars, 2) << "only the shown page's bars count";
  EXPECT_EQ(shown.bad, 1) << "the whole note overfills 3/4";
  // CurrentPage is still 2 here, so this shows that an explicit page takes precedence over the
  // shown one.
  const Counts first = check(nullptr, 1);
  EXPECT_EQ(first.bars, 1);
  EXPECT_EQ(first.bad, 0);
}

TEST_F(BarTimingTest, AChannelCutInsideARecordEndsTheWalk) {
  const Bytes whole = cat({timeSigRec(4, 5), noteOf(kHalf), barlineRec(), noteOf(kWhole), barlineRec()});
  // The closing barline is the last byte, so every cut loses it and at most the first bar can
  // still be counted.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    onePage({Bytes(whole.begin(), whole.begin() + cut)});
    const Counts counts = check();
    EXPECT_LE(counts.bars, 1) << "cut at " << cut;
  }
  openScan.numStaves = 40;  // more staves than channels: only the channels are walked
  check();
}

TEST_F(BarTimingTest, DrawnBarlinesOnAnyStaveAreMarkedWithoutOverrun) {
  // The page walk asks with no counts and no list; barlines found in the
  // drawn-object index name a drawn stave that may not exist.
  const Bytes stave = cat({timeSigRec(4, 5), noteOf(kHalf), barlineRec(), noteOf(kHalf), barlineRec(), noteOf(kHalf),
                           barlineRec(), noteOf(kHalf), kSystemEnd});
  onePage({stave});
  pagenstaves = 1;
  pagestaves[0] = StaveData{};
  pagestaves[0].x2 = 400;
  pagestaves[0].y2 = 24;
  // With pagenstaves at 1 only drawn stave 0 exists; -1 and 65536 would index outside pagestaves
  // if used unchecked.
  const int drawnStaves[] = {0, -1, 65536};
  // The first barline lies at byte 8 and the others follow 7 bytes apart, so each index entry must
  // carry exactly these offsets to match a bar.
  int offset = 2 + 6;
  for (int s : drawnStaves) {
    updatedrawndata(offset * 10, offset * 10, 0, 24, s, 1, offset);
    offset += 7;
  }
  EXPECT_TRUE(reportBadTiming(true, nullptr, nullptr, nullptr, -1, nullptr));
  const Counts counts = check();
  // The fourth half runs into the system end without a barline, so it is not counted as a bar.
  EXPECT_EQ(counts.bars, 3);
  EXPECT_EQ(counts.bad, 3);
  // TearDown does not reset pagenstaves, so the test puts it back itself for those that follow.
  pagenstaves = 0;
}

TEST_F(BarTimingTest, MarksSpellTheMissingOrSurplusTime) {
  const bool noTuplets[4] = {}, tupletInVoice0[4] = {true, false, false, false};
  {
    const int times[4] = {1000, 0, 0, 0};
    const BarTimingMarks m = beatCountMarks(times, 4, 5, noTuplets, true);
    ASSERT_EQ(m.nVoices, 1);
    EXPECT_FALSE(m.voices[0].tooLong) << "drawn with the too-short sign";
    // 1024 - 1000 = 24, spelt from the largest symbol down as 16 (w 1) and 8 (w 0), with nothing
    // left for dots.
    EXPECT_EQ(m.voices[0].difference, 24);
    const int want[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};  // one "timecount0", one "timecount1"
    for (int w = 0; w < 9; ++w) EXPECT_EQ(m.voices[0].symbols[w], want[w]) << "timecount" << w;
    EXPECT_EQ(m.voices[0].dots, 0);
  }
  struct Case {
    const char* what;
    int times[4];
    const bool* tuplets;
    int voices;
    int dots;
  } cases[] = {
      {"1020 is within 8", {1020, 0, 0, 0}, noTuplets, 0, 0},
      {"1012 is not", {1012, 0, 0, 0}, noTuplets, 1, 1},
      {"1012 is within 16 with a tuplet", {1012, 0, 0, 0}, tupletInVoice0, 0, 0},
      {"a remainder of 6 is two dots", {1024 - 30, 0, 0, 0}, noTuplets, 1, 2},
      {"a remainder of 7 is three dots", {1024 - 31, 0, 0, 0}, noTuplets, 1, 3},
      {"a short second voice beside a full first", {1024, 512, 0, 0}, noTuplets, 0, 0},
      {"a long second voice", {1024, 1536, 0, 0}, noTuplets, 1, 0},
      {"garbage times count as full", {0x40000, 0, 0, 0}, noTuplets, 0, 0},
  };
  // The remainder below 8 gives the dots: 4 one, 6 two (4 + 2), 7 three (4 + 2 + 1). For 1012 the
  // difference of 12 is one symbol of 8 and a remainder of 4.
  for (const Case& c : cases) {
    const BarTimingMarks m = beatCountMarks(c.times, 4, 5, c.tuplets, true);
    EXPECT_EQ(m.nVoices, c.voices) << c.what;
    // voices[0] is the first faulty voice, not voice 0; for the long second voice it describes
    // voice 1. With nothing marked there is no entry to look at.
    if (c.voices > 0) {
      EXPECT_EQ(m.voices[0].dots, c.dots) << c.what;
    }
  }
  const int emptyBar[4] = {0, 0, 0, 0};
  EXPECT_EQ(beatCountMarks(emptyBar, 4, 5, noTuplets, false).nVoices, 0) << "an empty voice counts as full";
  const BarTimingMarks empty = beatCountMarks(emptyBar, -1, 5, noTuplets, true);
  ASSERT_EQ(empty.nVoices, 1) << "an empty bar kept empty is short by a whole in its first voice only";
  // Beats of -1 give a length of 1024, which is 8 << 7, so a single "timecount7" spells the whole
  // missing bar.
  EXPECT_EQ(empty.voices[0].symbols[7], 1);
}

TEST_F(BarTimingTest, DrawingABarClearsItsTimes) {
  int times[4] = {1000, 0, 0, 0};
  // An open tuplet in voice 0 widens the tolerance to 16, but 24 missing units still make the bar
  // bad, so the clearing takes place.
  bool tuplets[4] = {true, true, false, false};
  drawbeatcount(times, 4, 5, 100, 0, tuplets, true, 10, 24, false);
  EXPECT_EQ(times[0], 0);
  EXPECT_FALSE(tuplets[0]);
  int full[4] = {1024, 1024, 0, 0};
  drawbeatcount(full, 4, 5, 100, 0, tuplets, true, 10, 24, false);
  // Only a bar found bad has its times cleared, so a caller reusing the array must not rely on
  // this call to empty it after a right bar.
  EXPECT_EQ(full[0], 1024) << "a right bar is left as it was";
}

TEST_F(BarTimingTest, BarsAreNumberedFromTheStartOfTheStave) {
  const std::array<uint8_t, 2> shownOnly = makeTimeRecord(4, 5, {.notPrinted = true});
  const Bytes openingTimeSig(shownOnly.begin(), shownOnly.end());
  const Bytes opening{makeBarlineRecord(2)};
  const Bytes stave = cat({timeSigRec(4, 5), multiRestRec(4), barlineRec(), noteOf(kWhole), barlineRec(),
                           noteOf(kWhole), barlineRec(), kSystemEnd, noteOf(kWhole), barlineRec()});
  setChannel(1, stave);
  // Stepping back 7 bytes from the end lands on the last note, just before its barline.
  const int afterSystem = static_cast<int>(stave.size()) - 7;
  // The 4-bar rest takes numbers 1 to 4 and the two wholes 5 and 6, so the note after the system
  // end is in bar 7.
  EXPECT_EQ(calcBarNumber(0, 1, afterSystem), 7);
  EXPECT_EQ(calcBarNumber(0, 1, 1), 1) << "before the first barline";
  EXPECT_EQ(calcBarNumber(0, 1, -1), 1);
  for (int badStave : {-1, -2, 65536, kChannelSlots}) EXPECT_EQ(calcBarNumber(0, badStave, 10), 1) << badStave;

  // An opening part bar and a system's opening barline do not count.
  const Bytes upbeat = cat({openingTimeSig, noteOf(kQuarter), barlineRec(), noteOf(kWhole), barlineRec(), kSystemEnd,
                            opening, noteOf(kWhole), barlineRec()});
  setChannel(2, upbeat);
  // The part bar has no number of its own, the first whole is bar 1, and the last is bar 2 because
  // the opening barline adds nothing.
  EXPECT_EQ(calcBarNumber(0, 2, static_cast<int>(upbeat.size()) - 7), 2);
  // A pickup bar alone on the first system: the real signature, shown on
  // screen only, opens the second, whose bar is the first to count.
  const Bytes upbeatAlone = cat({openingTimeSig, noteOf(kQuarter), barlineRec(), kSystemEnd, openingTimeSig,
                                 noteOf(kWhole), barlineRec(), kSystemEnd, noteOf(kWhole), barlineRec()});
  setChannel(4, upbeatAlone);
  EXPECT_EQ(calcBarNumber(0, 4, static_cast<int>(upbeatAlone.size()) - 7), 2);
  // A channel cut short is walked up to its last whole record.
  setChannel(3, Bytes(stave.begin(), stave.begin() + 3));
  // The 3 bytes hold the time signature and one byte of the rest record. The offset of 1000 is far
  // past the end, yet the walk stops with no barline met.
  EXPECT_EQ(calcBarNumber(0, 3, 1000), 1);
}

}  // namespace
