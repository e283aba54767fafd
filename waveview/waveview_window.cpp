// waveview_window.cpp - the wave view's window: making it with its toolbar,
// scroll bars and sub-toolbar, and its event handler, which turns window,
// mouse, wheel and key events into paints, scrolling (scrolling.h), the
// pointer's hit test (hit_testing.h) and the shell's click and key routers
// and drag framework (reached through shell_calls.h). See
// waveview_window.h.
#include "waveview/waveview_window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "harmonics/harmonics_calls.h"
#include "platform/alerts.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/keyboard.h"
#include "runtime/managed_windows.h"
#include "runtime/notation_programs.h"
#include "runtime/threads/threads.h"
#include "score/doc/save_commands.h"
#include "song/crash_backup.h"
#include "song/noise_groups.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/meter_window.h"
#include "waveview/paint.h"
#include "waveview/scrolling.h"
#include "waveview/shell_calls.h"
#include "waveview/sub_toolbar.h"
#include "waveview/wave_drags.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int32_t kMenuBarGap = 21;     // pixels kept free above the window
constexpr int kPartIndicator = 129;
constexpr intptr_t kViewControlReference = 288;  // a control that a click goes through
constexpr int kWheelStep = 40, kWheelStepOption = 400;  // pixels per wheel unit
// The two factors are reciprocals, so one step in and one step out bring the zoom back to where it
// was, as in 20 to 30 to 20.
constexpr double kWheelZoomIn = 1.5, kWheelZoomOut = 2.0 / 3.0;
constexpr int kDoubleClickTime = 49;    // centiseconds
constexpr int kDoubleClickDistance = 7;  // pixels, each direction
constexpr int kDragButton = 104;
constexpr int kKeyCommand = 55;
constexpr uint32_t kNoteModeBends = 8;
constexpr short kMsgBusyRecording = 3334, kMsgBusyLoading = 3335, kMsgCloseUnsaved = 3476;
constexpr int kAlertCloseUnsaved = 131;
constexpr int kSaveCommand = 25304;
// With SWP_NOMOVE set, the x and y passed along are ignored.
constexpr uint32_t kSizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
// SWP_NOSIZE is absent here, so calls with this flag set the position and the size together;
// stacking order and activation stay as they are.
constexpr uint32_t kMoveOnly = SWP_NOZORDER | SWP_NOACTIVATE;

// Sub-toolbar buttons: bar, x within the bar, command-table key.
struct SubButton {
  int bar, x;
  uint32_t key;
};
// Three bars of two buttons, at x 0 and 24 in their bar. CreateWaveview adds them in this order.
constexpr SubButton kSubButtons[] = {{0, 0, 4134}, {0, 24, 4135}, {1, 0, 4113},
                                     {1, 24, 4114}, {2, 0, 4123}, {2, 24, 4124}};

// What the handler keeps between events.
struct HandlerState {
  // Set when the window is expanded from its collapsed state; the dispatcher then raises the
  // toolbar at the start of the next event and clears it. A finished resize or drag clears it as
  // well.
  bool toolbarsToFront = false;
  // Decided by a single press (true over a note or a noise) and by a drag that starts over an
  // editable region; read at button up. A double press leaves it as it was.
  bool playOnButtonUp = false;
  // True while Activate sets up the menu bar and modes, so that an activation arriving in the
  // middle doesn't start the work again.
  bool activating = false;
  // The starting time and place lie far enough back that the first press can't count as the second
  // of a pair: even at time 0 the gap is 1000, against a limit of 49.
  int64_t doubleclickTime = -1000;
  int doubleclickX = -1000, doubleclickY = -1000;
};
HandlerState s_state;

bool Present(WindowRef w) { return w && tb::IsValidWindowPtr(w); }
// waveviewWin holds a placeholder after Close, so a test against null isn't enough to tell whether
// there is a window.
bool Alive() { return WindowExists(waveviewWin); }

void ToolbarToFront() {
  if (Present(waveviewBar) && Alive()) SendInFront(waveviewBar, waveviewWin);
}

void RedrawToolbar() {
  if (Present(waveviewBar)) Window_ForceWholeRedraw(waveviewBar);
}

// The caller owns the event and must release it. The window is attached only while it exists, so
// an event can also be made without one.
tb::EventRef MakeEvent(uint32_t kind) {
  tb::EventRef e = tb::CreateEvent(tb::kEventClassWindow, kind);
  if (Alive()) tb::SetParam(e, tb::kEventParamDirectObject, tb::typeWindowRef, waveviewWin);
  return e;
}

// Calls the dispatcher directly instead of posting to the queue, so the event has been dealt with
// in full by the time this returns.
void SendToSelf(uint32_t kind) {
  tb::EventRef e = MakeEvent(kind);
  Event_Dispatcher_Waveview(nullptr, e, nullptr);
  tb::ReleaseEvent(e);
}

// ---- Window update ----

void PaintUpdate() {
  // Held to the end of the function, so the scroll bar work and the meter's show or hide also run
  // under the lock.
  NTLockGuard dc(GlobalDCMutex);
  TQUpdateWaveview(waveviewWin);
  // The window is checked again after the paint, before its port and client area are used.
  if (!Alive()) return;
  tb::PortSaver port(tb::GetWindowPort(waveviewWin));
  SetWaveviewScrollBars(false, false);
  setWaveViewWinSize();
  RECT client{};
  GetClientRect(waveviewWin, &client);
  // The furthest scroll is the view's width less what the window shows, and at least 0. A view
  // 1500 wide in a client area of 900 gives 600, and a scroll of 800 left from a wider view is
  // then pulled back to 600.
  waveviewHMax = std::max(0, waveviewRect[2] - client.right);
  waveviewHScroll = std::min(waveviewHScroll, static_cast<float>(waveviewHMax));
  if (ControlRef bar = waveviewWinData[1]) {
    tb::SetControlMinimum(bar, 0);
    tb::SetControlMaximum(bar, waveviewHMax);
    tb::SetControlViewSize(bar, client.right - client.left);
    tb::SetControlValue(bar, static_cast<int32_t>(waveviewHScroll));
    // The range and value are set first, because passing the indicator part asks for a scroll to
    // where the bar now stands, as after a drag of its thumb.
    HandleWaveviewScroll(waveviewWin, bar, kPartIndicator);
  }
  TQPlaceWaveviewHScrollBar();
  tb::DrawControls(waveviewWin);
  // The input-level meter's show and hide requests, made from any thread,
  // are served here on the main thread.
  if (g_tqmeterStatus == 1 && WindowExists(TQMeterWin)) ShowWindow2(TQMeterWin);
  if (g_tqmeterStatus == -1 && WindowExists(TQMeterWin)) FW_HideWindow(TQMeterWin);
  // Cleared whether or not the meter window exists, so a request is served at one paint at most
  // and isn't kept for a meter made later.
  g_tqmeterStatus = 0;
}

// ---- Resize ----

void Resize(tb::EventRef event) {
  // The size and position are checked before anything is measured, and the window is tested again
  // afterwards, since all that follows works from its rectangles.
  CheckWindowSizeAndPosition(event, waveviewWin);
  if (!Alive()) return;
  RECT r{};
  GetWindowRect(waveviewWin, &r);
  if (Present(waveviewBar)) {
    SetWindowPos(waveviewBar, 0, r.left, r.top, r.right - r.left, kToolbarHeight, kMoveOnly);
    SetWindowPos(waveviewBar, 0, r.left, r.top, r.right - r.left, kToolbarHeight, kMoveOnly);
    RECT bar{};
    GetClientRect(waveviewBar, &bar);
    // Marks the last 4 pixel columns under the toolbar for repainting: for a bar 900 wide, columns
    // 896 to 900. tb::Rect takes top, left, bottom, right.
    tb::InvalWindowRect(waveviewWin, tb::Rect{0, int16_t(bar.right - 4), int16_t(bar.bottom), int16_t(bar.right)});
  }
  RECT client{};
  GetClientRect(waveviewWin, &client);
  // The notation band shrinks to the room the window leaves it. A song
  // that shows no band (a recording without rhythm) leaves its height as
  // it is, for the next song that shows one.
  const int32_t room = client.bottom - g_TQDisplay_BottomBorder - 16;
  // The height can be cut but isn't given back when the window grows. With 400 stored and 150 left
  // after the top border and the wave strip, it becomes 150; if the divider's height is greater
  // than that, the divider's height is used.
  if (room > 0 && TQWaveviewNotationHeight() > 0)
    g_TQDisplay_NotationHeight =
        std::max(g_TQDisplay_NotationDividerHeight,
                 std::min(room - g_TQDisplay_TopBorder - TQWaveStripHeight(), g_TQDisplay_NotationHeight));
  if (waveviewTimeZoomFit) ScaleWaveview(TQFittedTimeZoom(), true);
  immediatelyRedrawAndUpdateWaveviewWin(true);
  SetWaveviewScrollBars(true, false);
  TQPlaceWaveviewHScrollBar();
  ToolbarToFront();
  RedrawToolbar();
  // Without zoom to fit, the view may be wider than the window, so the time bar gets its new range
  // and value before the scroll is applied from it.
  if (!waveviewTimeZoomFit) {
    Wimp_SetScroll(waveviewWin);
    if (ControlRef bar = waveviewWinData[1]) {
      tb::SetControlMaximum(bar, waveviewHMax);
      tb::SetControlValue(bar, static_cast<int32_t>(waveviewHScroll));
      // Highlight 255 draws a control as inactive and 0 as active, so the bar is dimmed when there
      // is nothing to scroll.
      tb::HiliteControl(bar, waveviewHMax > 0 ? 0 : 255);
      HandleWaveviewScroll(waveviewWin, bar, kPartIndicator);
    }
    TQPlaceWaveviewHScrollBar();
  }
}

// ---- Activation ----

tb::OSStatus Activate() {
  if (!Alive() || !WaveviewShell().IsFrontDocument(waveviewWin)) return tb::eventNotHandledErr;
  WaveviewShell().DeactivateScoreWindow();
  // A nested activation stops here, having passed the front-document test and
  // DeactivateScoreWindow but before the menu bar is installed a second time.
  if (s_state.activating) return tb::eventNotHandledErr;
  s_state.activating = true;
  WaveviewShell().InstallWaveviewMenuBar();
  IWaveviewCalls& calls = Waveview_Calls();
  // The modes are set again from their stored values, once the wave view's menu bar is in place.
  calls.setPlaybackMode(g_TQPlaybackMode, false);
  calls.setNoteMode(g_TQNoteMode, false);
  calls.setScaleMode(g_TQScaleMode, false);
  ToolbarToFront();
  RedrawToolbar();
  s_state.activating = false;
  return tb::noErr;
}

// Lets the deactivate event tell a modal dialog from another window taking the front: under a
// dialog the wave view's menu bar stays.
bool ModalInFront() {
  tb::WindowRef front = tb::FrontWindow();
  if (!front) return false;
  const tb::WindowClass c = tb::GetWindowClass(front);
  return c == tb::kMovableModalWindowClass || c == tb::kModalWindowClass;
}

// ---- Close ----

void Close() {
  // Close runs its refusals first (recording, loading, a cancelled alert, a load that won't stop)
  // and frees the song and windows only after the last of them, so a return on the way leaves both
  // standing.
  if (g_TQCapturingWave || g_TQCapturingMIDI) {
    Msgs_Report(0, kMsgBusyRecording);
    return;
  }
  if (g_TQLoadingWave) {
    Msgs_Report(0, kMsgBusyLoading);
    return;
  }
  if (!TQoutputSaved) {
    char16_t text[256] = {};
    Msgs_Lookup(kMsgCloseUnsaved, text, 256);
    if (WindowRef front = FW_findFrontNonFloatWindow()) FW_SelectWindow(front);
    GFX_SetDefaultPtr();
    const int answer = Alert_Run(AlertKind::Caution, kAlertCloseUnsaved, text);
    // Answer 2 cancels the close and 1 saves first; another answer goes on without saving.
    if (answer == 2) return;
    // A save that fails or is cancelled keeps the window and the song.
    if (answer == 1 && !FileSave(kSaveCommand) && !FileSaveAs(kSaveCommand)) return;
    // Reached after a successful save and after the answer that declines one.
    TQoutputSaved = 1;
  }
  StopWave();
  StopTQMIDI();
  // The end of a load may still be backing the song up.
  if (!TQStopWaveLoad(kTQAnalysisStopWaitMs)) return;
  freeTQSongMemory({});
  // Controls are removed while their windows still exist, and the scroll bar variables are then
  // cleared; the wheel, paint and resize code tests them for null before use.
  if (Present(waveviewBar)) tb::KillControls(waveviewBar);
  if (Alive()) tb::KillControls(waveviewWin);
  waveviewWinData[0] = waveviewWinData[1] = notationWinData[0] = nullptr;
  // The input-level meter window goes with the wave view.
  if (WindowExists(TQMeterWin)) FW_DisposeWindow(TQMeterWin);
  TQMeterWin = nullptr;
  if (Present(waveviewBar)) FW_DisposeWindow(waveviewBar);
  if (Alive()) FW_DisposeWindow(waveviewWin);
  // The window is gone by now, so the deactivate event is made by hand and handed to the
  // dispatcher, which takes the menu bar away unless a modal window is in front.
  tb::EventRef deactivate = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowDeactivated);
  Event_Dispatcher_Waveview(nullptr, deactivate, nullptr);
  tb::ReleaseEvent(deactivate);
  // From here Alive answers false, which lets CreateWaveview build a new window the next time.
  waveviewWin = PlaceholderOf(WindowKind::WaveView);
  waveviewBar = nullptr;
  WaveviewShell().CloseWaveviewDialogs();
  WaveviewShell().ActivateScoreWindow();
}

tb::OSStatus InitialLayout() {
  if (!Alive()) return tb::eventNotHandledErr;
  RECT client{};
  GetClientRect(waveviewWin, &client);
  // Only the width and height count here; the zeros for the position are ignored because of
  // kSizeOnly.
  if (Present(waveviewBar)) SetWindowPos(waveviewBar, 0, 0, 0, client.right, kToolbarHeight, kSizeOnly);
  TQPlaceWaveviewHScrollBar();
  FW_SelectWindow(waveviewWin);
  ToolbarToFront();
  return tb::noErr;
}

tb::OSStatus WindowEvent(tb::EventRef event) {
  // noErr ends the event here, while eventNotHandledErr lets it travel on to the next handler, as
  // the shown and collapsed cases want after doing their own part.
  switch (tb::GetEventKind(event)) {
    case tb::kEventWindowUpdate:
      if (reinterpret_cast<intptr_t>(waveviewWin) > 9 && Alive()) PaintUpdate();
      return tb::noErr;
    case tb::kEventWindowActivated: return Activate();
    case tb::kEventWindowDeactivated:
      if (!ModalInFront()) WaveviewShell().RemoveWaveviewMenuBar();
      RedrawToolbar();
      return tb::noErr;
    case tb::kEventWindowShown:
      if (Alive()) Window_ForceWholeRedraw(waveviewWin);
      return tb::eventNotHandledErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: Resize(event); return tb::noErr;
    case tb::kEventWindowResizeStarted:
    case tb::kEventWindowDragStarted: ToolbarToFront(); return tb::noErr;
    case tb::kEventWindowResizeCompleted:
    case tb::kEventWindowDragCompleted: s_state.toolbarsToFront = false; return tb::noErr;
    case tb::kEventWindowCollapsed:
      if (Present(waveviewBar)) FW_HideWindow(waveviewBar);
      return tb::eventNotHandledErr;
    case tb::kEventWindowExpanded:
      if (Present(waveviewBar)) FW_ShowWindow(waveviewBar);
      // The raise is left to the next event instead of being done during the expansion itself.
      s_state.toolbarsToFront = true;
      return tb::noErr;
    case tb::kEventWindowClose: Close(); return tb::noErr;
    case tb::kEventWindowInit: return InitialLayout();
    default: return tb::eventNotHandledErr;
  }
}

// ---- Mouse ----

struct Pointer {
  WindowRef window = nullptr;
  tb::WindowPartCode part = 0;
  // In the coordinates of the window under the pointer; stays 0, 0 when there is no window there.
  tb::Point local{};
  int button = 1;
  uint32_t modifiers = 0;
};

Pointer ReadPointer(tb::EventRef event) {
  Pointer p;
  tb::Point global{};
  tb::GetParam(event, tb::kEventParamMouseLocation, tb::typeQDPoint, global);
  // GetParam reports whether the event carries the value. Without a button the press counts as
  // button 1, and without modifiers the keyboard's present state is used.
  uint16_t button = 1;
  if (tb::GetParam(event, tb::kEventParamMouseButton, tb::typeUInt16, button)) p.button = button;
  if (!tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, p.modifiers))
    p.modifiers = tb::GetCurrentKeyModifiers();
  p.part = tb::FindWindow(global, &p.window);
  if (p.window) p.local = tb::GlobalToLocal(p.window, global);
  return p;
}

// The live action of a held scroll-bar part: scroll and paint at once.
void ScrollAction(ControlRef control, tb::ControlPartCode part) {
  // TrackControl keeps running until the button is released, so the paint is made from inside it;
  // otherwise the view would stand still while an arrow is held.
  if (HandleWaveviewScroll(waveviewWin, control, part)) SendToSelf(tb::kEventWindowUpdate);
}

bool IsScrollBar(ControlRef c) { return c && (c == waveviewWinData[0] || c == waveviewWinData[1] || c == notationWinData[0]); }

tb::OSStatus MouseDown(const Pointer& m) {
  // A press goes through three stages: a control under it gets the first chance, then the view is
  // hit-tested and the kind of click worked out, and last the click is routed to the shell as a
  // block.
  if (m.window != waveviewWin || m.part != tb::inContent || !Alive()) return tb::eventNotHandledErr;
  ControlRef control = nullptr;
  // A control carrying kViewControlReference is passed over, so the press reaches the view beneath
  // it.
  if (tb::FindControl(m.local, waveviewWin, &control) != tb::kControlNoPart && control &&
      tb::GetControlReference(control) != kViewControlReference) {
    tb::ControlPartCode part = tb::TestControl(control, m.local);
    // Parts other than the thumb scroll at once, and if that scrolled, the press is finished.
    // Otherwise the control is tracked until release, and a dragged thumb is applied after that.
    if (part != kPartIndicator && HandleWaveviewScroll(waveviewWin, control, part)) return tb::noErr;
    part = tb::TrackControl(control, m.local, ScrollAction);
    if (part == kPartIndicator && HandleWaveviewScroll(waveviewWin, control, part)) return tb::noErr;
    // A press on a scroll bar ends here even when nothing moved, so it can't turn into a click on
    // the view. Other controls fall through.
    if (IsScrollBar(control)) return tb::noErr;
  }
  // The press is hit-tested where it lands, before it sets a drag pending
  // (which holds the hover still): the pointer need not have moved there
  // since the view last changed under it (a scroll by key, an undo).
  updateTimeFreqDisplay(waveviewWin, m.local.h + static_cast<int>(waveviewHScroll), m.local.v);
  int kind = 0;
  // The kinds sent on are 2 for another button, 1024 for a plain press, 256 with option, 1026 with
  // control, 4 for a double press and 1 for a double press with option. Control wins over option
  // when both are held.
  if (m.button != 1) {
    kind = 2;
    WaveviewShell().ClearDragTesting();
  } else {
    const int64_t now = Time_Monotonic();
    // Both limits are inclusive: a press 49 centiseconds later and 7 pixels away still counts,
    // while 50 or 8 doesn't. The remembered press is replaced even by a double one, so three quick
    // presses give one single and two doubles.
    const bool dbl = now - s_state.doubleclickTime <= kDoubleClickTime &&
                     std::abs(m.local.h - s_state.doubleclickX) <= kDoubleClickDistance &&
                     std::abs(m.local.v - s_state.doubleclickY) <= kDoubleClickDistance;
    s_state.doubleclickTime = now;
    s_state.doubleclickX = m.local.h;
    s_state.doubleclickY = m.local.v;
    const bool option = m.modifiers & tb::optionKey;
    if (dbl) {
      kind = option ? 1 : 4;
    } else {
      s_state.playOnButtonUp = g_TQOverNote >= 0 || g_TQOverNoiseId >= 0;
      WaveviewShell().SetupDrag(waveviewWin, m.local.h, m.local.v, kDragButton);
      if (m.modifiers & tb::controlKey) {
        kind = 1026;
        WaveviewShell().ClearDragTesting();
      } else {
        kind = option ? 256 : 1024;
      }
    }
  }
  event_pollblock block;
  // The block's y is negative below the top of the window: a press at 300 is sent as -300.
  block.word[1] = m.local.h;
  block.word[2] = -m.local.v;
  block.word[3] = kind;
  block.word[4] = reinterpret_cast<intptr_t>(waveviewWin);
  block.word[5] = -1;
  // While another program is in front, the press only brings this one forward; WindowClicked isn't
  // called for it.
  if (WaveviewShell().IsFrontProcess()) {
    if (!WaveviewShell().IsFrontDocument(waveviewWin)) FW_SelectWindow(waveviewWin);
    ToolbarToFront();
    WaveviewShell().WindowClicked(&block);
  } else {
    WaveviewShell().MakeFrontProcess();
    ToolbarToFront();
  }
  return tb::noErr;
}

tb::OSStatus MouseUp(const Pointer& m) {
  if (m.part == tb::inContent)
    WaveviewShell().EndDrag();
  else
    GFX_SetDefaultPtr();
  // The sub-toolbar handles the release before its status is worked out again for the point where
  // the pointer now is.
  ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, false);
  UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn, m.local.h + static_cast<int>(waveviewHScroll), m.local.v);
  // Nothing is played over a lasting playback, nor when the press wasn't on something playable. A
  // temporary playback doesn't hold it back.
  if ((TQPlaying(true) && !TQPlayingTemporarily()) || !s_state.playOnButtonUp) {
    g_TQPlayedDraggedNote = false;
    return tb::noErr;
  }
  // A note already sounded during the drag isn't played a second time, and there must be a
  // selected note or noise to play. The flag is cleared on both ways out, ready for the next
  // press.
  if (!g_TQPlayedDraggedNote && (g_TQnSelectedNotes > 0 || TQFirstSelectedNoiseId() >= 0)) {
    // A track without rhythm is played from the wave itself.
    const bool audio = (TQCurrentTrack().flags & kTQTrackWithoutRhythm) != 0;
    Harmonics_Calls().PlayWave(-1, -1, {.currentTrackOnly = true, .forceWave = audio});
  }
  g_TQPlayedDraggedNote = false;
  return tb::noErr;
}

tb::OSStatus MouseMoved(const Pointer& m, bool moved) {
  // A backup is made on free movement only, not on the events of a drag, when an edit may be half
  // done.
  if (moved) makeTQBackup(false);
  UpdateCursorPos(m.local);
  if (Alive() && tb::IsWindowCollapsed(waveviewWin))
    WaveviewShell().CheckLeave();
  else
    WaveviewShell().CheckEnterLeave(m.window);
  // Over another window the stored position isn't updated and keeps the last point inside the
  // view.
  if (m.window == waveviewWin && Alive()) {
    GMousePosX = m.local.h;
    GMousePosY = m.local.v;
    GMouseWin = waveviewWin;
    if (WaveviewShell().DragStarting(waveviewWin, GMousePosX, GMousePosY)) {
      const bool onBar = UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn,
                                                 GMousePosX + static_cast<int>(waveviewHScroll), GMousePosY);
      // A drag that begins on an editable region, off the sub-toolbar, makes the release play the
      // result even if the press wasn't over a note.
      if (!onBar && g_TQOverEditableRegion) s_state.playOnButtonUp = true;
    }
  }
  updateTimeFreqDisplay(m.window, GMousePosX + static_cast<int>(waveviewHScroll), GMousePosY);
  return tb::noErr;
}

tb::OSStatus Wheel(tb::EventRef event, const Pointer& m) {
  int32_t delta = 0;
  uint16_t axis = 1;
  tb::GetParam(event, tb::kEventParamMouseWheelDelta, tb::typeSInt32, delta);
  tb::GetParam(event, tb::kEventParamMouseWheelAxis, tb::typeUInt16, axis);
  if (!Alive()) return tb::eventNotHandledErr;
  if (Kbd_KeyDown(kKeyCommand) || (m.modifiers & tb::cmdKey)) {
    // Only the sign of delta counts: 3 units zoom by the same 1.5 as 1 unit. The event is passed
    // on in either case.
    if (delta != 0) TQZoomWaveviewBy(delta > 0 ? kWheelZoomIn : kWheelZoomOut, false);
    return tb::eventNotHandledErr;
  }
  const bool option = m.modifiers & tb::optionKey;
  // Axis 1 is the vertical wheel and 0 the horizontal. Option turns the vertical wheel into time
  // scrolling with steps ten times as long.
  if (axis == 1 && option) axis = 0;
  const int step = delta * (option ? kWheelStepOption : kWheelStep);
  if (axis == 0) {
    if (ControlRef bar = waveviewWinData[1]) {
      // A positive delta moves back: from 1000, a delta of -2 gives 1080, and a delta of 1 with
      // option gives 600. The control holds the value within its range before the scroll is taken
      // from it.
      tb::SetControlValue(bar, static_cast<int32_t>(waveviewHScroll - step));
      HandleWaveviewScroll(waveviewWin, bar, kPartIndicator);
    }
    return tb::noErr;
  }
  if (axis != 1) return tb::eventNotHandledErr;
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  const int y = m.local.v;
  // Over the left panel or the right border the wheel does nothing, but the event still counts as
  // handled.
  if (m.local.h < l.leftPanel || m.local.h >= l.right - g_TQDisplay_RightBorder) return tb::noErr;
  const int32_t areaBottom = l.bottom - g_TQDisplay_BottomBorder;
  // The frequency area scrolls only when it shows less than the full height, and its bottom edge
  // already belongs to what lies below.
  if (l.frequencyTop() <= y && y < l.frequencyBottom() && l.frequencyHeight() < waveviewVMax) {
    if (ControlRef bar = waveviewWinData[0]) {
      tb::SetControlValue(bar, waveviewVScroll - step);
      HandleWaveviewScroll(waveviewWin, bar, kPartIndicator);
    }
  } else if (areaBottom - l.notation + g_TQDisplay_NotationDividerHeight <= y &&
             y < areaBottom - g_TQDisplay_GeneralBorder &&
             TQNStaves() * g_TQDisplay_TrackSpacing > l.notationVisible()) {
    // Reached below the band's divider, and only when the staves don't fit: three staves at a
    // spacing of 100 need 300 pixels, so a band showing 250 scrolls and one showing 300 doesn't.
    if (ControlRef bar = notationWinData[0]) {
      tb::SetControlValue(bar, notationVScroll - step);
      HandleWaveviewScroll(waveviewWin, bar, kPartIndicator);
    }
  }
  return tb::noErr;
}

tb::OSStatus MouseEvent(tb::EventRef event) {
  const Pointer m = ReadPointer(event);
  // Present is asked first because the window under the pointer can be any window, not just the
  // wave view.
  if (m.window && m.window != waveviewWin && Present(m.window)) tb::SetPort(tb::GetWindowPort(m.window));
  switch (tb::GetEventKind(event)) {
    case tb::kEventMouseDown: return MouseDown(m);
    case tb::kEventMouseUp: return MouseUp(m);
    case tb::kEventMouseMoved: return MouseMoved(m, true);
    case tb::kEventMouseDragged: return MouseMoved(m, false);
    case tb::kEventMouseWheelMoved: return Wheel(event, m);
    default: return tb::eventNotHandledErr;
  }
}

// ---- Keys ----

tb::OSStatus KeyEvent(tb::EventRef event) {
  const uint32_t kind = tb::GetEventKind(event);
  if (kind != tb::kEventRawKeyDown && kind != tb::kEventRawKeyRepeat) return tb::eventNotHandledErr;
  uint32_t code = 0;
  char ch = 0;
  tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
  tb::GetParam(event, tb::kEventParamKeyMacCharCodes, tb::typeChar, ch);
  event_pollblock block;
  block.word[1] = reinterpret_cast<intptr_t>(waveviewWin);
  // Key code and character are packed into one number: code 123 with character 28 gives 123 * 256
  // + 28 = 31516. The cast to unsigned char keeps a character above 127 from turning negative and
  // taking away from the key code.
  block.word[7] = WaveviewShell().TranslateKeycode(static_cast<int>(code * 256 + static_cast<unsigned char>(ch)));
  WaveviewShell().KeyPressed(&block);
  return tb::noErr;
}

}  // namespace

void CreateWaveview() {
  const bool orvandel = OrvandelInstalled(), v4 = V4Installed();
  if (Alive()) {
    FW_SelectWindow(waveviewWin);
    ToolbarToFront();  // an active window brought forward gets no activate event
    return;
  }
  WaveviewShell().CreateWaveviewWin();
  if (!Alive()) return;

  RECT area{};
  GetClientRect(nullptr, &area);
  // The top is moved down before the height is computed, so the window becomes 21 pixels shorter
  // instead of running off the bottom: an area 1000 high gives a window of 979.
  area.top += kMenuBarGap;
  SetWindowPos(waveviewWin, 0, area.left, area.top, area.right - area.left, area.bottom - area.top, kMoveOnly);

  // The bars start with an empty rectangle and range and get their place once the window has been
  // laid out. waveviewWinData[1] scrolls time, waveviewWinData[0] frequency and notationWinData[0]
  // the staves.
  const tb::Rect none{0, 0, 0, 0};
  waveviewWinData[0] = waveviewWinData[1] = notationWinData[0] = nullptr;
  tb::CreateScrollBarControl(waveviewWin, none, 0, 0, 0, 0, true, nullptr, &waveviewWinData[1]);
  tb::CreateScrollBarControl(waveviewWin, none, 0, 0, 0, 0, true, nullptr, &waveviewWinData[0]);
  tb::CreateScrollBarControl(waveviewWin, none, 0, 0, 0, 0, true, nullptr, &notationWinData[0]);

  WaveviewShell().CreateWaveviewBar();
  if (Present(waveviewBar))
    SetWindowPos(waveviewBar, 0, area.left, area.top, area.right - area.left, kToolbarHeight, kMoveOnly);
  // The input-level meter, placed by its tool-window record from the
  // preferences, hidden until a capture shows it.
  if (!WindowExists(TQMeterWin)) {
    TQLoadMeterToolWindowRecord();
    CreateFloatingToolWindow(&TQMeterToolWin, kTQMeterToolWindowName, kTQMeterTitleString);
  }

  WaveviewShell().AddWaveviewToolbarButtons(
      {.orvandel = orvandel, .v4 = v4, .dimNoteMode = g_TQNoteMode == kNoteModeBends});
  // The count starts again from 0 so that a window made after a close doesn't add its buttons to
  // the earlier set.
  waveviewSubTBn = 0;
  for (const SubButton& b : kSubButtons) AddToTQWVToolbar(waveviewSubTB, waveviewSubTBn, b.bar, b.x, b.key);

  if (Present(mainWin) && tb::IsWindowVisible(mainWin)) {
    FW_ShowWindow(waveviewWin);
    if (Present(waveviewBar)) FW_ShowWindow(waveviewBar);
  }
  Waveview_Calls().setWaveviewTitle();
  FW_ShowWindow(waveviewWin);
  if (Present(waveviewBar)) FW_ShowWindow(waveviewBar);

  // The first layout needs the window and its toolbar in being, so it comes after both are made
  // and shown; the scroll bars are set after it.
  SendToSelf(tb::kEventWindowInit);

  SetWaveviewScrollBars(false, false);
  IWaveviewCalls& calls = Waveview_Calls();
  calls.setPlaybackMode(g_TQPlaybackMode, false);
  calls.setScaleMode(g_TQScaleMode, false);
  calls.setNoteMode(g_TQNoteMode, false);
}

tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  // Done ahead of the event itself and for every class, so whichever event comes first after an
  // expansion raises the toolbar.
  if (s_state.toolbarsToFront) {
    ToolbarToFront();
    s_state.toolbarsToFront = false;
  }
  switch (tb::GetEventClass(event)) {
    case tb::kEventClassWindow: return WindowEvent(event);
    case tb::kEventClassMouse: return MouseEvent(event);
    case tb::kEventClassKeyboard: return KeyEvent(event);
    default: return tb::eventNotHandledErr;
  }
}

void immediatelyRedrawAndUpdateWaveviewWin(bool refit) {
  // A call from another thread is dropped, not queued for later.
  if (!InSafeThreadForGUI() || reinterpret_cast<intptr_t>(waveviewWin) <= 9 || !Alive()) return;
  if (refit) {
    if (waveviewTimeZoomFit) ScaleWaveview(TQFittedTimeZoom(), true);
    // The zoom is fitted before the size is set, because the view's extent depends on the zoom.
    setWaveViewWinSize();
  }
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  // This only marks the area; the painting follows when the update event arrives.
  tb::InvalWindowRect(waveviewWin, tb::Rect{int16_t(client.top), int16_t(client.left), int16_t(client.bottom),
                                            int16_t(client.right)});
}

void TQSetScrollBarsTimerProc() {
  // The window may have been closed by the time the loader gets to its last step.
  if (!Alive()) return;
  SetWaveviewScrollBars(true, false);
  TQPlaceWaveviewHScrollBar();
}
