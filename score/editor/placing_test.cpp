// Tests of the keypad's keys on the selection, of arming a waiting object
// and of the press that places it.
#include "score/editor/placing.h"

#include "score/editor/cutting_block.h"
#include "score/editor/keypad_test_util.h"
#include <cmath>

#include "platform/toolbox/cursor.h"
#include "runtime/graphics/sprites.h"
#include "score/editor/undo.h"
#include "score/render/renderer_state.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;
using keypad_test::noteOn;

using PlacingTest = KeypadPageTest;

constexpr int kStaccatoKey = 12;  // the key index the fake keypad gives staccato

// The key index 18 comes with mode 3, and the mode argument is what must arrive in OrvMode.
// placestave takes the stave tracked at that moment, here 0. The stave's bytes must be unchanged,
// because arming only prepares the next press.
TEST_F(PlacingTest, AKeyWithNothingSelectedArmsTheAdjustMode) {
  page({{{noteOf(kQuarter), 100, 110}}});
  editrectn = -1;
  currStave = 0;
  DoOrvEdit(3, 18);
  EXPECT_TRUE(placeobject);
  EXPECT_TRUE(OrvAdjust);
  EXPECT_FALSE(OrvCreate);
  EXPECT_EQ(OrvMode, 3);
  EXPECT_EQ(placestave, 0);
  EXPECT_EQ(stave(), noteOf(kQuarter));
}

TEST_F(PlacingTest, TheLayoutTabsAndTheEnterKeyAreNotEdits) {
  page({{{noteOf(kQuarter), 100, 110}}});
  editrectn = -1;
  // Nothing is selected here, the state in which key 18 arms the adjust mode in the test above, so
  // placeobject staying false shows that these three indices do not arm anything.
  for (int index : {0, 4, 10}) DoOrvEdit(0, index);
  EXPECT_FALSE(placeobject);
}

// The mark is toggled object by object, not set to one common state: position 0 has it and loses
// it, position 1 lacks it and gains it. Position 2 is outside the selection and must come back
// byte for byte.
TEST_F(PlacingTest, UnderAMultipleSelectionAKeyTogglesItsMarkOnEachObject) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  Bytes staccato = noteOf(kQuarter);
  // 5 << 5 is 160, so the top three bits of byte 2 hold 5 and the low five are zero. The expected
  // stave below depends on the key producing exactly this byte.
  staccato[2] = 5 << 5;
  const Bytes q = noteOf(kQuarter);
  page({{{staccato, 100, 110}, {q, 200, 210}, {q, 300, 310}}});
  // Entry i of keys belongs to key index 10 + i, so key 12 sits in entry 2. The value stored there
  // is an index into keypad.on, and -1 leaves a key without a button.
  keypad.keys.assign(10, -1);
  keypad.keys[kStaccatoKey - 10] = 8;
  keypad.on[8] = true;
  nedmults = 2;
  editmultn[0] = 0;
  editmultn[1] = 1;
  // A waiting object is armed beforehand so that the last check proves a key used on a selection
  // also ends placing.
  placeobject = true;
  DoOrvEdit(0, kStaccatoKey);
  EXPECT_EQ(stave(), cat({q, staccato, q}));
  EXPECT_EQ(nedmults, 2) << "the selection stays";
  EXPECT_FALSE(placeobject);
}

// The selected note starts with a dot and ends as a plain eighth, because only button 1 is held:
// what the keypad does not show is dropped from the note. The half note after it is not selected
// and keeps its bytes.
TEST_F(PlacingTest, WithOneObjectSelectedTheKeysRebuildIt) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  page({{{noteRec({.dots = 1}), 100, 110}, {noteOf(kHalf), 200, 210}}});
  keypad.keys = {-1, 1};  // key 11: the eighth
  keypad.on[1] = true;
  select(0);
  DoOrvEdit(0, 11);
  EXPECT_EQ(stave(), cat({noteOf(kEighth), noteOf(kHalf)}));
  EXPECT_FALSE(g_UndoStorageRequired) << "the edit stored its undo step";
}

// Position 0 is a record whose low three bits give kind 1, so arming clears the selection to -1.
// Position 1 is a note and stays selected. Arming also resets g_PastingObject, which a paste must
// therefore set afterwards.
TEST_F(PlacingTest, ArmingAnObjectDropsASelectionThatIsNotANoteOrRest) {
  page({{{Bytes{0x09, 0}, 10, 20}, {noteOf(kQuarter), 100, 110}}});
  for (int selected : {0, 1}) {
    select(selected);
    PlaceObject();
    EXPECT_EQ(editrectn, selected == 0 ? -1 : 1) << selected;
    EXPECT_TRUE(placeobject);
    EXPECT_FALSE(g_PastingObject);
  }
}

// Presses on the stave of keypad_test::StavePressTest, given as a document
// x and the stave line under the pointer.
class PlacingPressTest : public keypad_test::StavePressTest {
 protected:
  // A press at document x on `line` over drawn position `under` (-1 for
  // empty space), with `earlier` selected before it.
  static bool press(int x, int line, int under, int earlier = -1) {
    const int wx = windowX(x);
    // These globals are what a tracking pass leaves behind before a press: the object under the
    // pointer in selrectn and the pointer's place in the boxes. The earlier selection is given
    // twice, in editrectn and in the press itself.
    selrectn = under;
    irectx1 = crectx1 = wx;
    crecty1 = lineY(line);
    editrectn = earlier;
    PlacingPress p;
    p.x = wx;
    p.y = lineY(line);
    p.previousSelection = earlier;
    return placeWaitingObject(p);
  }
  // Arms a waiting quarter note from the note template.
  static void armQuarter() {
    const Bytes q = noteOf(kQuarter);
    std::copy(q.begin(), q.end(), ednotesBlock);
    // editBlock and editMode describe the waiting object, so both are set before PlaceObject arms
    // it.
    editBlock = ednotesBlock;
    editMode = kBlockNote;
    PlaceObject();
  }
};

TEST_F(PlacingPressTest, AWaitingQuarterGoesWhereItIsPressed) {
  const Bytes rest = restRec({}), clef{0x09, 0};
  struct Case {
    const char* what;
    int x, line, under;
    Bytes after;
    int selected;
  };
  const Case cases[] = {
      {"on empty space: a new note on the pressed line after the object left of it", 150, 18, -1,
       cat({clef, noteOn(16), noteOn(18), rest}), 2},
      {"right of the last object: at the end of the last bar", 350, 12, -1,
       cat({clef, noteOn(16), rest, noteOn(12)}), 3},
      {"on a rest: the rest becomes the quarter on the pressed line", 200, 20, 2,
       cat({clef, noteOn(16), noteOn(20)}), 2},
      {"beside a note: the chord gains a note on the pressed line", 100, 22, 1,
       cat({clef, noteRec({.heads = {16, 22}}), rest}), 1},
      {"on a note's own head: the head is selected and nothing changes", 100, 16, 1,
       cat({clef, noteOn(16), rest}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{clef, 10, 20}, {noteOn(16), 100, 110}, {rest, 200, 210}});
    armQuarter();
    // The beep counter runs on across cases, so each one compares with the count taken just before
    // its own press.
    const int beeps = tb::BeepCount();
    EXPECT_FALSE(press(c.x, c.line, c.under));
    EXPECT_EQ(stave(), c.after);
    EXPECT_EQ(editrectn, c.selected);
    EXPECT_EQ(tb::BeepCount(), beeps);
    EXPECT_TRUE(placeobject) << "a keypad note stays armed for the next press";
    EXPECT_EQ(Bytes(ednotesBlock, ednotesBlock + 6), noteOf(kQuarter)) << "and is still the quarter";
  }
  // The chord's added note alone is selected.
  stavePage({{clef, 10, 20}, {noteOn(16), 100, 110}});
  // The chord holds heads 16 and 22 in that order, so entry 0 is the old head and must be off,
  // while entry 1 is the added one.
  armQuarter();
  press(100, 22, 1);
  EXPECT_EQ(selectedNote[0], 0);
  EXPECT_EQ(selectedNote[1], 1);
}

TEST_F(PlacingPressTest, ARefusedPressBeepsAndChangesNothing) {
  const Bytes time = timeSigRec(3, 2), q = noteOn(16), rest = restRec({});
  const Bytes staveBefore = cat({time, q, rest});
  struct Case {
    const char* what;
    int x, under;
    bool fullChannel, outside;
    int earlier;
  };
  // The earlier selection is position 2, the rest, in every row. It differs from what lies under
  // the pointer, so a press that moved the selection before refusing would show.
  const Case cases[] = {
      {"a quarter pressed on a time signature", 10, 0, false, false, 2},
      {"a quarter on empty space when the channel cannot grow", 150, -1, true, false, 2},
      {"a press outside the stave", 150, -1, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{time, 10, 20}, {q, 100, 110}, {rest, 200, 210}});
    armQuarter();
    // The growth hook is global and is set again in every case. The last row does not use the
    // refusing function, so the loop ends with MoreManMem in place; keep it so when adding rows.
    g_GrowChannel = c.fullChannel ? [](int, int) { return false; } : MoreManMem;
    const int beeps = tb::BeepCount(), steps = Undo.count;
    selrectn = c.under;
    editrectn = c.earlier;
    // The press is built here instead of through press(), which has no argument for outsideStave.
    PlacingPress p;
    p.x = windowX(c.x);
    p.y = lineY(18);
    irectx1 = crectx1 = p.x;
    p.previousSelection = c.earlier;
    p.outsideStave = c.outside;
    placeWaitingObject(p);
    EXPECT_EQ(stave(), staveBefore);
    EXPECT_EQ(tb::BeepCount(), beeps + 1);
    EXPECT_EQ(Undo.count, steps) << "no undo step for an unchanged score";
    EXPECT_EQ(editrectn, c.earlier) << "the earlier selection stays";
    EXPECT_TRUE(placeobject);
  }
}

TEST_F(PlacingPressTest, GroupsAndMiscRecordsAttachToTheNotePressed) {
  const Bytes q = noteOn(16), q2 = noteOn(18);
  const Bytes slur{0x8E, 0, 0, 64, 0x88};
  // result and attached are independent. A slur or tuplet returns false whether it attaches or is
  // refused, and the other records in the table return true in both outcomes, so the return value
  // does not tell whether the score changed.
  struct Case {
    const char* what;
    Bytes waiting;
    int under;
    bool result;
    bool attached;
  };
  const Case cases[] = {
      {"a slur on a note attaches", slur, 0, false, true},
      {"a slur on empty space is refused", slur, -1, false, false},
      {"a tuplet on a note attaches", Bytes{0x86, 0, 0, 0x83, 0}, 0, false, true},
      {"a fingering on a note attaches", fingeringRec({1, 0, 0, 0, 0}, 5), 0, true, true},
      {"a staff text on a note attaches", miscRecord(kMiscStaffText, {0, 5, 'a', 0}, 5), 0, true, true},
      {"a copyright on a note is refused", miscRecord(kMiscCopyright, {0, 0, 0, 0, 'c', 0}, 5), 0, true, false},
      {"a page number on empty space is refused", miscRecord(kMiscPageNumber, {0, 0, 0, 0, '1', 0}, 5), -1, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{q, 100, 110}, {q2, 200, 210}});
    // The low three bits of the first byte are the record's kind: 0x8E & 7 is 6. The kind selects
    // the template that holds the waiting record and doubles as the edit mode.
    const int kind = c.waiting[0] & 7;
    std::copy(c.waiting.begin(), c.waiting.end(), templateForKind(kind));
    editBlock = templateForKind(kind);
    editMode = kind;
    PlaceObject();
    const int beeps = tb::BeepCount();
    EXPECT_EQ(press(c.under < 0 ? 150 : 100, 16, c.under), c.result);
    // Only the size is compared: an attached record adds its own length, a refused one adds
    // nothing. The place of the record within the stave is not checked here.
    EXPECT_EQ(stave().size(), cat({q, q2}).size() + (c.attached ? c.waiting.size() : 0));
    EXPECT_EQ(tb::BeepCount(), beeps + (c.attached ? 0 : 1));
    EXPECT_FALSE(placeobject) << "placing ends either way";
  }
}

TEST_F(PlacingPressTest, AWaitingTitleReplacesAnotherAndKeepsItsPlace) {
  // x and y on the page are the first four bytes after the length.
  const Bytes old = miscRecord(kMiscTitle, {0x10, 0x20, 0x30, 0x40, 9, 'A', 0}, 5);
  // The two titles differ in every position byte, in the byte after them and in the text. The
  // expected record takes the first four from the old title and 5 and 'B' from the waiting one.
  const Bytes waiting = miscRecord(kMiscTitle, {1, 2, 3, 4, 5, 'B', 0}, 5);
  stavePage({{noteOn(16), 100, 110}, {old, 200, 300}});
  std::copy(waiting.begin(), waiting.end(), edmiscBlock);
  editBlock = edmiscBlock;
  editMode = kBlockMisc;
  PlaceObject();
  // x 250 lies within the old title's 200 to 300, and position 1 is that title.
  press(250, 16, 1);
  EXPECT_EQ(stave(), cat({noteOn(16), miscRecord(kMiscTitle, {0x10, 0x20, 0x30, 0x40, 5, 'B', 0}, 5)}));
}

TEST_F(PlacingPressTest, APastedBlockLandsAroundThePressWithinTheStave) {
  const Bytes clef{0x09, 0};
  const Bytes entries[] = {noteOn(16), noteOn(18, kHalf), restRec({})};
  // Counted from the press, the entries of the first case land at 100, 140 and 180. In the second,
  // 340 and 380 are kept while 420 is past the stave's end and is left out.
  const int offsets[] = {0, 40, 80};
  auto fill = [&] {
    nCuttingBlockEntries = 3;
    for (int i = 0; i < 3; ++i) {
      cuttingBlock[i].assign(entries[i].begin(), entries[i].end());
      cuttingBlockRelPos[i] = {offsets[i], 0};
    }
  };
  struct Case {
    const char* what;
    int x, under;
    Bytes after;
  };
  const Case cases[] = {
      {"on empty space every entry goes in at its offset", 100, -1, cat({clef, entries[0], entries[1], entries[2]})},
      {"near the right end only the entries within the stave", 340, -1, cat({clef, entries[0], entries[1]})},
      {"pressed on a note none is placed", 10, 0, clef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{clef, 10, 20}});
    // The block is filled again for every case so that none depends on what the previous placement
    // left in it.
    fill();
    loadCuttingBlockEntry(0);
    PlaceObject();
    // This must follow PlaceObject, which clears the flag; set earlier, the press would place a
    // single object instead of the block.
    g_PastingObject = true;
    const int beeps = tb::BeepCount();
    press(c.x, 16, c.under);
    EXPECT_EQ(stave(), c.after);
    EXPECT_EQ(tb::BeepCount(), beeps) << "several entries are placed silently";
    EXPECT_FALSE(placeobject) << "a pasted placement ends";
  }
}

TEST_F(PlacingPressTest, InAdjustModeAPressCreatesANoteAndAppliesTheKeypad) {
  stavePage({{Bytes{0x09, 0}, 10, 20}});
  keypad.keys = {-1, 1};
  editrectn = -1;
  // The held button is set only after this call: arming needs just the key, and the press below
  // reads the keypad to decide the note's value.
  DoOrvEdit(0, 11);  // the eighth key with nothing selected arms the adjust mode
  ASSERT_TRUE(OrvAdjust);
  keypad.on[1] = true;
  press(150, 20, -1);
  EXPECT_EQ(stave(), cat({Bytes{0x09, 0}, noteOn(20, kEighth)}));
  EXPECT_EQ(keypad.clears, 0) << "a note value keeps the keypad's buttons held";
  // With no button held there is no note value, so the second press must beep and leave the first
  // eighth alone on the stave.
  keypad.on.fill(false);
  const int beeps = tb::BeepCount();
  press(300, 20, -1);
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  EXPECT_EQ(stave(), cat({Bytes{0x09, 0}, noteOn(20, kEighth)})) << "without a value the press creates nothing";
}

}  // namespace
