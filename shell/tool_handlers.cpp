// The handlers of the shell's small windows: the toolbars (the main strip
// and the toolbars glued to the document windows) and the keypad palette,
// the page-image strip above the score, the floating detail and
// rhythm-error windows, and the loading screen; and the live scroll action
// of the document windows' scroll bars. They turn mouse events into the
// toolbar's tracking calls or the program's click blocks and draw their
// windows on update events under the drawing lock.
#include <cstdio>
#include <string>

#include "platform/toolbox/control.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/picture.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/text.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/keyboard.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "score/render/window_redraw.h"
#include "shell/keypad.h"
#include "shell/preferences.h"
#include "shell/routing.h"
#include "shell/shell.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"
#include "waveview/scrolling.h"
#include "waveview/waveview_window.h"

// While this is null the loading screen still draws its version line, just without a picture
// behind it.
tb::PicHandle loadingpict = nullptr;
// Framed by ToolbarUpdate in outputBar's own coordinates, after the buttons, so the frame lies on
// top of them.
tb::Rect outputBarDentRect{};

namespace {

constexpr int kDoubleClickTime = 50;    // centiseconds
constexpr int kDoubleClickSlop = 7;     // pixels in each direction
constexpr short kMsgVersionName = 561;  // the program's name in the version line
constexpr short kMsgVersionNote = 552;  // the edition in brackets
constexpr int kVersionLineX = 20, kVersionLineY = 297;
constexpr int kVersionFontSize = 9;
constexpr int kPaletteColour = 5;  // the guitar keypad's background
constexpr int kForegroundColour = 7;
constexpr int kDetailOptionWidth = 170, kDetailOptionHeight = 220;  // pixels

// The null test comes first, so the toolbox is asked only about a real pointer.
bool Present(tb::WindowRef w) { return w && tb::IsValidWindowPtr(w); }
// The null test matters because the three globals may themselves be null: without it a null window
// would match a bar that is not there.
bool IsDocumentBar(tb::WindowRef w) { return w && (w == outputBar || w == scannedBar || w == waveviewBar); }

// The double-click memory of one handler: presses in its content region.
struct PressMemory {
  // Far enough in the past that, on a clock counting up from zero, a first press is at least 1000
  // centiseconds later and cannot pass as the second half of a double click.
  int64_t time = -1000;
  int x = -1000, y = -1000;
  // Records a press and answers whether it completes a double click.
  bool Press(int px, int py) {
    const int64_t now = Time_Monotonic();
    // Both limits are inclusive, the time one after the subtraction: after a press at time 1000 on
    // (100, 40), one at 1049 on (107, 33) completes a double click, while one at 1050 or on x =
    // 108 does not.
    bool dbl = now - time <= kDoubleClickTime - 1 && std::abs(px - x) <= kDoubleClickSlop &&
               std::abs(py - y) <= kDoubleClickSlop;
    // The press is remembered even when it completed a double click, so a quick third press counts
    // as a double click again with the second.
    time = now;
    x = px;
    y = py;
    return dbl;
  }
};
// One memory per window, so that a press in one cannot complete a double click begun in another.
PressMemory s_outImagePresses, s_detailPresses, s_rhythmPresses;

// Packs a press into the block that WindowClicked takes. The vertical position is negated, so a
// press at (30, 12) is passed as 30 and -12, and the window travels as an integer in word 4. Word
// 0 is not set here.
event_pollblock ClickBlock(const MouseEventInfo& m, int buttons) {
  event_pollblock block;
  block.word[1] = m.local.h;
  block.word[2] = -m.local.v;
  block.word[3] = buttons;
  block.word[4] = reinterpret_cast<intptr_t>(m.window);
  block.word[5] = 0;
  return block;
}

// Selects a document window and its companions when it is not the active
// one, so that a press on its toolbar works on it.
void SelectOwnerOf(tb::WindowRef bar) {
  // The document is selected before its bar, so the bar is the last of the two to be selected.
  // When the document is already active nothing is reselected, and neither is it when the document
  // does not exist.
  if (bar == scannedBar && WindowExists(scannedWin) && !tb::IsWindowActive(scannedWin)) {
    FW_SelectWindow(scannedWin);
    FW_SelectWindow(scannedBar);
  } else if (bar == outputBar && WindowExists(outputWin) && !tb::IsWindowActive(outputWin)) {
    FW_SelectWindow(outputWin);
    FW_SelectWindow(outputBar);
    // The page-image strip is a further companion of the score window, selected after the bar and
    // skipped when it is not there.
    if (Present(outimageWin)) FW_SelectWindow(outimageWin);
  } else if (bar == waveviewBar && WindowExists(waveviewWin) && !tb::IsWindowActive(waveviewWin)) {
    FW_SelectWindow(waveviewWin);
    FW_SelectWindow(waveviewBar);
  }
}

// The light header background of the toolbars, a little beyond the sides.
void DrawHeader(const RECT& c) {
  // The rectangle's fields run top, left, bottom, right, unlike RECT's use by name here.
  const tb::Rect r{int16_t(c.top), int16_t(c.left - 3), int16_t(c.bottom), int16_t(c.right + 3)};
  tb::theme::FillColor(r, kToolbarBackground);
  // A one-pixel line along the bottom edge; it has to follow the fill, which would otherwise paint
  // over it.
  tb::theme::FillColor(tb::Rect{int16_t(c.bottom - 1), r.left, int16_t(c.bottom), r.right}, tb::theme::kEdge);
}

tb::OSStatus ToolbarUpdate(tb::WindowRef w) {
  // Lives to the end of the function: it opens the update and points GlobalDC at this window, and
  // its destructor undoes both after the last drawing call.
  WindowUpdate update(w);
  RECT c{};
  GetClientRect(w, &c);
  if (w == paletteWin) {
    if (UseV4KeyPad)
      Wimp_SetColour(kPaletteColour);
    else
      tb::RGBForeColor(tb::RGBColor{0xD9D9, 0xD9D9, 0xD9D9});
    tb::PaintRect(tb::Rect{0, 0, int16_t(c.bottom + 2), int16_t(c.right + 3)});
  } else {
    DrawHeader(c);
  }
  // The horizontal origin moves against the scroll position: scrolled by 40, drawing starts at
  // -39. The background is already down, so this, the buttons and the controls go over it.
  WindowRedrawRect(w, 1 - outputHScroll, 1, GlobalDC, c);
  DrawToolBar(w);
  if (w == outputBar) {
    tb::theme::FrameColor(outputBarDentRect, tb::theme::kEdge);
  }
  DarkDialogColor();
  tb::DrawControls(w);
  // Puts the drawing colour back to the foreground after DarkDialogColor and the controls.
  Wimp_SetColour(kForegroundColour);
  return tb::noErr;
}

tb::OSStatus ToolbarWindowEvent(tb::EventRef event, tb::WindowRef w) {
  switch (tb::GetEventKind(event)) {
    case tb::kEventWindowUpdate: return Present(w) ? ToolbarUpdate(w) : tb::eventNotHandledErr;
    case tb::kEventWindowShown:
      // Answers "not handled" although it has asked for a redraw, so the event is not claimed
      // here.
      if (Present(w)) Window_ForceWholeRedraw(w);
      return tb::eventNotHandledErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged:
      // Just the palette is checked and tracked; for the other toolbars a bounds event is answered
      // as handled with nothing done.
      if (w && w == paletteWin) {
        CheckWindowSizeAndPosition(event, w);
        uint32_t attributes = 0;
        tb::GetParam(event, tb::kEventParamAttributes, tb::typeUInt32, attributes);
        // A change of size alone does not set this bit, so the drag update runs when the window's
        // origin has moved.
        if (attributes & tb::kWindowBoundsChangeOriginChanged) DragPaletteUpdate(event);
      }
      return tb::noErr;
    case tb::kEventWindowClose:
      // Closing hides the palette rather than destroying it. The view flag and the menu's tick are
      // cleared along with it so that the three agree.
      if (w && w == paletteWin) {
        ViewPalette = false;
        if (tb::MenuRef view = tb::GetMenuHandle(255)) tb::CheckMenuItem(view, 2, false);
        FW_HideWindow(paletteWin);
      }
      return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

tb::OSStatus ToolbarMouseEvent(tb::EventRef event, tb::WindowRef own) {
  MouseEventInfo m = ReadMouseEvent(event);
  const uint32_t kind = tb::GetEventKind(event);
  // A release outside the toolbar still ends the press on it.
  tb::WindowRef w = (m.window && (m.window == own || kind != tb::kEventMouseUp)) ? m.window : own;
  // m.local belongs to m.window, so when the bar was substituted the point is converted afresh
  // from the global position.
  tb::Point local = w == m.window ? m.local : tb::GlobalToLocal(w, m.global);
  switch (kind) {
    case tb::kEventMouseDown:
      nextButtonDown = true;
      // With the program in the background a press just brings it forward: no button is checked
      // and no repeat is armed.
      if (isFrontProcess2()) {
        SelectOwnerOf(w);
        CheckButtons(w, local.h, local.v, 2);
        // Arms the repeat with the time of the press; AutoRepeat itself stays 0 until something
        // else turns it on, which the release below looks at.
        if (w == outputBar && (TBover == 2 || TBover == 3)) {
          BeforeAutoRepeat = true;
          repeatStart = int(Time_Monotonic());
        }
        AutoRepeat = 0;
        ButtonDown = nextButtonDown;
      } else {
        tb::SetApplicationActive(true);
      }
      // Presses on the document bars are claimed; those on the main strip and the palette are
      // passed on as not handled.
      return IsDocumentBar(w) ? tb::noErr : tb::eventNotHandledErr;
    case tb::kEventMouseUp:
      // When the repeat has been turned on, the release presses the button only if
      // BeforeAutoRepeat is still set; otherwise it just blanks it. An ordinary release always
      // goes to PressButton.
      if (AutoRepeat && w == outputBar) {
        AutoRepeat = 0;
        if (BeforeAutoRepeat) PressButton(w, local.h, local.v);
        BlankButton(w);
      } else {
        PressButton(w, local.h, local.v);
      }
      BeforeAutoRepeat = false;
      ButtonDown = false;
      return tb::eventNotHandledErr;
    case tb::kEventMouseMoved:
    case tb::kEventMouseDragged:
      UpdateCursorPos(local);
      // Runs before GMouseWin is assigned below, so this handler has not yet replaced the window
      // the pointer was last seen in.
      CheckEnterLeave(w);
      GMousePosX = local.h;
      GMousePosY = local.v;
      CheckButtons(w, local.h, local.v, 1);
      GMouseWin = w;
      return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

// The update of the page-image strip and the floating tool windows: the
// score renderer draws them.
tb::OSStatus RendererUpdate(tb::WindowRef w, int x, int y) {
  // Must come before WindowUpdate, whose constructor uses the window at once.
  if (!Present(w)) return tb::eventNotHandledErr;
  WindowUpdate update(w);
  RECT c{};
  GetClientRect(w, &c);
  WindowRedrawRect(w, x, y, GlobalDC, c);
  return tb::noErr;
}

void TrackMoved(const MouseEventInfo& m) {
  UpdateCursorPos(m.local);
  TrackPointer(m);
}

// The detail and rhythm-error windows: twins that differ in their record,
// their flag and the button value of a single press.
struct ToolWindowKind {
  // References, so one handler body reads and writes the globals of whichever window it was called
  // for. The struct is built anew for each event and not kept.
  tb::WindowRef& window;
  FloatingToolWindow& record;
  PressMemory& presses;
  bool isDetail;
};

tb::OSStatus FloatingToolEvent(tb::EventRef event, ToolWindowKind k) {
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassMouse) {
    MouseEventInfo m = ReadMouseEvent(event);
    if (kind == tb::kEventMouseDown && m.part == tb::inContent && m.window == k.window) {
      if (k.presses.Press(m.local.h, m.local.v)) return tb::noErr;  // a double click is swallowed
      // In the detail window the command key turns a click into an option click; in the
      // rhythm-error window a single press is an option click whatever keys are held.
      int value = k.isDetail ? ((m.modifiers & tb::cmdKey) ? kButtonOptionClick : kButtonClick) : kButtonOptionClick;
      event_pollblock block = ClickBlock(m, value);
      WindowClicked(&block, nullptr);
      return tb::eventNotHandledErr;
    }
    // The window is not compared here, so a release over the content of another window ends the
    // drag too.
    if (kind == tb::kEventMouseUp && m.part == tb::inContent) {
      EndDrag();
      return tb::eventNotHandledErr;
    }
    if (kind == tb::kEventMouseMoved || kind == tb::kEventMouseDragged) {
      TrackMoved(m);
      // Follows TrackMoved because it reads the pointer position that TrackMoved has just stored.
      // Holding the command key keeps a drag from starting.
      if (!(m.modifiers & tb::cmdKey)) DragStarting(m.window, GMousePosX, GMousePosY);
      return tb::noErr;
    }
    return tb::eventNotHandledErr;
  }
  if (cls != tb::kEventClassWindow) return tb::eventNotHandledErr;
  switch (kind) {
    case tb::kEventWindowUpdate: return RendererUpdate(k.window, 0, 0);
    case tb::kEventWindowShown:
      if (Present(k.window)) Window_ForceWholeRedraw(k.window);
      return tb::eventNotHandledErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: {
      CheckWindowSizeAndPosition(event, k.window);
      uint32_t attributes = 0;
      tb::GetParam(event, tb::kEventParamAttributes, tb::typeUInt32, attributes);
      if (attributes & tb::kWindowBoundsChangeOriginChanged) {
        if (k.isDetail)
          DragDetailUpdate(event);
        else
          DragRhythmErrorsUpdate(event);
      }
      // The record keeps a copy of the client size, refreshed on moves as well as resizes, and the
      // whole window is then redrawn.
      if (Present(k.window)) {
        RECT c{};
        GetClientRect(k.window, &c);
        k.record.width = c.right;
        k.record.height = c.bottom;
        Window_ForceWholeRedraw(k.window);
      }
      return tb::noErr;
    }
    case tb::kEventWindowClose:
      if (k.isDetail) {
        ViewFullDetail = false;
        tb::MenuRef menu = nullptr;
        int16_t item = 0;
        // The menu item is looked up by command number, so its place in the menu does not matter;
        // when it is not found the tick is left alone.
        if (tb::GetIndMenuItemWithCommandID(30, &menu, &item)) tb::CheckMenuItem(menu, item, false);
        if (Present(detailWin)) FW_HideWindow(detailWin);
      } else {
        // The rhythm-error window keeps its place: only its view flag
        // is cleared.
        ViewRhythmErrors = false;
      }
      return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

}  // namespace

// ---- Shared helpers of the handlers ----

MouseEventInfo ReadMouseEvent(tb::EventRef event) {
  MouseEventInfo m;
  tb::GetParam(event, tb::kEventParamMouseLocation, tb::typeQDPoint, m.global);
  uint16_t button = 1;
  if (tb::GetParam(event, tb::kEventParamMouseButton, tb::typeUInt16, button)) m.button = button;
  // An event without modifiers of its own takes those held at the moment it is read.
  if (!tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, m.modifiers))
    m.modifiers = tb::GetCurrentKeyModifiers();
  // Finds the window under the pointer, which need not be the one the event was sent to. With no
  // window there, m.local keeps its initial value.
  m.part = tb::FindWindow(m.global, &m.window);
  if (m.window) m.local = tb::GlobalToLocal(m.window, m.global);
  return m;
}

// Tries the direct object first and the window parameter second; null when the event carries
// neither, which callers have to allow for.
tb::WindowRef EventWindow(tb::EventRef event) {
  tb::WindowRef w = nullptr;
  if (!tb::GetParam(event, tb::kEventParamDirectObject, tb::typeWindowRef, w))
    tb::GetParam(event, tb::kEventParamWindowRef, tb::typeWindowRef, w);
  return w;
}

// The caller owns the event and releases it, as ScrollUPP does. With a null window no parameter is
// set, so EventWindow finds none.
tb::EventRef MakeWindowEvent(uint32_t kind, tb::WindowRef window) {
  tb::EventRef e = tb::CreateEvent(tb::kEventClassWindow, kind);
  if (window) tb::SetParam(e, tb::kEventParamDirectObject, tb::typeWindowRef, window);
  return e;
}

WindowDrawLock::WindowDrawLock() {
  // Waits without a time limit. Before the mutex has been created, drawing goes ahead unlocked.
  if (GlobalDCMutex) WaitForSingleObject(GlobalDCMutex, kNTWaitForever);
}

WindowDrawLock::~WindowDrawLock() {
  if (GlobalDCMutex) ReleaseMutex(GlobalDCMutex);
}

// The previous GlobalDC is saved before it is replaced, so an update begun inside another can hand
// the outer one its context back.
WindowUpdate::WindowUpdate(tb::WindowRef window)
    : window_(window), savedDC_(GlobalDC), port_(tb::GetWindowPort(window)) {
  tb::BeginUpdate(window_);
  GlobalDC = GetDC(window_);
}

WindowUpdate::~WindowUpdate() {
  // Undoes the constructor in reverse: the context first, then the update.
  GlobalDC = savedDC_;
  tb::EndUpdate(window_);
}

// The enter and leave check comes before the globals are overwritten with the new position and
// window.
void TrackPointer(const MouseEventInfo& m) {
  CheckEnterLeave(m.window);
  GMousePosX = m.local.h;
  GMousePosY = m.local.v;
  GMouseWin = m.window;
}

// ---- The handlers ----

tb::OSStatus Event_Dispatcher_Toolbar(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  tb::WindowRef own = EventWindow(event);
  // An event that names no window is taken to be for the main strip.
  if (!own) own = mainWin;
  switch (tb::GetEventClass(event)) {
    case tb::kEventClassWindow: return ToolbarWindowEvent(event, own);
    case tb::kEventClassMouse: return ToolbarMouseEvent(event, own);
    default: return tb::eventNotHandledErr;
  }
}

tb::OSStatus Event_Dispatcher_OutImage(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassWindow) {
    // The same origin as ToolbarUpdate uses, so the strip moves sideways in step with the score's
    // scroll position.
    if (kind == tb::kEventWindowUpdate) return RendererUpdate(outimageWin, 1 - outputHScroll, 1);
    if (kind == tb::kEventWindowShown && Present(outimageWin)) Window_ForceWholeRedraw(outimageWin);
    return tb::eventNotHandledErr;
  }
  if (cls != tb::kEventClassMouse) return tb::eventNotHandledErr;
  MouseEventInfo m = ReadMouseEvent(event);
  switch (kind) {
    case tb::kEventMouseDown: {
      if (m.part != tb::inContent || m.window != outimageWin) return tb::eventNotHandledErr;
      // Recorded before the front-process test, which is why the background branch below has to
      // wipe the time again.
      const bool dbl = s_outImagePresses.Press(m.local.h, m.local.v);
      // Polled from the keyboard rather than taken from m.modifiers.
      const bool option = Kbd_KeyDown(58);
      const int value =
          option ? (dbl ? kButtonOptionDouble : kButtonOptionClick) : (dbl ? kButtonDouble : kButtonClick);
      if (!isFrontProcess2()) {
        tb::SetApplicationActive(true);
        s_outImagePresses.time = -1000;  // the next press cannot complete a double click
        return tb::eventNotHandledErr;
      }
      // Brings the score window, its bar and this strip forward before the click is acted on.
      if (WindowExists(outputWin) && !tb::IsWindowActive(outputWin)) SelectOwnerOf(outputBar);
      event_pollblock block = ClickBlock(m, value);
      // Unlike the floating windows, the strip claims the press when WindowClicked reports
      // success.
      return WindowClicked(&block, nullptr) ? tb::noErr : tb::eventNotHandledErr;
    }
    case tb::kEventMouseUp:
      if (m.part == tb::inContent) EndDrag();
      return tb::eventNotHandledErr;
    case tb::kEventMouseMoved:
    case tb::kEventMouseDragged: TrackMoved(m); return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

tb::OSStatus Event_Dispatcher_Detail(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  return FloatingToolEvent(event, ToolWindowKind{detailWin, detailToolWin, s_detailPresses, true});
}

tb::OSStatus Event_Dispatcher_RhythmErrors(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  return FloatingToolEvent(event, ToolWindowKind{rhythmerrorWin, rhythmerrorToolWin, s_rhythmPresses, false});
}

tb::OSStatus Event_Dispatcher_Loader(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (tb::GetEventClass(event) != tb::kEventClassWindow || tb::GetEventKind(event) != tb::kEventWindowUpdate ||
      !Present(loadingscreen))
    return tb::eventNotHandledErr;
  WindowUpdate update(loadingscreen);
  if (loadingpict) tb::DrawPicture(loadingpict, tb::PictureFrame(loadingpict));
  char16_t name[64] = {}, note[64] = {};
  Msgs_Lookup(kMsgVersionName, name, 64);
  Msgs_Lookup(kMsgVersionNote, note, 64);
  // A name "A", version "2" and note "B" give "A 2 (B)".
  const std::u16string line = std::u16string(name) + u" " + version + u" (" + note + u")";
  tb::TextFont(tb::kFontHelvetica);
  tb::TextFace(0);
  tb::TextSize(kVersionFontSize);
  Wimp_SetColour(kForegroundColour);
  // Sets the pen after the picture is drawn, so the version line lies over it.
  tb::MoveTo(kVersionLineX, kVersionLineY);
  tb::DrawString(Uni_ToUTF8(line.c_str()));
  return tb::noErr;
}

void ScrollUPP(ControlRef control, tb::ControlPartCode part) {
  // Scroll bars that do not exist may be null in the arrays below, and a null control would match
  // them.
  if (!control) return;
  auto redrawThrough = [](tb::EventHandlerProcPtr handler) {
    // The window's handler is called directly with a made-up update event, so the contents are
    // redrawn before this action returns, while the bar is still being dragged. The event names no
    // window.
    tb::EventRef update = MakeWindowEvent(tb::kEventWindowUpdate, nullptr);
    handler(nullptr, update, nullptr);
    tb::ReleaseEvent(update);
  };
  if (control == scannedWinData[0] || control == scannedWinData[1]) {
    HandleScroll(scannedWin, control, part);
    redrawThrough(Event_Dispatcher_Scanned);
  } else if (control == outputWinData[0] || control == outputWinData[1]) {
    HandleScroll(outputWin, control, part);
    redrawThrough(Event_Dispatcher_Output);
  } else if (control == viewpages1WinData[0] || control == viewpages2WinData[0]) {
    // The page lists redraw themselves as they scroll.
    HandleScroll(viewpagesPane, control, part);
  } else if (control == waveviewWinData[0] || control == waveviewWinData[1] || control == notationWinData[0]) {
    // The notation scroll bar belongs to this group as well: it scrolls and redraws the wave
    // window.
    HandleScroll(waveviewWin, control, part);
    redrawThrough(Event_Dispatcher_Waveview);
  }
}
