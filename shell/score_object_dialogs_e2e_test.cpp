// End to end: the score's and the song's object dialogs in the real
// program, headless. A score made from a song is shown in the score
// window; double clicks on its time and key signatures and on a multi-bar
// rest open their dialogs, the tuplet and multi-bar rest commands open
// theirs, a fingering added to a note opens its own; the song's time
// signature and add-bars commands open theirs from the wave view's menus.
// Each is answered with clicks and keys; the records are checked byte by
// byte, the score saved and read back, and each dialog is pictured.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_io/wave_loader.h"
#include "dialogs/bar_count_dialogs.h"
#include "dialogs/fingering_dialog.h"
#include "dialogs/rescore_dialog.h"
#include "dialogs/signature_dialogs.h"
#include "dialogs/tuplet_dialog.h"
#include "platform/alerts.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/object_builders.h"
#include "score/editor/selection.h"
#include "score/generate/score_generation.h"
#include "shell/made_score_song.h"
#include "shell/preferences.h"
#include "shell/score_window_test_support.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/song_model.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStave = 1;  // the made score's one stave channel

class ObjectDialogsRun : public HeadlessShellTest {
 protected:
  void MakeScore() {
    ASSERT_TRUE(ShellStartUp());
    BuildMadeScoreSong();
    RunMakeScoreCommand();
    ASSERT_TRUE(WindowExists(outputWin));
    Run("wait-idle 1\n");
    ASSERT_GT(openScan.nBoxes, 0) << "the made page has its object boxes";
    before = ChannelRecords(kStave);
  }
  void Quit() {
    tb::StartScript("answer-alert 3\nquit\n", "quit");
    ShellRunLoop();
    ShellShutDown();
  }
  static void Run(const std::string& script) { ASSERT_EQ(RunScriptSteps(script, "dialogs"), ""); }
  static std::string At(ScreenSpot s) { return std::to_string(s.h) + " " + std::to_string(s.v); }
  // The pointer goes to the drawn object first, as a hand would, so that
  // pointer tracking finds it; then the press.
  static void Press(const std::string& step, int drawn) {
    const ScreenSpot s = DrawnMiddle(drawn);
    Run("move " + At(s) + "\nwait-idle 1\n" + step + " " + At(s) + "\nwait-idle 1\n");
  }
  static int First(int kind) {
    const std::vector<int> drawn = DrawnOfKind(kStave, kind);
    return drawn.empty() ? -1 : drawn.front();
  }
  // The first record of kind that differs from the score as made.
  std::vector<uint8_t> Changed(int kind) const {
    const ScoreRecords now = ChannelRecords(kStave);
    for (size_t i = 0; i < now.size(); ++i)
      if (recordKind(now[i].data()) == kind && (i >= before.size() || now[i] != before[i])) return now[i];
    return {};
  }
  // The first record of the stave of kind, or of a misc record's subtype.
  static std::vector<uint8_t> FirstRecord(int kind, int subtype = -1) {
    for (const std::vector<uint8_t>& r : ChannelRecords(kStave))
      if (recordKind(r.data()) == kind && (subtype < 0 || miscRecordType(r.data()) == subtype)) return r;
    return {};
  }
  static std::string FieldText(DialogRef dialog, int item) {
    char16_t text[32] = {};
    UniGetDlgItemText(dialog, item, text, 32);
    return Uni_ToUTF8(text);
  }
  // The dialog window titled title, pictured beside the test program.
  void Shoot(const std::string& name, const std::string& title) {
    const std::string path = root + "/" + name;
    Run("wait-idle 1\nscreenshot " + path + " \"" + title + "\"\n");
    fs::copy_file(path, PictureBesideTestProgram(name), fs::copy_options::overwrite_existing);
  }
  // Save As writes the score; read back, its stave holds the same records.
  void SaveAndReadBack() {
    const ScoreRecords edited = ChannelRecords(kStave);
    const std::string opt = root + "/Edited.opt";
    Run("answer-save " + opt + " 0\nmenu 25205\nwait-idle 1\n");
    ASSERT_TRUE(fs::exists(opt));
    NoManscrpt();
    ASSERT_EQ(manuscriptPtr[kStave], 0);
    char16_t path[kPathMax] = {};
    ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
    ASSERT_TRUE(LoadManscrptFile(path, true, false));
    EXPECT_EQ(ChannelRecords(kStave), edited) << "read back";
    // The score read back is shown, as an opened one is, and drawn again
    // with its drawn objects.
    displayResults();
    Run("wait-idle 1\n");
  }
  ScoreRecords before;
};

TEST_F(ObjectDialogsRun, TimeSignatureRefusesFiveFourAndWritesThreeEightAndCommonTime) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  const int time = First(kBlockTimeSig);
  ASSERT_GE(time, 0);
  Press("doubleclick", time);
  ASSERT_NE(timesigDlg, nullptr) << "a double click on the time signature opens its dialog";
  EXPECT_EQ(timesigDlgCaller, 0) << "for the score";
  EXPECT_TRUE(IsDlgButtonChecked(timesigDlg, 6)) << "the track's 4/4";
  EXPECT_TRUE(tb::IsControlActive(GetDlgItem(timesigDlg, 22))) << "the invisible box is the score's";
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(timesigDlg, 20))) << "the typed signature waits for Other";

  // Other, and the numerator's arrows stepped up from 4: 6, which OK
  // refuses, as it refuses 5 over 4; neither Return nor OK does anything.
  Run("click-control \"Other:\"\nwait-idle 1\nclick-in \"Time Signature\" 280 72\nwait-idle 1\n");
  EXPECT_EQ(FieldText(timesigDlg, 20), "6") << "the arrows step 2, 3, 4, 6, 9";
  Run("key return\nwait-idle 1\n");
  ASSERT_NE(timesigDlg, nullptr) << "6/4 is refused";
  Run("key delete\ntype \"5\"\nwait-idle 1\n");
  EXPECT_EQ(FieldText(timesigDlg, 20), "5");
  Shoot("timesig_five_four.png", "Time Signature");
  Run("key return\nwait-idle 1\nclick-control \"OK\"\nwait-idle 1\n");
  ASSERT_NE(timesigDlg, nullptr) << "5/4 is refused";
  EXPECT_EQ(ChannelRecords(kStave), before) << "nothing changed";

  // 3 over 8: numerator 3, note-value code 4.
  Run("key delete\ntype \"3\"\nclick-in \"Time Signature\" 250 105\nkey delete\ntype \"8\"\nwait-idle 1\n");
  EXPECT_EQ(FieldText(timesigDlg, 20), "3");
  EXPECT_EQ(FieldText(timesigDlg, 21), "8");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(timesigDlg, nullptr) << "OK closed it";
  EXPECT_EQ(Changed(kBlockTimeSig), timeRecord(3, 4));
  EXPECT_EQ(CountKind(ChannelRecords(kStave), kBlockTimeSig), CountKind(before, kBlockTimeSig)) << "replaced";

  // One undo gives the made score back.
  Run("menu 25401\nwait-idle 1\n");
  EXPECT_EQ(ChannelRecords(kStave), before) << "undone";

  // The common-time preset: 4/4 with the alternative symbol.
  Press("doubleclick", First(kBlockTimeSig));
  ASSERT_NE(timesigDlg, nullptr);
  Run("click-control \"Common time\"\nwait-idle 1\n");
  EXPECT_EQ(FieldText(timesigDlg, 20), "4");
  Shoot("timesig_common.png", "Time Signature");
  Run("click-control \"OK\"\nwait-idle 1\n");
  EXPECT_EQ(timesigDlg, nullptr);
  EXPECT_EQ(Changed(kBlockTimeSig), timeRecord(4, 5, {.symbol = true}));
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack());
  Quit();
}

TEST_F(ObjectDialogsRun, KeySignatureRefusesEightAndKeepsTheLastChoice) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  ASSERT_GE(First(kBlockKeySig), 0);
  Press("doubleclick", First(kBlockKeySig));
  ASSERT_NE(keysigDlg, nullptr) << "a double click on the key signature opens its dialog";
  EXPECT_TRUE(IsDlgButtonChecked(keysigDlg, 3)) << "flats first";
  EXPECT_EQ(FieldText(keysigDlg, 9), "1");
  Shoot("keysig_first.png", "Key Signature");

  // Eight: a beep, and the dialog stays.
  const int beeps = tb::BeepCount();
  Run("type \"8\"\nkey return\nwait-idle 1\n");
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  ASSERT_NE(keysigDlg, nullptr);
  EXPECT_EQ(ChannelRecords(kStave), before);

  // One flat: index 6.
  Run("key delete\ntype \"1\"\nkey return\nwait-idle 1\n");
  EXPECT_EQ(keysigDlg, nullptr);
  EXPECT_EQ(Changed(kBlockKeySig), std::vector<uint8_t>{makeKeyRecord(false, 1, false)});

  // The next opening shows the last choice; none with sharps: index 7.
  Press("doubleclick", First(kBlockKeySig));
  ASSERT_NE(keysigDlg, nullptr);
  EXPECT_EQ(FieldText(keysigDlg, 9), "1");
  EXPECT_TRUE(IsDlgButtonChecked(keysigDlg, 3));
  Run("click-control \"Sharps\"\ntype \"0\"\nwait-idle 1\n");
  Shoot("keysig_none.png", "Key Signature");
  Run("click-control \"OK\"\nwait-idle 1\n");
  EXPECT_EQ(keysigDlg, nullptr);
  EXPECT_EQ(FirstRecord(kBlockKeySig), std::vector<uint8_t>{makeKeyRecord(false, 0, false)})
      << "no accidentals: the made score's key again";
  Press("doubleclick", First(kBlockKeySig));
  ASSERT_NE(keysigDlg, nullptr);
  EXPECT_EQ(FieldText(keysigDlg, 9), "0");
  EXPECT_TRUE(IsDlgButtonChecked(keysigDlg, 4)) << "sharps, as last time";
  Run("key escape\nwait-idle 1\n");
  EXPECT_EQ(keysigDlg, nullptr);
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack());

  // The dialog closes with the score window.
  Press("doubleclick", First(kBlockKeySig));
  ASSERT_NE(keysigDlg, nullptr);
  DoCommand(25202);  // the score's Close
  Run("wait-idle 1\n");
  EXPECT_FALSE(WindowExists(outputWin));
  EXPECT_EQ(keysigDlg, nullptr) << "closed with the score window";
  Quit();
}

TEST_F(ObjectDialogsRun, AMultiBarRestIsPlacedAndItsDialogShowsItsCount) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  ASSERT_EQ(DoCommand(21302), tb::eventNotHandledErr);
  Run("wait-idle 1\n");
  ASSERT_NE(mrestDlg, nullptr) << "the multi-bar rest command";
  const int beeps = tb::BeepCount();
  Run("type \"0\"\nkey return\nwait-idle 1\nkey delete\ntype \"1024\"\nkey return\nwait-idle 1\n");
  EXPECT_EQ(tb::BeepCount(), beeps + 2) << "0 and 1024 beep";
  ASSERT_NE(mrestDlg, nullptr);
  // The arrow keys stop at 1023 and at 1.
  Run("key delete\nkey delete\nkey delete\nkey delete\ntype \"1023\"\nkey up\nwait-idle 1\n");
  EXPECT_EQ(FieldText(mrestDlg, 4), "1023");
  Run("key delete\nkey delete\nkey delete\nkey delete\ntype \"1\"\nkey down\nwait-idle 1\n");
  EXPECT_EQ(FieldText(mrestDlg, 4), "1");
  Run("key delete\ntype \"1023\"\nwait-idle 1\n");
  Shoot("multirest_1023.png", "Multi-Bar Rest");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(mrestDlg, nullptr) << "1023 is accepted";
  EXPECT_TRUE(placeobject) << "the rest waits to be placed";
  const RestRecord waiting(editBlock);
  ASSERT_EQ(recordKind(editBlock), kBlockRest);
  ASSERT_TRUE(waiting.multiBar());
  EXPECT_EQ(waiting.barCount(), 1023);
  EXPECT_EQ(MultirestBarCount(reinterpret_cast<const uint8_t*>(editBlock)), 1023);

  // Twelve bars instead, placed on the stave between the first bar's last
  // note and its barline.
  placeobject = false;
  ASSERT_EQ(DoCommand(21302), tb::eventNotHandledErr);
  Run("wait-idle 1\ntype \"12\"\nkey return\nwait-idle 1\n");
  ASSERT_TRUE(placeobject);
  const std::vector<int> notes = DrawnOfKind(kStave, kBlockNote);
  const int barline = First(kBlockBarline);
  ASSERT_GE(barline, 0);
  ASSERT_GE(notes.size(), 4u);
  const ScreenSpot empty =
      ScoreSpot((drawndata[notes[3]].x2 + drawndata[barline].x1) / 2.0, (dstavey1[0] + dstavey2[0]) / 2.0);
  Run("move " + At(empty) + "\nwait-idle 1\nclick " + At(empty) + "\nwait-idle 1\n");
  const std::vector<uint8_t> rest = Changed(kBlockRest);
  ASSERT_EQ(rest.size(), 2u) << "a rest was placed";
  EXPECT_TRUE(RestRecord(rest.data()).multiBar());
  EXPECT_EQ(RestRecord(rest.data()).barCount(), 12);
  EXPECT_EQ(MultirestBarCount(rest.data()), 12);

  // Its dialog, opened by a double click on it, shows 12.
  int placed = -1;
  for (int n : DrawnOfKind(kStave, kBlockRest))
    if (drawn_records::recordAt(n)[0] == rest[0]) placed = n;
  ASSERT_GE(placed, 0);
  Press("doubleclick", placed);
  ASSERT_NE(mrestDlg, nullptr);
  EXPECT_EQ(FieldText(mrestDlg, 4), "12");
  Shoot("multirest_12.png", "Multi-Bar Rest");
  Run("key escape\nwait-idle 1\n");
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack());
  Quit();
}

TEST_F(ObjectDialogsRun, ASelectedNoteBecomesATripletWithTheBracketChoice) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  const std::vector<int> notes = DrawnOfKind(kStave, kBlockNote);
  ASSERT_GE(notes.size(), 6u);
  Press("click", notes[5]);
  ASSERT_EQ(editrectn, notes[5]);
  ASSERT_TRUE(BracketTuplet) << "tuplets carry a bracket by default";
  ASSERT_EQ(DoCommand(20911), tb::eventNotHandledErr);
  Run("wait-idle 1\n");
  ASSERT_NE(tupletDlg, nullptr) << "the tuplet command";
  EXPECT_EQ(FieldText(tupletDlg, 3), "3");
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(tupletDlg, 3))) << "the number is shown, not typed";
  EXPECT_TRUE(IsDlgButtonChecked(tupletDlg, 6));
  Run("click-control \"Bracket\"\nwait-idle 1\n");
  EXPECT_FALSE(IsDlgButtonChecked(tupletDlg, 6));
  Shoot("tuplet.png", "Tuplet");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(tupletDlg, nullptr);
  EXPECT_FALSE(BracketTuplet) << "the choice is kept";

  // A tuplet group record in front of the sixth note: 3 without a
  // bracket, over a quarter note (unit code 31), spanning two quarters.
  const ScoreRecords now = ChannelRecords(kStave);
  ASSERT_EQ(now.size(), before.size() + 1);
  size_t at = 0, notesBefore = 0;
  for (; at < now.size() &&
         !(recordKind(now[at].data()) == kBlockGroup && now[at] != (at < before.size() ? before[at] : now[at]));
       ++at)
    if (recordKind(now[at].data()) == kBlockNote) ++notesBefore;
  ASSERT_LT(at, now.size());
  const GroupRecord tuplet(now[at].data());
  EXPECT_EQ(notesBefore, 5u) << "in front of the sixth note";
  EXPECT_EQ(tuplet.type(), kGroupTuplet);
  EXPECT_EQ(tuplet.tupletCount(), 3) << "a triplet";
  EXPECT_FALSE(tuplet.tupletBracket()) << "no bracket";
  EXPECT_EQ(tuplet.tupletUnit(), 32) << "of quarter notes";
  EXPECT_EQ(tuplet.extent(), 64) << "in the time of two quarters";
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack());

  // The apply button gives every tuplet the bracket, and the choice stays
  // for new ones; the number shows 3 again.
  ASSERT_EQ(DoCommand(20911), tb::eventNotHandledErr);
  Run("wait-idle 1\n");
  ASSERT_NE(tupletDlg, nullptr);
  EXPECT_EQ(FieldText(tupletDlg, 3), "3");
  EXPECT_FALSE(IsDlgButtonChecked(tupletDlg, 6)) << "the last choice";
  Run("click-control \"Bracket\"\nclick-control \"Apply to all tuplets\"\nwait-idle 1\n");
  EXPECT_TRUE(BracketTuplet);
  const std::vector<uint8_t> bracketed = FirstRecord(kBlockGroup);
  ASSERT_EQ(bracketed.size(), size_t(kGroupRecordLength));
  EXPECT_EQ(GroupRecord(bracketed.data()).tupletCount(), 3);
  EXPECT_TRUE(GroupRecord(bracketed.data()).tupletBracket()) << "the tuplet has its bracket now";
  Run("key escape\nwait-idle 1\n");
  EXPECT_EQ(tupletDlg, nullptr);
  Quit();
}

TEST_F(ObjectDialogsRun, RescoreLaysTheChosenStaveOutAgainInLandscape) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  // Saved first, so that the new score replaces it without a question.
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack());
  Run("wait-idle 1\n");
  Alert_ClearHistory();
  OpenRescoreDlg();  // nothing in the program opens it
  Run("wait-idle 1\n");
  ASSERT_NE(rescoreDlg, nullptr);
  ASSERT_NE(rescoreList, nullptr);
  ASSERT_EQ(g_RescoreStaves.size(), 1u) << "the made score's one stave";
  EXPECT_EQ(g_RescoreStaves[0].chosenVoices, 1) << "its voice 1, chosen";
  // A click left of the voice columns drops the stave, a second takes its
  // voices again.
  const tb::Rect row = tb::LCellRect(tb::Cell{0, 0}, rescoreList);
  const std::string name = std::to_string(row.left + 30) + " " + std::to_string((row.top + row.bottom) / 2);
  Run("click-in \"Rescore\" " + name + "\nwait-idle 1\n");
  EXPECT_EQ(g_RescoreStaves[0].chosenVoices, 0);
  Run("click-in \"Rescore\" " + name + "\nwait-idle 1\nclick-control \"Landscape\"\nwait-idle 1\n");
  EXPECT_EQ(g_RescoreStaves[0].chosenVoices, 1);
  EXPECT_TRUE(IsDlgButtonChecked(rescoreDlg, 11));
  Shoot("rescore.png", "Rescore");
  Run("click-control \"OK\"\nwait-idle 2\n");
  EXPECT_EQ(rescoreDlg, nullptr);
  ASSERT_TRUE(WindowExists(outputWin));
  for (const AlertRecord& a : Alert_History()) ADD_FAILURE() << "alert " << a.resourceId << " " << Uni_ToUTF8(a.params[0]);
  EXPECT_GT(openScan.pageWidth, openScan.pageHeight) << "laid out again in landscape";
  EXPECT_GE(CountKind(ChannelRecords(kStave), kBlockNote), 1) << "the stave's notes came back";
  Quit();
}

TEST_F(ObjectDialogsRun, AFingeringStoresItsFingersAsNibbles) {
  ASSERT_NO_FATAL_FAILURE(MakeScore());
  ASSERT_GE(CurrentScoreVersion, 3) << "the made score is a 16-bit one: three header bytes";
  const std::vector<int> notes = DrawnOfKind(kStave, kBlockNote);
  ASSERT_GE(notes.size(), 3u);
  Press("click", notes[2]);
  ASSERT_EQ(editrectn, notes[2]);
  CreateFingering();  // as the keypad's fingering does
  Run("wait-idle 1\n");
  ASSERT_NE(fingeringDlg, nullptr) << "a new fingering asks for its fingers";
  ControlRef first = GetDlgItem(fingeringDlg, 3), second = GetDlgItem(fingeringDlg, 4),
             third = GetDlgItem(fingeringDlg, 5);
  EXPECT_EQ(tb::GetControl32BitValue(first), 1) << "finger 1";
  EXPECT_EQ(tb::GetControl32BitValue(second), 1) << "the blank entry";
  EXPECT_EQ(tb::GetControl32BitMaximum(second), 11);
  tb::SetControl32BitValue(first, 10);
  tb::SetControl32BitValue(second, 4);
  Shoot("fingering.png", "Fingering");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(fingeringDlg, nullptr);
  const std::vector<uint8_t> fingering = FirstRecord(kBlockMisc, kMiscFingering);
  ASSERT_GE(fingering.size(), 6u) << "a fingering record was inserted";
  const uint8_t* fingers = MiscHeader(fingering.data(), CurrentScoreVersion).payload();
  EXPECT_EQ(fingeringSlot(fingers, 0), 10) << "10 in the low nibble";
  EXPECT_EQ(fingeringSlot(fingers, 1), 3) << "3 in the high one";
  for (int slot = 2; slot < 6; ++slot) EXPECT_EQ(fingeringSlot(fingers, slot), 0) << "none is 0, slot " << slot;

  // A double click on it shows the fingers again; the third to none.
  int drawn = -1;
  for (int n : DrawnOfKind(kStave, kBlockMisc))
    if (miscRecordType(drawn_records::recordAt(n)) == kMiscFingering) drawn = n;
  ASSERT_GE(drawn, 0);
  // Past the double-click time of the clicks before, so that the double
  // click is one and not the end of a triple one.
  Run("wait 0.6\n");
  Press("doubleclick", drawn);
  ASSERT_NE(fingeringDlg, nullptr);
  first = GetDlgItem(fingeringDlg, 3), second = GetDlgItem(fingeringDlg, 4), third = GetDlgItem(fingeringDlg, 5);
  EXPECT_EQ(tb::GetControl32BitValue(first), 10);
  EXPECT_EQ(tb::GetControl32BitValue(second), 4) << "finger 3 is the fourth entry";
  EXPECT_EQ(tb::GetControl32BitValue(third), 1) << "blank";
  tb::SetControl32BitValue(second, 1);
  Run("click-control \"Cancel\"\nwait-idle 1\n");
  EXPECT_EQ(fingeringDlg, nullptr);
  EXPECT_EQ(FirstRecord(kBlockMisc, kMiscFingering), fingering) << "Cancel keeps the fingers";
  ASSERT_NO_FATAL_FAILURE(SaveAndReadBack());
  Quit();
}

TEST_F(ObjectDialogsRun, TheSongsTimeSignatureGoesToEveryTrack) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  // Three tracks, the others copies of the first's settings.
  tunewrightTracks.nTracks = 3;
  for (int t = 1; t < 3; ++t) {
    TunewrightTrack& track = tunewrightTracks.track[t];
    track.timeSigNumerator = 2;
    track.timeSigDenominator = 2;
    track.sampleBlockDuration = 0.01;
  }
  tb::ClearMenuBar();
  tb::SetMenuBar(tb::GetNewMBar(176));
  Run("menu 13702\nwait-idle 1\n");
  ASSERT_NE(timesigDlg, nullptr) << "the wave view's time signature command";
  EXPECT_EQ(timesigDlgCaller, 1) << "for the song";
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(timesigDlg, 22))) << "no invisible time signature in the song";
  EXPECT_TRUE(IsDlgButtonChecked(timesigDlg, 6)) << "the current track's 4/4";
  Run("key escape\nwait-idle 1\n");
  EXPECT_EQ(timesigDlg, nullptr);
  EXPECT_EQ(timesigDlgCaller, 0) << "reset when it closes";

  // Opened for the score, then asked for by the song: the same dialog,
  // with its choice kept, now for the song.
  ASSERT_EQ(DoCommand(20910), tb::eventNotHandledErr);
  Run("wait-idle 1\n");
  ASSERT_NE(timesigDlg, nullptr) << "the score's time signature command";
  EXPECT_EQ(timesigDlgCaller, 0);
  const DialogRef open = timesigDlg;
  Run("click-control \"Common time\"\nmenu 13702\nwait-idle 1\n");
  EXPECT_EQ(timesigDlg, open) << "brought to the front";
  EXPECT_EQ(timesigDlgCaller, 1);
  EXPECT_TRUE(IsDlgButtonChecked(timesigDlg, 8)) << "the choice made for the score is still there";
  Shoot("timesig_song.png", "Time Signature");
  Run("key return\nwait-idle 1\n");
  EXPECT_EQ(timesigDlg, nullptr);
  EXPECT_EQ(timesigDlgCaller, 0) << "reset after the song's OK";
  for (int t = 0; t < 3; ++t) {
    const TunewrightTrack& track = tunewrightTracks.track[t];
    EXPECT_EQ(track.timeSigNumerator, 4) << t;
    EXPECT_EQ(track.timeSigDenominator, 4) << t;
    EXPECT_EQ(track.commonTimeSymbol, 1) << t;
  }
  Quit();
}

// A short wave opened as the Finder opens it gives the song its track and
// the wave view; the wave view's commands then act on the song.
class SongDialogsRun : public ObjectDialogsRun {
 protected:
  void OpenWave() {
    ASSERT_TRUE(ShellStartUp());
    const std::string wave = root + "/tones.wav";
    ASSERT_TRUE(WriteToneWave(wave, 44100, {440.0, 659.25}, 1.5));
    Run("open " + wave + "\nwait-idle 2\n");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (TQWaveLoadInProgress()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the analysis did not finish";
      tb::RunCurrentEventLoop(0.01);
    }
    Run("wait-idle 1\n");
    ASSERT_TRUE(WindowExists(waveviewWin));
    Run("menu 14701\nwait-idle 1\n");
    // The switch is animated: the mode holds both bits until it ends.
    const auto switched = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_TQNoteMode != 4u && std::chrono::steady_clock::now() < switched) tb::RunCurrentEventLoop(0.02);
    ASSERT_EQ(g_TQNoteMode, 4u) << "notes mode, where bars are added";
  }
};

TEST_F(SongDialogsRun, AddBarsRefusesZeroAnd1024AndInserts256Bars) {
  ASSERT_NO_FATAL_FAILURE(OpenWave());
  const uint32_t bars = TQCurrentTrack().nBarlines;
  Run("menu 13603\nwait-idle 1\n");
  ASSERT_NE(addbarsDlg, nullptr) << "the wave view's add-bars command";
  EXPECT_TRUE(IsDlgButtonChecked(addbarsDlg, 6)) << "the current track";
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(addbarsDlg, 7))) << "no track is selected";
  EXPECT_TRUE(IsDlgButtonChecked(addbarsDlg, 9)) << "filled with notes";
  EXPECT_EQ(FieldText(addbarsDlg, 4), "2");
  const int beeps = tb::BeepCount();
  Run("type \"0\"\nkey return\nwait-idle 1\nkey delete\ntype \"1024\"\nkey return\nwait-idle 1\n");
  EXPECT_EQ(tb::BeepCount(), beeps + 2) << "0 and 1024 beep";
  ASSERT_NE(addbarsDlg, nullptr);
  EXPECT_EQ(TQCurrentTrack().nBarlines, bars) << "nothing inserted";

  // 256 bars, not filled: the count reaches the song whole.
  Run("key delete\nkey delete\nkey delete\nkey delete\ntype \"256\"\n"
      "click-control \"Fill the new bars with notes\"\nwait-idle 1\n");
  EXPECT_FALSE(IsDlgButtonChecked(addbarsDlg, 9));
  Shoot("addbars_256.png", "Add Bars");
  Run("key return\nwait-idle 2\n");
  EXPECT_EQ(addbarsDlg, nullptr);
  const uint32_t now = TQCurrentTrack().nBarlines;
  EXPECT_GE(now, bars + 256) << "256 bars inserted";
  EXPECT_LE(now, bars + 258) << "and the bars the end of the wave had room for";

  // One undo takes them out again.
  Run("menu 13001\nwait-idle 2\n");
  EXPECT_EQ(TQCurrentTrack().nBarlines, bars) << "undone";
  Quit();
}

TEST_F(SongDialogsRun, TheKeySignatureCommandSetsTheTracksKeyWhileTheWaveViewIsOpen) {
  ASSERT_NO_FATAL_FAILURE(OpenWave());
  ASSERT_EQ(DoCommand(21004), tb::eventNotHandledErr);
  Run("wait-idle 1\n");
  ASSERT_NE(keysigDlg, nullptr);
  EXPECT_EQ(keysigDlgCaller, 1) << "for the current track";
  Run("click-control \"Sharps\"\nclick-in \"Key Signature\" 224 25\nkey delete\nkey delete\ntype \"3\"\n"
      "key return\nwait-idle 1\n");
  EXPECT_EQ(keysigDlg, nullptr);
  EXPECT_EQ(keysigDlgCaller, 0);
  EXPECT_EQ(TQCurrentTrack().keySignature, 3) << "three sharps";

  // Open again, it closes with the wave view (the project's question
  // answered without saving).
  ASSERT_EQ(DoCommand(21004), tb::eventNotHandledErr);
  Run("wait-idle 1\n");
  ASSERT_NE(keysigDlg, nullptr);
  Run("answer-alert 3\n");
  DoCommand(25302);  // the wave view's Close
  Run("wait-idle 1\n");
  EXPECT_FALSE(WindowExists(waveviewWin));
  EXPECT_EQ(keysigDlg, nullptr) << "closed with the wave view";
  Quit();
}

}  // namespace
