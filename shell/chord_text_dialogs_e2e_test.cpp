// End to end: the chord diagram, text and find-and-replace dialogs in the
// running program, headless, on a score made from a song. A chord put on a
// note opens the chord dialog, whose fretboard takes clicks (a screenshot
// shows the dots where they were made) and whose arrows keep the first fret
// within 0 to 15; a Control-click on the chord opens it again. The insert
// menu's Tempo text opens the text dialog, which says what "Allegro" does in
// playback; a Control-click on the text opens it again, and a text of 200
// characters is stored cut to 160. OK is one undo step each time, and the
// records are checked byte by byte, saved and read back. The find dialog,
// which nothing in the program opens, is opened directly: it finds,
// highlights, remembers its last search and replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/chord_diagram_dialog.h"
#include "dialogs/find_replace_dialog.h"
#include "dialogs/object_dialogs.h"
#include "dialogs/text_edit_dialog.h"
#include "platform/alerts.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/editor/core/guitar_chord_fields.h"
#include "score/editor/drawn_records.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/object_builders.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/editor/text_records.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"
#include "shell/made_score_song.h"
#include "shell/test_picture.h"
#include "shell/score_window_test_support.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStaveChannel = 1;
constexpr int kUndo = 25401, kRedo = 25402;
constexpr uint8_t kChordHeader = makeMiscKindByte(kMiscGuitarChord);

using Records = std::vector<std::vector<uint8_t>>;

// The stave's misc records of a subtype.
Records MiscRecords(int subtype) {
  Records out;
  for (const auto& r : ChannelRecords(kStaveChannel))
    if (recordKind(r.data()) == kBlockMisc && miscRecordType(r.data()) == subtype) out.push_back(r);
  return out;
}

// The 16-bit text of a text record from its bytes.
std::u16string RecordText(const std::vector<uint8_t>& r) {
  std::unique_ptr<char16_t[]> t(getTextEditBlockText(reinterpret_cast<const char*>(r.data()),
                                                     static_cast<int32_t>(r.size())));
  return t ? std::u16string(t.get()) : u"";
}

// The records of now that are not in was (each of was taken once).
Records Added(Records was, const Records& now) {
  Records out;
  for (const auto& r : now) {
    const auto found = std::find(was.begin(), was.end(), r);
    if (found != was.end()) was.erase(found);
    else out.push_back(r);
  }
  return out;
}

std::vector<int> DrawnOfKind(int kind, int subtype = -1) {
  std::vector<int> out;
  for (int n = 0; n < ndrawndata; ++n) {
    const uint8_t* r = drawn_records::recordAt(n);
    if (r && drawndata[n].channel == kStaveChannel && recordKind(r) == kind &&
        (subtype < 0 || miscRecordType(r) == subtype))
      out.push_back(n);
  }
  return out;
}

std::u16string Msg(short id) {
  char16_t text[256] = {};
  Msgs_Lookup(id, text, 256);
  return text;
}

std::u16string ItemText(DialogRef d, int item) {
  char16_t text[600] = {};
  UniGetDlgItemText(d, item, text, 600);
  return text;
}

class ScoreDialogsRun : public HeadlessShellTest {
 protected:
  // A test that failed half-way leaves no dialog open for the next one.
  void TearDown() override {
    CloseScoreObjectDialogs();
    HeadlessShellTest::TearDown();
  }
  void MakeScore() {
    ASSERT_TRUE(ShellStartUp());
    BuildMadeScoreSong();
    RunMakeScoreCommand();
    ASSERT_TRUE(WindowExists(outputWin));
    Run("wait-idle 1\n");
    ASSERT_FALSE(uneditable);
    notes = DrawnOfKind(kBlockNote);
    ASSERT_EQ(notes.size(), 16u);
    before = ChannelRecords(kStaveChannel);
  }
  void Quit() { QuitWithoutSaving(); }
  void Run(const std::string& script) { ASSERT_EQ(RunScriptSteps(script, "dialogs"), ""); }

  ScreenSpot Middle(int n) { return DrawnMiddle(n); }
  ScreenSpot Head(int n) { return DrawnHead(n); }
  // A press step at s, the pointer moved there first so that pointer
  // tracking finds object n under it.
  void Press(const std::string& step, int n, ScreenSpot s) {
    Run("move " + std::to_string(s.h) + " " + std::to_string(s.v) + "\nwait-idle 1\n");
    EXPECT_EQ(selrectn, n) << "the object under the pointer";
    Run(step + " " + std::to_string(s.h) + " " + std::to_string(s.v) + "\nwait-idle 1\n");
  }
  // A screenshot of the window titled title, also kept beside the test
  // program for review.
  std::string Shot(const std::string& name, const std::string& title) {
    const std::string path = root + "/" + name;
    Run("wait-idle 1\nscreenshot " + path + " \"" + title + "\"\n");
    fs::copy_file(path, PictureBesideTestProgram(name), fs::copy_options::overwrite_existing);
    return path;
  }
  // Undo from the Edit menu gives back the stave as it was before the last
  // edit; redo brings the edit back.
  void ExpectOneUndoStep(const Records& beforeEdit, const char* what) {
    const Records edited = ChannelRecords(kStaveChannel);
    Run("menu " + std::to_string(kUndo) + "\nwait-idle 1\n");
    EXPECT_EQ(ChannelRecords(kStaveChannel), beforeEdit) << what;
    Run("menu " + std::to_string(kRedo) + "\nwait-idle 1\n");
    ASSERT_EQ(ChannelRecords(kStaveChannel), edited) << "redone";
  }
  // Saves the score as a new document and reads it back; the stave's
  // records as read.
  Records SaveAndReadBack(const std::string& name) {
    const std::string opt = root + "/" + name;
    Run("answer-save " + opt + " 0\nmenu 25205\nwait-idle 1\n");
    EXPECT_TRUE(fs::exists(opt));
    NoManscrpt();
    char16_t path[kPathMax] = {};
    EXPECT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
    EXPECT_TRUE(LoadManscrptFile(path, true, false));
    return ChannelRecords(kStaveChannel);
  }

  std::vector<int> notes;
  Records before;
};

// ---- The chord diagram ----

constexpr int kBoardLeft = 30, kBoardTop = 140, kBoardHeight = 144;  // item 8 of dialog 179
constexpr int kArrowsX = 264, kArrowUpY = 200, kArrowDownY = 214;    // item 9

int BoardSpacing() { return ChordDiagramSpacing(kBoardHeight); }
// The middle of string j at fret space r (0: above the nut), in the
// dialog's content.
int StringX(int j) { return kBoardLeft + BoardSpacing() * (j + 1) + 2; }
int RowY(int r) {
  const int s = BoardSpacing();
  return kBoardTop + 7 * s / 4 + (r - 1) * s + s / 2 + 2;
}
std::string BoardClick(int j, int r) {
  return "click-in \"Chord\" " + std::to_string(StringX(j)) + " " + std::to_string(RowY(r)) + "\n";
}

constexpr int16_t kRootMenuId = 17903, kBassMenuId = 17905;  // the chord dialog's pop-up menus
constexpr int kMenuItemHeight = 20, kMenuTopInset = 2;        // the toolbox's menu rows

// Chooses entry (from 1) of the chord dialog's pop-up at (x, y) of its
// content, showing its first entry, as a hand does: pressed, dragged to the
// entry and released there. A first short drag that ends on the shown
// entry finds where the menu opens.
void ChoosePopupEntry(int16_t menuId, int x, int y, int entry) {
  tb::Rect content;
  tb::GetWindowBounds(tb::GetDialogWindow(chorddiagramDlg), tb::kWindowContentRgn, &content);
  const int h = content.left + x, v = content.top + y;
  tb::Rect menu{};
  {
    OpenMenusSeen seen;
    ASSERT_EQ(RunScriptSteps("drag " + std::to_string(h) + " " + std::to_string(v) + " " + std::to_string(h + 8) +
                                 " " + std::to_string(v) + "\nwait-idle 1\n",
                             "pop-up"),
              "");
    ASSERT_TRUE(seen.Shown(menuId)) << "the pop-up opened";
    menu = seen.Bounds(menuId);
  }
  const int row = menu.top + kMenuTopInset + (entry - 1) * kMenuItemHeight + kMenuItemHeight / 2;
  ASSERT_EQ(RunScriptSteps("drag " + std::to_string(h) + " " + std::to_string(v) + " " + std::to_string(menu.left + 20) +
                               " " + std::to_string(row) + "\nwait-idle 1\n",
                           "entry"),
            "");
  EXPECT_TRUE(tb::GetOpenMenus().empty()) << "the pop-up closed";
}

TEST_F(ScoreDialogsRun, TheChordDialogSetsFretsFromClicksAndKeepsTheFirstFretInRange) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  // A chord put on the selected second note opens its dialog, Cancel
  // hidden while the new chord is placed.
  Press("click", notes[1], Head(notes[1]));
  ASSERT_EQ(editrectn, notes[1]);
  CreateChordDiagram();
  Run("wait-idle 1\n");
  ASSERT_NE(chorddiagramDlg, nullptr) << "the new chord opened the dialog";
  tb::Rect cancel;
  GetDialogItemRect(chorddiagramDlg, kDialogCancelItem, &cancel);
  EXPECT_GE(cancel.left, kHiddenItemLeft) << "Cancel is hidden";
  ASSERT_EQ(MiscRecords(kMiscGuitarChord).size(), 1u);
  const std::vector<uint8_t> placed = MiscRecords(kMiscGuitarChord)[0];
  guitarframe made{};
  ASSERT_TRUE(GuitarChordBlockSymbol(reinterpret_cast<const char*>(placed.data()), &made));
  ASSERT_EQ(std::vector<int>(made.frets, made.frets + 6), (std::vector<int>{7, 3, 2, 0, 1, 0}));

  // Above the nut the open fourth string is muted; the sixth is stopped
  // at the second fret and the first at the fourth; a click below the
  // board changes nothing.
  Run(BoardClick(3, 0) + BoardClick(5, 2) + BoardClick(0, 4) + BoardClick(2, 6) + "wait-idle 1\n");
  const std::string shot = Shot("chord_diagram_dialog.png", "Chord");
  Picture p;
  ASSERT_TRUE(ReadPicture(shot, &p));
  tb::Rect content, frame;
  tb::GetWindowBounds(tb::GetDialogWindow(chorddiagramDlg), tb::kWindowContentRgn, &content);
  tb::GetWindowBounds(tb::GetDialogWindow(chorddiagramDlg), tb::kWindowStructureRgn, &frame);
  const int ox = content.left - frame.left, oy = content.top - frame.top;
  const int s = BoardSpacing();
  // Probes beside the string line (which runs through a dot's middle), a
  // third of the dot's radius off it.
  auto dotAt = [&](const Picture& pic, int j, int r) { return pic.dark(ox + StringX(j) + s / 4, oy + RowY(r)); };
  EXPECT_TRUE(dotAt(p, 5, 2)) << "the dot of the sixth string at the second fret";
  EXPECT_TRUE(dotAt(p, 0, 4)) << "the dot of the first string at the fourth fret";
  EXPECT_TRUE(dotAt(p, 2, 2)) << "the third string's dot stays at the second fret";
  EXPECT_FALSE(dotAt(p, 5, 4)) << "no dot where nothing was clicked";
  EXPECT_FALSE(dotAt(p, 0, 2));
  EXPECT_FALSE(dotAt(p, 2, 5)) << "the click below the board set nothing";
  // The muted string's cross: its strokes meet half a spacing and 2/5 of
  // one above the top line.
  const int crossY = kBoardTop + 7 * s / 4 - s / 2 - 2 * s / 5;
  auto darkNear = [&](const Picture& pic, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (pic.dark(ox + x + dx, oy + y + dy)) return true;
    return false;
  };
  EXPECT_TRUE(darkNear(p, StringX(3), crossY)) << "the cross of the muted fourth string";
  // The ring of an open string: its right side, clear of the cross.
  const int ringY = kBoardTop + 7 * s / 4 - 3 * s / 4 - 4;
  auto ringAt = [&](const Picture& pic, int j) {
    for (int dx = 2 * s / 5 - 2; dx <= 2 * s / 5 + 1; ++dx)
      if (pic.dark(ox + StringX(j) + dx, oy + ringY)) return true;
    return false;
  };
  EXPECT_FALSE(ringAt(p, 3)) << "the muted string has no ring";

  // The arrows: seventeen steps up stop at 15, which the board names.
  std::string up;
  for (int i = 0; i < 17; ++i)
    up += "click-in \"Chord\" " + std::to_string(kArrowsX) + " " + std::to_string(kArrowUpY) + "\n";
  Run(up + "wait-idle 1\n");
  Shot("chord_diagram_dialog_fret15.png", "Chord");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(chorddiagramDlg, nullptr) << "Return is OK";

  // The record: the chord's header and place unchanged, the diagram shown,
  // first fret 15, strings 4, 3, 2, muted, 1 and 2, the symbol C major.
  Records chords = MiscRecords(kMiscGuitarChord);
  ASSERT_EQ(chords.size(), 1u);
  std::vector<uint8_t> expected(placed.begin(), placed.begin() + 5);
  expected.insert(expected.end(), {61, 167, 71, 0, 0});
  EXPECT_EQ(chords[0], expected);
  guitarframe stored{};
  ASSERT_TRUE(GuitarChordBlockSymbol(reinterpret_cast<const char*>(chords[0].data()), &stored));
  EXPECT_EQ(stored.baseFret, 15);
  EXPECT_EQ(std::vector<int>(stored.frets, stored.frets + 6), (std::vector<int>{4, 3, 2, 7, 1, 2}));

  // The new chord and its dialog are one undo step.
  const Records withChord = ChannelRecords(kStaveChannel);
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoStep(before, "one undo takes the chord away"));

  // A Control-click on the chord opens the dialog again, Cancel shown; the
  // first fret goes down to 0 and no further, the fourth string opens.
  const std::vector<int> drawn = DrawnOfKind(kBlockMisc, kMiscGuitarChord);
  ASSERT_EQ(drawn.size(), 1u);
  Press("rightclick", drawn[0], Middle(drawn[0]));
  ASSERT_NE(chorddiagramDlg, nullptr) << "the Control-click opened the dialog";
  EXPECT_EQ(tb::ActiveNonFloatingWindow(), tb::GetDialogWindow(chorddiagramDlg)) << "in front";
  GetDialogItemRect(chorddiagramDlg, kDialogCancelItem, &cancel);
  EXPECT_LT(cancel.left, kHiddenItemLeft) << "Cancel is shown for a chord already there";
  std::string down;
  for (int i = 0; i < 17; ++i)
    down += "click-in \"Chord\" " + std::to_string(kArrowsX) + " " + std::to_string(kArrowDownY) + "\n";
  Run(down + BoardClick(3, 0) + "wait-idle 1\n");
  Picture again;
  ASSERT_TRUE(ReadPicture(Shot("chord_diagram_dialog_reopened.png", "Chord"), &again));
  EXPECT_TRUE(ringAt(again, 3)) << "the fourth string, opened again, has its ring";
  EXPECT_FALSE(darkNear(again, StringX(3), crossY)) << "and no cross";
  // The diagram's box cannot be cleared while the symbol's is clear; with
  // the symbol shown it can, and the board then takes no clicks and has
  // no white ground, while the symbol's pop-ups come alive.
  const int groundX = ox + kBoardLeft + 4, groundY = oy + kBoardTop + kBoardHeight - 4;
  ASSERT_EQ(again.at(groundX, groundY)[0], 255) << "the board's white ground";
  Run("click-control \"Show the chord diagram\"\nwait-idle 1\n");
  EXPECT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 7)) << "one of the two stays shown";
  Run("click-control \"Show the chord symbol\"\nclick-control \"Show the chord diagram\"\n" + BoardClick(0, 1) +
      "wait-idle 1\n");
  EXPECT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 6));
  EXPECT_FALSE(IsDlgButtonChecked(chorddiagramDlg, 7));
  EXPECT_TRUE(tb::IsControlActive(GetDlgItem(chorddiagramDlg, 3))) << "the root pop-up";
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(chorddiagramDlg, 9))) << "the arrows";
  Picture off;
  ASSERT_TRUE(ReadPicture(Shot("chord_diagram_dialog_symbol_only.png", "Chord"), &off));
  EXPECT_LT(off.at(groundX, groundY)[0], 255) << "no white ground while the diagram is hidden";
  // The root pop-up set to D (its fourth entry) and the bass to F# (its
  // ninth): a click opens the pop-up, a click on the entry chooses it.
  ChoosePopupEntry(kRootMenuId, 100, 26, 4);
  ChoosePopupEntry(kBassMenuId, 100, 82, 9);
  EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(chorddiagramDlg, 3)), 4);
  EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(chorddiagramDlg, 5)), 9);
  Run("click-control \"Show the chord diagram\"\nwait-idle 1\n");
  EXPECT_TRUE(IsDlgButtonChecked(chorddiagramDlg, 7));
  Run("click-control \"OK\"\nwait-idle 1\n");
  EXPECT_EQ(chorddiagramDlg, nullptr);
  chords = MiscRecords(kMiscGuitarChord);
  ASSERT_EQ(chords.size(), 1u);
  ASSERT_TRUE(GuitarChordBlockSymbol(reinterpret_cast<const char*>(chords[0].data()), &stored));
  EXPECT_EQ(stored.baseFret, 0);
  EXPECT_EQ(std::vector<int>(stored.frets, stored.frets + 6), (std::vector<int>{4, 3, 2, 0, 1, 2}));
  EXPECT_TRUE(GuitarChordBlockDisplayText(reinterpret_cast<const char*>(chords[0].data())));
  EXPECT_TRUE(GuitarChordBlockDisplaySymbol(reinterpret_cast<const char*>(chords[0].data())));
  // The click on the hidden board left the first string at 4. Both shown
  // (bits 0 and 1), s0 = 4 (bits 6-7 of the first byte and bit 0
  // of the second), first fret 0; the symbol D major over F#: root 3 in
  // the fourth byte's low bits, bass 8 in the fifth byte's top five.
  expected.assign(placed.begin(), placed.begin() + 5);
  expected.insert(expected.end(), {3, 1 + 6 + 32, 0 + 4 + 64, 3, 8 * 8});
  EXPECT_EQ(chords[0], expected);
  const Records edited = ChannelRecords(kStaveChannel);
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoStep(withChord, "the edit is one undo step"));

  // Saved and read back, the stave holds the same records.
  EXPECT_EQ(SaveAndReadBack("Chord.opt"), edited);
  Quit();
}

// ---- The text dialog ----

constexpr int16_t kInsertMenuId = 209, kTextMenuId = 228;
constexpr int kTextRow = 8, kTempoRow = 2;  // 0-based rows of "Text" in 209 and "Tempo" in 228

std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

TEST_F(ScoreDialogsRun, TheTextDialogSaysWhatATempoDoesAndStoresAtMost160Characters) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  ASSERT_GE(CurrentScoreVersion, kFirstUnicodeScoreVersion);
  const Records madeTempos = MiscRecords(kMiscTempo);  // the score's own tempo mark
  // A Control-click on the third note pops up the insert menu; its Text
  // row opens the text styles, whose Tempo row is chosen.
  const ScreenSpot head = Head(notes[2]);
  Run("move " + std::to_string(head.h) + " " + std::to_string(head.v) + "\nwait-idle 1\n");
  tb::Rect insert{}, styles{};
  {
    OpenMenusSeen seen;
    Run("rightclick " + std::to_string(head.h) + " " + std::to_string(head.v) + "\nkey escape\nwait-idle 1\n");
    ASSERT_TRUE(seen.Shown(kInsertMenuId));
    insert = seen.Bounds(kInsertMenuId);
  }
  const int textRow = insert.top + kMenuTopInset + kTextRow * kMenuItemHeight + kMenuItemHeight / 2;
  {
    OpenMenusSeen seen;
    Run("rightclick " + std::to_string(head.h) + " " + std::to_string(head.v) + "\nmove " +
        std::to_string(insert.left + 20) + " " + std::to_string(textRow) + "\nwait 0.3\nkey escape\nwait-idle 1\n");
    ASSERT_TRUE(seen.Shown(kTextMenuId)) << "the Text row opened its submenu";
    styles = seen.Bounds(kTextMenuId);
  }
  const int tempoRow = styles.top + kMenuTopInset + kTempoRow * kMenuItemHeight + kMenuItemHeight / 2;
  Run("rightclick " + std::to_string(head.h) + " " + std::to_string(head.v) + "\nmove " +
      std::to_string(insert.left + 20) + " " + std::to_string(textRow) + "\nwait 0.3\nmove " +
      std::to_string(styles.left + 20) + " " + std::to_string(tempoRow) + "\nclick " +
      std::to_string(styles.left + 20) + " " + std::to_string(tempoRow) + "\nwait-idle 1\n");
  ASSERT_NE(texteditDlg, nullptr) << "the new tempo text opened the text dialog";
  ASSERT_EQ(Added(madeTempos, MiscRecords(kMiscTempo)).size(), 1u);
  EXPECT_EQ(RecordText(Added(madeTempos, MiscRecords(kMiscTempo))[0]), Msg(398)) << "the tempo text's first words";
  ControlRef style = GetDlgItem(texteditDlg, 3);
  EXPECT_EQ(tb::GetControl32BitValue(style), 3) << "the tempo style";
  EXPECT_FALSE(tb::IsControlActive(style)) << "the style is shown, not chosen";
  tb::Rect cancel;
  GetDialogItemRect(texteditDlg, kDialogCancelItem, &cancel);
  EXPECT_GE(cancel.left, kHiddenItemLeft) << "Cancel is hidden while the text is new";

  // Typed over the selected words, "Allegro" says it sets the tempo to 120.
  Run("type \"Allegro\"\nwait-idle 1\n");
  EXPECT_EQ(ItemText(texteditDlg, 4), u"Allegro");
  EXPECT_EQ(ItemText(texteditDlg, 6), Msg(586) + u"120" + Msg(587));
  Shot("text_dialog_allegro.png", "Text");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(texteditDlg, nullptr);
  Records tempos = Added(madeTempos, MiscRecords(kMiscTempo));
  ASSERT_EQ(tempos.size(), 1u);
  // Kind 23, its length, the two offset bytes kept, then "Allegro" as
  // 16-bit units: a typed text is not hidden.
  const std::vector<uint8_t> allegro = Utf16Bytes(u"Allegro");
  ASSERT_EQ(tempos[0].size(), 5 + allegro.size());
  const MiscHeader tempo(tempos[0].data(), CurrentScoreVersion);
  EXPECT_EQ(tempos[0][0], makeMiscKindByte(kMiscTempo));
  EXPECT_EQ(tempo.payloadLength(), static_cast<int>(2 + allegro.size()));
  EXPECT_EQ(std::vector<uint8_t>(tempos[0].begin() + 5, tempos[0].end()), allegro);
  const Records withAllegro = ChannelRecords(kStaveChannel);
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoStep(before, "the new text is one undo step"));

  // A Control-click on the text opens it again, Cancel shown, the hidden
  // box clear; 200 characters typed are stored as 160.
  std::vector<int> drawn;
  for (int n : DrawnOfKind(kBlockMisc, kMiscTempo)) {
    const uint8_t* r = drawn_records::recordAt(n);
    if (RecordText(std::vector<uint8_t>(r, r + drawn_records::lengthAt(n))) == u"Allegro") drawn.push_back(n);
  }
  ASSERT_EQ(drawn.size(), 1u);
  Press("rightclick", drawn[0], Middle(drawn[0]));
  ASSERT_NE(texteditDlg, nullptr) << "the Control-click opened the text dialog";
  EXPECT_EQ(tb::ActiveNonFloatingWindow(), tb::GetDialogWindow(texteditDlg)) << "in front, taking the keys";
  GetDialogItemRect(texteditDlg, kDialogCancelItem, &cancel);
  EXPECT_LT(cancel.left, kHiddenItemLeft);
  EXPECT_EQ(ItemText(texteditDlg, 4), u"Allegro");
  EXPECT_FALSE(IsDlgButtonChecked(texteditDlg, 16)) << "not hidden";
  EXPECT_FALSE(IsDlgButtonChecked(texteditDlg, 13)) << "not bold";
  std::string typed;
  for (int i = 0; i < 200; ++i) typed += static_cast<char>('a' + i % 26);
  Run("type \"" + typed + "\"\nwait-idle 1\n");
  Shot("text_dialog_long.png", "Text");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(texteditDlg, nullptr);
  tempos = Added(madeTempos, MiscRecords(kMiscTempo));
  ASSERT_EQ(tempos.size(), 1u);
  const std::u16string stored = RecordText(tempos[0]);
  ASSERT_EQ(stored.size(), 160u);
  EXPECT_EQ(stored, Uni_FromUTF8(typed.substr(0, 160)));
  EXPECT_EQ(std::vector<uint8_t>(tempos[0].begin() + 5, tempos[0].end()), Utf16Bytes(stored));
  const Records edited = ChannelRecords(kStaveChannel);
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoStep(withAllegro, "the edit is one undo step"));

  EXPECT_EQ(SaveAndReadBack("Text.opt"), edited);
  Quit();
}

// ---- Find and replace ----

TEST_F(ScoreDialogsRun, TheFindDialogHighlightsRemembersAndReplaces) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  // A dynamic on the fourth note, typed in the text dialog it opens.
  Press("click", notes[3], Head(notes[3]));
  CreateStaffText(0);
  Run("wait-idle 1\n");
  ASSERT_NE(texteditDlg, nullptr);
  // The Eighth button puts the symbol's name at the caret; stored, the
  // name is the symbol's code 3.
  Run("type \"dolce \"\nclick-control \"Eighth\"\nwait-idle 1\n");
  EXPECT_EQ(ItemText(texteditDlg, 4), u"dolce " + Msg(1296));
  Run("key return\nwait-idle 1\n");
  ASSERT_EQ(MiscRecords(kMiscDynamic).size(), 1u);
  EXPECT_EQ(RecordText(MiscRecords(kMiscDynamic)[0]), u"dolce \x03");

  OpenFindAndReplaceDlg();
  Run("wait-idle 1\n");
  ASSERT_NE(findandreplaceDlg, nullptr);
  EXPECT_EQ(tb::GetControl32BitMaximum(GetDlgItem(findandreplaceDlg, 4)), 18);
  EXPECT_EQ(tb::GetControl32BitMaximum(GetDlgItem(findandreplaceDlg, 7)), 18);
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(findandreplaceDlg, 9))) << "Replace waits for a find";
  Run("type \"DOLCE\"\nclick-control \"Find Next\"\nwait-idle 1\n");
  const std::vector<int> dynamics = DrawnOfKind(kBlockMisc, kMiscDynamic);
  ASSERT_EQ(dynamics.size(), 1u);
  EXPECT_EQ(g_FindAndReplace_EditRectN, dynamics[0]) << "found, case ignored";
  EXPECT_EQ(g_FindAndReplace_SelStart, 0);
  EXPECT_EQ(g_FindAndReplace_SelEnd, 5);
  EXPECT_TRUE(tb::IsControlActive(GetDlgItem(findandreplaceDlg, 9))) << "Replace can act on the find";
  Shot("find_replace_dialog.png", "Find and Replace");
  // Match case, set and then left by Return, is not kept; the text is.
  Run("click-control \"Match case\"\nkey return\nwait-idle 1\n");
  Alert_ClearHistory();
  Run("click-control \"Close\"\nwait-idle 1\n");
  EXPECT_EQ(findandreplaceDlg, nullptr);
  EXPECT_EQ(g_FindAndReplace_EditRectN, -1) << "closing removes the highlight";
  EXPECT_EQ(g_FindAndReplace_SelStart, -1);

  OpenFindAndReplaceDlg();
  Run("wait-idle 1\n");
  ASSERT_NE(findandreplaceDlg, nullptr);
  EXPECT_EQ(ItemText(findandreplaceDlg, 5), u"DOLCE") << "the last search";
  EXPECT_FALSE(IsDlgButtonChecked(findandreplaceDlg, 13)) << "Return kept no switch";
  // Whole words, kept by a click on Replace All; the replacement typed in
  // its field.
  tb::Rect field;
  GetDialogItemRect(findandreplaceDlg, 8, &field);
  Run("click-control \"Whole words only\"\nclick-in \"Find and Replace\" " + std::to_string(field.left + 10) + " " +
      std::to_string(field.top + 8) + "\ntype \"espressivo\"\nclick-control \"Replace All\"\nwait-idle 1\n");
  EXPECT_EQ(RecordText(MiscRecords(kMiscDynamic).at(0)), u"espressivo \x03");
  ASSERT_FALSE(Alert_History().empty());
  EXPECT_EQ(Alert_History().back().params[0], Msg(1316)) << "one text replaced";
  Run("click-control \"Close\"\nwait-idle 1\n");
  OpenFindAndReplaceDlg();
  Run("wait-idle 1\n");
  EXPECT_EQ(ItemText(findandreplaceDlg, 8), u"espressivo");
  EXPECT_TRUE(IsDlgButtonChecked(findandreplaceDlg, 14)) << "a click keeps the switches";
  Shot("find_replace_dialog_again.png", "Find and Replace");
  Run("key escape\nwait-idle 1\n");
  EXPECT_EQ(findandreplaceDlg, nullptr);
  Quit();
}

// Closing the score window closes its dialogs.
TEST_F(ScoreDialogsRun, ClosingTheScoreWindowClosesTheDialogs) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  Press("click", notes[1], Head(notes[1]));
  CreateChordDiagram();
  Run("wait-idle 1\n");
  ASSERT_NE(chorddiagramDlg, nullptr);
  OpenFindAndReplaceDlg();
  ASSERT_NE(findandreplaceDlg, nullptr);
  // The score window's close box: the save question answered "don't save".
  Alert_QueueAnswer(3);
  tb::EventRef close = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowClose);
  tb::SetParam(close, tb::kEventParamDirectObject, tb::typeWindowRef, outputWin);
  tb::SendEventToWindow(close, outputWin);
  tb::ReleaseEvent(close);
  Run("wait-idle 1\n");
  EXPECT_FALSE(WindowExists(outputWin)) << "the score window closed";
  EXPECT_EQ(chorddiagramDlg, nullptr);
  EXPECT_EQ(findandreplaceDlg, nullptr);
  Quit();
}

}  // namespace
