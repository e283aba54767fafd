// End to end: the score window's commands, headless. Save after another
// score was made asks where to write instead of writing over the last
// score's export; transposing marks the score unsaved; Window > Score
// brings the score window back; the context menu's Clef… opens the clef
// dialog and the chosen clef is placed, and the dialog starts on the
// selected clef; its Fingering…, Chord Diagram… and
// Text > Chord Symbol put those objects on the selected note; the song's
// key signature dialog is on the wave view's Rhythm menu; the renderer's
// questions of the view settings and the editor's state are answered; and
// the keypad comes with the score window when its setting says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogs/chord_diagram_dialog.h"
#include "dialogs/dialog_framework.h"
#include "dialogs/fingering_dialog.h"
#include "dialogs/object_dialogs.h"
#include "dialogs/signature_dialogs.h"
#include "platform/alerts.h"
#include "platform/toolbox/window.h"
#include "runtime/not_available.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/performance_mode.h"
#include "score/editor/pointer_tracking.h"
#include "score/editor/score_window_input.h"
#include "score/render/instrument_buttons.h"
#include "score/render/render_calls.h"
#include "shell/made_score_song.h"
#include "shell/score_window_test_support.h"
#include "shell/shell.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"
#include "song/save_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCommandStave = 1;  // the made score's stave channel
constexpr int16_t kContextMenu = 209, kTextMenu = 228;
constexpr int kMenuRowHeight = 20, kMenuInset = 2;  // the toolbox's menu rows

std::vector<uint8_t> CommandFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int CountMisc(int subtype) {
  int n = 0;
  for (const auto& r : ChannelRecords(kCommandStave)) n += recordKind(r.data()) == kBlockMisc && miscRecordType(r.data()) == subtype;
  return n;
}

class ScoreCommandsRun : public HeadlessShellTest {
 protected:
  void TearDown() override {
    CloseScoreObjectDialogs();
    HeadlessShellTest::TearDown();
  }
  void Run(const std::string& script) { ASSERT_EQ(RunScriptSteps(script, "commands"), ""); }
  // Make Score on the song of `notes` quarter notes, going on at the
  // question about the bar without a rhythm solution and not keeping a
  // score already made.
  void MakeScore(unsigned notes = 16) {
    BuildMadeScoreSong(notes);
    tb::ClearMenuBar();
    tb::SetMenuBar(tb::GetNewMBar(176));
    // Both questions come in the menu step: their answers wait in the
    // alert service's queue, and one not taken is cleared after it.
    Alert_QueueAnswer(1);
    Alert_QueueAnswer(3);
    Run("menu 25313\nwait-idle 1\n");
    Alert_ClearAnswers();
    ASSERT_TRUE(WindowExists(outputWin));
    ASSERT_EQ(NumPages, 1);
    ASSERT_FALSE(uneditable);
  }
  void Quit() {
    // Not saving the score, nor the song.
    Alert_QueueAnswer(3);
    Alert_QueueAnswer(3);
    tb::StartScript("quit\n", "quit");
    ShellRunLoop();
    ShellShutDown();
  }
  // The row-th row (from 0) of a menu that popped up at bounds.
  static int RowY(const tb::Rect& bounds, int row) {
    return bounds.top + kMenuInset + row * kMenuRowHeight + kMenuRowHeight / 2;
  }
  // A right click on the note at n pops the insert menu up; the row-th
  // row is then clicked (a submenu row opens its submenu, whose subRow-th
  // row is clicked).
  void ChooseFromContextMenu(int n, int row, int subRow = -1) {
    const ScreenSpot head = DrawnHead(n);
    const std::string at = std::to_string(head.h) + " " + std::to_string(head.v);
    tb::Rect menu{};
    {
      OpenMenusSeen seen;
      Run("move " + at + "\nwait-idle 1\nrightclick " + at + "\nkey escape\nwait-idle 1\n");
      ASSERT_TRUE(seen.Shown(kContextMenu));
      menu = seen.Bounds(kContextMenu);
    }
    const std::string rowAt = std::to_string(menu.left + 20) + " " + std::to_string(RowY(menu, row));
    std::string script = "rightclick " + at + "\nmove " + rowAt + "\nwait 0.3\n";
    if (subRow >= 0) {
      // The submenu opens beside its row, its rows from that row's top.
      const int subLeft = menu.right - 2 + 20;
      const int subY = RowY(menu, row) + kMenuInset + subRow * kMenuRowHeight;
      const std::string subAt = std::to_string(subLeft) + " " + std::to_string(subY);
      script += "move " + subAt + "\nclick " + subAt + "\n";
    } else {
      script += "click " + rowAt + "\n";
    }
    Run(script + "wait-idle 1\n");
    EXPECT_TRUE(tb::GetOpenMenus().empty()) << "the menus closed";
  }
};

TEST_F(ScoreCommandsRun, SaveOfANewScoreAsksWhereInsteadOfWritingTheLastScoresExport) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(MakeScore(16));
  const std::string first = root + "/first.xml", second = root + "/second.xml";
  Run("answer-save " + first + " 5\nmenu 25205\nwait-idle 1\n");
  const std::vector<uint8_t> exported = CommandFileBytes(first);
  ASSERT_FALSE(exported.empty()) << "the first score as MusicXML";

  // Another score, then Save: the save dialog asks, the first export stays.
  ASSERT_NO_FATAL_FAILURE(MakeScore(12));
  Run("answer-save " + second + " 5\nmenu 25204\nwait-idle 1\n");
  EXPECT_EQ(CommandFileBytes(first), exported) << "the first score's export is left alone";
  EXPECT_TRUE(fs::exists(second)) << "Save asked where to write the new score";
  Quit();
}

TEST_F(ScoreCommandsRun, TransposingTheScoreMarksItUnsaved) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  Run("answer-save " + root + "/t.opt 0\nmenu 25205\nwait-idle 1\n");
  ASSERT_TRUE(outputSaved);
  const ScoreRecords before = ChannelRecords(kCommandStave);
  Run("menu 25413\nwait-idle 1\nkey return\nwait-idle 1\n");
  ASSERT_NE(ChannelRecords(kCommandStave), before) << "transposed";
  EXPECT_FALSE(outputSaved);
  EXPECT_NE(tb::GetWindowTitle(outputWin).find("(not saved)"), std::string::npos);
  // Quitting asks; Cancel keeps the program and the change.
  Alert_ClearHistory();
  Run("answer-alert 2\nquit\nwait-idle 1\n");
  EXPECT_FALSE(Alert_History().empty()) << "the question about the unsaved score";
  EXPECT_TRUE(WindowExists(outputWin));
  Quit();
}

TEST_F(ScoreCommandsRun, WindowScoreBringsTheScoreWindowBack) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  // The wave view in front, then Window > Score.
  CreateWaveviewWin();
  ASSERT_TRUE(WindowExists(waveviewWin));
  Run("menu 25801\nwait-idle 1\n");
  ASSERT_FALSE(tb::IsWindowActive(outputWin));
  NotAvailable_ClearCalls();
  Run("menu 25802\nwait-idle 1\n");
  EXPECT_TRUE(tb::IsWindowActive(outputWin)) << "the score window is the active document";
  EXPECT_TRUE(NotAvailable_Calls().empty());
  Quit();
}

TEST_F(ScoreCommandsRun, TheContextMenusClefOpensTheClefDialogAndTheClefIsPlaced) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  const std::vector<int> notes = DrawnOfKind(kCommandStave, kBlockNote);
  ASSERT_GE(notes.size(), 6u);
  const int clefs = CountKind(ChannelRecords(kCommandStave), kBlockClef);
  ASSERT_NO_FATAL_FAILURE(ChooseFromContextMenu(notes[5], 2));
  ASSERT_NE(clefDlg, nullptr) << "Clef… opened the clef dialog";
  // The bass clef (the list's fourth row) waits to be placed; a press on
  // the note before it places it there.
  Run("key down\nkey down\nkey down\nkey return\nwait-idle 1\n");
  EXPECT_EQ(clefDlg, nullptr);
  ASSERT_TRUE(placeobject);
  // Empty space on the stave between the first bar's last note and its
  // barline.
  int barline = -1;
  for (int n = notes[3] + 1; n < ndrawndata && barline < 0; ++n) {
    const uint8_t* r = drawn_records::recordAt(n);
    if (r && drawndata[n].channel == kCommandStave && isBarlineRecord(r)) barline = n;
  }
  ASSERT_GE(barline, 0);
  const ScreenSpot target =
      ScoreSpot((drawndata[notes[3]].x2 + drawndata[barline].x1) / 2.0, (dstavey1[0] + dstavey2[0]) / 2.0);
  Run("move " + std::to_string(target.h) + " " + std::to_string(target.v) + "\nwait-idle 1\nclick " +
      std::to_string(target.h) + " " + std::to_string(target.v) + "\nwait-idle 1\n");
  const ScoreRecords after = ChannelRecords(kCommandStave);
  EXPECT_EQ(CountKind(after, kBlockClef), clefs + 1) << "a clef inserted";
  EXPECT_EQ(CountKind(after, kBlockNote), 16) << "no note lost";
  bool bass = false;
  for (const auto& r : after) bass |= recordKind(r.data()) == kBlockClef && clefRecordCode(r.data()) == 7;
  EXPECT_TRUE(bass) << "the bass clef";
  Quit();
}

// The clef dialog opened on a clef starts on that clef's row: the editor
// answers the dialog's question for the selected record.
TEST_F(ScoreCommandsRun, TheClefDialogStartsOnTheSelectedClef) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  const std::vector<int> clefs = DrawnOfKind(kCommandStave, kBlockClef);
  ASSERT_FALSE(clefs.empty());
  // The stave's first clef becomes a bass clef (row 3 of the list; the
  // made score's treble clef is on row 0, where the list starts anyway).
  uint8_t* clef = drawn_records::recordAt(clefs[0]);
  clef[0] = makeClefRecord(7);
  clef[1] = static_cast<uint8_t>(clef[1] & ~7);  // no octave mark
  // A right click on a clef selects it and opens the clef dialog.
  const ScreenSpot at = DrawnMiddle(clefs[0]);
  const std::string spot = std::to_string(at.h) + " " + std::to_string(at.v);
  Run("move " + spot + "\nwait-idle 1\nrightclick " + spot + "\nwait-idle 1\n");
  ASSERT_NE(clefDlg, nullptr);
  EXPECT_EQ(editrectn, clefs[0]) << "the clef is selected";
  tb::Cell cell{0, 0};
  ASSERT_TRUE(tb::LGetSelect(true, &cell, clefList));
  EXPECT_EQ(cell.v, 3) << "the bass clef's row";
  Run("key escape\nwait-idle 1\n");
  Quit();
}

TEST_F(ScoreCommandsRun, FingeringChordDiagramAndChordSymbolGoOnTheNote) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  // The right click on a note selects it and pops the insert menu up.
  struct Case {
    const char* what;
    int row, subRow;
    int subtype;
    int flags;  // the guitar chord's shown parts: 1 diagram, 2 symbol
    DialogRef* dialog;
  } cases[] = {{"Fingering…", 5, -1, kMiscFingering, 0, &fingeringDlg},
               {"Chord Diagram…", 3, -1, kMiscGuitarChord, 1, &chorddiagramDlg},
               {"Text > Chord Symbol", 8, 6, kMiscGuitarChord, 2, &chorddiagramDlg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> notes = DrawnOfKind(kCommandStave, kBlockNote);
    ASSERT_GE(notes.size(), 4u);
    const ScoreRecords before = ChannelRecords(kCommandStave);
    const int count = CountMisc(c.subtype);
    ASSERT_NO_FATAL_FAILURE(ChooseFromContextMenu(notes[3], c.row, c.subRow));
    EXPECT_EQ(CountMisc(c.subtype), count + 1) << "put on the selected note";
    if (c.flags) {
      const ScoreRecords now = ChannelRecords(kCommandStave);
      const auto added = std::find_if(now.begin(), now.end(), [&](const std::vector<uint8_t>& r) {
        return miscRecordType(r.data()) == kMiscGuitarChord && std::find(before.begin(), before.end(), r) == before.end();
      });
      ASSERT_NE(added, now.end());
      ASSERT_GE(added->size(), 6u);
      const GuitarChordPayload chord(MiscHeader(added->data(), CurrentScoreVersion).payload());
      EXPECT_EQ(int(chord.showsDiagram()) | int(chord.showsText()) << 1, c.flags);
    }
    ASSERT_NE(*c.dialog, nullptr) << "its dialog opened";
    Run("key return\nwait-idle 1\n");
    EXPECT_EQ(*c.dialog, nullptr);
  }
  Quit();
}

TEST_F(ScoreCommandsRun, TheSongsKeySignatureIsOnTheWaveViewsRhythmMenu) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(BuildMadeScoreSong());
  CreateWaveviewWin();
  ASSERT_TRUE(WindowExists(waveviewWin));
  Run("menu 25801\nwait-idle 1\n");
  ASSERT_TRUE(waveviewMenuOn);
  // Rhythm > Key Signature > Major > A major sets the current track's key
  // and leaves the song unsaved.
  Run("menu 21113\nwait-idle 1\n");
  EXPECT_EQ(tunewrightTracks.track[0].keySignature, 3);
  EXPECT_EQ(TQoutputSaved, 0);
  // Rhythm > Key Signature > Other… opens the song's key signature dialog.
  Run("menu 21004\nwait-idle 1\n");
  ASSERT_NE(keysigDlg, nullptr) << "the key signature dialog of the song";
  EXPECT_EQ(keysigDlgCaller, 1) << "for the current track";
  Run("key escape\nwait-idle 1\n");
  Quit();
}

TEST_F(ScoreCommandsRun, TheRendererAsksTheShellAndTheEditor) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  IScoreRenderCalls& calls = ScoreRender_Calls();
  // View > Channels turns the voice colours on and draws with them.
  const std::string plain = root + "/plain.png", coloured = root + "/channels.png";
  Run("screenshot " + plain + "\nmenu 25505\nwait-idle 1\nscreenshot " + coloured + "\n");
  EXPECT_TRUE(calls.ShowChannels());
  Picture a, b;
  ASSERT_TRUE(ReadPicture(plain, &a));
  ASSERT_TRUE(ReadPicture(coloured, &b));
  // Pixels of a clear colour, neither black, white nor grey (the page, the
  // ground and the toolbars are neither).
  auto colouredInk = [](const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint8_t* c = p.at(x, y);
        n += std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 80;
      }
    return n;
  };
  EXPECT_GT(colouredInk(b), colouredInk(a) + 100) << "the notes in their voice's colour";
  Run("menu 25505\nwait-idle 1\n");
  EXPECT_FALSE(calls.ShowChannels());

  // The editor's state, as the page walk and the staff names ask it.
  menuicon = 5;
  EXPECT_EQ(calls.OpenInstrumentMenu(), 5);
  menuicon = 0;
  overinst = true;
  EXPECT_TRUE(calls.PointerOverInstrumentButton());
  overinst = false;
  int first = -1, last = -1;
  calls.PerformanceStaveRange(&first, &last);
  EXPECT_EQ(first, 0) << "outside performance mode the whole page";
  EXPECT_GT(last, kDrawnStaveRows);
  g_PerformanceMode = true;
  g_PerformanceSectionsInPage = 2;
  g_PerformanceCurrentSection = 1;
  g_PerformanceStartStave[1] = 3;
  g_PerformanceEndStave[1] = 4;
  calls.PerformanceStaveRange(&first, &last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4) << "the section shown";
  g_PerformanceMode = false;
  g_PerformanceSectionsInPage = 1;
  g_PerformanceCurrentSection = 0;
  // The instrument buttons' places, left in another mapping by a print,
  // are laid out again for the window.
  ASSERT_GT(ninstbutts, 0);
  const tb::Rect button = instbuttrect[0];
  instbuttrect[0] = tb::Rect{};
  calls.doStaveButts();
  EXPECT_EQ(instbuttrect[0].left, button.left);
  EXPECT_EQ(instbuttrect[0].bottom, button.bottom);
  Quit();
}

TEST_F(ScoreCommandsRun, TheKeypadComesWithTheScoreWindowWhenItsSettingShowsIt) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_TRUE(ViewPalette) << "the keypad's setting starts on";
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  auto keypadShown = [] { return paletteWin && tb::IsValidWindowPtr(paletteWin) && tb::IsWindowVisible(paletteWin); };
  EXPECT_TRUE(keypadShown()) << "shown with the new score";
  // Leaving the score window hides it; coming back shows it again.
  CreateWaveviewWin();
  Run("menu 25801\nwait-idle 1\n");
  EXPECT_FALSE(keypadShown());
  Run("menu 25802\nwait-idle 1\n");
  EXPECT_TRUE(keypadShown());
  // Turned off, it stays away when the score window comes back.
  Run("menu 25502\nwait-idle 1\n");
  EXPECT_FALSE(ViewPalette);
  Run("menu 25801\nwait-idle 1\nmenu 25802\nwait-idle 1\n");
  EXPECT_FALSE(keypadShown());
  Quit();
}

}  // namespace
