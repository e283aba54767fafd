// The dialog framework's placement, keys and wheel, the progress dialog
// (bar pixels, worker threads, busy cursor), the recording-device pop-up
// with no devices, the recording latency and path shortening, on the
// program's own dialog resources.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "audio_io/midi.h"
#include "audio_io/capture.h"
#include "dialogs/audio_prefs_pane.h"
#include "audio_io/capture_device.h"
#include "audio_io/midi.h"
#include "platform/audio_input.h"
#include "platform/midi_port.h"
#include "dialogs/dialog_framework.h"
#include "dialogs/new_song_dialog.h"
#include "dialogs/progress_dialog.h"
#include "platform/alerts.h"
#include "platform/resources.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/progress.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "spectrum/analysis_modes.h"

namespace {

// Runs the dialog code headless on the program's own resources: a test makes a dialog by its
// resource id, drives it with made-up events or direct calls, and reads back window bounds,
// control values, pixels or globals. SetUp resets the event loop, the windows and the alert
// history, which all tests share, so that no test sees what another left behind. Further down,
// ChoiceDialogsTest adds a record of the calls that the clef and symbol dialogs make to the score
// editor, and AnsweringCalls answers the modal warnings without a user. Tests that change device
// or processor globals save them first and put them back at the end.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::SetHeadless(true);
    // When loading fails, the fatal assertion leaves SetUp and googletest skips the test body but
    // still runs TearDown, which therefore has to work after a SetUp that stopped here.
    ASSERT_TRUE(Res_Load());
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    tb::SetDelayObserverForTesting([](uint32_t) {});
    Alert_ClearHistory();
    InstallProgressDialog();
  }
  void TearDown() override {
    // The progress dialog is closed before the windows are disposed of, because closing sets
    // progressDlg to null; the other order would leave it pointing at a disposed window.
    CloseProgressDialog();
    Progress_InstallDialog(nullptr);
    tb::SetDelayObserverForTesting({});
    tb::DisposeAllWindowsForTesting();
  }
  static tb::Rect Content(DialogRef d) {
    tb::Rect r;
    tb::GetWindowBounds(tb::GetDialogWindow(d), tb::kWindowContentRgn, &r);
    return r;
  }
};

// The free space is what remains after the dialog and a further 6 pixels. In an area 1440 wide and
// 900 high, a dialog of 400 by 96 lands (1440 - 400 - 6) / 2 = 517 from the left and (900 - 96 -
// 6) / 3 = 266 from the top.
TEST_F(DialogsTest, CentreDialogPutsTheTopAtAThirdOfTheFreeHeight) {
  DialogRef d = nullptr;
  ASSERT_EQ(FW_GetNewDialog(&d, kProgressDialogId, nullptr, false), 0);
  CentreDialog(d);
  RECT area;
  GetClientRect(nullptr, &area);
  const tb::Rect r = Content(d);
  const int w = tb::Width(r), h = tb::Height(r);
  EXPECT_EQ(r.left, area.left + (area.right - area.left - w - 6) / 2);
  EXPECT_EQ(r.top, area.top + (area.bottom - area.top - h - 6) / 3);
  EXPECT_EQ(w, 400) << "moved, not resized";
  FW_DisposeDialog(d);
}

// Rectangles here read top, left, bottom, right, and points read vertical first. The pointer {400,
// 700} thus gives left 700 - 200 = 500 and top 400 - 48 = 352. The pointer {300, 150} would give
// left -50, so that side is held at 2 while the top stays at 300 - 48 = 252.
TEST_F(DialogsTest, DialogUnderThePointerStaysTwoPixelsInsideTheBounds) {
  DialogRef d = nullptr;
  ASSERT_EQ(FW_GetNewDialog(&d, kProgressDialogId, nullptr, false), 0);
  const tb::Rect bounds{22, 0, 900, 1440};
  const int w = 400, h = 96;
  struct Case {
    const char* what;
    tb::Point pointer;
    int left, top;
  } cases[] = {
      {"in the middle: centred on the pointer", {400, 700}, 700 - w / 2, 400 - h / 2},
      {"at the top left corner", {0, 0}, 2, 24},
      {"at the bottom right corner", {899, 1439}, 1440 - w - 2, 900 - h - 2},
      {"just inside the left edge", {300, 150}, 2, 300 - h / 2},
  };
  for (const Case& c : cases) {
    PlaceDialogAt(d, c.pointer, bounds);
    const tb::Rect r = Content(d);
    EXPECT_EQ(r.left, c.left) << c.what;
    EXPECT_EQ(r.top, c.top) << c.what;
    EXPECT_EQ(tb::Width(r), w) << c.what;
  }
  // This system opens such dialogs centred, as every system from 10.7 on.
  MouseDialog(d);
  // The last case left the dialog off centre at the left edge, so a MouseDialog that moved nothing
  // would fail the comparison below.
  const tb::Rect placed = Content(d);
  CentreDialog(d);
  EXPECT_EQ(Content(d), placed);
  FW_DisposeDialog(d);
}

// The rows run against the sign of the delta and are multiplied by ten with Option: -3 with Option
// gives 30. Only axis 1, the vertical one, scrolls; a delta of 2 on axis 0 gives no rows.
TEST_F(DialogsTest, WheelScrollsOneRowOrTenWithOption) {
  struct Case {
    int delta;
    uint32_t modifiers;
    uint16_t axis;
    int rows;
  } cases[] = {{1, 0, 1, -1}, {-1, 0, 1, 1}, {1, tb::optionKey, 1, -10}, {-3, tb::optionKey, 1, 30}, {2, 0, 0, 0}};
  for (const Case& c : cases) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMouse, tb::kEventMouseWheelMoved);
    tb::SetParam(e, tb::kEventParamMouseWheelDelta, tb::typeSInt32, int32_t(c.delta));
    tb::SetParam(e, tb::kEventParamKeyModifiers, tb::typeUInt32, c.modifiers);
    tb::SetParam(e, tb::kEventParamMouseWheelAxis, tb::typeUInt16, c.axis);
    EXPECT_EQ(DialogWheelRows(e), c.rows) << c.delta << " axis " << c.axis;
    tb::ReleaseEvent(e);
  }
}

// The status tells who deals with the key. noErr means the handler swallowed it, so a letter or a
// minus sign never reaches the field; eventNotHandledErr passes it on, and the field itself then
// inserts the digit or deletes for backspace (8).
TEST_F(DialogsTest, NumericFieldSwallowsLettersAndTakesDigitsAndBackspace) {
  DialogRef d = nullptr;
  ASSERT_EQ(FW_GetNewDialog(&d, kNewSongDialogId, nullptr, true), 0);
  ControlRef root = SetEditTextControls(d, kNewSongDialogId);
  ASSERT_NE(root, nullptr);
  const int16_t field = 7;
  ASSERT_EQ(tb::SetKeyboardFocus(tb::GetDialogWindow(d), GetDlgItem(d, field), 1), tb::noErr);
  struct Case {
    char c;
    tb::OSStatus status;
  } cases[] = {{'a', tb::noErr}, {'-', tb::noErr}, {'5', tb::eventNotHandledErr}, {8, tb::eventNotHandledErr}};
  for (const Case& c : cases) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassKeyboard, tb::kEventRawKeyDown);
    tb::SetParam(e, tb::kEventParamKeyMacCharCodes, tb::typeChar, c.c);
    EXPECT_EQ(DialogStandardKey(d, e, {nullptr, nullptr, {field}}), c.status) << int(c.c);
    tb::ReleaseEvent(e);
  }
  // Return runs OK after the flash; Escape runs Cancel.
  int ok = 0, cancel = 0;
  tb::SetDialogCancelItem(d, 2);
  // Return (13) and Enter (3) both run OK and Escape (27) runs Cancel, hence two and one in the
  // counts below.
  for (char c : {char(13), char(3), char(27)}) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassKeyboard, tb::kEventRawKeyDown);
    tb::SetParam(e, tb::kEventParamKeyMacCharCodes, tb::typeChar, c);
    EXPECT_EQ(DialogStandardKey(d, e, {[&] { ++ok; }, [&] { ++cancel; }, {field}}), tb::noErr);
    tb::ReleaseEvent(e);
  }
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(cancel, 1);
  FW_DisposeDialog(d);
}

// The colour of a pixel of the progress bar, local to the dialog.
uint32_t BarPixel(int h, int v) {
  tb::GrafPtr port = tb::GetDialogPort(progressDlg);
  // rowBytes is in bytes and a pixel takes four, so a row of 1600 bytes is 400 words and the pixel
  // at h 10, v 2 is word 810. The mask drops the top byte, which holds no colour. The point has to
  // lie inside the port, as nothing checks it here.
  return port->words[size_t(v) * size_t(port->rowBytes / 4) + size_t(h)] & 0xFFFFFF;
}

TEST_F(DialogsTest, ProgressBarFillsHalfThenAllAndTheCursorIsFreedAfter) {
  // Starting from the watch makes the final check mean something: the arrow found after closing
  // must have been set by the dialog's own calls.
  tb::SetThemeCursor(tb::ThemeCursor::Watch);
  OpenProgressDialog(u"Exporting");
  ASSERT_NE(progressDlg, nullptr);
  tb::Rect bar;
  GetDialogItemRect(progressDlg, 2, &bar);
  const int v = (bar.top + bar.bottom) / 2;
  // At 50 the fill ends halfway, between the two sample points. A bar 300 wide starting at 50 is
  // sampled at 125 and 275, with the edge of the fill at 200.
  const int quarter = bar.left + tb::Width(bar) / 4, threeQuarters = bar.left + tb::Width(bar) * 3 / 4;
  UpdateProgressDialog(50);
  EXPECT_EQ(tb::GetControl32BitValue(progressControl), 50);
  EXPECT_NE(BarPixel(quarter, v), BarPixel(threeQuarters, v)) << "half the bar filled";
  // The filled colour is taken from the bar itself, so the test doesn't depend on the theme's
  // colours.
  const uint32_t filled = BarPixel(quarter, v);
  // Values outside 0 to 100 are held at the nearer end: 150 shows as 100 and, below, -5 as 0.
  UpdateProgressDialog(150);
  EXPECT_EQ(tb::GetControl32BitValue(progressControl), 100);
  EXPECT_EQ(BarPixel(threeQuarters, v), filled) << "the whole bar filled";
  UpdateProgressDialog(-5);
  EXPECT_EQ(tb::GetControl32BitValue(progressControl), 0);
  CloseProgressDialog();
  EXPECT_EQ(progressDlg, nullptr);
  EXPECT_EQ(tb::CurrentThemeCursor(), tb::ThemeCursor::Arrow);
}

TEST_F(DialogsTest, ProgressCallsFromAWorkerDoNothingAndTheMainThreadStillWorks) {
  std::thread worker([] {
    OpenProgressDialog(u"Analysing");
    UpdateProgressDialog(40);
    CloseProgressDialog();
  });
  // The join comes before progressDlg is read, so the worker can't still be running while the main
  // thread looks at it.
  worker.join();
  EXPECT_EQ(progressDlg, nullptr);
  // Without a dialog, update and close do nothing.
  UpdateProgressDialog(40);
  CloseProgressDialog();
  OpenProgressDialog(u"First");
  ASSERT_NE(progressDlg, nullptr);
  const DialogRef first = progressDlg;
  // With a dialog open, an update from a worker leaves the bar at 0 and a close from a worker
  // leaves the same dialog in place.
  std::thread([] { UpdateProgressDialog(70); }).join();
  EXPECT_EQ(tb::GetControl32BitValue(progressControl), 0);
  std::thread([] { CloseProgressDialog(); }).join();
  EXPECT_EQ(progressDlg, first);
  // A second open retitles the one dialog.
  OpenProgressDialog(u"Second");
  EXPECT_EQ(progressDlg, first);
  // The text is looked for in every control rather than under an item number. The three dots are
  // added by the opening, which was given only "Second".
  bool shown = false;
  for (ControlRef c : tb::GetWindowControls(tb::GetDialogWindow(progressDlg)))
    shown = shown || tb::GetControlText(c) == "Second...";
  EXPECT_TRUE(shown) << "the first line shows the second text";
  UpdateProgressDialog(70);
  EXPECT_EQ(tb::GetControl32BitValue(progressControl), 70);
}

// One core seeking one note works in blocks of 256 samples; more cores or more notes bring the
// block down to 128. The globals are restored at the end, and the checks are EXPECTs so that a
// failure still gets there.
TEST_F(DialogsTest, RecordingLatencyFollowsTheCoresAndTheNotesSought) {
  const int cores = g_NumberOfProcessorCores, notes = g_TQMaxSimultaneousNotes;
  const bool mono = TQMonophonic;
  // Held at false so that the setting the program started with can't enter the result.
  TQMonophonic = false;
  struct Case {
    int cores, notes;
    int block;  // samples
  } cases[] = {{1, 1, 256}, {1, 4, 128}, {4, 1, 128}, {8, 4, 128}};
  for (const Case& c : cases) {
    g_NumberOfProcessorCores = c.cores;
    g_TQMaxSimultaneousNotes = c.notes;
    const float latency = calculateLatencyFromPrefs(false);
    // The block times a power of two, in seconds of 22050 Hz.
    const double blocks = latency * 22050.0 / c.block;
    EXPECT_GE(blocks, 1.0) << c.cores << " cores, " << c.notes << " notes";
    // Rounding the logarithm finds the nearest power of two: 16 blocks give 4 and then 16 again,
    // while 24 would give 32 and fail. The tolerance takes up the rounding of the float.
    EXPECT_NEAR(blocks, std::exp2(std::round(std::log2(blocks))), 1e-3) << c.cores << " cores";
    EXPECT_LE(blocks, 256.0);
  }
  // Halving the bin spacing until 82.5 Hz is resolved ends at the same
  // spacing whichever block it starts from: 4096 samples.
  g_NumberOfProcessorCores = 1;
  g_TQMaxSimultaneousNotes = 1;
  EXPECT_NEAR(calculateLatencyFromPrefs(false), 4096.0 / 22050.0, 1e-6);
  g_NumberOfProcessorCores = 4;
  EXPECT_NEAR(calculateLatencyFromPrefs(false), 4096.0 / 22050.0, 1e-6);
  g_NumberOfProcessorCores = cores;
  g_TQMaxSimultaneousNotes = notes;
  TQMonophonic = mono;
}

// One index runs over both kinds of device, and the number of MIDI inputs is subtracted for an
// audio input. With two MIDI inputs, index 1 is the second of them and index 2 is audio input 2 -
// 2 = 0.
TEST_F(DialogsTest, DeviceChoiceCountsMIDIInputsFirst) {
  const int audio = g_nInputDevices, midi = g_nMIDIInputDevices;
  g_nMIDIInputDevices = 2;
  g_nInputDevices = 1;
  setRecordingDevice(2);
  EXPECT_FALSE(g_TQMIDIDeviceSelected);
  EXPECT_EQ(g_TQCurrentInputDevice, 0);
  setRecordingDevice(1);
  EXPECT_TRUE(g_TQMIDIDeviceSelected);
  EXPECT_EQ(g_TQCurrentMIDIInputDevice, 1);
  // Goes back to the audio input while the counts still make index 2 valid, so that the MIDI flag
  // isn't left set for later tests.
  setRecordingDevice(2);
  g_nInputDevices = audio;
  g_nMIDIInputDevices = midi;
}

TEST_F(DialogsTest, WithoutDevicesThePopUpShowsOneDisabledItem) {
  DialogRef d = nullptr;
  ASSERT_EQ(FW_GetNewDialog(&d, 1019, nullptr, false), 0);
  ASSERT_EQ(tb::AppendDITL(d, 1020), tb::noErr);
  // Appended items are numbered after the dialog's own, which are three here, so an item of list
  // 1020 is found at its number plus 3.
  ControlRef popup = GetDlgItem(d, 3 + kRecordingDeviceItem);
  ASSERT_NE(popup, nullptr);
  setupRecordingDeviceCombo(popup);
  ASSERT_EQ(g_nInputDevices + g_nMIDIInputDevices, 0) << "no capture devices in tests";
  tb::MenuRef menu = nullptr;
  tb::GetControlData(popup, 0, tb::kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(tb::CountMenuItems(menu), 1);
  EXPECT_EQ(tb::GetMenuItemText(menu, 1), "No recording device");
  EXPECT_FALSE(tb::IsControlActive(popup));
  FW_DisposeDialog(d);
}

// The menu's value counts from 1 over both kinds of input, MIDI first. Audio input 0 after one
// MIDI source is therefore entry 2, and the MIDI source itself is entry 1.
TEST_F(DialogsTest, ThePopUpNamesTheMIDISourcesFirstThenTheAudioInputs) {
  const audio_input::Source source = audio_input::CurrentSource();
  const bool active = g_TQApplicationActive, midiChosen = g_TQMIDIDeviceSelected;
  // The in-memory input and MIDI source give fixed names and counts, whatever devices the machine
  // has.
  audio_input::UseSource(audio_input::Source::kMemory);
  MidiPort_UseMemory(true);
  g_TQApplicationActive = true;
  g_TQMIDIDeviceSelected = false;
  g_TQCurrentInputDevice = 0;
  DialogRef d = nullptr;
  ASSERT_EQ(FW_GetNewDialog(&d, 1019, nullptr, false), 0);
  ASSERT_EQ(tb::AppendDITL(d, 1020), tb::noErr);
  ControlRef popup = GetDlgItem(d, 3 + kRecordingDeviceItem);
  ASSERT_NE(popup, nullptr);
  // Fetches the menu anew at each call, as a new setup may have given the pop-up another one. Menu
  // items count from 1, and a missing menu reads as an empty list.
  auto items = [&] {
    tb::MenuRef menu = nullptr;
    tb::GetControlData(popup, 0, tb::kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr);
    std::vector<std::string> texts;
    for (int i = 1; menu && i <= tb::CountMenuItems(menu); ++i) texts.push_back(tb::GetMenuItemText(menu, int16_t(i)));
    return texts;
  };
  setupRecordingDeviceCombo(popup);
  EXPECT_EQ(items(), (std::vector<std::string>{"MIDI: Test source", "Audio: In-memory input"}));
  EXPECT_TRUE(tb::IsControlActive(popup));
  EXPECT_EQ(tb::GetControl32BitValue(popup), 2) << "the audio input follows the one MIDI source";
  setRecordingDevice(0);
  setupRecordingDeviceCombo(popup);
  EXPECT_EQ(tb::GetControl32BitValue(popup), 1) << "the MIDI source chosen";
  // Without the audio half only the audio inputs are offered.
  g_TQApplicationActive = false;
  setupRecordingDeviceCombo(popup);
  EXPECT_EQ(items(), std::vector<std::string>{"Audio: In-memory input"});
  // Neither kind of input: the one disabled item.
  audio_input::UseSource(audio_input::Source::kNone);
  MidiPort_UseMemory(false);
  setupRecordingDeviceCombo(popup);
  EXPECT_EQ(items(), std::vector<std::string>{"No recording device"});
  EXPECT_FALSE(tb::IsControlActive(popup));
  FW_DisposeDialog(d);
  audio_input::UseSource(source);
  g_TQApplicationActive = active;
  g_TQMIDIDeviceSelected = midiChosen;
  // The lists are rebuilt only after the source is put back, so that the device counts agree with
  // it. The test without devices expects them to add up to zero.
  enumerateRecordingDevices();
  enumerateMIDIRecordingDevices();
}

// The limit counts the three dots. At 20, the name with its colon takes 9 and the dots 3, which
// leaves 8 for the beginning, "Disc:Mus". At 24, the long name takes 21 with its colon and nothing
// of the beginning fits. At 10, the name itself is cut at the end.
TEST_F(DialogsTest, LongPathsKeepTheirBeginningAndLastComponent) {
  struct Case {
    std::u16string path;
    int max;
    std::u16string shown;
  } cases[] = {
      {u"Disc:Music:Songs:tune.ttw", 40, u"Disc:Music:Songs:tune.ttw"},
      {u"Disc:Music:Songs:tune.ttw", 20, u"Disc:Mus...:tune.ttw"},
      {u"Disc:Music:Songs:a-very-long-name.ttw", 24, u"...:a-very-long-name.ttw"},
      {u"Disc:Music:Songs:a-very-long-name.ttw", 10, u"...:a-very"},
  };
  for (const Case& c : cases) {
    std::u16string buffer = c.path;
    // The path is shortened in place, so the buffer carries its own terminator, which is counted
    // in the size passed on.
    buffer.push_back(0);
    LongToshortPath(buffer.data(), int(buffer.size()), c.max);
    // Reading through c_str stops at the first terminator, which leaves out whatever remains of
    // the longer path behind it.
    EXPECT_EQ(std::u16string(buffer.c_str()), c.shown) << c.max;
  }
}

}  // namespace

#include "dialogs/choice_dialogs.h"
#include "dialogs/dialog_calls_null.h"

namespace {

// The score editor's side of the choices, as a record of what was asked.
class RecordingCalls : public NullDialogCalls {
 public:
  // The row the clef dialog should select when it opens.
  int ClefDefaultSelection(int) override { return 6; }
  bool MaintainNotePitches() override { return keep; }
  void SetMaintainNotePitches(bool k) override { keep = k; }
  void CreateClef(int kind) override { clefs.push_back(kind); }
  void CreateSymbol(int code) override { symbols.push_back(code); }
  // Starts true so that box 5 opens checked; the test then clears the box and expects false here
  // after OK.
  bool keep = true;
  std::vector<int> clefs, symbols;
};

// Puts the recording calls between the dialogs and the score editor. A test reads from them what
// OK asked for, and empty lists show that nothing was inserted.
class ChoiceDialogsTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    Dialogs_InstallCalls(&calls);
  }
  // Closes whatever a test that stopped early left open, while the calls are still installed. The
  // pointer to them is then withdrawn, because the record goes away with the fixture. After a test
  // that closed its own dialogs, the cancels find nothing open.
  void TearDown() override {
    ClefDlgCancel(nullptr);
    SymbolDlgCancel(nullptr);
    Dialogs_InstallCalls(nullptr);
    DialogsTest::TearDown();
  }
  // The search starts at the given cell, itself included, and moves the cell to the first selected
  // one, so its v is the row. Without a selection the result is -1.
  static int Selected(ListHandle list) {
    tb::Cell cell{0, 0};
    return tb::LGetSelect(true, &cell, list) ? cell.v : -1;
  }
  RecordingCalls calls;
};

TEST_F(ChoiceDialogsTest, ClefOKWithoutARowDoesNothingAndWithOneInsertsIt) {
  OpenClefDlg();
  ASSERT_NE(clefDlg, nullptr);
  ASSERT_NE(clefList, nullptr);
  EXPECT_EQ(tb::LRowCount(clefList), kClefRows);
  EXPECT_EQ(Selected(clefList), 6) << "the clef the selection suggests";
  EXPECT_TRUE(IsDlgButtonChecked(clefDlg, 5));
  const DialogRef open = clefDlg;
  OpenClefDlg();
  EXPECT_EQ(clefDlg, open) << "a second opening brings it forward";
  // Clears the suggested row, the only one selected, to reach the case of OK without a choice.
  tb::LSetSelect(false, tb::Cell{6, 0}, clefList);
  int chosen = -1;
  ClefDlgOK(nullptr, &chosen);
  EXPECT_EQ(clefDlg, open) << "no row: the dialog stays";
  EXPECT_TRUE(calls.clefs.empty());
  EXPECT_EQ(chosen, -1);
  tb::LSetSelect(true, tb::Cell{3, 0}, clefList);
  // The box is read only on OK, so the change reaches keep through SetMaintainNotePitches when the
  // dialog closes.
  CheckButton(clefDlg, 5, false);
  ClefDlgOK(nullptr, &chosen);
  EXPECT_EQ(clefDlg, nullptr);
  EXPECT_EQ(clefList, nullptr);
  EXPECT_EQ(calls.clefs, std::vector<int>{3});
  EXPECT_EQ(chosen, 3);
  EXPECT_FALSE(calls.keep) << "box 5 is kept";
}

TEST_F(ChoiceDialogsTest, SymbolStartsOnTheSegnoAndInsertsTheRowsCode) {
  // The second round shows that a cancelled dialog opens again, on the first row as before.
  for (int round = 0; round < 2; ++round) {
    OpenSymbolDlg();
    ASSERT_NE(symbolList, nullptr);
    EXPECT_EQ(tb::LRowCount(symbolList), kSymbolRows);
    EXPECT_EQ(Selected(symbolList), 0) << "the segno";
    SymbolDlgCancel(nullptr);
    EXPECT_EQ(symbolDlg, nullptr);
  }
  EXPECT_TRUE(calls.symbols.empty()) << "Cancel inserts nothing";
  OpenSymbolDlg();
  // The down arrow moves the selection: the coda, then the trill.
  for (int i = 0; i < 2; ++i) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassKeyboard, tb::kEventRawKeyDown);
    tb::SetParam(e, tb::kEventParamKeyCode, tb::typeUInt32, uint32_t(tb::kVKDownArrow));
    // noErr shows that the dialog used the key itself. Only the key code is set, without a
    // character, as the arrow is recognised by its code.
    EXPECT_EQ(SymbolDlgProc(nullptr, e, nullptr), tb::noErr);
    tb::ReleaseEvent(e);
  }
  EXPECT_EQ(Selected(symbolList), 2);
  SymbolDlgOK_wrap();
  EXPECT_EQ(symbolDlg, nullptr);
  EXPECT_EQ(calls.symbols, std::vector<int>{211}) << "the trill's code";
  EXPECT_EQ(SymbolCodeOfRow(0), 225);
  // Row 8 is the last with a code; row 9 gives -1, as no symbol stands there.
  EXPECT_EQ(SymbolCodeOfRow(8), 209);
  EXPECT_EQ(SymbolCodeOfRow(9), -1);
}

}  // namespace

#include "dialogs/warning_dialogs.h"

namespace {

// Answers every warning with one item, as a user pressing its key would,
// and notes the help pages asked for.
class AnsweringCalls : public NullDialogCalls {
 public:
  explicit AnsweringCalls(int16_t item) : item_(item) {}
  // Returning true ends the modal loop with the item set here; false leaves the event to the usual
  // handling.
  bool ModalEventFilter(tb::DialogRef, tb::EventRecord* event, int16_t* itemHit) override {
    if (event->what != tb::activateEvt) return false;  // the first event the filter hears
    *itemHit = item_;
    return true;
  }
  // Every kind of warning shares the one flag, and the dialog gets its address so that it could
  // change it.
  bool* WarningFlag(int) override { return &flag; }
  // The name is copied into the list, so it can be compared after the warning has returned.
  void OpenHelpPage(const char16_t* leaf) override { pages.push_back(leaf); }
  bool flag = true;
  std::vector<std::u16string> pages;

 private:
  int16_t item_;
};

// Item 1 makes the warning return true and open the help page; item 2 makes it return false, with
// no page and the flag untouched.
TEST_F(DialogsTest, TheAccuracyWarningsOKOpensTheScanningTips) {
  for (auto show : {ShowAccuracyWarningModalDlg, ShowBadStavesWarningModalDlg}) {
    AnsweringCalls ok(1), cancel(2);
    Dialogs_InstallCalls(&ok);
    EXPECT_TRUE(show());
    EXPECT_EQ(ok.pages, std::vector<std::u16string>{u"ScanTipsL.htm"});
    Dialogs_InstallCalls(&cancel);
    EXPECT_FALSE(show());
    EXPECT_TRUE(cancel.pages.empty()) << "the second button only closes";
    EXPECT_TRUE(cancel.flag);
    EXPECT_EQ(warningDlg, nullptr);
    // Both answerers are locals of this round, so the pointer is withdrawn before they go out of
    // scope.
    Dialogs_InstallCalls(nullptr);
  }
}

}  // namespace

#include "dialogs/preferences_dialog.h"

namespace {

TEST_F(DialogsTest, ADialogThatCannotBeMadeIsReportedAndLeftClosed) {
  // A pointer that isn't null at the start, never followed, so that the null found afterwards must
  // have been written by MakeDialog.
  DialogRef d = reinterpret_cast<DialogRef>(1);
  EXPECT_FALSE(MakeDialog(&d, 9999, false, ProgressDlgProc, kModelessDialogKinds, 0));
  EXPECT_EQ(d, nullptr) << "the pointer stays null";
  const auto history = Alert_History();
  // SetUp cleared the history, so the single alert is the one for this failure.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_NE(history[0].params[0].find(u"9999"), std::u16string::npos) << "the message names the dialog";
}

TEST_F(DialogsTest, PreferenceTextsStayInsideTheirPanesTable) {
  ResetPrefsChecks();
  Prefs_SetText(37, u"15");
  char16_t text[16] = {};
  Prefs_GetText(37, text, 16);
  EXPECT_EQ(std::u16string(text), u"15");
  // Items outside the table, or beyond the 64 entries of a pane (the
  // driver latency slider is control 5031), are ignored and read as empty.
  for (int icon : {124, 129, 5031, -1, 9999}) {
    Prefs_SetText(icon, u"99");
    // The buffer still holds "15" in the first round, so an empty result shows that the call
    // writes a terminator even for an item it ignores.
    Prefs_GetText(icon, text, 16);
    EXPECT_EQ(std::u16string(text), u"") << icon;
  }
  // A text longer than an entry is cut, never written past it.
  const std::u16string longText(200, u'7');
  Prefs_SetText(37, longText.c_str());
  // Larger than the 200 characters stored, so the cut seen below comes from the table's entry and
  // not from this buffer. One unit of the entry is left for the terminator.
  char16_t big[256] = {};
  Prefs_GetText(37, big, 256);
  EXPECT_EQ(std::u16string(big), std::u16string(kPrefsTextUnits - 1, u'7'));
}

}  // namespace
