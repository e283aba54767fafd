// End to end: the shell, headless, makes a score from a song and the
// scripted event source edits it in the score window as a user would:
// clicks, Shift-clicks and a selection rectangle select; a note moves
// with the Up key and is dragged up a line with the pointer; Backspace,
// the Edit menu's undo, redo, cut, copy and paste and a double click
// beside a note act on the score; a Control-click pops up the insert
// menu, whose Rest submenu arms a bar rest that a press on the stave
// places; Save As writes the edited score, which the score document's
// reader reads back.
//
// Press positions come from the renderer's drawn-object index, turned into
// window pixels with the renderer's mapping and into global ones with the
// toolbox. Before each press the pointer moves there, as a hand would, and
// the score window's pointer tracking finds the object and stave under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/editor/drawn_records.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"
#include "shell/made_score_song.h"
#include "shell/score_window_test_support.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStaveChannel = 1;  // the made score's one stave

// The drawn positions of the stave's notes, left to right as drawn.
std::vector<int> DrawnNotes() {
  std::vector<int> out;
  for (int n = 0; n < ndrawndata; ++n) {
    const uint8_t* r = drawn_records::recordAt(n);
    if (r && drawndata[n].channel == kStaveChannel && recordKind(r) == kBlockNote) out.push_back(n);
  }
  return out;
}

int FirstDrawnOfKind(int kind) {
  for (int n = 0; n < ndrawndata; ++n) {
    const uint8_t* r = drawn_records::recordAt(n);
    if (r && drawndata[n].channel == kStaveChannel && recordKind(r) == kind && drawndata[n].x1 >= 0) return n;
  }
  return -1;
}

// The stave position of the first head of the note drawn at n.
int HeadLine(int n) {
  const uint8_t* r = drawn_records::recordAt(n);
  return r ? noteheadStep(NoteRecord(r).head(0)) : -1;
}
int HeadCount(int n) {
  const uint8_t* r = drawn_records::recordAt(n);
  return r ? NoteRecord(r).headCount() : -1;
}

class ScoreEditorRun : public HeadlessShellTest {
 protected:
  // A made score in the score window, its page's data loaded.
  void MakeScore() {
    ASSERT_TRUE(ShellStartUp());
    BuildMadeScoreSong();
    RunMakeScoreCommand();
    ASSERT_EQ(NumPages, 1);
    ASSERT_TRUE(WindowExists(outputWin));
    title = tb::GetWindowTitle(outputWin);
    Run("wait-idle 1\n");
    ASSERT_FALSE(uneditable) << "the made page has its object boxes";
    ASSERT_GT(openScan.nBoxes, 0);
  }
  // The made score, its sixteen drawn notes and its stave's records as made.
  void MakeScoreOfSixteenNotes() {
    MakeScore();
    notes = DrawnNotes();
    ASSERT_EQ(notes.size(), 16u);
    before = ChannelRecords(kStaveChannel);
  }
  void Quit() { QuitWithoutSaving(); }

  void Run(const std::string& script) {
    ASSERT_EQ(RunScriptSteps(script, "edit"), "");
  }

  // A point of the page in document units (y growing downward, as the
  // drawn-object index keeps it) as a global pixel.
  ScreenSpot At(double x, double y) { return ScoreSpot(x, y); }
  ScreenSpot Middle(int n) { return DrawnMiddle(n); }
  ScreenSpot Head(int n) { return DrawnHead(n); }

  // The pointer moves to s; pointer tracking finds object n (-1 for none)
  // on the made score's one stave under it.
  void MoveTo(ScreenSpot s, int n) {
    Run("move " + std::to_string(s.h) + " " + std::to_string(s.v) + "\nwait-idle 1\n");
    EXPECT_EQ(selrectn, n) << "the object under the pointer";
    EXPECT_EQ(currStave, 0) << "the stave under the pointer";
  }

  // One press step at s over object n, the pointer moved there first.
  void Press(const std::string& step, int n, ScreenSpot s, const std::string& mods = "") {
    MoveTo(s, n);
    Run(step + " " + std::to_string(s.h) + " " + std::to_string(s.v) + (mods.empty() ? "" : " " + mods) +
        "\nwait-idle 1\n");
  }

  void Shoot(const std::string& name) {
    const std::string path = root + "/" + name;
    Run("screenshot " + path + " \"" + tb::GetWindowTitle(outputWin) + "\"\n");
    fs::copy_file(path, PictureBesideTestProgram(name), fs::copy_options::overwrite_existing);
  }

  std::string title;
  std::vector<int> notes;
  std::vector<std::vector<uint8_t>> before;
};

TEST_F(ScoreEditorRun, ClicksShiftClicksAndARectangleOnEmptySpaceSelect) {
  MakeScore();
  std::vector<int> notes = DrawnNotes();
  ASSERT_EQ(notes.size(), 16u);

  // A click on the second note selects it alone.
  Press("click", notes[1], Head(notes[1]));
  EXPECT_EQ(editrectn, notes[1]);
  EXPECT_EQ(nedmults, 0);
  Shoot("editor_click.png");

  // Shift-click on the fourth: the second to the fourth are selected,
  // with what lies between them.
  Press("click", notes[3], Head(notes[3]), "shift");
  ASSERT_EQ(nedmults, 3);
  std::vector<int> chosen(editmultn, editmultn + nedmults);
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen, (std::vector<int>{notes[1], notes[2], notes[3]}));
  Shoot("editor_shift_click.png");

  // A rectangle dragged over empty space from before the clef to the
  // second bar's first note: the clef, key signature and notes are taken,
  // the time signature and the barline are left out.
  const int clef = FirstDrawnOfKind(kBlockClef), time = FirstDrawnOfKind(kBlockTimeSig),
            barline = FirstDrawnOfKind(kBlockBarline);
  ASSERT_GE(clef, 0);
  ASSERT_GE(time, 0);
  ASSERT_GE(barline, 0);
  const DrawnEntry first = drawndata[clef], last = drawndata[notes[4]];
  const ScreenSpot from = At(first.x1 - 4, dstavey1[0] + 5), to = At(last.x2 + 4, dstavey2[0] - 5);
  MoveTo(from, -1);
  Run("drag " + std::to_string(from.h) + " " + std::to_string(from.v) + " " + std::to_string(to.h) + " " +
      std::to_string(to.v) + "\nwait-idle 1\n");
  chosen.assign(editmultn, editmultn + nedmults);
  EXPECT_EQ(editrectn, -1) << "several objects are selected";
  EXPECT_NE(std::find(chosen.begin(), chosen.end(), clef), chosen.end()) << "the clef";
  for (int k = 0; k < 5; ++k) EXPECT_NE(std::find(chosen.begin(), chosen.end(), notes[k]), chosen.end()) << k;
  EXPECT_EQ(std::find(chosen.begin(), chosen.end(), time), chosen.end()) << "the time signature is left out";
  EXPECT_EQ(std::find(chosen.begin(), chosen.end(), barline), chosen.end()) << "the barline is left out";
  Shoot("editor_rectangle.png");
  Quit();
}

TEST_F(ScoreEditorRun, KeysTheEditMenuADoubleClickAndSaveAsChangeTheScore) {
  MakeScore();
  std::vector<int> notes = DrawnNotes();
  ASSERT_EQ(notes.size(), 16u);
  auto heads = [&](int k) { return HeadLine(DrawnNotes().at(static_cast<size_t>(k))); };

  // The second note, selected, moves up a line with the Up key.
  const int line = heads(1);
  Press("click", notes[1], Head(notes[1]));
  ASSERT_EQ(editrectn, notes[1]);
  Run("key up\nwait-idle 1\n");
  EXPECT_EQ(heads(1), line + 1) << "the Up key";
  Shoot("editor_up.png");

  // Undo and redo from the Edit menu.
  Run("menu 25401\nwait-idle 1\n");
  EXPECT_EQ(heads(1), line) << "undone";
  Run("menu 25402\nwait-idle 1\n");
  EXPECT_EQ(heads(1), line + 1) << "redone";

  // Backspace deletes the selected note; undo brings it back.
  notes = DrawnNotes();
  Press("click", notes[2], Head(notes[2]));
  Run("key delete\nwait-idle 1\n");
  EXPECT_EQ(CountKind(ChannelRecords(kStaveChannel), kBlockNote), 15) << "Backspace deleted the note";
  Run("menu 25401\nwait-idle 1\n");
  EXPECT_EQ(CountKind(ChannelRecords(kStaveChannel), kBlockNote), 16) << "undone";

  // Copy the sixth note, paste it over the seventh; cut the eighth.
  notes = DrawnNotes();
  const int copied = heads(5);
  ASSERT_NE(copied, heads(6));
  Press("click", notes[5], Head(notes[5]));
  Run("menu 25405\nwait-idle 1\n");
  Press("click", notes[6], Head(notes[6]));
  Run("menu 25406\nwait-idle 1\n");
  EXPECT_EQ(heads(6), copied) << "pasted over the selected note";
  notes = DrawnNotes();
  Press("click", notes[7], Head(notes[7]));
  Run("menu 25404\nwait-idle 1\n");
  EXPECT_EQ(CountKind(ChannelRecords(kStaveChannel), kBlockNote), 15) << "cut";
  Shoot("editor_edit_menu.png");

  // A double click beside the tenth note, four positions above its head,
  // adds a note to it.
  notes = DrawnNotes();
  const int chord = notes[9];
  const ScreenSpot beside = Head(chord);
  Press("click", chord, beside);
  Press("doubleclick", chord, {beside.h, beside.v - 12});
  EXPECT_EQ(HeadCount(DrawnNotes()[9]), 2) << "a note added to the chord";
  Shoot("editor_chord.png");

  // Save As writes the edited score; read back, the stave holds the same
  // records.
  const std::vector<std::vector<uint8_t>> edited = ChannelRecords(kStaveChannel);
  const std::string opt = root + "/Edited.opt";
  Run("answer-save " + opt + " 0\nmenu 25205\nwait-idle 1\n");
  ASSERT_TRUE(fs::exists(opt));
  NoManscrpt();
  ASSERT_EQ(manuscriptPtr[kStaveChannel], 0);
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(LoadManscrptFile(path, true, false));
  const std::vector<std::vector<uint8_t>> saved = ChannelRecords(kStaveChannel);
  EXPECT_EQ(saved, edited);
  EXPECT_EQ(CountKind(saved, kBlockNote), 15);
  Quit();
}

// The records of the stave that differ between two readings, by index.
std::vector<size_t> ChangedRecords(const std::vector<std::vector<uint8_t>>& a,
                                   const std::vector<std::vector<uint8_t>>& b) {
  std::vector<size_t> out;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

TEST_F(ScoreEditorRun, ANoteDraggedUpALineChangesItsPitchAndUndoRestoresIt) {
  ASSERT_NO_FATAL_FAILURE(MakeScoreOfSixteenNotes());
  const int line = HeadLine(notes[2]);

  // The third note's head, pressed and dragged up by the distance between
  // two stave lines: two stave positions higher.
  const double space = CScoreRenderer::GetVLineGap(kStaveChannel);
  const DrawnEntry e = drawndata[notes[2]];
  const ScreenSpot from = Head(notes[2]);
  const uint8_t* record = drawn_records::recordAt(notes[2]);
  const double headY = record && NoteRecord(record).stemDown() ? e.y2 - 4 : e.y1 + 4;
  const ScreenSpot to = At((e.x1 + e.x2) / 2.0, headY - space);
  MoveTo(from, notes[2]);
  Run("drag " + std::to_string(from.h) + " " + std::to_string(from.v) + " " + std::to_string(to.h) + " " +
      std::to_string(to.v) + "\nwait-idle 1\n");
  Shoot("editor_drag_note.png");

  const std::vector<std::vector<uint8_t>> dragged = ChannelRecords(kStaveChannel);
  ASSERT_EQ(dragged.size(), before.size()) << "the drag inserts and deletes nothing";
  const std::vector<size_t> changed = ChangedRecords(before, dragged);
  ASSERT_EQ(changed.size(), 1u) << "only the dragged note changes";
  const std::vector<uint8_t>& was = before[changed[0]];
  const std::vector<uint8_t>& now = dragged[changed[0]];
  EXPECT_EQ(recordKind(was.data()), kBlockNote);
  EXPECT_EQ(noteheadStep(NoteRecord(was.data()).head(0)), line) << "the dragged note's record";
  EXPECT_EQ(noteheadStep(NoteRecord(now.data()).head(0)), line + 2) << "a line higher on the stave";
  EXPECT_EQ(HeadLine(DrawnNotes()[2]), line + 2) << "drawn where it was dropped";

  // One undo from the Edit menu gives back the stave's bytes.
  Run("menu 25401\nwait-idle 1\n");
  EXPECT_EQ(ChannelRecords(kStaveChannel), before) << "undone";
  Shoot("editor_drag_undone.png");
  Quit();
}

constexpr int16_t kInsertMenuId = 209, kRestMenuId = 213;
constexpr int kMenuItemHeight = 20, kMenuTopInset = 2;  // the toolbox's menu rows

TEST_F(ScoreEditorRun, AControlClickOnANoteShowsTheInsertMenu) {
  ASSERT_NO_FATAL_FAILURE(MakeScoreOfSixteenNotes());

  // A Control-click over the fifth note pops up menu 209; a screenshot
  // taken while it is open shows it, and Escape closes it untouched.
  const ScreenSpot head = Head(notes[4]);
  MoveTo(head, notes[4]);
  {
    OpenMenusSeen seen;
    Run("rightclick " + std::to_string(head.h) + " " + std::to_string(head.v) + "\nwait 0.3\nscreenshot " + root +
        "/editor_context_menu.png\nkey escape\nwait-idle 1\n");
    EXPECT_TRUE(seen.Shown(kInsertMenuId)) << "the insert menu popped up";
    if (seen.Shown(kInsertMenuId)) {
      const tb::Rect b = seen.Bounds(kInsertMenuId);
      EXPECT_LE(std::abs(b.left - head.h), 1) << "at the pointer";
    }
  }
  fs::copy_file(root + "/editor_context_menu.png", PictureBesideTestProgram("editor_context_menu.png"),
                fs::copy_options::overwrite_existing);
  EXPECT_TRUE(tb::GetOpenMenus().empty()) << "closed";
  EXPECT_EQ(ChannelRecords(kStaveChannel), before) << "nothing chosen, nothing changed";
  Quit();
}

TEST_F(ScoreEditorRun, ABarRestChosenFromTheContextMenuIsPlacedWhereTheStaveIsPressed) {
  ASSERT_NO_FATAL_FAILURE(MakeScoreOfSixteenNotes());
  const int rests = CountKind(before, kBlockRest);

  // Empty space on the stave, between the first bar's last note and the
  // second bar's first (the barline lies between them, so stay left of it).
  const int barline = FirstDrawnOfKind(kBlockBarline);
  ASSERT_GE(barline, 0);
  const double gapX = (drawndata[notes[3]].x2 + drawndata[barline].x1) / 2.0;
  const ScreenSpot empty = At(gapX, (dstavey1[0] + dstavey2[0]) / 2.0);

  // Control-click there: menu 209. Its fifth row, "Rest", opens menu 213,
  // whose first row, "Bar Rest", is clicked: the rest waits to be placed.
  MoveTo(empty, -1);
  tb::Rect menu{};
  {
    OpenMenusSeen seen;
    Run("rightclick " + std::to_string(empty.h) + " " + std::to_string(empty.v) + "\nkey escape\nwait-idle 1\n");
    ASSERT_TRUE(seen.Shown(kInsertMenuId)) << "the insert menu popped up over empty space";
    menu = seen.Bounds(kInsertMenuId);
  }
  // The submenu opens beside the row that holds it, its rows from its top.
  const int restRow = menu.top + kMenuTopInset + 4 * kMenuItemHeight + kMenuItemHeight / 2;
  const int subLeft = menu.right - 2 + 20;
  const int barRestRow = menu.top + kMenuTopInset + 4 * kMenuItemHeight + kMenuTopInset + kMenuItemHeight / 2;
  {
    OpenMenusSeen seen;
    Run("rightclick " + std::to_string(empty.h) + " " + std::to_string(empty.v) + "\nmove " +
        std::to_string(menu.left + 20) + " " + std::to_string(restRow) + "\nwait 0.3\nscreenshot " + root +
        "/editor_rest_menu.png\nmove " + std::to_string(subLeft) + " " + std::to_string(barRestRow) + "\nclick " +
        std::to_string(subLeft) + " " + std::to_string(barRestRow) + "\nwait-idle 1\n");
    EXPECT_TRUE(seen.Shown(kRestMenuId)) << "the Rest row opened its submenu";
  }
  fs::copy_file(root + "/editor_rest_menu.png", PictureBesideTestProgram("editor_rest_menu.png"),
                fs::copy_options::overwrite_existing);
  EXPECT_TRUE(tb::GetOpenMenus().empty()) << "the menus closed";
  EXPECT_TRUE(placeobject) << "the bar rest waits to be placed";
  EXPECT_EQ(ChannelRecords(kStaveChannel), before) << "nothing placed yet";

  // A press on the empty space places it there: one rest more, after the
  // first bar's fourth note and before the barline.
  Press("click", -1, empty);
  Shoot("editor_rest_placed.png");
  const std::vector<std::vector<uint8_t>> placed = ChannelRecords(kStaveChannel);
  EXPECT_EQ(CountKind(placed, kBlockRest), rests + 1) << "a rest inserted";
  EXPECT_EQ(CountKind(placed, kBlockNote), 16) << "no note lost";
  size_t at = 0, notesBefore = 0;
  for (; at < placed.size() && recordKind(placed[at].data()) != kBlockRest; ++at)
    if (recordKind(placed[at].data()) == kBlockNote) ++notesBefore;
  ASSERT_LT(at, placed.size());
  EXPECT_TRUE(RestRecord(placed[at].data()).multiBar()) << "a bar rest";
  EXPECT_EQ(RestRecord(placed[at].data()).barCount(), 1) << "of one bar";
  EXPECT_EQ(notesBefore, 4u) << "inserted after the first bar's notes";
  Quit();
}

}  // namespace
