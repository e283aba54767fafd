// Tests of keyboard entry in the score window on small pages of one
// stave: moving notes and adding notes by interval, fret numbers typed on
// tablature, selecting by Tab, arrows and bars, deleting and cutting,
// Select All and Esc, several objects edited by one key as one undo step,
// and the keys that do nothing without a fitting selection.
#include "score/editor/keyboard_entry.h"

#include "platform/key_state.h"
#include "score/editor/keypad_test_util.h"
#include "score/editor/performance_mode.h"
#include "score/editor/placing.h"

namespace keyboard_entry_test {
namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::noteOn;

// Key codes as the shell translates them.
constexpr int kSelectAll = 1, kCopy = 3, kBackspace = 8, kCut = 24, kUndo = 26, kEsc = 27, kDelete = 127;
constexpr int kX = 88, kTab = 394, kLeft = 396, kRight = 397, kDown = 398, kUp = 399, kShiftTab = 410;
constexpr int kShiftLeft = 412, kShiftRight = 413, kControlLeft = 428, kControlRight = 429;
constexpr int kControlDown = 430, kControlUp = 431, kControlShiftRight = 445;
// Gives the character code of a digit, so digit(2) is 50. Only 0 to 9 make sense here; digit(10)
// would already be the code of a colon.
int digit(int d) { return 48 + d; }
// Shifted digits have a range of their own, so shiftDigit(3) is 183. The key code alone tells them
// from plain digits, and no Shift key has to be held down in the key state.
int shiftDigit(int d) { return 180 + d; }

// Goes to keystate::SetKeyDown as a key being held, not to outputKey as a key being typed.
constexpr int kOption = 58;

const Bytes kBarline = barlineRec(), kRest = restRec({});

// Fixture for the tests below. The editor keeps its page, selection and stave settings in globals,
// so the fixture resets those the tests change, and its helpers set up a selection or read one
// back as plain index lists.
class KeyboardEntryTest : public keypad_test::StavePressTest {
 protected:
  // The base class sets up first, then the page is made editable and stave 1 an ordinary stave, on
  // which digits mean intervals and not frets.
  void SetUp() override {
    StavePressTest::SetUp();
    uneditable = false;
    TabStave[1] = 0;
  }
  // Puts back globals that outlive a test: a key still held, a tablature stave or a changed line
  // count would alter what the same key does in the next test. The base class is torn down last.
  void TearDown() override {
    keystate::ReleaseAllKeys();
    g_PerformanceMode = false;
    TabStave[1] = 0;
    StaveNumLines[1] = 5;
    InvisibleStave[1] = 0;
    StavePressTest::TearDown();
  }
  // Makes position n the only selection, all its notes selected.
  static void pick(int n) {
    // A multiple selection takes precedence in outputKey, so its count is cleared before the
    // single selection is made.
    nedmults = 0;
    select(n);
  }
  // Selects the notes `heads` (indices) of the chord at position n.
  static void selectNotes(int n, const std::vector<int>& heads) {
    pick(n);
    // pick leaves every note of the chord selected, so all are cleared before the wanted ones are
    // chosen. Without this a key would act on the whole chord.
    deselectAllNotesInChord();
    for (int h : heads) selectNoteInChord(h);
  }
  // Looks at the first count flags only. Callers pass the number of notes the chord should have by
  // then, so flags beyond it go unchecked.
  static std::vector<int> selectedHeads(int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
      if (selectedNote[i]) out.push_back(i);
    return out;
  }
  static std::vector<int> multiple() { return std::vector<int>(editmultn, editmultn + nedmults); }
  // Makes the laid-out page a whole score of one page, as the undo ring
  // writes and reads it back.
  static void wholeScore() {
    const Bytes ends{kEndOfSegment, kEndOfPage, kEndOfScore};
    // stave() is read here, so the page must be laid out with stavePage before wholeScore is
    // called. The end marks are appended to the records already there.
    setChannel(1, cat({stave(), ends}));
    setChannel(0, ends);
    // The remaining channels hold nothing but the three end marks, which makes each of them an
    // empty channel of the same one-page score.
    for (int c = 2; c < kUsedChannels; ++c) setChannel(c, ends);
    openScan.numStaves = 2;
    DocPageSizeX = 1050;
    DocPageSizeY = 1485;
    StaveSize = 30;
    StaveWidth = 4000;
    InvisibleStave[0] = 1;
    StaveNumLines[0] = 0;
    setPageStats();
  }
  // The records of stave channel 1 on the score's one page.
  static Bytes records() {
    Bytes c = channelBytes(1);
    // Drops the three end marks wholeScore appended, so that tests compare note records alone. The
    // size check keeps the unsigned subtraction from wrapping round; a channel shorter than three
    // bytes gives an empty result.
    c.resize(c.size() >= 3 ? c.size() - 3 : 0);
    return c;
  }
  // A page of one tablature stave of six strings.
  static void tabPage(const std::vector<Placed>& records) {
    stavePage(records);
    TabStave[1] = 1;
    StaveNumLines[1] = 6;
  }
  // A tablature note: one byte per note of fret and string.
  static Bytes tabNote(std::initializer_list<std::pair<int, int>> fretsAndStrings) {
    std::vector<int> heads;
    // The fret takes the low five bits and the string the bits above: fret 5 on string 2 is 5 + 64
    // = 69. Five bits hold frets 0 to 31, and strings count from 0, so the top one of six is 5.
    for (auto [fret, string] : fretsAndStrings) heads.push_back(fret | (string << 5));
    return noteRec({.heads = heads});
  }
};

TEST_F(KeyboardEntryTest, ArrowsMoveTheSelectedNotesWithinTheStave) {
  struct Case {
    const char* what;
    std::vector<int> heads;
    std::vector<int> selected;
    int key;
    std::vector<int> after;
  };
  // An octave is seven lines: 16 becomes 23 or 9. The top note decides whether an upward move
  // happens at all, the clamp what becomes of each note: with 20 and 27 selected the top is below
  // 31, so both move and 34 is cut to 31. With 31 as the top, even a selected 10 stays.
  const Case cases[] = {
      {"Up moves a note one line", {16}, {0}, kUp, {17}},
      {"Down moves a note one line", {16}, {0}, kDown, {15}},
      {"Control+Up moves an octave", {16}, {0}, kControlUp, {23}},
      {"Control+Down moves an octave", {16}, {0}, kControlDown, {9}},
      {"Up on line 31 changes nothing", {31}, {0}, kUp, {31}},
      {"Down on line 1 changes nothing", {1}, {0}, kDown, {1}},
      {"only the selected note of a chord moves", {10, 14}, {0}, kUp, {11, 14}},
      {"the limit is judged on the chord's top note", {10, 31}, {0}, kUp, {10, 31}},
      {"other selected notes are clamped to 31", {20, 27}, {0, 1}, kControlUp, {27, 31}},
      {"other selected notes are clamped to 1", {3, 12}, {0, 1}, kControlDown, {1, 5}},
      {"a note passing another is sorted above it", {10, 11}, {0}, kControlUp, {11, 17}},
      {"a note never lands on another's line", {10, 11}, {0}, kUp, {10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{noteRec({.heads = c.heads}), 100, 110}});
    selectNotes(0, c.selected);
    // The key counts as taken even where the limit or a neighbouring note stops the move, so the
    // result does not tell whether the chord changed.
    EXPECT_TRUE(outputKey(c.key));
    EXPECT_EQ(stave(), noteRec({.heads = c.after}));
  }
  // The selection follows a note that passed another.
  stavePage({{noteRec({.heads = {10, 11}}), 100, 110}});
  selectNotes(0, {0});
  outputKey(kControlUp);
  EXPECT_EQ(selectedHeads(2), std::vector<int>({1}));
}

TEST_F(KeyboardEntryTest, UpAndDownOnTablatureMoveTheNoteSelectionOrTheString) {
  const Bytes chord = tabNote({{3, 0}, {5, 2}, {7, 4}});
  tabPage({{chord, 100, 110}});
  // Indices count from the lowest note, so this starts on the middle one of three. The steps below
  // run on from each other: 1, 2, round to 0, then back round to 2.
  selectNotes(0, {1});
  outputKey(kUp);
  EXPECT_EQ(selectedHeads(3), std::vector<int>({2})) << "Up on tablature selects the note above";
  outputKey(kUp);
  EXPECT_EQ(selectedHeads(3), std::vector<int>({0})) << "from the top note it wraps to the lowest";
  outputKey(kDown);
  EXPECT_EQ(selectedHeads(3), std::vector<int>({2})) << "from the lowest note Down wraps to the top";
  EXPECT_EQ(stave(), chord);

  // The top note is still selected from the wrap above. Its string goes from 4 to 5, the last of
  // six, which is why the same key changes nothing the second time.
  outputKey(kControlUp);
  EXPECT_EQ(stave(), tabNote({{3, 0}, {5, 2}, {7, 5}})) << "Control+Up moves the note one string, its fret kept";
  outputKey(kControlUp);
  EXPECT_EQ(stave(), tabNote({{3, 0}, {5, 2}, {7, 5}})) << "no string above the top one";

  // Option with Up on a normal stave moves the selection as well.
  StaveNumLines[1] = 5;
  stavePage({{noteRec({.heads = {10, 14}}), 100, 110}});
  selectNotes(0, {0});
  // Option is not part of the key code: kUp is sent unchanged and the held key is read from the
  // key state, so it must be down during the call.
  keystate::SetKeyDown(kOption, true);
  outputKey(kUp);
  keystate::SetKeyDown(kOption, false);
  EXPECT_EQ(selectedHeads(2), std::vector<int>({1}));
  EXPECT_EQ(stave(), noteRec({.heads = {10, 14}}));
}

TEST_F(KeyboardEntryTest, DigitsAddANoteByInterval) {
  struct Case {
    const char* what;
    std::vector<int> heads;
    std::vector<int> selected;
    std::vector<int> keys;
    std::vector<int> after;
    std::vector<int> selectedAfter;
  };
  const Case cases[] = {
      {"2 adds the next line up and selects it", {10}, {0}, {digit(2)}, {10, 11}, {1}},
      {"a second 2 builds on the new note", {10}, {0}, {digit(2), digit(2)}, {10, 11, 12}, {2}},
      {"Shift+3 adds a third below the lowest selected", {8, 10}, {0, 1}, {shiftDigit(3)}, {6, 8, 10}, {0}},
      {"9 adds a ninth above the highest selected", {4, 20}, {0}, {digit(9)}, {4, 12, 20}, {1}},
      {"3 on a top note at 30 adds nothing", {30}, {0}, {digit(3)}, {30}, {0}},
      {"Shift+2 below line 1 adds nothing", {1}, {0}, {shiftDigit(2)}, {1}, {0}},
      {"a line the chord holds already adds nothing", {10, 12}, {0}, {digit(3)}, {10, 12}, {0}},
      {"0 and 1 add nothing", {10}, {0}, {digit(0), digit(1)}, {10}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{noteRec({.heads = c.heads}), 100, 110}});
    selectNotes(0, c.selected);
    // False comes back even when a note was added, so only the chord and its selection show what
    // happened.
    for (int k : c.keys) EXPECT_FALSE(outputKey(k));
    EXPECT_EQ(stave(), noteRec({.heads = c.after}));
    EXPECT_EQ(selectedHeads(static_cast<int>(c.after.size())), c.selectedAfter);
  }
}

TEST_F(KeyboardEntryTest, DigitsOnTablatureTypeFretNumbers) {
  constexpr int kLater = -1;  // two seconds pass before the next digit
  struct Case {
    const char* what;
    std::vector<int> digits;
    int fret;
  };
  // Two quick digits join as ten times the first plus the second, as long as the result is at most
  // 31. Otherwise the new digit stands alone: 4 then 5 would be 45, so the fret is 5. After 1, 2,
  // 5 the pair is 2 and 5, since the 1 has dropped out.
  const Case cases[] = {
      {"1 then 2 within a second gives 12", {1, 2}, 12},
      {"a third digit keeps the last one: 1, 2, 5 gives 25", {1, 2, 5}, 25},
      {"3 then 1 gives 31", {3, 1}, 31},
      {"3 then 2 gives 2 (32 is past the last fret)", {3, 2}, 2},
      {"4 then 5 gives 5", {4, 5}, 5},
      {"3 and two seconds later 1 gives 1", {3, kLater, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tabPage({{tabNote({{0, 1}, {9, 3}}), 100, 110}});
    selectNotes(0, {1});
    // Moves the last digit ten seconds into the past, so the first digit of this case cannot join
    // the last one of the case before.
    digitKeyTimer -= 1000;
    for (int d : c.digits) {
      // The timer counts centiseconds, so 200 is two seconds, past the one-second limit. Shifting
      // it back spares the test a real wait.
      if (d == kLater) digitKeyTimer -= 200;
      else outputKey(digit(d));
    }
    EXPECT_EQ(stave(), tabNote({{0, 1}, {c.fret, 3}})) << "the string is kept and other notes untouched";
  }
}

TEST_F(KeyboardEntryTest, XFlipsTheStemAndUndoPutsItBack) {
  stavePage({{noteOn(16), 100, 110}});
  // Undo writes and reads back a whole score, so the bare stave needs its end marks and page
  // settings before the first edit.
  wholeScore();
  pick(0);
  EXPECT_FALSE(outputKey(kX));
  EXPECT_EQ(records(), noteRec({.stemDown = true}));
  EXPECT_TRUE(canUndo());
  // A second flip makes two undo steps. The single undo below must therefore land on the stem-down
  // note, not on the note the test began with.
  outputKey(kX);
  EXPECT_EQ(records(), noteOn(16));
  outputKey(kUndo);
  EXPECT_EQ(records(), noteRec({.stemDown = true})) << "one undo step per key";
}

TEST_F(KeyboardEntryTest, TabAndArrowsWalkThePage) {
  // 0 note, 1 barline, 2 rest, 3 deleted group, 4 note, 5 end of segment
  const Bytes deletedGroup{0xFE, 0, 0, 0, 0};
  stavePage({{noteOn(16), 10, 20},
             {kBarline, 30, 32},
             {kRest, 40, 50},
             {deletedGroup, 55, 60},
             {noteOn(18), 60, 70},
             {Bytes{kEndOfSegment}, 80, 81}});
  struct Case {
    const char* what;
    int from;  // -1: nothing selected
    int key;
    int selected;
  };
  // Bars here are object 0, then objects 2 to 4. With nothing selected, Tab behaves as if it came
  // from object 0 and gives 1. The end of segment at 5 is no object to select, so Tab stays on 4.
  const Case cases[] = {
      {"Tab with nothing selected starts after the first object", -1, kTab, 1},
      {"Shift+Tab with nothing selected selects the last object", -1, kShiftTab, 4},
      {"Tab passes a deleted group", 2, kTab, 4},
      {"Left passes it backward", 4, kLeft, 2},
      {"Right selects the next object", 0, kRight, 1},
      {"Tab on the last object keeps it", 4, kTab, 4},
      {"Shift+Tab on the first object keeps it", 0, kShiftTab, 0},
      {"Control+Right selects the first object of the next bar", 0, kControlRight, 2},
      {"Control+Left selects the first object of the bar", 4, kControlLeft, 2},
      {"Control+Left from a bar's first object goes to the bar before", 2, kControlLeft, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.from >= 0) pick(c.from);
    else editrectn = -1;
    EXPECT_TRUE(outputKey(c.key));
    EXPECT_EQ(editrectn, c.selected);
    EXPECT_EQ(nedmults, 0);
  }
  // The selection's edit block follows the walk: X flips the walked-to note.
  pick(2);
  // Goes from the rest at 2 over the deleted group to the note at 4. Had the edit block stayed on
  // the rest, X would have changed nothing.
  outputKey(kTab);
  outputKey(kX);
  EXPECT_EQ(stave(), cat({noteOn(16), kBarline, kRest, deletedGroup, noteRec({.heads = {18}, .stemDown = true}),
                          Bytes{kEndOfSegment}}));
}

TEST_F(KeyboardEntryTest, ShiftedArrowsExtendTheSelection) {
  // 0 note, 1 rest, 2 barline, 3 time signature, 4 note, 5 note, 6 barline, 7 note
  stavePage({{noteOn(16), 10, 20},
             {kRest, 30, 40},
             {kBarline, 45, 46},
             {timeSigRec(3, 2), 50, 60},
             {noteOn(18), 70, 80},
             {noteOn(20), 90, 100},
             {kBarline, 110, 111},
             {noteOn(12), 120, 130}});
  pick(1);
  outputKey(kShiftRight);
  EXPECT_EQ(multiple(), std::vector<int>({1, 4})) << "the barline and time signature are passed over";
  // A multiple selection and a single one exclude each other: once objects are collected in
  // editmultn, editrectn is -1.
  EXPECT_EQ(editrectn, -1);
  // Left extends from the low end of the selection, and the new object goes in front, keeping the
  // list in page order.
  outputKey(kShiftLeft);
  EXPECT_EQ(multiple(), std::vector<int>({0, 1, 4}));
  pick(4);
  outputKey(kControlShiftRight);
  EXPECT_EQ(multiple(), std::vector<int>({4, 5})) << "Control+Shift+Right stops at the barline";
  // Object 5 stands right before the barline at 6. Stopping there would add nothing, so the key
  // goes on into the next bar and picks up 7.
  pick(5);
  outputKey(kControlShiftRight);
  EXPECT_EQ(multiple(), std::vector<int>({5, 7})) << "past the barline next to it, on to the page's end";
}

TEST_F(KeyboardEntryTest, DeletingKeysRemoveTheSelection) {
  const Bytes chord = noteRec({.heads = {10, 14, 18}});
  stavePage({{noteOn(16), 10, 20}, {chord, 30, 40}, {kRest, 50, 60}});
  selectNotes(1, {1});
  EXPECT_TRUE(outputKey(kBackspace));
  EXPECT_EQ(stave(), cat({noteOn(16), noteRec({.heads = {10, 18}}), kRest})) << "one of three heads removed";
  EXPECT_EQ(selectedHeads(2), std::vector<int>({0}));

  // pick selects both remaining notes, which makes this a deletion of the whole object, unlike the
  // single note above. The rest then moves up to position 1, where the next pick finds it.
  pick(1);
  outputKey(kDelete);
  EXPECT_EQ(stave(), cat({noteOn(16), kRest})) << "a chord with every note selected goes whole";

  pick(1);
  outputKey(kCut);
  EXPECT_EQ(stave(), noteOn(16));
  ASSERT_EQ(nCuttingBlockEntries, 1);
  EXPECT_EQ(Bytes(cuttingBlock[0].begin(), cuttingBlock[0].end()), kRest) << "Cut keeps a copy";

  // Several objects: Cut copies and deletes them all.
  stavePage({{noteOn(16), 10, 20}, {noteOn(18), 30, 40}, {kRest, 50, 60}, {noteOn(20), 70, 80}});
  pick(0);
  outputKey(kShiftRight);
  outputKey(kShiftRight);
  ASSERT_EQ(multiple(), std::vector<int>({0, 1, 2}));
  EXPECT_TRUE(outputKey(kCut));
  EXPECT_EQ(stave(), noteOn(20));
  // Three entries, not four: the rest cut earlier does not stay in the cutting block.
  EXPECT_EQ(nCuttingBlockEntries, 3);
  EXPECT_EQ(nedmults, 0);
}

TEST_F(KeyboardEntryTest, AKeyOnSeveralObjectsIsOneUndoStep) {
  stavePage({{noteOn(16), 10, 20}, {kRest, 30, 40}, {noteRec({.heads = {12, 14}}), 50, 60}});
  wholeScore();
  pick(0);
  outputKey(kShiftRight);
  outputKey(kShiftRight);
  ASSERT_EQ(nedmults, 3);
  // Read after the selection has been extended, so the difference below counts the edit alone.
  const int steps = Undo.count;
  // The rest in the middle cannot move, yet it neither stops the key from reaching the last chord
  // nor adds an undo step.
  EXPECT_TRUE(outputKey(kUp));
  EXPECT_EQ(records(), cat({noteOn(17), kRest, noteRec({.heads = {13, 15}})})) << "every note of every chord moves";
  EXPECT_EQ(Undo.count, steps + 1);
  EXPECT_EQ(nedmults, 3) << "the selection stays";
  outputKey(kUndo);
  EXPECT_EQ(records(), cat({noteOn(16), kRest, noteRec({.heads = {12, 14}})}));
  EXPECT_EQ(multiple(), std::vector<int>({0, 1, 2})) << "the selection is put back with the score";
}

TEST_F(KeyboardEntryTest, SelectAllAndEsc) {
  stavePage({{timeSigRec(3, 2), 5, 8}, {noteOn(16), 10, 20}, {kBarline, 30, 32}, {kRest, 40, 50}});
  EXPECT_FALSE(outputKey(kSelectAll));
  EXPECT_EQ(multiple(), std::vector<int>({1, 3})) << "barlines and time signatures are left out";
  EXPECT_TRUE(outputKey(kEsc));
  EXPECT_EQ(nedmults, 0);
  EXPECT_EQ(editrectn, -1);

  // Only one object to select: it becomes the single selection.
  stavePage({{kBarline, 5, 8}, {noteOn(16), 10, 20}});
  outputKey(kSelectAll);
  EXPECT_EQ(nedmults, 0);
  EXPECT_EQ(editrectn, 1);

  // A page of more objects than a multiple selection holds.
  std::vector<Placed> many;
  // Ten rests more than fit. Select All must stop at the array's limit, keeping the first objects
  // in page order, so the last entry is the limit less one.
  for (int i = 0; i < kMaxMultSelection + 10; ++i) many.push_back({kRest, i, i + 1});
  stavePage(many);
  outputKey(kSelectAll);
  EXPECT_EQ(nedmults, kMaxMultSelection);
  EXPECT_EQ(editmultn[kMaxMultSelection - 1], kMaxMultSelection - 1);
}

TEST_F(KeyboardEntryTest, KeysThatDoNothing) {
  stavePage({{noteOn(16), 10, 20}, {kRest, 30, 40}});
  const Bytes before = stave();
  struct Case {
    const char* what;
    int selected;  // -1: nothing
    int key;
    bool taken;
  };
  // Being taken and changing something are separate: Up on a rest and Backspace without a
  // selection are taken although the stave stays as it was.
  const Case cases[] = {
      {"Up on a rest", 1, kUp, true},
      {"a digit on a rest", 1, digit(2), false},
      {"X on a rest", 1, kX, false},
      {"Control+Up with nothing selected", -1, kControlUp, false},
      {"Backspace with nothing selected", -1, kBackspace, true},
      {"a letter", 0, 'A', false},
      {"Copy", 0, kCopy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.selected >= 0) pick(c.selected);
    else editrectn = -1;
    EXPECT_EQ(outputKey(c.key), c.taken);
    EXPECT_EQ(stave(), before);
  }

  // An uneditable page refuses selecting keys; Delete on several objects is
  // taken but deletes nothing.
  pick(0);
  uneditable = true;
  EXPECT_FALSE(outputKey(kTab));
  EXPECT_EQ(editrectn, 0);
  // The multiple selection is written by hand, because selecting keys are refused while the page
  // is uneditable.
  editmultn[0] = 0;
  editmultn[1] = 1;
  nedmults = 2;
  EXPECT_TRUE(outputKey(kDelete));
  EXPECT_EQ(stave(), before);
  uneditable = false;

  // While a keypad object waits to be placed, Esc keeps the selection.
  nedmults = 0;
  pick(0);
  placeobject = true;
  EXPECT_FALSE(outputKey(kEsc));
  EXPECT_EQ(editrectn, 0);
}

}  // namespace
}  // namespace keyboard_entry_test
