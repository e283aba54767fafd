// Tests of the reattachment of slurs, pedal marks and texts: records that
// drifted from the note they are drawn at move next to it in the channel
// with their drawn entries, boxes and the selection, and the fields that
// follow from the attachment are rewritten; a stale index is emptied.
#include "score/editor/attachments.h"

#include <gtest/gtest.h>

#include "score/doc/score_document.h"
#include "score/editor/drawn_page_test_util.h"
#include "score/generate/layout_state.h"
#include "score/generate/page_finishing.h"

namespace {

using namespace bar_records;
using namespace drawn_page;

Bytes attachedSlur(int voice) { return {0x8E, 0, static_cast<uint8_t>(voice << 6), 0, 0}; }

class AttachmentsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    layOut({});
    g_JustOpened = false;
    resetBarCorrection();
  }
};

TEST_F(AttachmentsTest, ASlurMovesInFrontOfTheNoteItIsDrawnAtAndTakesItsVoice) {
  const Bytes n = noteOf(kQuarter, 1);
  layOut({{{attachedSlur(0), 160, 195, 0, 10},
           {n, 100, 110},
           {n, 130, 140},
           {n, 160, 170},
           {n, 190, 200}}});
  editrectn = 0;  // the slur
  selrectn = 2;
  int16_t multiple[] = {3, 4};
  recalcSlursTiesText(1, 0, multiple);
  const Bytes c = channelBytes(1);
  ASSERT_EQ(c.size(), 5 + 4 * n.size());
  const size_t at = 2 * n.size();
  EXPECT_EQ(Bytes(c.begin(), c.begin() + static_cast<long>(at)), cat({n, n}));
  EXPECT_EQ(c[at], makeGroupKindByte(kGroupSlur));
  EXPECT_EQ(GroupRecord(&c[at]).voice(), 1) << "the voice of its note";
  EXPECT_EQ(Bytes(c.begin() + static_cast<long>(at) + 5, c.end()), cat({n, n}));
  // The drawn index, the boxes and the selection moved with the records.
  EXPECT_EQ(boxLefts(), (std::vector<int>{100, 130, 160, 160, 190}));
  EXPECT_EQ(drawndata[2].offset, static_cast<int>(at));
  EXPECT_EQ(drawndata[3].offset, static_cast<int>(at) + 5);
  EXPECT_EQ(drawndata[0].offset, 0);
  EXPECT_EQ(editrectn, 2);
  EXPECT_EQ(selrectn, 1);
  EXPECT_EQ(std::vector<int16_t>(std::begin(multiple), std::end(multiple)), (std::vector<int16_t>{3, 4}));
}

TEST_F(AttachmentsTest, ASlursSpanCountsTheNotesOfItsVoiceToItsNearestEnd) {
  // The slur starts at the first quarter of voice 0; a note of voice 2
  // stands between. Its span byte counts the notes of its voice after the
  // first one, less one, and the timing pass then turns it into extents.
  const Bytes n = noteOf(kQuarter);
  const Bytes other = noteOf(kQuarter, 2);
  struct Case {
    const char* what;
    int endX;
    int span;
  };
  const Case cases[] = {{"drawn to the fourth note of its voice", 190, 2},
                        {"drawn to the third", 160, 1},
                        {"drawn to the second", 130, 0}};
  for (const Case& c : cases) {
    layOut({{{attachedSlur(0), 100, c.endX, 0, 10},
             {n, 100, 110},
             {other, 115, 125},
             {n, 130, 140},
             {n, 160, 170},
             {n, 190, 200}}});
    recalcSlursTiesText(1, 0);
    Bytes expected = cat({attachedSlur(0), n, other, n, n, n});
    expected[1] = static_cast<uint8_t>(c.span);
    int end = static_cast<int>(expected.size());
    setSTTiming(reinterpret_cast<char*>(expected.data()), 0, &end);
    EXPECT_EQ(channelBytes(1), expected) << c.what;
  }
}

TEST_F(AttachmentsTest, ASlurFindsNoStartAtALastNote) {
  // The only note in reach has no later note of its voice: byte 1 is
  // cleared and nothing moves.
  Bytes slur = attachedSlur(0);
  slur[1] = 7;
  const Bytes bar = cat({noteOf(kQuarter), slur, noteOf(kQuarter, 1)});
  layOut({{{noteOf(kQuarter), 100, 110}, {slur, 190, 210, 0, 10}, {noteOf(kQuarter, 1), 190, 200}}});
  recalcSlursTiesText(1, 0);
  Bytes expected = bar;
  expected[6 + 1] = 0;
  EXPECT_EQ(channelBytes(1), expected);
}

TEST_F(AttachmentsTest, PedalMarksAndOrnamentsJoinTheNearestNoteOrRest) {
  const Bytes rest = restRec({});
  const Bytes a = noteOf(kQuarter, 1), b = noteOf(kQuarter, 2);
  const Bytes pedal{0xD6, 3, 0, 1, 0};
  const Bytes ornament{0xE6, 3, 0, 4, 0};
  struct Case {
    const char* what;
    Bytes record;
    int x1, x2;
  };
  // A pedal mark is measured from its left edge, an ornament from its
  // centre; both are drawn at the last note.
  const Case cases[] = {{"a pedal mark", pedal, 205, 260}, {"an ornament", ornament, 195, 225}};
  for (const Case& c : cases) {
    layOut({{{rest, 100, 120}, {c.record, c.x1, c.x2}, {a, 140, 160}, {b, 200, 220}}});
    recalcSlursTiesText(1, 0);
    Bytes moved = c.record;
    moved[2] = 2 << 6;  // the voice of its note
    EXPECT_EQ(channelBytes(1), cat({rest, a, moved, b})) << c.what;
  }
  // Without a note or rest on the stave, byte 1 is cleared.
  layOut({{{pedal, 100, 120}, {barlineRec(), 150, 152}}});
  recalcSlursTiesText(1, 0);
  EXPECT_EQ(channelBytes(1), cat({Bytes{0xD6, 0, 0, 1, 0}, barlineRec()}));
}

TEST_F(AttachmentsTest, TextsMoveToTheirNoteAndTakeTheirOffset) {
  CurrentScoreVersion = 5;
  const Bytes rest = restRec({});
  const Bytes a = noteOf(kQuarter), b = noteOf(kQuarter, 1);
  const Bytes dynamic = miscRecord(kMiscDynamic, {0, 0, 'f'}, 5);
  const Bytes hairpin = miscRecord(kMiscCrescendo, {0, 0, 0, 0, 5}, 5);
  const Bytes fingering = miscRecord(kMiscFingering, {9, 9, 9}, 5);
  const Bytes text = miscRecord(kMiscStaffText, {0, 0, 'a'}, 5);
  // Offsets: byte 3 of a version-5 record (bytes 3-4 for a hairpin), the
  // box distance times 25.4 / dpi, truncated.
  auto with = [](Bytes r, std::initializer_list<std::pair<int, uint8_t>> bytes) {
    for (auto [at, v] : bytes) r[static_cast<size_t>(at)] = v;
    return r;
  };
  struct Case {
    const char* what;
    Bytes record;
    int x1, x2;
    int dpi;
    Bytes expected;  // the channel after the pass
  };
  const Case cases[] = {
      {"a dynamic stored after a rest but drawn under the last note moves after it", dynamic, 215, 235, 254,
       cat({rest, a, b, with(dynamic, {{3, 1}})})},
      {"a hairpin moves in front of its note with a 16-bit offset", hairpin, 175, 260, 254,
       cat({rest, a, with(hairpin, {{3, 2}, {4, 0x80}}), b})},
      {"a fingering moves but keeps its bytes", fingering, 198, 202, 254, cat({rest, a, fingering, b})},
      {"a text 300 units left of its rest gets the offset -127", text, -200, -190, 50,
       cat({rest, with(text, {{3, 0xFF}}), a, b})},
  };
  for (const Case& c : cases) {
    layOut({{{rest, 100, 120}, {c.record, c.x1, c.x2}, {a, 140, 160}, {b, 200, 220}}});
    openScan.dpi = c.dpi;
    recalcSlursTiesText(1, 0);
    EXPECT_EQ(channelBytes(1), c.expected) << c.what;
    EXPECT_NEAR(impixtomm0_5, 25.4 / c.dpi, 1e-9);
  }
}

TEST_F(AttachmentsTest, TwoTextsOfOneNoteKeepTheirOrderBesideIt) {
  CurrentScoreVersion = 5;
  const Bytes a = noteOf(kQuarter);
  const Bytes first = miscRecord(kMiscFingering, {1, 0, 0}, 5), second = miscRecord(kMiscFingering, {2, 0, 0}, 5);
  const Bytes p = miscRecord(kMiscDynamic, {0, 0, 'p'}, 5), f = miscRecord(kMiscDynamic, {0, 0, 'f'}, 5);
  layOut({{{first, 100, 110}, {second, 100, 110}, {a, 100, 110}}});
  openScan.dpi = 254;
  recalcSlursTiesText(1, 0);
  EXPECT_EQ(channelBytes(1), cat({first, second, a})) << "two fingerings in front of their note";
  layOut({{{a, 100, 110}, {p, 100, 110}, {f, 100, 110}}});
  recalcSlursTiesText(1, 0);
  EXPECT_EQ(channelBytes(1), cat({a, p, f})) << "two dynamics after theirs";
}

TEST_F(AttachmentsTest, AStaleIndexIsEmptiedWithoutTouchingTheChannel) {
  const Bytes bar = cat({attachedSlur(0), noteOf(kQuarter), noteOf(kQuarter)});
  layOut({{{attachedSlur(0), 130, 150}, {noteOf(kQuarter), 100, 110}, {noteOf(kQuarter), 130, 140}}});
  drawndata[2].offset = static_cast<int32_t>(bar.size()) - 5;  // a record there crosses the channel's end
  g_JustOpened = true;
  recalcSlursTiesText(1, 0);
  EXPECT_EQ(ndrawndata, 0);
  EXPECT_FALSE(g_JustOpened);
  EXPECT_EQ(channelBytes(1), bar);
}

TEST_F(AttachmentsTest, StaveAndChannelNumbersAreCheckedBeforeTheyIndex) {
  const Bytes bar = cat({attachedSlur(0), noteOf(kQuarter), noteOf(kQuarter)});
  layOut({{{attachedSlur(0), 130, 150}, {noteOf(kQuarter), 100, 110}, {noteOf(kQuarter), 130, 140}}});
  for (auto [channel, stave] : {std::pair{-1, 0}, {1, -1}, {1, -2}, {1, 1}, {1, 15}, {1, 16}, {1, 65536},
                                 {16, 0}, {2, 0}, {1 << 20, 0}})
    recalcSlursTiesText(channel, stave);
  EXPECT_EQ(channelBytes(1), bar);
  EXPECT_EQ(ndrawndata, 3);
}

}  // namespace
