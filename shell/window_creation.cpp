// Window creators of the shell: the main toolbar strip, the toolbars glued
// above the document windows (with their buttons and the score toolbar's
// page counter), the loading screen and the keypad palette. Each brings an
// existing window forward or builds it from its window resource with the
// program's handler for it. The score window is made here with all its
// companions (CreateOutput, which the window layer calls when the score
// window is first opened); the wave view calls these for its toolbar.
#include <algorithm>
#include <iterator>

#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"
#include "platform/utf8.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/paths.h"
#include "runtime/runtime_calls.h"
#include "score/doc/page_management.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/scan_store.h"
#include "shell/keypad.h"
#include "shell/performance_window.h"
#include "song/view_state.h"
#include "shell/preferences.h"
#include "shell/shell.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"
#include "waveview/sub_toolbar.h"
#include "waveview/waveview_window.h"

tb::WindowRef loadingscreen = nullptr;

namespace {

const tb::EventTypeSpec kToolbarEvents[] = {
    {tb::kEventClassWindow, tb::kEventWindowUpdate}, {tb::kEventClassWindow, tb::kEventWindowShown},
    {tb::kEventClassMouse, tb::kEventMouseMoved},    {tb::kEventClassMouse, tb::kEventMouseDragged},
    {tb::kEventClassMouse, tb::kEventMouseDown},     {tb::kEventClassMouse, tb::kEventMouseUp},
};

// The floating windows' events (the keypad palette and the score window's
// tool windows): their bounds and close events as well.
const tb::EventTypeSpec kFloatingEvents[] = {
    {tb::kEventClassWindow, tb::kEventWindowUpdate},
    {tb::kEventClassWindow, tb::kEventWindowClose},
    {tb::kEventClassWindow, tb::kEventWindowBoundsChanging},
    {tb::kEventClassWindow, tb::kEventWindowBoundsChanged},
    {tb::kEventClassWindow, tb::kEventWindowShown},
    {tb::kEventClassMouse, tb::kEventMouseMoved},
    {tb::kEventClassMouse, tb::kEventMouseDragged},
    {tb::kEventClassMouse, tb::kEventMouseDown},
    {tb::kEventClassMouse, tb::kEventMouseUp},
};

constexpr short kPaletteWindow = 132;
constexpr int kPaletteTitle = 739;
constexpr short kToolbarWindow = 134;
constexpr uint32_t kOutputSubToolbarPlayKey = 30, kOutputSubToolbarStopKey = 40;  // command table keys

// The score toolbar's texts: the label before the page counter, the word
// between its two numbers, and the counter's first text.
constexpr short kPageLabel = 158, kPageOfLabel = 159, kPageCounterText = 652;
constexpr int kCounterFontStyle = 2;  // the window layer's 11-point plain control font
constexpr int kJustLeft = 0, kJustCentre = 1, kJustRight = -1;
constexpr int kButtonHeight = 22;   // pixels
constexpr int kAutoRepeatKind = 3;  // a button that repeats while held

constexpr short kOutImageWindow = 131;
constexpr short kScoreWindow = 128;
constexpr short kPerformanceWindow = 138;
constexpr short kPageImageWindow = 130;
constexpr short kWaveviewWindow = 129;

// The score window's events: its own set-up (kind 1004), activation,
// closing, drawing, resizing and dragging, the pointer and the keys.
const tb::EventTypeSpec kDocumentEvents[] = {
    {tb::kEventClassWindow, tb::kEventWindowInit},           {tb::kEventClassWindow, tb::kEventWindowActivated},
    {tb::kEventClassWindow, tb::kEventWindowDeactivated},    {tb::kEventClassWindow, tb::kEventWindowClose},
    {tb::kEventClassWindow, tb::kEventWindowUpdate},         {tb::kEventClassWindow, tb::kEventWindowBoundsChanging},
    {tb::kEventClassWindow, tb::kEventWindowBoundsChanged},  {tb::kEventClassWindow, tb::kEventWindowResizeStarted},
    {tb::kEventClassWindow, tb::kEventWindowResizeCompleted}, {tb::kEventClassWindow, tb::kEventWindowDragStarted},
    {tb::kEventClassWindow, tb::kEventWindowCollapsed},      {tb::kEventClassWindow, tb::kEventWindowExpanded},
    {tb::kEventClassWindow, tb::kEventWindowDragCompleted},  {tb::kEventClassWindow, tb::kEventWindowShown},
    {tb::kEventClassMouse, tb::kEventMouseMoved},            {tb::kEventClassMouse, tb::kEventMouseDragged},
    {tb::kEventClassMouse, tb::kEventMouseDown},             {tb::kEventClassMouse, tb::kEventMouseUp},
    {tb::kEventClassMouse, tb::kEventMouseWheelMoved},       {tb::kEventClassKeyboard, tb::kEventRawKeyDown},
    {tb::kEventClassKeyboard, tb::kEventRawKeyRepeat},
};

constexpr int kMenuBarHeight = 21;  // pixels kept free above a document window
// The score window's tool windows: their titles.
constexpr int kDetailTitle = 157, kRhythmErrorsTitle = 1263;

// Makes one of the strips that live around a document window from its
// window resource, attached to the document window when that one exists,
// with its handler, or brings it forward.
void CreateStripWindow(tb::WindowRef& bar, short resource, tb::WindowRef document, bool floating,
                       tb::EventHandlerProcPtr handler) {
  if (bar && tb::IsValidWindowPtr(bar)) {
    FW_ShowWindow(bar);
    FW_SelectWindow(bar);
    return;
  }
  bar = nullptr;
  const bool attached = WindowExists(document);
  FW_GetNewCWindow(&bar, resource, nullptr, floating, attached ? document : nullptr);
  if (!bar) return;
  tb::InstallWindowEventHandler(bar, handler, std::size(kToolbarEvents), kToolbarEvents, nullptr, nullptr);
  tb::ChangeWindowAttributes(bar, tb::kWindowNoShadowAttribute, 0);
  tb::SetWindowActivationScope(bar, tb::kWindowActivationScopeIndependent);
}

// A button of the command table by key, a group of its own unless placed.
void AddKey(OWNTB* bar, int* count, int gap, int width, int key, bool beside = false, uint8_t position = 1,
            uint8_t size = 1) {
  AddToOwnToolBarNew(bar, count, gap, width, kButtonHeight, key, beside, position, size);
}

// The scanned-page toolbar's buttons of scanning and page reading: read
// (with its menu arrow), find the staves, rescan and the preview's scan.
bool IsScanningKey(uint32_t key) { return key == 8 || key == 9 || key == 38 || key == 18 || key == 34; }
constexpr int16_t kButtonDisabled = 3;  // OWNTB::state of a shaded button

void AddSeparator(OWNTB* bar, int* count) {
  AddToOwnToolBar(bar, count, 2, 0, kButtonHeight, nullptr, u"", false, 0, 0);
}

std::u16string StringText(short id) {
  char16_t text[256] = {};
  UniLoadString(0, id, text, 256);
  return text;
}

std::string Utf8Text(short id) { return Utf8_FromUtf16(StringText(id)); }

// One of the page counter's texts in the score toolbar.
ControlRef CounterText(tb::WindowRef bar, int left, int right, const std::string& text, int justification) {
  ControlRef control = nullptr;
  const tb::ControlFontStyleRec style = CreateFontStyle(kCounterFontStyle, justification);
  if (tb::CreateStaticTextControl(bar, tb::Rect{5, int16_t(left), 19, int16_t(right)}, text,
                                  style.flags ? &style : nullptr, &control) != tb::noErr)
    return nullptr;
  tb::SetControlReference(control, kRefStaticText);
  return control;
}

}  // namespace

void CreateMainWin() { CreateStripWindow(mainWin, kToolbarWindow, nullptr, true, Event_Dispatcher_Toolbar); }

void CreateScannedBar() { CreateStripWindow(scannedBar, kToolbarWindow, scannedWin, false, Event_Dispatcher_Toolbar); }
void CreateOutputBar() { CreateStripWindow(outputBar, kToolbarWindow, outputWin, false, Event_Dispatcher_Toolbar); }
void CreateWaveviewBar() {
  CreateStripWindow(waveviewBar, kToolbarWindow, waveviewWin, false, Event_Dispatcher_Toolbar);
}
void CreateOutimageWin() {
  CreateStripWindow(outimageWin, kOutImageWindow, outputWin, false, Event_Dispatcher_OutImage);
}

void AddScannedToolbarButtons() {
  scannedTBn = 0;
  tb::GrafPtr saved = tb::GetPort();
  if (scannedBar && tb::IsValidWindowPtr(scannedBar)) tb::SetPort(tb::GetWindowPort(scannedBar));
  if (PreviewMode) {
    AddKey(scannedTB, &scannedTBn, 4, 27, 34, true);
  } else {
    AddKey(scannedTB, &scannedTBn, 4, 26, 8, true, 1, 2);  // read, and its menu arrow
    AddKey(scannedTB, &scannedTBn, 0, 8, 9, false, 2, 2);
    AddSeparator(scannedTB, &scannedTBn);
    AddKey(scannedTB, &scannedTBn, 2, 22, 10);  // page back, forward
    AddKey(scannedTB, &scannedTBn, 0, 22, 11);
    AddSeparator(scannedTB, &scannedTBn);
    AddKey(scannedTB, &scannedTBn, 2, 22, 13);  // zoom to fit, 50 and 100 per cent
    AddKey(scannedTB, &scannedTBn, 0, 22, 14);
    AddKey(scannedTB, &scannedTBn, 0, 22, 15);
    AddSeparator(scannedTB, &scannedTBn);
    AddKey(scannedTB, &scannedTBn, 2, 22, 16);  // turn upside down, clockwise, anticlockwise
    AddKey(scannedTB, &scannedTBn, 0, 22, 37);
    AddKey(scannedTB, &scannedTBn, 0, 22, 17);
    AddSeparator(scannedTB, &scannedTBn);
    AddKey(scannedTB, &scannedTBn, 2, 27, 38, true);  // find the staves
    AddSeparator(scannedTB, &scannedTBn);
    AddKey(scannedTB, &scannedTBn, 2, 27, 18, true);  // rescan
  }
  // Scanning and reading pages are not part of this program on Linux: their
  // buttons stay shaded.
  for (int i = 0; i < scannedTBn; ++i)
    if (IsScanningKey(scannedTB[i].key)) scannedTB[i].state = kButtonDisabled;
  tb::SetPort(saved);
}

void AddOutputToolbarButtons(bool orvandel, bool v4) {
  outputTBn = 0;
  tb::GrafPtr saved = tb::GetPort();
  const bool drawn = outputBar && tb::IsValidWindowPtr(outputBar);
  if (drawn) tb::SetPort(tb::GetWindowPort(outputBar));
  const int w158 = stringFromIDWidth(kPageLabel), w159 = stringFromIDWidth(kPageOfLabel);
  // The "Page" label, then room for the counter.
  AddToOwnToolBar(outputTB, &outputTBn, 6, w158 + 2, kButtonHeight, nullptr, StringText(kPageLabel).c_str(), false, 0,
                  0);
  AddToOwnToolBar(outputTB, &outputTBn, 37, w159 + 2, kButtonHeight, nullptr, u"", false, 0, 0);
  AddKey(outputTB, &outputTBn, 25, 22, 19);  // page back and forward repeat while held
  outputTB[outputTBn - 1].kind = kAutoRepeatKind;
  AddKey(outputTB, &outputTBn, 0, 22, 20);
  outputTB[outputTBn - 1].kind = kAutoRepeatKind;
  AddSeparator(outputTB, &outputTBn);
  AddKey(outputTB, &outputTBn, 2, 22, 26);  // zoom to fit, 100 and 200 per cent
  AddKey(outputTB, &outputTBn, 0, 22, 27);
  AddKey(outputTB, &outputTBn, 0, 22, 28);
  AddSeparator(outputTB, &outputTBn);
  AddKey(outputTB, &outputTBn, 2, 22, 21);  // save, send to the other programs, print
  if (orvandel) AddKey(outputTB, &outputTBn, 0, 27, 22, true);
  if (v4) AddKey(outputTB, &outputTBn, 0, 27, 23, true);
  AddKey(outputTB, &outputTBn, 0, 22, 24);
  AddSeparator(outputTB, &outputTBn);
  AddKey(outputTB, &outputTBn, 2, 27, 29, true);  // transpose
  AddSeparator(outputTB, &outputTBn);
  AddKey(outputTB, &outputTBn, 2, 22, 35);  // performance mode

  // The page counter: current page, "of", page count, on a sunken area.
  const int a = w158 + 9;
  if (drawn) {
    for (ControlRef* old : {&currpageIcon, &numpagesIcon})
      if (*old && tb::IsValidControlHandle(*old)) tb::DisposeControl(*old);
    currpageIcon = CounterText(outputBar, a + 5, a + 29, Utf8Text(kPageCounterText), kJustRight);
    CounterText(outputBar, a + 29, a + w159 + 39, Utf8Text(kPageOfLabel), kJustCentre);
    numpagesIcon = CounterText(outputBar, a + w159 + 39, a + w159 + 63, "", kJustLeft);
  }
  outputBarDentRect = tb::Rect{2, int16_t(a), 24, int16_t(a + w159 + 69)};
  AutoRepeat = 0;
  BeforeAutoRepeat = false;
  tb::SetPort(saved);
}

void AddWaveviewToolbarButtons(WaveviewToolbarOptions options) {
  const bool orvandel = options.orvandel, v4 = options.v4;
  waveviewTBn = 0;
  tb::GrafPtr saved = tb::GetPort();
  if (waveviewBar && tb::IsValidWindowPtr(waveviewBar)) tb::SetPort(tb::GetWindowPort(waveviewBar));
  AddKey(waveviewTB, &waveviewTBn, 4, 27, 4137, true);  // time signature, separate instruments
  AddKey(waveviewTB, &waveviewTBn, 0, 27, 4136, true);
  AddSeparator(waveviewTB, &waveviewTBn);
  AddKey(waveviewTB, &waveviewTBn, 2, 22, 4119);  // zoom 50, 100 and 200 per cent
  AddKey(waveviewTB, &waveviewTBn, 0, 22, 4120);
  AddKey(waveviewTB, &waveviewTBn, 0, 22, 4121);
  AddSeparator(waveviewTB, &waveviewTBn);
  AddKey(waveviewTB, &waveviewTBn, 2, 22, 4122);  // save, then send to the notation programs or make a score
  if (g_TQUIForScoring) {
    if (orvandel) AddKey(waveviewTB, &waveviewTBn, 0, 27, 4125, true);
    if (v4) AddKey(waveviewTB, &waveviewTBn, 0, 27, 4127, true);
    if (!orvandel && !v4) AddKey(waveviewTB, &waveviewTBn, 0, 27, 4112, true);
  }
  AddSeparator(waveviewTB, &waveviewTBn);
  AddKey(waveviewTB, &waveviewTBn, 2, 27, 29, true);  // transpose
  tb::SetPort(saved);
  Icon_SetShade(waveviewBar, 29, true);
  if (options.dimNoteMode) Icon_SetShade(waveviewBar, 4132, true);
}

namespace {

// A document window from its window resource with its handler, or null.
tb::WindowRef MakeDocumentWindow(short resource, tb::EventHandlerProcPtr handler) {
  tb::WindowRef made = nullptr;
  FW_GetNewCWindow(&made, resource, nullptr, false, nullptr);
  if (made)
    tb::InstallWindowEventHandler(made, handler, std::size(kDocumentEvents), kDocumentEvents, nullptr, nullptr);
  return made;
}

// A document window made to fill the screen below the menu bar, with its
// two scroll bars (laid out by its set-up event) and its toolbar along its
// top; gives the window's content rectangle.
tb::Rect FillScreenWithScrollBars(tb::WindowRef w, ControlRef* bars, void (*makeBar)(), tb::WindowRef& bar) {
  RECT area{};
  GetClientRect(nullptr, &area);
  area.top += kMenuBarHeight;
  SetWindowPos(w, 0, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  const tb::Rect none{0, 0, 0, 0};
  for (int slot : {1, 0}) {
    bars[slot] = nullptr;
    tb::CreateScrollBarControl(w, none, 0, 0, 0, 0, true, nullptr, &bars[slot]);
  }
  makeBar();
  tb::Rect content{};
  tb::GetWindowBounds(w, tb::kWindowContentRgn, &content);
  SetWindowPos(bar, 0, content.left + 1, content.top + 1, tb::Width(content), kToolbarHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return content;
}

}  // namespace

void CreateWaveviewWin() {
  if (WindowExists(waveviewWin)) return;
  if (tb::WindowRef made = MakeDocumentWindow(kWaveviewWindow, Event_Dispatcher_Waveview)) waveviewWin = made;
}

void CreateOutputWin() {
  if (WindowExists(outputWin)) {
    FW_ShowWindow(outputWin);
    FW_SelectWindow(outputWin);
    return;
  }
  if (tb::WindowRef made = MakeDocumentWindow(kScoreWindow, Event_Dispatcher_Output)) outputWin = made;
}

void CreatePerformanceWin() {
  if (WindowExists(performanceWin)) return;
  if (tb::WindowRef made = MakeDocumentWindow(kPerformanceWindow, Event_Dispatcher_Output)) performanceWin = made;
}

void CreateScanned() {
  if (WindowExists(scannedWin)) {
    FW_ShowWindow(scannedWin);
    FW_SelectWindow(scannedWin);
    return;
  }
  tb::WindowRef made = MakeDocumentWindow(kPageImageWindow, Event_Dispatcher_Scanned);
  if (!made) return;
  scannedWin = made;
  FillScreenWithScrollBars(scannedWin, scannedWinData, CreateScannedBar, scannedBar);
  AddScannedToolbarButtons();
  Wimp_SetScroll(scannedWin);
  for (tb::WindowRef w : {scannedWin, scannedBar})
    if (w && tb::IsValidWindowPtr(w)) FW_ShowWindow(w);
  FW_SelectWindow(scannedWin);
  tb::EventRef init = MakeWindowEvent(tb::kEventWindowInit, scannedWin);
  Event_Dispatcher_Scanned(nullptr, init, nullptr);
  tb::ReleaseEvent(init);
}

void CreateOutput() {
  const bool orvandel = OrvandelInstalled(), v4 = V4Installed();
  // The tool windows that work on the score; they stay hidden unless
  // their view setting shows them.
  CreateFloatingToolWindow(&detailToolWin, "Detail", kDetailTitle);
  CreateFloatingToolWindow(&rhythmerrorToolWin, "RhythmError", kRhythmErrorsTitle);
  if (ViewFullDetail && WindowExists(detailWin)) FW_ShowWindow(detailWin);
  if (ViewRhythmErrors && WindowExists(rhythmerrorWin)) FW_ShowWindow(rhythmerrorWin);
  if (WindowExists(outputWin)) {
    FW_SelectWindow(outputWin);
    return;
  }
  CreateOutputWin();
  if (!WindowExists(outputWin)) return;
  const tb::Rect content = FillScreenWithScrollBars(outputWin, outputWinData, CreateOutputBar, outputBar);
  AddOutputToolbarButtons(orvandel, v4);
  // The play and stop buttons over the page, built with each new window so
  // that they hold the icons loaded now.
  outputSubTBn = 0;
  AddToTQWVToolbar(outputSubTB, outputSubTBn, 0, 0, kOutputSubToolbarPlayKey);
  AddToTQWVToolbar(outputSubTB, outputSubTBn, 0, 24, kOutputSubToolbarStopKey);

  // The page-image strip directly under the toolbar.
  CreateOutimageWin();
  SetWindowPos(outimageWin, 0, content.left, content.top + kToolbarHeight, tb::Width(content),
               Runtime_Calls().GetScanWinHeight() + 2, SWP_NOZORDER | SWP_NOACTIVATE);

  fillPageNum();
  Wimp_SetScroll(outputWin);
  for (tb::WindowRef w : {outputWin, outputBar, outimageWin})
    if (w && tb::IsValidWindowPtr(w)) FW_ShowWindow(w);
  updatePageIcons();

  tb::EventRef init = MakeWindowEvent(tb::kEventWindowInit, outputWin);
  Event_Dispatcher_Output(nullptr, init, nullptr);
  tb::ReleaseEvent(init);
}

void CreateLoadingScreen() {
  if (loadingscreen && tb::IsValidWindowPtr(loadingscreen)) {
    FW_ShowWindow(loadingscreen);
    FW_SelectWindow(loadingscreen);
    return;
  }
  loadingscreen = nullptr;
  FW_GetNewCWindow(&loadingscreen, 133, nullptr, true, nullptr);
  if (!loadingscreen) return;
  const tb::EventTypeSpec events[] = {{tb::kEventClassWindow, tb::kEventWindowUpdate}};
  tb::InstallWindowEventHandler(loadingscreen, Event_Dispatcher_Loader, 1, events, nullptr, nullptr);
}

namespace {

constexpr short kDetailWindow = 135, kRhythmErrorWindow = 136;

// Brings the tool window forward, or makes it from its window resource.
tb::WindowRef CreateToolWindow(tb::WindowRef& window, short resource, tb::EventHandlerProcPtr handler) {
  if (window && tb::IsValidWindowPtr(window)) return window;
  window = nullptr;
  FW_GetNewCWindow(&window, resource, nullptr, true, nullptr);
  if (!window) return nullptr;
  tb::InstallWindowEventHandler(window, handler, std::size(kFloatingEvents), kFloatingEvents, nullptr, nullptr);
  tb::SetWindowActivationScope(window, tb::kWindowActivationScopeIndependent);
  return window;
}

}  // namespace

tb::WindowRef CreatePaletteWin() {
  if (paletteWin && tb::IsValidWindowPtr(paletteWin)) {
    FW_ShowWindow(paletteWin);
    FW_SelectWindow(paletteWin);
    return paletteWin;
  }
  return CreateToolWindow(paletteWin, kPaletteWindow, Event_Dispatcher_Toolbar);
}

tb::WindowRef CreateDetailWin() { return CreateToolWindow(detailWin, kDetailWindow, Event_Dispatcher_Detail); }
tb::WindowRef CreateRhythmErrorWin() {
  return CreateToolWindow(rhythmerrorWin, kRhythmErrorWindow, Event_Dispatcher_RhythmErrors);
}

void RegisterToolWindowCreators() {
  SetToolWindowCreator("OrvKeypad", CreatePaletteWin);
  SetToolWindowCreator("Detail", CreateDetailWin);
  SetToolWindowCreator("RhythmError", CreateRhythmErrorWin);
}

void OpenKeypadPalette() {
  const bool made = !paletteWin || !tb::IsValidWindowPtr(paletteWin);
  if (made) {
    paletteToolWin.width = g_ExtendedPalette ? kPaletteExtendedWidth : kPaletteStandardWidth;
    paletteToolWin.height = g_ExtendedPalette ? kPaletteExtendedHeight : kPaletteStandardHeight;
    if (!CreateFloatingToolWindow(&paletteToolWin, "OrvKeypad", kPaletteTitle)) return;
    createKeypad(g_ExtendedPalette);
    OrvVoice = -1;
    CurrOrvGrid = -1;
    std::fill(std::begin(OrvButtOn), std::end(OrvButtOn), false);
    ShowOrvPal(g_ExtendedPalette ? 5 : 0);
  }
  FW_ShowWindow(paletteWin);
  FW_SelectWindow(paletteWin);
  Window_ForceWholeRedraw(paletteWin);
}
