// Tests of presses in the score window as the shell hands them over:
// select clicks with Shift and Command, double clicks on a chord, adjust
// clicks that copy the selection to the pointer, a select click that
// places a waiting note, the context menus and the object dialogs, the
// sub-toolbar and the stave-instrument pop-up (a stand-in shell records
// the pop-ups and answers with a chosen item).
#include "score/editor/score_window_input.h"

#include "platform/key_state.h"
#include "platform/toolbox/cursor.h"
#include "score/editor/keypad_test_util.h"
#include "runtime/not_available.h"
#include "runtime/windows.h"
#include "score/doc/score_channels.h"
#include "score/editor/performance_mode.h"
#include "score/editor/placing.h"
#include "score/editor/score_menus.h"
#include "score/editor/stave_instrument_menu.h"
#include "score/render/instrument_buttons.h"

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

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::noteOn;

// The shell as the press sees it: a sub-toolbar that takes presses when
// told to, and pop-ups recorded with their items and answered with a
// chosen item of the menu.
struct PopUpShell : keypad_test::FakeKeypad {
  struct Item {
    std::string text;
    bool enabled;
    char mark;
    bool operator==(const Item&) const = default;
  };
  struct PopUp {
    int16_t menu;
    int x, y;
    std::vector<Item> items;
    std::vector<uint32_t> disabled;
  };
  bool overSubToolbar = false;
  std::vector<std::pair<int, int>> subToolbarPresses;
  std::vector<PopUp> popUps;
  int16_t chooseItem = 0;      // of the pop-up itself
  uint32_t chooseCommand = 0;  // from a submenu: the command alone
  std::vector<int> setUpsOpened;  // the stave of each opening of the instrument set-up

  void openInstrumentSetup(int stave) override { setUpsOpened.push_back(stave); }

  bool subToolbarPress(int px, int py) override {
    subToolbarPresses.push_back({px, py});
    return overSubToolbar;
  }
  ScoreMenuChoice popUpScoreMenu(tb::MenuRef menu, int x, int y, std::span<const uint32_t> disabled) override {
    PopUp p{tb::GetMenuID(menu), x, y, {}, {disabled.begin(), disabled.end()}};
    for (int16_t i = 1; i <= tb::CountMenuItems(menu); ++i)
      p.items.push_back({tb::GetMenuItemText(menu, i), tb::IsMenuItemEnabled(menu, i), tb::GetItemMark(menu, i)});
    popUps.push_back(p);
    if (chooseCommand != 0) return {static_cast<int16_t>(chooseCommand / 100), static_cast<int16_t>(chooseCommand % 100), chooseCommand};
    if (chooseItem == 0) return {};
    return {p.menu, chooseItem, tb::GetMenuItemCommandID(menu, chooseItem)};
  }
};

class ScoreWindowMenusTest : public ScoreWindowClicksTest {
 protected:
  void SetUp() override {
    ScoreWindowClicksTest::SetUp();
    Editor_InstallCalls(&shell);
    NotAvailable_ClearCalls();
  }
  void TearDown() override {
    ninstbutts = 0;
    outputHScroll = 0;
    for (int c = 1; c < 4; ++c) StaveInstrument[c][0] = 0;
    NotAvailable_ClearCalls();
    ScoreWindowClicksTest::TearDown();
  }
  static bool notAvailable(const std::string& name) {
    const std::vector<std::string> calls = NotAvailable_Calls();
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
  PopUpShell shell;
};

const Bytes kBar{0x00}, kTrebleClef{0x09, 0x00};

TEST_F(ScoreWindowMenusTest, AMenuClickOrDoubleClickShowsTheContextMenuOrTheObjectsDialog) {
  struct Case {
    const char* what;
    int buttons, x;
    int under;          // drawn position under the pointer, -1 for none
    int16_t menu;       // the menu shown, 0 for none
    const char* dialog; // the dialog asked for
    bool used;          // outputClicked's answer
  };
  // 0 clef, 1 note, 2 barline, then empty space
  const Case cases[] = {
      {"menu click on empty space", 1026, 300, -1, kInsertMenu, nullptr, true},
      {"menu click on a note", 1026, 105, 1, kInsertMenu, nullptr, true},
      {"double click on a barline", 4, 151, 2, kBarlineMenu, nullptr, true},
      {"double click on a clef: its dialog, and the press goes on", 4, 15, 0, 0, "OpenClefDlg", false},
      {"double click on a note: no menu", 4, 105, 1, 0, nullptr, false},
      {"double click on empty space: no menu", 4, 300, -1, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{kTrebleClef, 10, 20}, {noteOn(16), 100, 110}, {kBar, 150, 152}});
    shell.popUps.clear();
    NotAvailable_ClearCalls();
    EXPECT_EQ(click(c.buttons, c.x, 16, c.under), c.used);
    ASSERT_EQ(shell.popUps.size(), c.menu ? 1u : 0u);
    if (c.menu) {
      EXPECT_EQ(shell.popUps[0].menu, c.menu);
      EXPECT_EQ(shell.popUps[0].x, windowX(c.x));
      EXPECT_EQ(shell.popUps[0].y, -lineY(16)) << "window pixels, downward";
      const std::span<const uint32_t> off = contextMenuDisabledCommands();
      EXPECT_EQ(shell.popUps[0].disabled, std::vector<uint32_t>(off.begin(), off.end()));
    }
    EXPECT_EQ(g_QuickEdit, c.dialog != nullptr || c.menu == kBarlineMenu) << "the object's own editor is open";
    EXPECT_EQ(c.dialog != nullptr && notAvailable(c.dialog), c.dialog != nullptr);
    EXPECT_EQ(editrectn, c.under >= 0 ? c.under : -1) << "the object under the pointer is selected";
  }
}

TEST_F(ScoreWindowMenusTest, TheChosenCommandIsCarriedOut) {
  // A double barline chosen over a single one replaces it.
  stavePage({{noteOn(16), 100, 110}, {kBar, 150, 152}});
  shell.chooseItem = 2;
  EXPECT_TRUE(click(4, 151, 16, 1));
  EXPECT_EQ(stave(), cat({noteOn(16), Bytes{0x30}}));

  // A key signature chosen over a note takes its place.
  stavePage({{noteOn(16), 100, 110}});
  shell.chooseItem = 0;
  shell.chooseCommand = 21111;  // G major, one sharp
  EXPECT_TRUE(click(1026, 105, 16, 0));
  EXPECT_EQ(stave(), Bytes{0x1A});

  // A bar rest chosen over empty space with nothing selected waits to be
  // placed.
  stavePage({{noteOn(16), 100, 110}});
  shell.chooseCommand = 21301;
  EXPECT_TRUE(click(1026, 300, 16, -1));
  EXPECT_TRUE(placeobject);
  ASSERT_NE(editBlock, nullptr);
  EXPECT_EQ(Bytes(editBlock, editBlock + 2), (Bytes{0x1D, 0x00}));
  EXPECT_EQ(stave(), noteOn(16));

  // A dialog that nothing answers (this test program has no dialogs) says so.
  placeobject = false;
  shell.chooseCommand = 20910;
  EXPECT_TRUE(click(1026, 300, 16, -1));
  EXPECT_TRUE(notAvailable("OpenTimesigDlg"));
}

TEST_F(ScoreWindowMenusTest, APressOnTheSubToolbarGoesThereAlone) {
  stavePage({{noteOn(16), 100, 110}});
  outputHScroll = 40;
  shell.overSubToolbar = true;
  EXPECT_FALSE(click(1024, 105, 16, 0));
  ASSERT_EQ(shell.subToolbarPresses.size(), 1u);
  EXPECT_EQ(shell.subToolbarPresses[0], std::make_pair(windowX(105) + 40, -lineY(16)));
  EXPECT_EQ(editrectn, -1) << "nothing selected";
  EXPECT_FALSE(g_UndoStorageRequired);

  shell.overSubToolbar = false;
  click(1024, 105, 16, 0);
  EXPECT_EQ(editrectn, 0);
}

TEST_F(ScoreWindowMenusTest, TheInstrumentButtonsPopUpTheScoresStaves) {
  // Two buttons of one system showing channels 1 and 2 of a score of three.
  const auto layOutStaves = [] {
    stavePage({{noteOn(16), 100, 110}});
    openScan.numStaves = 4;
    ninstbutts = 2;
    buttgroup[0] = buttgroup[1] = 0;
    buttstave[0] = 1;
    buttstave[1] = 2;
    const std::u16string violin = u"Violin", dash = u"-";
    std::copy(violin.begin(), violin.end() + 1, StaveInstrument[1]);
    std::copy(dash.begin(), dash.end() + 1, StaveInstrument[2]);
    StaveInstrument[3][0] = 0;
  };
  layOutStaves();
  const auto instrumentClick = [](int buttons, int button) {
    currStave = button;
    event_pollblock block;
    block.word[1] = 12;
    block.word[2] = -30;
    block.word[3] = buttons;
    block.word[5] = button + 4;
    return outputClicked(&block);
  };
  struct Case {
    const char* what;
    int button;
    std::vector<PopUpShell::Item> items;
  };
  const Case cases[] = {
      {"the first of two: the last stave item leaves no room after it",
       0,
       {{"Violin", true, 19}, {"-", true, 0}, {"Stave 3", false, 0}, {"New Stave", true, 0},
        {"Instrument Set-up…", true, 0}}},
      {"the second of two: the first stave item leaves no room before it",
       1,
       {{"Violin", false, 0}, {"-", true, 19}, {"Stave 3", true, 0}, {"New Stave", true, 0},
        {"Instrument Set-up…", true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layOutStaves();  // the move of the case before dropped the buttons
    shell.popUps.clear();
    shell.chooseItem = 3;
    NotAvailable_ClearCalls();
    EXPECT_TRUE(instrumentClick(1026, c.button));
    ASSERT_EQ(shell.popUps.size(), 1u);
    EXPECT_EQ(shell.popUps[0].items, c.items);
    EXPECT_EQ(shell.popUps[0].x, 12);
    EXPECT_EQ(shell.popUps[0].y, 30);
    EXPECT_EQ(menuicon, c.button + 4);
    EXPECT_TRUE(NotAvailable_Calls().empty()) << "the chosen channel goes to the stave moves";
    EXPECT_EQ(stinstMenu, nullptr);
  }
  shell.chooseItem = 5;
  layOutStaves();
  shell.setUpsOpened.clear();
  EXPECT_TRUE(instrumentClick(1026, 0));
  EXPECT_EQ(shell.setUpsOpened, std::vector<int>{buttstave[0]}) << "the last item";
  shell.popUps.clear();
  shell.setUpsOpened.clear();
  EXPECT_FALSE(instrumentClick(4, 0));
  EXPECT_TRUE(shell.popUps.empty());
  EXPECT_EQ(shell.setUpsOpened, std::vector<int>{buttstave[0]}) << "a double click opens the set-up";
  EXPECT_FALSE(instrumentClick(1024, 0)) << "a plain press on a button does nothing";
  EXPECT_TRUE(shell.popUps.empty());
}

}  // namespace
