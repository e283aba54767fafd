// Tests of the editor's tuplets: the bytes a quick triplet and a dialog's
// tuplet write in front of the selected note or rest, the nesting and
// overlapping refusals (with their messages only for a single selection),
// a tuplet waiting to be placed, and the bracket of every tuplet switched
// on every page.
#include "score/editor/tuplets.h"

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "score/editor/keypad_test_util.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;

std::u16string tupletMessage(short id) {
  char16_t text[512] = {};
  Msgs_Lookup(id, text, 512);
  return text;
}

class TupletsTest : public KeypadPageTest {
 protected:
  void SetUp() override {
    KeypadPageTest::SetUp();
    folder = useFreshMusicPagesFolder();
    Alert_ClearHistory();
  }
  std::filesystem::path folder;
};

TEST_F(TupletsTest, AQuickTupletGoesInFrontOfTheSelectionWithItsSpanAndUnit) {
  const Bytes e = noteOf(kEighth), q = noteOf(kQuarter);
  const Bytes dottedQuarter = noteRec({.value = kQuarter, .dots = 1});
  const Bytes lowVoice = noteOf(kEighth, 1), eighthRest = restRec({.value = kEighth, .voice = 3});
  struct Case {
    const char* what;
    Bytes first;
    int n, m;
    bool bracket;
    Bytes tuplet;
    int boxY;  // the new tuplet's box: the note's top (voices 0, 2) or bottom
  } cases[] = {
      // d 16, total 48, span 32, unit 15.
      {"a triplet of eighths", e, 3, 0, true, {0x86, 32, 0, 0x83, 15}, 40},
      // d 48, total 144, span 96, unit 47.
      {"a dotted quarter", dottedQuarter, 3, 0, false, {0x86, 96, 0, 3, 47}, 40},
      // n 3 in the time of m 3: the span is the total.
      {"three in the time of three", e, 3, 3, false, {0x86, 48, 0, 3, 15}, 40},
      // Five in the time of four: 80 → 64.
      {"a quintuplet", e, 5, 0, true, {0x86, 64, 0, 0x85, 15}, 40},
      {"a note of voice 1", lowVoice, 3, 0, false, {0x86, 32, 64, 3, 15}, 50},
      {"a rest of voice 3", eighthRest, 3, 0, false, {0x86, 32, 192, 3, 15}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page({{{c.first, 100, 110, 40, 50}, {e, 150, 160}, {e, 200, 210}, {q, 250, 260}}});
    select(0);
    CreateQuickTuplet(c.n, c.m, c.bracket);
    EXPECT_EQ(stave(), cat({c.tuplet, c.first, e, e, q}));
    EXPECT_EQ(editrectn, 1) << "the note stays selected";
    EXPECT_EQ(OrigBytes, static_cast<int>(c.first.size()));
    EXPECT_EQ(openScan.boxes[0][0], 100);
    EXPECT_EQ(openScan.boxes[0][1], 110);
    EXPECT_EQ(openScan.boxes[0][2], c.boxY);
    EXPECT_EQ(openScan.boxes[0][3], c.boxY);
    EXPECT_TRUE(Alert_History().empty());
  }
}

TEST_F(TupletsTest, ATupletNeitherStartsInsideNorRunsIntoAnotherOfItsVoice) {
  const Bytes e = noteOf(kEighth), q = noteOf(kQuarter), other = noteOf(kEighth, 1), shared = noteOf(kEighth, 2);
  const Bytes triplet = tupletRec(32, 3, 15);
  struct Case {
    const char* what;
    std::vector<Placed> records;
    int selected;
    short message;  // 0: the tuplet is made
  } cases[] = {
      {"inside a triplet", {{triplet, 90, 95}, {e, 100, 110}, {e, 150, 160}, {e, 200, 210}, {q, 250, 260}}, 2,
       kMsgTupletNesting},
      {"after a filled triplet", {{triplet, 90, 95}, {e, 100, 110}, {e, 150, 160}, {e, 200, 210}, {e, 250, 260}}, 4,
       0},
      {"voice 2 fills a triplet of voice 0",
       {{triplet, 90, 95}, {e, 100, 110}, {shared, 150, 160}, {e, 200, 210}, {e, 250, 260}},
       4,
       0},
      {"another voice does not fill it",
       {{triplet, 90, 95}, {e, 100, 110}, {other, 150, 160}, {e, 200, 210}, {e, 250, 260}},
       4,
       kMsgTupletNesting},
      {"a barline ends the search backwards", {{triplet, 90, 95}, {e, 100, 110}, {barlineRec(), 120, 121},
                                               {e, 150, 160}, {e, 200, 210}, {e, 250, 260}},
       3,
       0},
      {"running into the next triplet",
       {{e, 100, 110}, {e, 150, 160}, {triplet, 190, 195}, {e, 200, 210}, {e, 250, 260}, {e, 300, 310}},
       0,
       kMsgTupletOverlapping},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page({c.records});
    const Bytes before = stave();
    Alert_ClearHistory();
    select(c.selected);
    CreateQuickTuplet(3, 0, false);
    if (c.message) {
      EXPECT_EQ(stave(), before);
      ASSERT_EQ(Alert_History().size(), 1u);
      EXPECT_EQ(Alert_History()[0].params[0], tupletMessage(c.message));
    } else {
      EXPECT_EQ(stave().size(), before.size() + 5);
      EXPECT_TRUE(Alert_History().empty());
    }
  }

  // With a multiple selection a refused tuplet is silently not made.
  page({cases[0].records});
  select(2);
  nedmults = 2;
  editmultn[0] = 2;
  editmultn[1] = 3;
  const Bytes before = stave();
  Alert_ClearHistory();
  AddTupletToNote(edgroupingBlock, editBlock);
  EXPECT_EQ(stave(), before);
  EXPECT_TRUE(Alert_History().empty());
}

TEST_F(TupletsTest, TheDialogsTupletWaitsToBePlacedOrIsRefusedOutOfRange) {
  page({{{noteOf(kEighth), 100, 110}}});
  editrectn = -1;
  CreateTuplet(5, 4, true);
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(editBlock, edgroupingBlock);
  EXPECT_EQ(Bytes(edgroupingBlock, edgroupingBlock + 5), (Bytes{0x86, 0, 0, 0x85, 4}));

  placeobject = false;
  for (const auto& [n, m] : {std::pair{1, 0}, {128, 0}, {3, 127}, {3, -1}}) {
    Alert_ClearHistory();
    editrectn = -1;
    CreateTuplet(n, m, false);
    EXPECT_FALSE(placeobject) << n << ":" << m;
    ASSERT_EQ(Alert_History().size(), 1u);
    EXPECT_EQ(Alert_History()[0].params[0], tupletMessage(kMsgTupletNumbers));
  }
  // With one note selected the dialog's tuplet goes on at once.
  page({{{noteOf(kEighth), 100, 110}, {noteOf(kEighth), 150, 160}, {noteOf(kEighth), 200, 210}}});
  select(0);
  CreateTuplet(3, 2, false);
  const Bytes made = stave();
  EXPECT_EQ(Bytes(made.begin(), made.begin() + 5), (Bytes{0x86, 32, 0, 3, 15}));
}

TEST_F(TupletsTest, TheBracketOfEveryTupletIsSetOrClearedOnEveryPage) {
  const Bytes slurWithHighBit{0x8E, 8, 0, 0x80, 0};
  page({{{tupletRec(32, 3, 15, 0, true), 90, 95}, {noteOf(kEighth), 100, 110}, {slurWithHighBit, 120, 125}},
        {{tupletRec(64, 5, 15, 1, false), 90, 95}, {noteOf(kEighth), 100, 110}}});
  // A tuplet on the next page of stave 2.
  Bytes two = channelBytes(2);
  const Bytes later = tupletRec(32, 3, 15, 0, true);
  two.insert(two.end(), later.begin(), later.end());
  setChannel(2, two);

  applyTupletFormat(false);
  Bytes one = stave(0);
  EXPECT_EQ(one[3], 3);
  EXPECT_EQ(one[5 + noteOf(kEighth).size() + 3], 0x80) << "a slur keeps its byte";
  two = channelBytes(2);
  EXPECT_EQ(two[3], 5);
  EXPECT_EQ(two[two.size() - 2], 3) << "the tuplet on the next page";

  applyTupletFormat(true);
  EXPECT_EQ(stave(0)[3], 0x83);
  EXPECT_EQ(channelBytes(2)[3], 0x85);
  EXPECT_EQ(channelBytes(2)[channelBytes(2).size() - 2], 0x83);
}

}  // namespace
