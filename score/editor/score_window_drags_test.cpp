// Tests of drags in the score window as the shell hands them over: the
// kind of drag a drag start makes, note drags up and down a chord's lines,
// texts, lines and hairpins moved by their offsets, the limits of a note
// among its neighbours, the selection rectangle, the page drag, and undo
// of a whole drag.
#include "score/editor/score_window_drags.h"

#include "platform/key_state.h"
#include "runtime/windows.h"
#include "score/editor/keypad_test_util.h"
#include "score/generate/layout_state.h"

namespace drags_test {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::noteOn;
using R = CScoreRenderer;

constexpr int kCommandKey = 55;
constexpr unsigned kV = 5;  // version of the test records (texts 16-bit)

struct DragCalls : keypad_test::FakeKeypad {
  int mode = 1;
  std::vector<std::pair<int, int>> scrolls;
  int outputDragMode() override { return mode; }
  void scrollScoreWindow(int h, int v) override { scrolls.emplace_back(h, v); }
};

class ScoreWindowDragsTest : public keypad_test::StavePressTest {
 protected:
  void SetUp() override {
    StavePressTest::SetUp();
    Editor_InstallCalls(&calls);
    inoutput = true;
    uneditable = false;
    savedVersion = CurrentScoreVersion;
    CurrentScoreVersion = kV;
    savedHalfMm = impixtomm0_5;
    impixtomm0_5 = 25.4 / 300;  // half millimetres per unit of a 300 dpi page, as the attachments keep it
    pagenstaves = 1;
    pagestaves[0] = StaveData{};
    pagestaves[0].x1 = 0;
    pagestaves[0].x2 = 400;
  }
  void TearDown() override {
    if (draggingObject) Objectdragend();
    DraggingPage = DragSel = false;
    keystate::ReleaseAllKeys();
    CurrentScoreVersion = savedVersion;
    impixtomm0_5 = savedHalfMm;
    pagenstaves = 0;
    outputHScroll = outputVScroll = 0;
    StavePressTest::TearDown();
  }
  // A press or drag start with `buttons` at window (x, y), the pointer
  // tracking having found drawn position `under` (-1 for none).
  static void press(int buttons, int x, int y, int under) {
    selrectn = under;
    irectx1 = crectx1 = x;
    crecty1 = y;
    event_pollblock block;
    block.word[1] = x;
    block.word[2] = y;
    block.word[3] = buttons;
    block.word[5] = -1;
    outputClicked(&block);
  }
  // Selects the object under the pointer and starts dragging it there.
  static void grab(int x, int y, int under) {
    select(under);
    press(64, x, y, under);
  }
  // Makes the shown page a whole score of one page, as the undo ring
  // writes and reads it back.
  static void wholeScore(const Bytes& records) {
    setChannel(0, {kEndOfSegment, kEndOfPage, kEndOfScore});
    setChannel(1, cat({records, {kEndOfSegment, kEndOfPage, kEndOfScore}}));
    openScan.numStaves = 2;
    InvisibleStave[0] = 1;
    InvisibleStave[1] = 0;
    setPageStats();
  }
  // One step of the object drag with the pointer at window (x, y).
  static void moveTo(int x, int y) {
    CurrCursorPos.x = x;
    CurrCursorPos.y = -y;
    OutputObjectDragHandler(nullptr, nullptr);
  }
  // Window y of document y (downward).
  static int windowY(int y) { return static_cast<int>(std::lround(R::DocYToWindowY(-y))); }
  static int pageUnits(int windowUnits) { return static_cast<int>(std::lround(R::WindowDToDocD(windowUnits))); }
  // A pointer movement in window units as half millimetres of an offset.
  static int halfMm(int windowUnits) { return static_cast<int>(pageUnits(windowUnits) * impixtomm0_5); }
  // The record of stave 0 at byte offset `at`.
  Bytes recordAtOffset(int at, int length) {
    const Bytes s = stave();
    return Bytes(s.begin() + at, s.begin() + at + length);
  }

  DragCalls calls;
  uint8_t savedVersion = 0;
  double savedHalfMm = 0;
};

const Bytes kBarlineRec{0x00}, kThreeTwoRec = timeSigRec(3, 2);

TEST_F(ScoreWindowDragsTest, ADragStartChoosesTheDragByModeAndCommand) {
  enum Kind { kNone, kObject, kPage, kRectangle };
  struct Case {
    const char* what;
    int mode;
    bool command, onSelected;
    Kind kind;
  };
  const Case cases[] = {
      {"mode 1, plain, on the selected object: moves it", 1, false, true, kObject},
      {"mode 1, plain, on empty space: a rectangle", 1, false, false, kRectangle},
      {"mode 1, Command: scrolls the page", 1, true, true, kPage},
      {"mode 0, plain, on empty space: scrolls the page", 0, false, false, kPage},
      {"mode 0, Command, on empty space: a rectangle", 0, true, false, kRectangle},
      {"mode 0, Command, on the selected object: moves it", 0, true, true, kObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{noteOn(16), 100, 110}});
    calls.mode = c.mode;
    press(1024, windowX(105), lineY(16), 0);
    keystate::SetKeyDown(kCommandKey, c.command);
    press(64, windowX(c.onSelected ? 105 : 300), lineY(16), c.onSelected ? 0 : -1);
    keystate::SetKeyDown(kCommandKey, false);
    const Kind got = draggingObject ? kObject : DraggingPage ? kPage : DragSel ? kRectangle : kNone;
    EXPECT_EQ(got, c.kind);
    EXPECT_TRUE(scoreIsBeingDragged());
    if (draggingObject) Objectdragend();
    DraggingPage = DragSel = false;
    Drag_SetHandlers(nullptr, nullptr);
  }
}

TEST_F(ScoreWindowDragsTest, DraggingNotesUpAndDownChangesTheirLines) {
  struct Case {
    const char* what;
    std::vector<int> heads;
    int grabbed;  // line pressed, -1: every note selected
    int from, to;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"a single note up four lines", {16}, 16, 16, 20, {20}},
      {"a single note down", {16}, 16, 16, 10, {10}},
      {"onto a line holding two notes of its chord: it stays", {16, 20, 20}, 16, 16, 20, {16, 20, 20}},
      {"onto a line holding one other note", {16, 20}, 16, 16, 20, {20, 20}},
      {"three notes stop when the highest reaches the top", {24, 26, 28}, -1, 26, 31, {27, 29, 31}},
      {"the moved note is sorted among the others", {12, 16}, 12, 12, 18, {16, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{noteRec({.heads = c.heads}), 100, 110}});
    press(1024, windowX(105), lineY(c.grabbed < 0 ? c.heads[0] : c.grabbed), 0);
    if (c.grabbed < 0) selectAllNotesInChord();
    press(64, windowX(105), lineY(c.from), 0);
    ASSERT_TRUE(draggingObject);
    moveTo(windowX(105), lineY(c.to));
    Objectdragend();
    EXPECT_EQ(stave(), noteRec({.heads = c.after}));
  }
}

TEST_F(ScoreWindowDragsTest, UndoPutsBackTheScoreFromBeforeTheDrag) {
  stavePage({{noteOn(16), 100, 110}});
  wholeScore(noteOn(16));
  const Bytes before = channelBytes(1);
  grab(windowX(105), lineY(16), 0);
  moveTo(windowX(105), lineY(18));
  moveTo(windowX(105), lineY(22));
  Objectdragend();
  EXPECT_EQ(channelBytes(1), cat({noteOn(22), {kEndOfSegment, kEndOfPage, kEndOfScore}}));
  EXPECT_FALSE(draggingObject);
  ASSERT_TRUE(canUndo());
  undoUndoBuffer();
  EXPECT_EQ(channelBytes(1), before) << "one step stored at the press undoes the whole drag";
  EXPECT_FALSE(canUndo());
}

TEST_F(ScoreWindowDragsTest, EscapeDuringTheDragPutsTheObjectBack) {
  stavePage({{noteOn(16), 100, 110}});
  wholeScore(noteOn(16));
  const Bytes before = channelBytes(1);
  EXPECT_FALSE(cancelObjectDrag()) << "no drag to cancel";
  grab(windowX(105), lineY(16), 0);
  moveTo(windowX(105), lineY(22));
  ASSERT_TRUE(draggingObject);
  EXPECT_TRUE(cancelObjectDrag());
  EXPECT_FALSE(draggingObject);
  EXPECT_EQ(channelBytes(1), before);
}

TEST_F(ScoreWindowDragsTest, AWobbleOfSixteenUnitsMovesNothing) {
  const Bytes coda = relativeText(kMiscCoda, 0, 0, u"", kV);
  stavePage({{noteOn(16), 100, 110}, {coda, 120, 130}});
  const int x = windowX(125), y = lineY(20);
  grab(x, y, 1);
  ASSERT_TRUE(draggingObject);
  moveTo(x + 16, y - 16);
  EXPECT_EQ(recordAtOffset(static_cast<int>(noteOn(16).size()), static_cast<int>(coda.size())), coda);
  moveTo(x + 17, y);
  EXPECT_NE(recordAtOffset(static_cast<int>(noteOn(16).size()), static_cast<int>(coda.size())), coda);
}

TEST_F(ScoreWindowDragsTest, DraggingTextsMovesTheirOffsets) {
  // x offset at byte 3, y offset at byte 4 (version 3 and later). The x
  // offset follows the text's box, which the drag moves across.
  struct Case {
    const char* what;
    int subtype;
    int dx, dy;  // window units, y upward
  };
  const Case cases[] = {
      {"a coda sign right and up", kMiscCoda, 40, 120},
      {"a coda sign left and down", kMiscCoda, -40, -120},
      {"a dynamic right and up", kMiscDynamic, 40, 120},
      {"a dynamic up only", kMiscDynamic, 0, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // x offset 1: its box 20 units right of the note's.
    const int x0 = 1;
    const Bytes text = relativeText(c.subtype, x0, 3, u"f", kV);
    stavePage({{noteOn(16), 100, 110}, {text, 120, 130}});
    const int x = windowX(125), y = lineY(20), at = static_cast<int>(noteOn(16).size());
    grab(x, y, 1);
    moveTo(x + c.dx, y + c.dy);
    Objectdragend();
    const Bytes after = recordAtOffset(at, static_cast<int>(text.size()));
    EXPECT_EQ(decodeSignMagnitude(after[4]), 3 + halfMm(c.dy));
    const int x1 = decodeSignMagnitude(after[3]);
    EXPECT_EQ(x1 > x0, c.dx > 0);
    EXPECT_EQ(x1 < x0, c.dx < 0);
    EXPECT_EQ(Bytes(after.begin() + 5, after.end()), Bytes({'f', 0})) << "the text stays";
  }
}

TEST_F(ScoreWindowDragsTest, ALinePressedInItsRightHalfGetsLonger) {
  // x 0, y 0, length byte 1.
  const Bytes line = miscRecord(kMiscEnding, {0, 0, 1}, kV);
  stavePage({{noteOn(16), 100, 110}, {line, 120, 160}});
  drawndata[1].x1 = 120;
  drawndata[1].x2 = 160;
  const int x = windowX(150), y = lineY(20);
  grab(x, y, 1);
  EXPECT_FALSE(g_MovingObjectStart || g_MovingObjectEnd);
  moveTo(x + static_cast<int>(std::lround(R::DocXToWindowX(640) - R::DocXToWindowX(0))), y);
  Objectdragend();
  const Bytes after = recordAtOffset(static_cast<int>(noteOn(16).size()), static_cast<int>(line.size()));
  EXPECT_EQ(after[5], 10) << "640 page units make a length byte of 10";
}

TEST_F(ScoreWindowDragsTest, AHairpinMovesByTheEndPressed) {
  // x offset 0 (16-bit), start height 2, length 40 (16-bit), end height 5,
  // opening 4.
  const Bytes hairpin = miscRecord(kMiscCrescendo, {0, 0, 2, 40, 0, 5, 4}, kV);
  struct Case {
    const char* what;
    int pressX;  // document x in the box 100..140
    int start, end;
  };
  const int up = halfMm(120);
  const Case cases[] = {
      {"pressed in its left quarter: only the start rises", 105, 2 - up, 5},
      {"pressed in its middle: it moves as a whole", 120, 2 - up, 5 - up},
      {"pressed in its right quarter: only the end rises", 138, 2, 5 - up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{hairpin, 100, 140}, {noteOn(16), 150, 160}});
    const int x = windowX(c.pressX), y = lineY(20);
    grab(x, y, 0);
    moveTo(x, y + 120);
    Objectdragend();
    const Bytes after = recordAtOffset(0, static_cast<int>(hairpin.size()));
    EXPECT_EQ(decodeSignMagnitude(after[5]), c.start);
    EXPECT_EQ(decodeSignMagnitude(after[8]), c.end);
  }
}

TEST_F(ScoreWindowDragsTest, ANoteStopsAtItsNeighboursOfTheSameVoice) {
  // 0 voice 0, 1 voice 1, 2 the dragged note (voice 0), 3 voice 0
  stavePage({{noteOn(16), 10, 20},
             {noteRec({.heads = {20}, .voice = 1}), 50, 60},
             {noteOn(16), 100, 110},
             {noteOn(18), 200, 210}});
  selrectn = 2;
  seteditBlock(false);
  calculateDragBoundary();
  EXPECT_EQ(g_DragBoundary.left, 50) << "an object of another voice may be passed up to its far edge";
  EXPECT_EQ(g_DragBoundary.right, 200 - 10) << "the next one of the same voice, less the note's width";

  // Alone on its stave it keeps within the stave; a text has no limits.
  stavePage({{noteOn(16), 100, 110}, {relativeText(kMiscCoda, 0, 0, u"", kV), 120, 130}});
  selrectn = 0;
  seteditBlock(false);
  calculateDragBoundary();
  EXPECT_EQ(g_DragBoundary.left, 0);
  EXPECT_EQ(g_DragBoundary.right, 400 - 10);
  selrectn = 1;
  seteditBlock(false);
  calculateDragBoundary();
  EXPECT_EQ(g_DragBoundary.right, 16384);
}

TEST_F(ScoreWindowDragsTest, TheZonesOfALongObject) {
  stavePage({{noteOn(16), 100, 140}});
  drawndata[0].x1 = 100;
  drawndata[0].x2 = 140;
  selrectn = 0;
  struct Case {
    int x, quarter, half;
  };
  for (const Case& c : {Case{105, 0, 0}, Case{110, 1, 0}, Case{125, 1, 1}, Case{131, 2, 1}})
    EXPECT_EQ(std::make_pair(setObjectDragSegment(c.x, 0, true), setObjectDragSegmentHalves(c.x, 0, true)),
              std::make_pair(c.quarter, c.half))
        << "x " << c.x;
  selrectn = -1;
  EXPECT_EQ(setObjectDragSegment(120, 0, true), -1);
  EXPECT_EQ(oppositeVoice(2), 3);
  EXPECT_EQ(oppositeVoice(3), 2);
  EXPECT_EQ(oppositeVoice(0), 1);
  EXPECT_EQ(oppositeVoice(1), 0);
}

TEST_F(ScoreWindowDragsTest, ASelectionRectangleCollectsTheObjectsInside) {
  struct Case {
    const char* what;
    int x1, x2;  // document x of the rectangle
    std::vector<int> multiple;
    int single;
  };
  const Case cases[] = {
      {"around a barline, a time signature and two notes: the notes", 5, 250, {0, 3}, -1},
      {"around one note: that note alone", 95, 150, {}, 3},
      {"around nothing", 300, 390, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{noteOn(16), 10, 20}, {kBarlineRec, 40, 42}, {kThreeTwoRec, 50, 60}, {noteOn(18), 100, 110}});
    press(64, windowX(c.x1), windowY(70), -1);
    ASSERT_TRUE(DragSel);
    GMousePosX = windowX(c.x2);
    GMousePosY = -windowY(130);
    MultSeldragupdate();
    EXPECT_EQ(Dragmx2, c.x2);
    MultSeldragend();
    EXPECT_FALSE(DragSel);
    EXPECT_EQ(std::vector<int>(editmultn, editmultn + nedmults), c.multiple);
    EXPECT_EQ(editrectn, c.single);
    Drag_SetHandlers(nullptr, nullptr);
  }
}

TEST_F(ScoreWindowDragsTest, APageDragKeepsTheGrabbedPointUnderThePointer) {
  stavePage({{noteOn(16), 100, 110}});
  outputHScroll = 100;
  outputVScroll = 50;
  keystate::SetKeyDown(kCommandKey, true);
  press(64, 200, -300, -1);
  keystate::SetKeyDown(kCommandKey, false);
  ASSERT_TRUE(DraggingPage);
  EXPECT_EQ(DragUpdateFunc, &DragOutputUpdate);
  GMousePosX = 150;  // 50 left
  GMousePosY = 320;  // 20 down
  DragOutputUpdate();
  ASSERT_EQ(calls.scrolls.size(), 1u);
  EXPECT_EQ(calls.scrolls[0], std::make_pair(150, 30));
  GMousePosX = 900;  // far right: the scroll stops at 0
  DragOutputUpdate();
  EXPECT_EQ(calls.scrolls.back().first, 0);
  DragOutputEnd();
  EXPECT_FALSE(DraggingPage);
  Drag_SetHandlers(nullptr, nullptr);
}

}  // namespace drags_test
