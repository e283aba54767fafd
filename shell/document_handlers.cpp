// The handlers of the two score-side document windows: the score window
// (and its full-screen performance window) and the scanned-page window.
// They turn toolbox mouse and key events into the program's click and key
// blocks for the routers, draw on update events under the drawing lock,
// install the window's menu bar while it is active and bring back the
// start-up bar when it stops being active, keep the toolbar and the
// page-image strip glued to the window, and close the window with all that
// belongs to it. What is drawn and what a click does are the score side's.
#include <algorithm>
#include <cstdlib>

#include "FileExporting/score_playback.h"
#include "dialogs/object_dialogs.h"
#include "dialogs/warning_dialogs.h"
#include "platform/toolbox/control.h"
#include "runtime/dialog_items.h"
#include "runtime/keyboard.h"
#include "runtime/managed_windows.h"
#include "runtime/threads/threads.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_management.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_backup.h"
#include "score/editor/performance_mode.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/render/page_image_strip.h"
#include "score/render/score_renderer.h"
#include "score/render/window_redraw.h"
#include "shell/keypad.h"
#include "shell/menu_bars.h"
#include "shell/preferences.h"
#include "shell/routing.h"
#include "score/render/instrument_buttons.h"
#include "shell/shell.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"
#include "waveview/sub_toolbar.h"
#include "waveview/waveview_window.h"

// Walks the window list and lets the first window that counts decide. Hidden windows, floating
// ones and the companions are passed over, so a toolbar or palette lying on top of the document
// doesn't stop it from being the front one. With no countable window the answer is false.
bool IsFrontDocument(tb::WindowRef w) {
  for (tb::WindowRef front : tb::GetWindowList()) {
    if (!tb::IsWindowVisible(front) || tb::GetWindowClass(front) == tb::kFloatingWindowClass) continue;
    bool companion = false;
    for (tb::WindowRef c : {mainWin, outputBar, scannedBar, waveviewBar, outimageWin, viewpagesPane, paletteWin,
                            detailWin, rhythmerrorWin, TQMeterWin})
      companion = companion || (c && c == front);
    if (!companion) return front == w;
  }
  return false;
}

namespace {

// The icon number of the instrument button holding the point (window
// pixels with the scroll added): its index + 4, -1 for none.
int InstrumentButtonAt(int x, int y) {
  // Point takes the vertical value first, hence y before x. Window pixels plus scroll can pass 16
  // bits, so both are clamped: a y of 40000 becomes 32767, where a bare cast would wrap to -25536.
  const tb::Point p{int16_t(std::clamp(y, INT16_MIN, INT16_MAX)), int16_t(std::clamp(x, INT16_MIN, INT16_MAX))};
  const int n = std::clamp<int>(ninstbutts, 0, kInstrumentButtons);
  // The lowest index wins if rectangles overlap; a point in the third rectangle, index 2, gives 6.
  for (int i = 0; i < n; ++i)
    if (tb::PtInRect(p, instbuttrect[i])) return i + 4;
  return -1;
}

constexpr int kGrowBoxInset = 15;                              // pixels kept free of the companions at the right
constexpr int kWheelStep = 40;                                 // pixels per wheel unit
constexpr int kWheelStepOption = 400;                          // with Option held
constexpr int kControlScoreReference = 288;                    // the score toolbar's page-counter texts
// Position and size both take effect with these flags; just the stacking order and the activation
// stay as they are.
constexpr uint32_t kMoveOnly = SWP_NOZORDER | SWP_NOACTIVATE;  // flags 12
// The position arguments are ignored with these flags, so callers pass 0, 0.
constexpr uint32_t kSizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;  // flags 13

bool Present(tb::WindowRef w) { return w && tb::IsValidWindowPtr(w); }

// The state each document handler keeps between its calls.
struct DocumentState {
  // Set when the window is expanded and used up by the next event of any class that reaches
  // Dispatch.
  bool toolbarsToFront = false;
  // True while Activate runs its main steps, so that an activation event arriving in the middle is
  // turned down instead of starting it again.
  bool activating = false;
  // Kept per document, so presses in one window don't enter the click count of the other.
  ClickTracker clicks;
};
DocumentState s_output, s_scanned;

// Puts the companions in front of the window: the strip and then the
// toolbar for the score window, the toolbar for the scanned-page window.
void CompanionsToFront(bool score) {
  if (score) {
    if (Present(outimageWin)) SendInFront(outimageWin, outputWin);
    if (Present(outputBar)) SendInFront(outputBar, outputWin);
  } else if (Present(scannedBar)) {
    SendInFront(scannedBar, scannedWin);
  }
}

void RedrawToolbar(tb::WindowRef bar) {
  if (Present(bar)) Window_ForceWholeRedraw(bar);
}

// Scroll bars: the horizontal one along the bottom, the vertical one along
// the right, each ending short of the grow box.
void LayOutScrollBars(ControlRef* bars, const RECT& client) {
  // Entry 0 is the vertical bar and entry 1 the horizontal one; either may be null once the window
  // is gone. For a client area of 800 by 600 the horizontal bar goes to (-1, 585) with width 787,
  // and the vertical one to (785, -1) with height 588. Starting at -1 puts the outer border pixel
  // outside the window.
  if (bars[1]) {
    tb::MoveControl(bars[1], -1, client.bottom - kGrowBoxInset);
    tb::SizeControl(bars[1], client.right - 13, 16);
  }
  if (bars[0]) {
    tb::MoveControl(bars[0], client.right - kGrowBoxInset, -1);
    tb::SizeControl(bars[0], 16, client.bottom - 12);
  }
}

// The toolbar (and the score window's strip) follow the window's content.
void LayOutCompanions(tb::WindowRef window, tb::WindowRef bar, bool withStrip) {
  RECT r{}, client{};
  GetWindowRect(window, &r);
  GetClientRect(window, &client);
  // Measured from the outer window rectangle in screen pixels, the same coordinates the companions
  // are placed in below. The scroll bars use the client rectangle instead.
  const int width = r.right - r.left - kGrowBoxInset;
  if (Present(bar)) {
    SetWindowPos(bar, 0, r.left, r.top, width, kToolbarHeight, kMoveOnly);
    RECT barClient{};
    GetClientRect(bar, &barClient);
    // The last four pixels at the toolbar's right end are marked for redrawing. For the score
    // window the mark goes on the document itself, for the scanned page on the toolbar.
    tb::WindowRef target = withStrip ? window : bar;
    tb::InvalWindowRect(target,
                        tb::Rect{0, int16_t(barClient.right - 4), int16_t(barClient.bottom), int16_t(barClient.right)});
  }
  if (withStrip && Present(outimageWin)) {
    RECT strip{};
    GetClientRect(outimageWin, &strip);
    // The strip starts where the toolbar ends and keeps its own height; just its width follows the
    // window.
    SetWindowPos(outimageWin, 0, r.left, r.top + kToolbarHeight, width, strip.bottom, kMoveOnly);
  }
  LayOutScrollBars(withStrip ? outputWinData : scannedWinData, client);
}

void DrawUpdate(tb::WindowRef window, int x, int y, bool score) {
  // The bounds must be taken before the WindowUpdate is made, because beginning an update normally
  // empties the invalid region. The score window redraws just that region's box, the scanned page
  // its whole client area.
  RECT bounds{};
  if (score)
    GetInvalidatedRegion(window, &bounds);
  else
    GetClientRect(window, &bounds);
  WindowUpdate update(window);
  WindowRedrawRect(window, x, y, GlobalDC, bounds);
  // The controls are drawn after the page, so the page can't paint over the scroll bars. The
  // colours are set first because control drawing picks up the current ones.
  if (score) {
    Wimp_SetColour(1);
    tb::RGBBackColor(tb::RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    Wimp_SetColour(7);
    tb::DrawControls(window);
  }
}

void Activate(tb::WindowRef window, bool score) {
  DocumentState& state = score ? s_output : s_scanned;
  tb::WindowRef other = score ? scannedWin : outputWin;
  // The other document is made inactive before this one installs its menu bar. In the opposite
  // order its deactivation could come after the new bar and disturb it.
  if (WindowExists(other) && tb::IsWindowVisible(other)) tb::ActivateWindow(other, false);
  state.activating = true;
  if (score) {
    InstallOutputMenuBar();
    CompanionsToFront(true);
    RedrawToolbar(outputBar);
    // The keypad goes with the score window when its setting shows it: made
    // with the first score window, shown again after a deactivation hid it.
    if (ViewPalette && !g_PerformanceMode) OpenKeypadPalette();
  } else {
    InstallScannedMenuBar();
    CompanionsToFront(false);
  }
  state.activating = false;
  (void)window;
}

// A window other than a modal dialog (class 3 or 4) coming to the front
// takes the document's menu bar away.
bool ModalInFront() {
  // With no front window at all the answer is false, so a deactivation then does give up the
  // document's menu bar. A modal dialog in front leaves it installed, ready for when the dialog
  // closes.
  tb::WindowRef front = tb::FrontWindow();
  if (!front) return false;
  tb::WindowClass c = tb::GetWindowClass(front);
  return c == tb::kMovableModalWindowClass || c == tb::kModalWindowClass;
}

void CloseScoreWindow() {
  // A false result ends the close here, with playback, windows and menus untouched.
  if (!DeleteScore(0, true)) return;
  StopMIDI();
  DisposeScoreWindows();
  // The window is already disposed, so the deactivation is handed straight to the handler with no
  // window in it. That brings back the start-up menu bar; the palette and toolbar steps find null
  // pointers and do nothing.
  tb::EventRef deactivate = MakeWindowEvent(tb::kEventWindowDeactivated, nullptr);
  Event_Dispatcher_Output(nullptr, deactivate, nullptr);
  tb::ReleaseEvent(deactivate);
  // The modeless dialogs that work on the score close with it.
  CloseScoreObjectDialogs();
  // The remaining windows are told to activate in turn, the scanned page first. Its handler still
  // checks that it is the front document, so a scanned page lying behind another document doesn't
  // take the menu bar.
  if (WindowExists(scannedWin)) {
    tb::EventRef e = MakeWindowEvent(tb::kEventWindowActivated, scannedWin);
    Event_Dispatcher_Scanned(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
  }
  if (WindowExists(waveviewWin)) {
    tb::EventRef e = MakeWindowEvent(tb::kEventWindowActivated, waveviewWin);
    Event_Dispatcher_Waveview(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
  }
}

void CloseScannedWindow() {
  if (!PreviewMode && ShowScannedPageWarning) ShowScannedPageWarningModalDlg();
  // Preview is ended while the window and its toolbar still exist.
  if (PreviewMode) {
    PreviewOff(false);
    currScan = -1;
  }
  if (Present(scannedBar)) FW_DisposeWindow(scannedBar);
  if (WindowExists(scannedWin)) FW_DisposeWindow(scannedWin);
  // Cleared before the events below, since the layout and wheel code treat a null entry as no
  // scroll bar.
  scannedWinData[0] = scannedWinData[1] = nullptr;
  tb::EventRef deactivate = MakeWindowEvent(tb::kEventWindowDeactivated, nullptr);
  Event_Dispatcher_Scanned(nullptr, deactivate, nullptr);
  tb::ReleaseEvent(deactivate);
  scannedBar = nullptr;
  // The variable holds a placeholder from here on, not null, so code must ask WindowExists before
  // using it.
  scannedWin = PlaceholderOf(WindowKind::Scanned);
  if (WindowExists(outputWin)) FW_SelectWindow(outputWin);
}

// Returning eventNotHandledErr lets the toolbox go on with its own handling, while noErr claims
// the event. Cases that do some work and still return the former, such as shown and collapsed,
// depend on that.
tb::OSStatus WindowEvent(tb::EventRef event, bool score) {
  DocumentState& state = score ? s_output : s_scanned;
  tb::WindowRef self = score ? outputWin : scannedWin;
  tb::WindowRef bar = score ? outputBar : scannedBar;
  tb::WindowRef window = EventWindow(event);
  const uint32_t kind = tb::GetEventKind(event);
  switch (kind) {
    case tb::kEventWindowUpdate:
      if (!WindowExists(self)) return tb::eventNotHandledErr;
      // The horizontal origin is 1 minus the scroll, so a scroll of 200 draws from -199. The
      // vertical scroll is passed on with its sign unchanged.
      if (score)
        DrawUpdate(self, 1 - outputHScroll, outputVScroll, true);
      else
        DrawUpdate(self, 1 - scannedHScroll, scannedVScroll, false);
      return tb::noErr;
    case tb::kEventWindowActivated:
      if (!WindowExists(self) || !IsFrontDocument(self) || state.activating) return tb::eventNotHandledErr;
      Activate(self, score);
      return tb::noErr;
    case tb::kEventWindowDeactivated:
      // The start-up bar comes back just when this document's own bar is the installed one;
      // otherwise a late deactivation would remove the bar of the window that has taken over.
      if (!ModalInFront() && (score ? outputMenuOn : scannedMenuOn)) RestoreStartupMenuBar();
      if (score) {
        // Hidden, not disposed, so the pointers stay good and the windows can be shown again.
        for (tb::WindowRef w : {paletteWin, detailWin, rhythmerrorWin})
          if (Present(w)) FW_HideWindow(w);
        RedrawToolbar(outputBar);
      }
      return tb::noErr;
    case tb::kEventWindowShown:
      if (WindowExists(self)) Window_ForceWholeRedraw(self);
      return tb::eventNotHandledErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged:
      // Performance mode claims the event without any layout, so the full-screen window keeps its
      // place and the toolbar isn't pulled over it.
      if (score && g_PerformanceMode) return tb::noErr;
      CheckWindowSizeAndPosition(event, window);
      // The size check above runs for whichever window the event names, but the layout is done
      // just for the document itself.
      if (window == self && WindowExists(self)) {
        LayOutCompanions(self, bar, score);
        if (score) {
          CompanionsToFront(true);
          RedrawToolbar(outputBar);
          Window_ForceWholeRedraw(self);
          // A fit-to-window zoom depends on the window size, so it is worked out again after each
          // change and held within the zoom limits.
          if (outputZoomFit)
            ScoreRenderer_SetAbsoluteZoomFactor(
                std::clamp(ScoreRenderer_GetFitToWindowZoomFactor(), kMinScoreZoom, kMaxScoreZoom), true);
        } else if (scannedZoomFit) {
          scannedZoom = scannedZoomToFit();
          ScaleScanned(nullptr, nullptr);
        }
        // Comes after the zoom, because the scroll range depends on how large the page is drawn.
        Wimp_SetScroll(self);
      }
      return tb::noErr;
    case tb::kEventWindowResizeStarted:
    case tb::kEventWindowDragStarted: CompanionsToFront(score); return tb::noErr;
    case tb::kEventWindowResizeCompleted:
    case tb::kEventWindowDragCompleted: return tb::noErr;
    case tb::kEventWindowCollapsed:
      // The companions are separate windows and would stay on screen when the document collapses.
      // The scanned page has no strip; its null is filtered out by Present.
      for (tb::WindowRef w : {bar, score ? outimageWin : nullptr})
        if (Present(w)) FW_HideWindow(w);
      return tb::eventNotHandledErr;
    case tb::kEventWindowExpanded:
      for (tb::WindowRef w : {bar, score ? outimageWin : nullptr})
        if (Present(w)) FW_ShowWindow(w);
      // Reordering is left to the next event instead of being done during the expansion.
      state.toolbarsToFront = true;
      return tb::noErr;
    case tb::kEventWindowClose:
      if (score)
        CloseScoreWindow();
      else
        CloseScannedWindow();
      return tb::noErr;
    case tb::kEventWindowInit: {
      if (!WindowExists(self)) return tb::eventNotHandledErr;
      RECT client{};
      GetClientRect(self, &client);
      // First sizing, by the client width: 1000 pixels give companions 985 wide. Positions are
      // left alone here and set by the bounds events.
      if (score && Present(outimageWin))
        SetWindowPos(outimageWin, 0, 0, 0, client.right - kGrowBoxInset, ScoreRenderer_GetScanWinHeight() + 2,
                     kSizeOnly);
      if (Present(bar)) SetWindowPos(bar, 0, 0, 0, client.right - kGrowBoxInset, kToolbarHeight, kSizeOnly);
      LayOutScrollBars(score ? outputWinData : scannedWinData, client);
      Wimp_SetScroll(self);
      return tb::noErr;
    }
    default: return tb::eventNotHandledErr;
  }
}

// A press on one of the window's scroll bars; 1 when it scrolled.
tb::OSStatus ScrollBarPress(tb::WindowRef window, ControlRef control, tb::Point local) {
  // A press on an arrow or page area is tried at once, and success ends it without tracking.
  // Otherwise TrackControl follows the mouse until release, and a thumb drag is then applied from
  // the control's final value.
  tb::ControlPartCode part = tb::TestControl(control, local);
  if (part != tb::kControlIndicatorPart && HandleScroll(window, control, part)) return kScrollHandled;
  part = tb::TrackControl(control, local, ScrollUPP);
  if (part == tb::kControlIndicatorPart && HandleScroll(window, control, part)) return kScrollHandled;
  return tb::noErr;
}

tb::OSStatus MouseDown(const MouseEventInfo& m, bool score) {
  tb::WindowRef self = score ? outputWin : scannedWin;
  DocumentState& state = score ? s_output : s_scanned;
  if (m.window != self || m.part != tb::inContent) return tb::eventNotHandledErr;
  // A Control press on the scanned page is claimed before it reaches the click tracker, so it
  // doesn't count towards a double click.
  if (!score && (m.modifiers & tb::controlKey)) return tb::noErr;
  if (!(score && g_PerformanceMode)) {
    ControlRef control = nullptr;
    // The page-counter texts are controls too, but a press on them must go on as an ordinary
    // click, so they are left out by their reference number.
    if (tb::FindControl(m.local, self, &control) != tb::kControlNoPart && control &&
        tb::GetControlReference(control) != kControlScoreReference) {
      ControlRef* bars = score ? outputWinData : scannedWinData;
      tb::OSStatus s = ScrollBarPress(self, control, m.local);
      // A press on a scroll bar ends here even when nothing moved. Other controls that didn't
      // scroll fall through to the click routing.
      if (s == kScrollHandled || control == bars[0] || control == bars[1]) return s;
    }
  }
  // Counted before the front-process test below, so a press that merely brings the program forward
  // still enters the click history.
  int value = state.clicks.Press(m.button, m.local.h, m.local.v, Time_Monotonic(), m.modifiers, score);
  if (value == kButtonClick || value == kButtonOptionClick || value == kButtonControlClick)
    if (m.button == 1) SetupDrag(self, m.local.h, m.local.v, 104);
  event_pollblock block;
  // The vertical value is negated for the routers, which count upwards: a press at (120, 45) is
  // sent as 120, -45.
  block.word[1] = m.local.h;
  block.word[2] = -m.local.v;
  block.word[3] = value;
  block.word[4] = reinterpret_cast<intptr_t>(self);
  // The button rectangles are in scrolled coordinates: a press at 50 with a scroll of 200 is
  // tested at 250. The scanned page sends 0, while -1 means no button was hit.
  block.word[5] = score ? InstrumentButtonAt(m.local.h + outputHScroll, m.local.v + outputVScroll) : 0;
  // The click that brings the program to the front is used up by doing so and isn't routed. A
  // click on a document behind another one, below, selects it and is still routed.
  if (!isFrontProcess2()) {
    tb::SetApplicationActive(true);
    CompanionsToFront(score);
    return tb::noErr;
  }
  if (!IsFrontDocument(self)) FW_SelectWindow(self);
  CompanionsToFront(score);
  if (WindowClicked(&block, nullptr)) DragTesting = false;
  return tb::noErr;
}

tb::OSStatus MouseUp(const MouseEventInfo& m, bool score) {
  if (score && m.part == tb::inContent) {
    performanceModeOff();
    // The toolbar call stays last because it acts on the click: it runs just when there is no
    // selection rectangle, no Option key and no drag. The score is redrawn if it didn't take the
    // click.
    if (selrectn == -1 && !(m.modifiers & tb::optionKey) && !Dragging &&
        !ProcessTQWVToolbarClick(outputSubTB, outputSubTBn, false)) {
      redrawMultStaves();
      drawObjectSel();
      setOrvKeypad();
    }
  }
  // Runs for releases outside the content too, and after the test above, which still needs to see
  // whether a drag was going on.
  EndDrag();
  return tb::eventNotHandledErr;
}

tb::OSStatus MouseMoved(const MouseEventInfo& m, bool score) {
  tb::WindowRef self = score ? outputWin : scannedWin;
  // Mouse movement serves as the regular occasion for the score backup.
  if (score) makeBackup(false, false);
  UpdateCursorPos(m.local);
  if (WindowExists(self) && tb::IsWindowCollapsed(self))
    CheckLeave();
  else
    CheckEnterLeave(m.window);
  if (m.window == self) {
    GMousePosX = m.local.h;
    GMousePosY = m.local.v;
    GMouseWin = self;
    DragStarting(self, GMousePosX, GMousePosY);
    // The horizontal position has the scroll added, the vertical one stays in window pixels.
    if (score) UpdateTQWVToolbarStatus(outputSubTB, outputSubTBn, GMousePosX + outputHScroll, GMousePosY);
  }
  if (score) OutputHandler(nullptr, nullptr);
  return tb::noErr;
}

tb::OSStatus Wheel(tb::EventRef event, const MouseEventInfo& m, bool score) {
  tb::WindowRef self = score ? outputWin : scannedWin;
  // A parameter missing from the event leaves these defaults: no movement, on the vertical axis.
  int32_t delta = 0;
  uint16_t axis = 1;
  tb::GetParam(event, tb::kEventParamMouseWheelDelta, tb::typeSInt32, delta);
  tb::GetParam(event, tb::kEventParamMouseWheelAxis, tb::typeUInt16, axis);
  if (!WindowExists(self)) return tb::eventNotHandledErr;
  if (m.modifiers & tb::cmdKey) {
    if (delta == 0) return tb::eventNotHandledErr;
    // The amount of the delta doesn't matter, just its sign. The two factors are reciprocal, so
    // one step each way cancels out.
    ChangeZoomFactor(self, delta < 0 ? 4.0 / 3.0 : 0.75);
    return tb::eventNotHandledErr;
  }
  if (score && g_PerformanceMode) {
    // In performance mode the wheel is turned into key codes instead of scrolling, and is
    // swallowed while music plays.
    if (!PlayingMIDI(true) && delta != 0) {
      const bool command = m.modifiers & tb::cmdKey;
      outputKey(delta > 0 ? (command ? 30 : 415) : (command ? 395 : 414));
    }
    return tb::noErr;
  }
  const bool horizontal = axis == 0 || (m.modifiers & tb::shiftKey);
  ControlRef* bars = score ? outputWinData : scannedWinData;
  ControlRef bar = horizontal ? bars[1] : bars[0];
  if (!bar) return tb::noErr;
  const int step = (m.modifiers & tb::optionKey) ? kWheelStepOption : kWheelStep;
  const int32_t offset =
      score ? (horizontal ? outputHScroll : outputVScroll) : (horizontal ? scannedHScroll : scannedVScroll);
  // Sets the bar and then takes the same path as a finished thumb drag. At offset 500 a delta of 1
  // gives 460, or 100 with Option held.
  tb::SetControlValue(bar, offset - delta * step);
  HandleScroll(self, bar, tb::kControlIndicatorPart);
  return tb::noErr;
}

tb::OSStatus KeyEvent(tb::EventRef event, bool score) {
  uint32_t code = 0;
  char ch = 0;
  tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
  tb::GetParam(event, tb::kEventParamKeyMacCharCodes, tb::typeChar, ch);
  // The keypad palette sees the key first; a key it takes never reaches the router.
  if (score && KeyOrvPal(int(code))) return tb::noErr;
  event_pollblock block;
  block.word[1] = reinterpret_cast<intptr_t>(score ? outputWin : scannedWin);
  // The key code goes in the high byte and the character in the low one: code 36 with character 13
  // gives 9229. The unsigned cast matters for characters above 127, which could otherwise be
  // negative and spoil the key code.
  block.word[7] = TranslateKeycode(short(static_cast<unsigned char>(ch) + code * 256));
  KeyPressed(&block, nullptr);
  return tb::noErr;
}

tb::OSStatus Dispatch(tb::EventRef event, bool score) {
  DocumentState& state = score ? s_output : s_scanned;
  // Done before the event is looked at, so the companions are in place even if the event itself is
  // not handled.
  if (state.toolbarsToFront) {
    CompanionsToFront(score);
    state.toolbarsToFront = false;
  }
  switch (tb::GetEventClass(event)) {
    case tb::kEventClassWindow: return WindowEvent(event, score);
    case tb::kEventClassMouse: {
      MouseEventInfo m = ReadMouseEvent(event);
      switch (tb::GetEventKind(event)) {
        case tb::kEventMouseDown: return MouseDown(m, score);
        case tb::kEventMouseUp: return MouseUp(m, score);
        case tb::kEventMouseMoved:
        case tb::kEventMouseDragged: return MouseMoved(m, score);
        case tb::kEventMouseWheelMoved: return Wheel(event, m, score);
        default: return tb::eventNotHandledErr;
      }
    }
    case tb::kEventClassKeyboard:
      if (tb::GetEventKind(event) == tb::kEventRawKeyDown || tb::GetEventKind(event) == tb::kEventRawKeyRepeat)
        return KeyEvent(event, score);
      return tb::eventNotHandledErr;
    default: return tb::eventNotHandledErr;
  }
}

}  // namespace

void DisposeScoreWindows() {
  // Controls are killed while their windows still exist, and the pointers to them are cleared
  // before any window is disposed, so nothing run by the disposal can reach a dead control.
  if (Present(outputBar)) tb::KillControls(outputBar);
  currpageIcon = numpagesIcon = nullptr;  // the page counter went with the toolbar's controls
  if (WindowExists(outputWin)) tb::KillControls(outputWin);
  outputWinData[0] = outputWinData[1] = nullptr;
  // The companions go before the document they lie on. Each is tested, so the call also works when
  // some were never made.
  for (tb::WindowRef* w : {&detailWin, &rhythmerrorWin, &paletteWin, &outimageWin, &outputBar})
    if (Present(*w)) FW_DisposeWindow(*w);
  if (WindowExists(outputWin)) FW_DisposeWindow(outputWin);
  detailWin = rhythmerrorWin = paletteWin = outimageWin = outputBar = nullptr;
  outputWin = PlaceholderOf(WindowKind::Score);
}

// The call reference and the user data are ignored, which is why the close functions can call
// these handlers directly with null for both.
tb::OSStatus Event_Dispatcher_Output(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  return Dispatch(event, true);
}

tb::OSStatus Event_Dispatcher_Scanned(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  return Dispatch(event, false);
}
