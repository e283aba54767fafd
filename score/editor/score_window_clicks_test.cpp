// Tests of presses in the score window as the shell hands them over:
// select clicks with Shift and Command, double clicks on a chord, adjust
// clicks that copy the selection to the pointer, and a select click that
// places a waiting note.
#include "score/editor/score_window_input.h"

#include "platform/key_state.h"
#include "platform/toolbox/cursor.h"
#include "score/editor/keypad_test_util.h"
#include "score/editor/performance_mode.h"
#include "score/editor/placing.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::noteOn;

constexpr int kShift = 56, kCommand = 55;

class ScoreWindowClicksTest : public keypad_test::StavePressTest {
 protected:
  void SetUp() override {
    StavePressTest::SetUp();
    inoutput = true;
    uneditable = false;
  }
  void TearDown() override {
    keystate::ReleaseAllKeys();
    g_PerformanceMode = false;
    StavePressTest::TearDown();
  }
  // A press with `buttons` at document x on stave position `line`, the
  // pointer tracking having found drawn position `under` (-1 for none).
  static bool click(int buttons, int x, int line, int under) {
    selrectn = under;
    irectx1 = crectx1 = windowX(x);
    crecty1 = lineY(line);
    event_pollblock block;
    block.word[1] = windowX(x);
    block.word[2] = lineY(line);
    block.word[3] = buttons;
    block.word[5] = -1;
    return outputClicked(&block);
  }
  static std::vector<int> multiple() { return std::vector<int>(editmultn, editmultn + nedmults); }
};

const Bytes kBarline{0x00}, kThreeTwo = timeSigRec(3, 2), kQuarterRest = restRec({});

TEST_F(ScoreWindowClicksTest, ShiftAndCommandBuildTheMultipleSelection) {
  // 0 note, 1 barline, 2 time signature, 3 rest, 4 note
  stavePage({{noteOn(16), 10, 20}, {kBarline, 40, 42}, {kThreeTwo, 50, 60}, {kQuarterRest, 100, 110}, {noteOn(18), 200, 210}});
  click(1024, 205, 18, 4);
  EXPECT_EQ(editrectn, 4);
  EXPECT_EQ(nedmults, 0);

  keystate::SetKeyDown(kShift, true);
  click(1024, 15, 16, 0);
  keystate::SetKeyDown(kShift, false);
  EXPECT_EQ(multiple(), std::vector<int>({4, 0, 3})) << "barlines and time signatures are left out";
  EXPECT_EQ(editrectn, -1);

  keystate::SetKeyDown(kCommand, true);
  click(1024, 105, 16, 3);
  EXPECT_EQ(multiple(), std::vector<int>({4, 0}));
  click(1024, 15, 16, 0);
  keystate::SetKeyDown(kCommand, false);
  EXPECT_EQ(nedmults, 0) << "the one entry left becomes the single selection";
  EXPECT_EQ(editrectn, 4);
}

TEST_F(ScoreWindowClicksTest, ADoubleClickSelectsTheChordOrAddsANoteBesideIt) {
  const Bytes chord = noteRec({.heads = {16, 20}});
  struct Case {
    const char* what;
    int line;
    Bytes after;
    std::vector<int> selected;
  };
  const Case cases[] = {
      {"on a note of the chord: every note selected", 20, chord, {1, 1}},
      {"beside the chord: a note on that line, alone selected", 18, noteRec({.heads = {16, 18, 20}}), {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{chord, 100, 110}});
    click(1024, 105, 16, 0);  // selects the chord's lower note
    click(4, 105, c.line, 0);
    EXPECT_EQ(stave(), c.after);
    EXPECT_EQ(std::vector<int>(selectedNote, selectedNote + c.selected.size()), c.selected);
  }
}

TEST_F(ScoreWindowClicksTest, AnAdjustClickCopiesTheSelectionToThePointer) {
  const Bytes chord = noteRec({.heads = {12, 16, 20}});
  // Two of the chord's three notes copied to empty space: the first goes to
  // the clicked line, the other stays where it was, and the stem follows
  // the clicked line.
  stavePage({{chord, 100, 110}, {kQuarterRest, 200, 210}});
  click(1024, 105, 16, 0);
  deselectAllNotesInChord();
  selectNoteInChord(0);
  selectNoteInChord(2);
  click(256, 300, 24, -1);
  EXPECT_EQ(stave(), cat({chord, kQuarterRest, noteRec({.heads = {24, 20}, .stemDown = true})}));

  // A selected quarter copied onto a rest replaces it.
  stavePage({{noteOn(16), 100, 110}, {kQuarterRest, 200, 210}});
  click(1024, 105, 16, 0);
  click(256, 205, 16, 1);
  EXPECT_EQ(stave(), cat({noteOn(16), noteOn(16)}));

  // A selected time signature onto a note beeps and leaves the note selected.
  stavePage({{kThreeTwo, 10, 20}, {noteOn(16), 100, 110}});
  click(1024, 15, 16, 0);
  const int beeps = tb::BeepCount();
  click(256, 105, 16, 1);
  EXPECT_EQ(stave(), cat({kThreeTwo, noteOn(16)}));
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  EXPECT_EQ(editrectn, 1);
}

TEST_F(ScoreWindowClicksTest, ASelectClickPlacesAWaitingNote) {
  stavePage({{noteOn(16), 100, 110}, {kQuarterRest, 200, 210}});
  const Bytes q = noteOf(kQuarter);
  std::copy(q.begin(), q.end(), ednotesBlock);
  editBlock = ednotesBlock;
  editMode = kBlockNote;
  PlaceObject();
  EXPECT_FALSE(click(1024, 205, 20, 1));
  EXPECT_EQ(stave(), cat({noteOn(16), noteOn(20)}));
  EXPECT_TRUE(placeobject);
}

TEST_F(ScoreWindowClicksTest, PressesThatAreNotEdits) {
  stavePage({{noteOn(16), 100, 110}});
  g_PerformanceMode = true;
  EXPECT_TRUE(click(1024, 105, 16, 0)) << "performance mode uses up the press";
  EXPECT_EQ(editrectn, -1);
  g_PerformanceMode = false;
  NumPages = 0;
  EXPECT_FALSE(click(1024, 105, 16, 0));
  EXPECT_EQ(editrectn, -1);
}

}  // namespace
