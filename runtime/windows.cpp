// The window layer (see windows.h).
#include "runtime/windows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_region.h"
#include "platform/toolbox/screen.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/runtime_calls.h"
#include "runtime/text.h"

// The document windows start with their placeholders (PlaceholderOf).
WindowRef mainWin = nullptr, scannedWin = reinterpret_cast<WindowRef>(2), scannedBar = nullptr,
          outputWin = reinterpret_cast<WindowRef>(1), outputBar = nullptr, outimageWin = nullptr,
          viewpagesPane = nullptr, waveviewWin = reinterpret_cast<WindowRef>(3), waveviewBar = nullptr,
          paletteWin = nullptr, detailWin = nullptr, rhythmerrorWin = nullptr, TQMeterWin = nullptr;
// Extents of the two documents with y growing downwards, in 16-bit fields. Window_SetExtent writes
// them; Wimp_SetScroll and FillExtent read them.
tb::Rect scannedRect, outputRect;
// Left, top, right, bottom, in the order Window_SetExtent stores them; these are 32 bits wide,
// unlike the two extents above.
int32_t waveviewRect[4] = {};
// Scroll positions in pixels, growing to the right and downwards. The window blocks report the
// vertical ones negated, because their y axis points up.
int32_t scannedHScroll = 0, scannedVScroll = 0, outputHScroll = 0, outputVScroll = 0, waveviewVScroll = 0;
float waveviewHScroll = 0;
int32_t scannedHMax = 0, scannedVMax = 0, outputHMax = 0, outputVMax = 0, waveviewHMax = 0;
// Index 0 is the vertical bar and index 1 the horizontal one, as Wimp_SetScroll uses them.
ControlRef scannedWinData[2] = {}, outputWinData[2] = {}, waveviewWinData[2] = {};
bool ViewToolbar = true;

// The first is in window coordinates and the second in screen coordinates. UpdateCursorPos and
// UpdateGCursorPos set them separately, so one can be newer than the other.
POINT CurrCursorPos, CurrGCursorPos;
WindowRef CurrGCursorWin = nullptr;
tb::GrafPtr GlobalDC = nullptr;
RECT paint_rect;
// The number of coming calls to DragFloatingToolWindowUpdate to skip. ResizeFloatingToolWindow
// sets it so that its own moves are not taken for a drag by the user.
int g_IgnoreNextToolbarMovements = 0;

namespace {

// Heights above the scrolled area, in pixels.
constexpr int kScannedExtraHeight = 26;
constexpr int kWaveviewExtraHeight = 26;
constexpr int kOutputExtraHeight = 27;
// A hidden dialog item's left edge lies beyond this.
constexpr int kFloatingTopMargin = 25;      // tool windows keep below the toolbar
constexpr int kDockTopMargin = 19;          // area of the docking decision
constexpr int kDockEdge = 6;                // frame allowance at right and bottom corners
constexpr int kInvalidatedToolbarTop = 27;  // GetInvalidatedRegion(0) below the toolbar
constexpr int kMaxTitle = 256;              // characters of a resource title

bool Real(WindowRef w) { return WindowExists(w); }

// On another thread: hands fn to the main thread and answers true.
bool HandedOff(std::function<void()> fn) {
  // On the main thread the answer is false and the caller carries on. After true the caller must
  // return at once, since fn normally repeats the same call there. What fn captures should be
  // copies, so that it does not lean on the caller's frame.
  if (InSafeThreadForGUI()) return false;
  tb::RunOnMainThread(std::move(fn));
  return true;
}

// Unlike the calls that use HandedOff, a redraw request from another thread is dropped and not
// passed on.
bool RedrawAllowed(WindowRef w) { return InSafeThreadForGUI() && Real(w) && tb::IsWindowVisible(w); }

tb::Rect ContentBounds(WindowRef w) {
  tb::Rect r;
  tb::GetWindowBounds(w, tb::kWindowContentRgn, &r);
  return r;
}

std::string Utf8(const char16_t* text) { return Uni_ToUTF8(text); }

// Scroll x and y and the visible-area move of a window (the table of the
// window layer); waveviewScroll false leaves the wave view's scroll at 0.
void Adjust(WindowRef w, int32_t& scrollX, int32_t& scrollY, int32_t& dx, bool waveviewScroll) {
  scrollX = scrollY = dx = 0;
  if (w == outputWin) {
    scrollX = outputHScroll;
    // Negated for the upward y axis: scrolled down by 120 pixels, the window reports scrollY -120.
    scrollY = -outputVScroll;
    dx = 1;
  } else if (w == outimageWin) {
    scrollX = outputHScroll;
    dx = 1;
  } else if (w == scannedWin) {
    scrollX = scannedHScroll;
    scrollY = -scannedVScroll;
    dx = 1;
  } else if (w == viewpagesPane) {
    dx = 1;
  } else if (w == waveviewWin) {
    if (waveviewScroll) {
      scrollX = int32_t(waveviewHScroll);
      scrollY = -waveviewVScroll;
    }
    dx = 1;
  }
}

void FillState(WindowRef w, window_state* s, bool waveviewScroll) {
  // Turns the content size into window coordinates with y 0 at the top edge and negative values
  // below it. A score window with content 400 by 300 gives x 1 to 401 and y -300 to 0, the 1 being
  // the dx from Adjust. Flag bits other than the visible one are kept.
  tb::Rect c = ContentBounds(w);
  int32_t dx = 0;
  s->x0 = 0;
  s->y0 = -tb::Height(c);
  s->x1 = tb::Width(c);
  s->y1 = 0;
  Adjust(w, s->scrollX, s->scrollY, dx, waveviewScroll);
  s->x0 += dx;
  s->x1 += dx;
  if (tb::IsWindowVisible(w))
    s->flags |= kWindowStateVisible;
  else
    s->flags &= ~kWindowStateVisible;
}

void FillExtent(WindowRef w, window_info* info) {
  // Gives back the far edges in the upward y axis: a stored bottom of 900 and right of 600 become
  // ey0 -900 and ex1 600. The near edges stay 0, and windows that are not documents get an empty
  // extent.
  info->ex0 = info->ey0 = info->ex1 = info->ey1 = 0;
  if (w == outputWin || w == scannedWin) {
    const tb::Rect& e = w == outputWin ? outputRect : scannedRect;
    info->ey0 = -e.bottom;
    info->ex1 = e.right;
  } else if (w == waveviewWin) {
    info->ey0 = -waveviewRect[3];
    info->ex1 = waveviewRect[2];
  }
}

tb::Rect ToRect(const RECT& r) { return tb::MakeRect(r.left, r.top, r.right, r.bottom); }

// Scrolls the window's content less the scroll bars by (dh, dv) and
// invalidates what was uncovered.
void ScrollContent(WindowRef w, int dh, int dv) {
  if (!tb::IsWindowVisible(w) || (dh == 0 && dv == 0)) return;
  tb::Rect port;
  tb::GetWindowPortBounds(w, &port);
  tb::Rect area = port;
  // The bars are left out of the scrolled area, or their picture would move along with the
  // content.
  area.right = int16_t(area.right - kScrollBarWidth);
  area.bottom = int16_t(area.bottom - kScrollBarWidth);
  if (tb::EmptyRect(area)) return;
  // ScrollRect is given no window, so the right port has to be current before the call.
  tb::PortSaver saver(tb::GetWindowPort(w));
  tb::RgnHandle uncovered = tb::NewRgn();
  tb::ScrollRect(area, dh, dv, uncovered);
  tb::Rect bounds;
  // The bounding box is invalidated, not the region's exact shape; a diagonal scroll therefore
  // redraws more than was uncovered.
  tb::GetRegionBounds(uncovered, &bounds);
  tb::DisposeRgn(uncovered);
  tb::InvalWindowRect(w, bounds);
}

// A bar that was not made is skipped. With nothing to scroll, say a maximum of -40, the range
// becomes 0 to 0 and the bar is disabled.
void SetBar(ControlRef bar, int32_t maximum, int32_t value, int32_t view) {
  if (!bar) return;
  tb::SetControlMinimum(bar, 0);
  tb::SetControlMaximum(bar, std::max(0, maximum));
  tb::SetControlValue(bar, value);
  tb::SetControlViewSize(bar, view);
  EnableControlYesNo(bar, maximum > 0);
}

// Hands an event made here straight to the window's own handler (the one
// its creator installed), as the program's handlers expect.
void SendToHandler(WindowRef w, uint32_t kind) {
  if (IsNoWindow(w) || !tb::IsValidWindowPtr(w)) return;
  tb::EventRef e = tb::CreateEvent(tb::kEventClassWindow, kind);
  tb::SetParam(e, tb::kEventParamDirectObject, tb::typeWindowRef, w);
  tb::SendEventToWindow(e, w);
  // SendToHandler created the event and so gives up its own reference once the event has been
  // sent.
  tb::ReleaseEvent(e);
}

}  // namespace

// Covers null and the placeholders 1 to 3 that stand in a document's variable until its window is
// created.
bool IsNoWindow(WindowRef window) { return reinterpret_cast<uintptr_t>(window) <= 9; }

WindowKind KindOfWindow(WindowRef window) {
  // Tested before the comparisons: while outputWin still holds placeholder 1, asking about 1 must
  // answer None and not Score.
  if (IsNoWindow(window)) return WindowKind::None;
  if (window == outputWin) return WindowKind::Score;
  if (window == scannedWin) return WindowKind::Scanned;
  if (window == waveviewWin) return WindowKind::WaveView;
  return WindowKind::Other;
}

// The order matters: small placeholder values are sorted out before the toolbox is asked about the
// pointer.
bool WindowExists(WindowRef window) { return !IsNoWindow(window) && tb::IsValidWindowPtr(window); }

// These values must agree with the initial values of outputWin, scannedWin and waveviewWin at the
// top, since Wimp_OpenWindow recognises a document by comparing with those variables.
WindowRef PlaceholderOf(WindowKind kind) {
  switch (kind) {
    case WindowKind::Score: return reinterpret_cast<WindowRef>(1);
    case WindowKind::Scanned: return reinterpret_cast<WindowRef>(2);
    case WindowKind::WaveView: return reinterpret_cast<WindowRef>(3);
    default: return nullptr;
  }
}

// ---- Blocks and queries ----

int Wimp_GetWindowState(WindowRef window, window_state* state) {
  if (!state) return 0;
  if (!Real(window)) {
    // For a missing window just the visible bit is cleared. The other fields keep what the caller
    // had in them, and the result is 0 here too, so callers have to look at the flag.
    state->flags &= ~kWindowStateVisible;
    return 0;
  }
  state->window = window;
  FillState(window, state, true);
  return 0;
}

int Window_GetInfo(WindowRef window, window_info* info) {
  if (!info) return 0;
  info->window = window;
  return Wimp_GetWindowInfoNoIcons(info);
}

int Window_GetInfo3(WindowRef window, window_info* info) { return Window_GetInfo(window, info); }

int Wimp_GetWindowInfoNoIcons(window_info* info) {
  if (!info) return 0;
  // The info block is passed on as a state block, and the window in it must be set beforehand.
  // Without a real window the extent fields are left as they were.
  Wimp_GetWindowState(info->window, info);
  if (Real(info->window)) FillExtent(info->window, info);
  return 0;
}

int Wimp_UpdateWindow(window_redrawblock* redraw, int* more) {
  // Returns without touching more, so a caller should set it to 0 itself before the call.
  if (!redraw || !Real(redraw->window)) return 0;
  WindowRef w = redraw->window;
  GetClientRect(w, &paint_rect);
  window_state s;
  s.window = w;
  // False leaves the wave view's scroll at 0 in a redraw block, whereas Wimp_GetWindowState
  // reports its real scroll.
  FillState(w, &s, false);
  redraw->x0 = s.x0;
  redraw->y0 = s.y0;
  redraw->x1 = s.x1;
  redraw->y1 = s.y1;
  redraw->scrollX = s.scrollX;
  redraw->scrollY = s.scrollY;
  GlobalDC = tb::GetWindowPort(w);
  tb::SetPort(GlobalDC);
  if (w == scannedWin || w == outputWin || w == waveviewWin) {
    // Keeps the document's drawing off its scroll bars. Other windows draw with whatever clip
    // their port already has.
    tb::Rect clip = GlobalDC->portRect;
    clip.right = int16_t(clip.right - kScrollBarWidth);
    clip.bottom = int16_t(clip.bottom - kScrollBarWidth);
    tb::ClipRect(clip);
  }
  // Announces one rectangle; Wimp_GetRectangle then answers 0, so a loop that draws while more is
  // set runs exactly once.
  if (more) *more = 1;
  return 0;
}

int Wimp_GetRectangle(window_redrawblock*, int* more) {
  if (more) *more = 0;
  return 0;
}

int Wimp_GetPointerInfo(mouse_block* mouse) {
  if (!mouse) return 0;
  mouse->x = CurrCursorPos.x;
  // Negated to fit the upward y axis of the window blocks. The position and the window come from
  // the last UpdateCursorPos and UpdateGCursorPos, not from a fresh reading.
  mouse->y = -CurrCursorPos.y;
  mouse->window = CurrGCursorWin;
  return 0;
}

int Wimp_SetCaretPosition(const caret_block* caret) {
  if (!caret || !Real(caret->window)) return 0;
  // A selection from 0 to 32767 takes in the whole text of the item, so typing replaces it.
  SelectEditText(tb::GetDialogFromWindow(caret->window), int16_t(caret->item), 0, 32767);
  return 0;
}

int Wimp_GetCaretPosition(caret_block* caret) {
  if (!caret) return 0;
  *caret = caret_block{};
  caret->item = -1;
  return 0;
}

int Wimp_SetColour(int number) {
  // A colour number outside the palette is ignored rather than read
  // beyond the table.
  if (number < 0 || number >= kPaletteColourCount) return 0;
  return Wimp_SetColour(GetNearestPalColor(PaletteColour[number]));
}

int Wimp_SetColour(const RGBColor& rgb) {
  // Remembered even when no port is current, in which case nothing else happens.
  CurrColour = rgb;
  if (tb::GetPort()) {
    tb::PenMode(tb::patCopy);
    tb::RGBForeColor(rgb);
  }
  return 0;
}

int Wimp_SlotSize(int* current, int* next, int* free) {
  // Each pointer that is not null gets the same fixed figure; no memory is measured.
  for (int* p : {current, next, free})
    if (p) *p = 0x40000000;
  return 0;
}

int GetClientRect(WindowRef window, RECT* rect) {
  if (!rect) return 0;
  if (window == nullptr) {
    // A null window stands for the desktop area left to document windows. With an available area
    // from (0, 22), a toolbar 40 pixels high and a pages pane 200 wide, the result starts at left
    // 199 and top 62; the area overlaps the pane's edge by one pixel.
    tb::Rect a = tb::GetAvailableWindowPositioningBounds();
    *rect = RECT{a.left, a.top, a.right, a.bottom};
    if (ViewToolbar && Real(mainWin)) {
      tb::Rect m;
      tb::GetWindowBounds(mainWin, tb::kWindowStructureRgn, &m);
      rect->top += tb::Height(m);
    }
    if (Real(viewpagesPane)) {
      tb::Rect p;
      tb::GetWindowBounds(viewpagesPane, tb::kWindowStructureRgn, &p);
      rect->left += tb::Width(p) - 1;
    }
    return 0;
  }
  // For a placeholder or a closed window the caller's rectangle stays unchanged, and 0 is returned
  // all the same.
  if (!Real(window)) return 0;
  tb::Rect r;
  tb::GetWindowPortBounds(window, &r);
  *rect = RECT{r.left, r.top, r.right, r.bottom};
  return 0;
}

// Answers in screen coordinates, where GetClientRect gives a window's own port coordinates. For a
// null window the toolbar and the pages pane are not taken off.
int GetWindowRect(WindowRef window, RECT* rect) {
  if (!rect) return 0;
  tb::Rect r;
  if (window == nullptr)
    r = tb::GetAvailableWindowPositioningBounds();
  else if (Real(window))
    r = ContentBounds(window);
  else
    return 0;
  *rect = RECT{r.left, r.top, r.right, r.bottom};
  return 0;
}

int GetInvalidatedRegion(WindowRef window, RECT* rect) {
  if (!rect) return 0;
  if (window == nullptr) {
    *rect = RECT{0, tb::GetMBarHeight() + (ViewToolbar ? kInvalidatedToolbarTop : 0), tb::ScreenWidth(),
                 tb::ScreenHeight()};
    return 0;
  }
  if (!Real(window)) return 0;
  // Just the top and bottom come from the update area; the sides are the full client width, so
  // whole strips are redrawn.
  tb::Rect u = tb::GetWindowUpdateBounds(window);
  RECT client;
  GetClientRect(window, &client);
  *rect = RECT{client.left, u.top, client.right, u.bottom};
  return 0;
}

tb::GrafPtr GetDC(WindowRef window) {
  if (!Real(window)) return nullptr;
  tb::GrafPtr port = tb::GetWindowPort(window);
  // The port also becomes the current one, a side effect that later drawing relies on and that is
  // not undone here.
  tb::SetPort(port);
  return port;
}

void UpdateCursorPos(tb::Point local) { CurrCursorPos = POINT{local.h, local.v}; }

WindowRef UpdateGCursorPos(tb::Point global) {
  WindowRef w = nullptr;
  tb::FindWindow(global, &w);
  CurrGCursorWin = w;
  CurrGCursorPos = POINT{global.h, global.v};
  return w;
}

void GetCursorPos(POINT* point) {
  if (point) *point = CurrCursorPos;
}

WindowRef GetGCursorPos(POINT* point) {
  if (point) *point = CurrGCursorPos;
  return CurrGCursorWin;
}

void LocalToGlobal2(POINT* point) {
  if (!point) return;
  WindowRef w = tb::GetWindowFromPort(tb::GetPort());
  if (!w) return;
  // A tb::Point lists the vertical value first, hence y before x. The conversion uses the current
  // port's window, and without one the point stays as it was.
  tb::Point g = tb::LocalToGlobal(w, tb::Point{int16_t(point->y), int16_t(point->x)});
  *point = POINT{g.h, g.v};
}

tb::Point POINTtoPoint(const POINT& point) {
  static tb::Point kept;
  kept = tb::Point{int16_t(point.y), int16_t(point.x)};
  return kept;
}

// ---- Opening, closing, titles, extents and order ----

int Wimp_OpenWindow(window_openblock* open) {
  if (!open) return 0;
  WindowRef w = open->window;
  // The lambda works on its own copy of the block, so a call from another thread does not get the
  // newly created window back in open->window.
  if (HandedOff([copy = *open]() mutable { Wimp_OpenWindow(&copy); })) return 0;
  // This comes before the placeholder test on purpose: until the window exists, scannedWin holds
  // 2, and opening 2 is the request to create it. The variable is read again afterwards because
  // creation may have changed it.
  if (w == scannedWin || w == outputWin) {
    bool scanned = w == scannedWin;
    if (scanned)
      Runtime_Calls().CreateScanned();
    else
      Runtime_Calls().CreateOutput();
    open->window = scanned ? scannedWin : outputWin;
    w = open->window;
  } else if (IsNoWindow(w)) {
    return 0;
  } else {
    ShowWindow2(w);
    FW_SelectWindow(w);
  }
  // Brings a document's bars in line with its size; for other windows Wimp_SetScroll returns at
  // once.
  Wimp_SetScroll(w);
  return 0;
}

void Window_Show(WindowRef window) {
  window_openblock open;
  open.window = window;
  Wimp_OpenWindow(&open);
}

int Wimp_CloseWindow(WindowRef window) {
  if (HandedOff([window] { Wimp_CloseWindow(window); })) return 0;
  if (window == outputWin || window == scannedWin || window == waveviewWin) {
    if (IsNoWindow(window)) return 0;
    // Documents are closed by their own handler, which gets a close event; other windows are just
    // hidden and can be shown again.
    SendToHandler(window, tb::kEventWindowClose);
    return 0;
  }
  if (Real(window)) FW_HideWindow(window);
  return 0;
}

void Window_SetTitle(WindowRef window, const char16_t* text) {
  // Converted before the hand-over, so the lambda owns a string and does not depend on the
  // caller's text.
  std::string title = Utf8(text);
  if (HandedOff([window, title] { tb::SetWindowTitle(window, title); })) return;
  if (Real(window)) tb::SetWindowTitle(window, title);
}

void Window_SetExtent(WindowRef window, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (HandedOff([=] { Window_SetExtent(window, x0, y0, x1, y1); })) return;
  // An extent for a placeholder is dropped, not kept for later, so the window must be created
  // before its extent is set.
  if (IsNoWindow(window)) return;
  if (window == scannedWin || window == outputWin) {
    tb::Rect& e = window == scannedWin ? scannedRect : outputRect;
    // Flips the y axis: y0 -900, the lower edge, is stored as bottom 900.
    e = tb::Rect{int16_t(y1), int16_t(x0), int16_t(-y0), int16_t(x1)};
  } else if (window == waveviewWin) {
    waveviewRect[0] = x0;
    waveviewRect[1] = y1;
    waveviewRect[2] = x1;
    waveviewRect[3] = -y0;
  }
  // The bars and scroll limits are derived from the extent, so they have to be worked out again
  // after it changes.
  Wimp_SetScroll(window);
}

void Wimp_SetScroll(WindowRef window) {
  if (!Real(window) || !(window == scannedWin || window == outputWin || window == waveviewWin)) return;
  int32_t left, top, right, bottom;
  if (window == waveviewWin) {
    left = waveviewRect[0];
    top = waveviewRect[1];
    right = waveviewRect[2];
    bottom = waveviewRect[3];
  } else {
    const tb::Rect& e = window == scannedWin ? scannedRect : outputRect;
    left = e.left;
    top = e.top;
    right = e.right;
    bottom = e.bottom;
  }
  RECT client;
  GetClientRect(window, &client);
  int32_t visW = client.right - kScrollBarWidth;
  int32_t visH = client.bottom - kScrollBarWidth;
  // For the score the height of the scan window is added to the fixed height, so the result
  // changes with that window.
  int32_t extra = window == scannedWin    ? kScannedExtraHeight
                  : window == waveviewWin ? kWaveviewExtraHeight
                                          : kOutputExtraHeight + Runtime_Calls().GetScanWinHeight();
  ControlRef* bars = window == scannedWin ? scannedWinData : window == outputWin ? outputWinData : waveviewWinData;
  if (window == waveviewWin) waveviewHScroll = std::round(waveviewHScroll);

  if (window != waveviewWin) {
    int32_t& vmax = window == scannedWin ? scannedVMax : outputVMax;
    int32_t& vscroll = window == scannedWin ? scannedVScroll : outputVScroll;
    vmax = std::max(0, bottom - visH);
    int32_t old = vscroll;
    // Can lower the scroll but not raise it. With bottom 1000, visH 400 and extra 27, vmax is 600
    // and the limit 627, the same figure the bar gets as its maximum (1000 + 27 - 400).
    vscroll = std::min(vscroll, vmax + extra);
    SetBar(bars[0], bottom + extra - visH, vscroll, bottom - top);
    // Moves the picture by the correction: going from 627 back to 500 shifts the content down by
    // 127 pixels.
    if (vscroll != old) ScrollContent(window, 0, old - vscroll);
  }

  int32_t& hmax = window == scannedWin ? scannedHMax : window == outputWin ? outputHMax : waveviewHMax;
  hmax = std::max(0, right - visW);
  if (window == waveviewWin) {
    // The wave view stops here: its horizontal scroll is limited, but its bars and vertical scroll
    // are not touched by this method.
    waveviewHScroll = std::min(waveviewHScroll, float(hmax));
    return;
  }
  int32_t& hscroll = window == scannedWin ? scannedHScroll : outputHScroll;
  int32_t old = hscroll;
  hscroll = std::min(hscroll, hmax);
  // There is no extra width to add, so the bar's maximum and hmax agree whenever the content is
  // wider than the view.
  SetBar(bars[1], right - visW, hscroll, right - left);
  if (hscroll != old) ScrollContent(window, old - hscroll, 0);
}

void SetWindowPos(WindowRef window, int order, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  if (HandedOff([=] { SetWindowPos(window, order, x, y, width, height, flags); })) return;
  if (!Real(window)) return;
  // Each step runs unless its flag suppresses it, so one call can move, size, reorder and
  // activate, in that order. Flags of 0 do all four.
  if (!(flags & SWP_NOMOVE)) tb::MoveWindow(window, x, y, false);
  if (!(flags & SWP_NOSIZE)) {
    tb::SizeWindow(window, width, height, true);
    tb::InvalWindowRect(window, *tb::GetWindowPortBounds(window, nullptr));
  }
  if (!(flags & SWP_NOZORDER)) {
    // Orders 1 to 3 bring the window to the front and 4 to 6 send it to the back; any other value
    // leaves the stacking alone.
    if (order >= 1 && order <= 3)
      tb::BringToFront(window);
    else if (order >= 4 && order <= 6)
      tb::SendBehind(window, nullptr);
  }
  if (!(flags & SWP_NOACTIVATE)) FW_SelectWindow(window);
}

void SendInFront(WindowRef window, WindowRef target) {
  if (HandedOff([=] { SendInFront(window, target); })) return;
  if (!Real(window)) return;
  // Windows of another layer (the floating strips above the documents)
  // keep their own order: the window goes behind the nearest one of its
  // own layer that is in front of the target.
  WindowRef behind = nullptr;
  // The last match before the target wins. With A, B and the target in one layer, listed from the
  // front, the window goes behind B. A target that is not in the list lets the loop run to the
  // end, which puts the window behind the last one of its layer.
  for (WindowRef w : tb::GetWindowList()) {
    if (w == target) break;
    if (w != window && tb::GetWindowGroup(w) == tb::GetWindowGroup(window)) behind = w;
  }
  if (!behind)
    tb::BringToFront(window);
  else
    tb::SendBehind(window, behind);
}

void UpdateWindow(WindowRef window) {
  // Draws nothing itself and sends no update event; Window_ForceWholeImmediateRedraw does that.
  if (Real(window)) tb::NoteScreenChanged();
}

void ShowStatusBarMessage(int) {}

// ---- Redraw requests ----

void Window_ForceWholeRedraw(WindowRef window) {
  if (!RedrawAllowed(window)) return;
  tb::InvalWindowRect(window, *tb::GetWindowPortBounds(window, nullptr));
}

void ShowWindow2(WindowRef window) {
  if (!Real(window)) return;
  if (HandedOff([window] { ShowWindow2(window); })) return;
  // Must come before the redraw request, because RedrawAllowed turns down a window that is not
  // visible.
  FW_ShowWindow(window);
  Window_ForceWholeRedraw(window);
}

void Window_ForceRedraw(WindowRef window, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!RedrawAllowed(window)) return;
  // The score is redrawn whole, whatever rectangle was asked for; Wimp_ForceRedraw does honour the
  // rectangle for it.
  if (window == outputWin) {
    Window_ForceWholeRedraw(window);
    return;
  }
  // Flips the upward y axis, which also swaps the edges: y0 -50 and y1 -20 become top 20 and
  // bottom 50.
  int32_t left = x0, top = -y1, right = x1, bottom = -y0;
  int32_t dh = 0, dv = 0;
  if (window == outimageWin) {
    dh = -outputHScroll + 1;
  } else if (window == scannedWin) {
    // From document to window position: at a scroll of 100, x 150 lands on 51, the 1 matching the
    // shift that FillState reports.
    dh = -scannedHScroll + 1;
    dv = -scannedVScroll;
  } else if (window == waveviewWin) {
    dh = -int32_t(waveviewHScroll);
  } else if (window == viewpagesPane) {
    dh = 1;
  }
  RECT r{left + dh, top + dv, right + dh, bottom + dv};
  tb::InvalWindowRect(window, ToRect(r));
}

void Wimp_ForceRedraw(const window_redrawblock* redraw) {
  if (!redraw || reinterpret_cast<uintptr_t>(redraw->window) <= 10) return;
  WindowRef w = redraw->window;
  if (!RedrawAllowed(w)) return;
  int32_t dh = 0, dv = 0;
  if (w == outputWin) {
    dh = -outputHScroll + 1;
    // Example: y1 -200 at a vertical scroll of 120 gives a top edge of 200 - 120 = 80.
    dv = -outputVScroll;
  } else if (w == outimageWin) {
    dh = -outputHScroll + 1;
  } else if (w == scannedWin) {
    dh = -scannedHScroll + 1;
    dv = -scannedVScroll;
  } else if (w == waveviewWin) {
    dh = -int32_t(waveviewHScroll) + 1;
    dv = -waveviewVScroll;
  } else if (w == viewpagesPane) {
    dh = 1;
  }
  RECT r{redraw->x0 + dh, -redraw->y1 + dv, redraw->x1 + dh, -redraw->y0 + dv};
  tb::InvalWindowRect(w, ToRect(r));
}

void Window_ForceWholeImmediateRedraw(WindowRef window) {
  if (!RedrawAllowed(window)) return;
  // Invalidated first, so that the handler, called directly with the update event and not through
  // the event loop, finds the whole content due for drawing.
  Window_ForceWholeRedraw(window);
  SendToHandler(window, tb::kEventWindowUpdate);
}

void immediatelyRedrawScannedAndMainWin() {
  Window_ForceWholeImmediateRedraw(mainWin);
  // The pages pane is just marked for a later redraw, while the other three draw during this call.
  // Windows that do not exist or are hidden are passed over.
  Window_ForceWholeRedraw(viewpagesPane);
  Window_ForceWholeImmediateRedraw(scannedWin);
  Window_ForceWholeImmediateRedraw(scannedBar);
}

// ---- User moves and resizes ----

void CheckWindowSizeAndPosition(tb::EventRef event, WindowRef window) {
  if (!event || !Real(window)) return;
  uint32_t attrs = 0;
  tb::Rect bounds;
  // Both parameters are needed; if either is missing, the event is left as it came.
  if (!tb::GetParam(event, tb::kEventParamAttributes, tb::typeUInt32, attrs) ||
      !tb::GetParam(event, tb::kEventParamCurrentBounds, tb::typeQDRectangle, bounds))
    return;
  tb::Rect widths = tb::GetWindowStructureWidths(window);
  if ((attrs & tb::kWindowBoundsChangeOriginChanged) && ViewToolbar && Real(mainWin)) {
    // The desktop less the main toolbar's structure.
    tb::RgnHandle area = tb::NewRgn(), bar = tb::NewRgn();
    tb::RectRgn(area, tb::GetAvailableWindowPositioningBounds());
    tb::Rect m;
    tb::GetWindowBounds(mainWin, tb::kWindowStructureRgn, &m);
    tb::RectRgn(bar, m);
    // The limit is the bounding box of what remains. A toolbar across the full width moves its top
    // down; one covering part of the width leaves the top where it was.
    tb::DiffRgn(area, bar, area);
    tb::Rect a;
    tb::GetRegionBounds(area, &a);
    tb::DisposeRgn(area);
    tb::DisposeRgn(bar);
    // The bounds describe the content, so the title bar is taken off to get the outer edge. With a
    // limit of 62, a title bar of 22 and a content top of 70, the outer top is 48, and the window
    // moves down 14 to a content top of 84.
    int structTop = bounds.top - widths.top;
    if (structTop < a.top) {
      int d = a.top - structTop;
      bounds.top = int16_t(bounds.top + d);
      // A pure move shifts the bottom as well to keep the height; during a resize the bottom edge
      // stays with the user.
      if (!(attrs & tb::kWindowBoundsChangeSizeChanged)) bounds.bottom = int16_t(bounds.bottom + d);
    }
  }
  if (attrs & tb::kWindowBoundsChangeSizeChanged) {
    tb::Rect avail = tb::GetAvailableWindowPositioningBounds();
    int structBottom = bounds.bottom + widths.bottom;
    // The frame below the content counts too: just the part that sticks out past the available
    // area is cut off.
    if (structBottom > avail.bottom) bounds.bottom = int16_t(bounds.bottom - (structBottom - avail.bottom));
  }
  // The corrected bounds go back into the event, which is the sole way the result leaves this
  // method.
  tb::SetParam(event, tb::kEventParamCurrentBounds, tb::typeQDRectangle, bounds);
}

// ---- Floating tool windows ----

namespace {
std::map<std::string, ToolWindowCreator>& ToolWindowCreators() {
  // Built on first use, so creators can be registered from static initialisers of other source
  // files whatever order those run in.
  static std::map<std::string, ToolWindowCreator> creators;
  return creators;
}
}  // namespace

void SetToolWindowCreator(const char* name, ToolWindowCreator creator) {
  // Registering a name again replaces its earlier creator.
  if (name) ToolWindowCreators()[name] = creator;
}

WindowRef CreateFloatingToolWindow(FloatingToolWindow* tool, const char* name, const char16_t* title) {
  if (!tool || !name) return nullptr;
  auto creator = ToolWindowCreators().find(name);
  // An unregistered name and an empty creator both end in null, with the tool block unchanged.
  WindowRef w = creator != ToolWindowCreators().end() && creator->second ? creator->second() : nullptr;
  if (!w) return nullptr;
  tool->window = w;
  Window_SetTitle(w, title);
  SetWindowPos(w, 0, 0, 0, tool->width, tool->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Needs tool->window, set above, and works from the size stored in the tool block, not from the
  // window's actual size.
  SetFloatingToolWindowPos(tool);
  return w;
}

WindowRef CreateFloatingToolWindow(FloatingToolWindow* tool, const char* name, int titleStringId) {
  // Zeroed, so the title is a valid empty string even if loading writes nothing.
  char16_t title[kMaxTitle + 1] = {};
  UniLoadString(hInst, short(titleStringId), title, kMaxTitle + 1);
  return CreateFloatingToolWindow(tool, name, title);
}

void SetFloatingToolWindowPos(FloatingToolWindow* tool) {
  if (!tool || !Real(tool->window) || tool->corner > 3) return;
  RECT area;
  GetClientRect(nullptr, &area);
  if (tool->window != detailWin) area.top += kFloatingTopMargin;
  int32_t w = tool->width, h = tool->height;
  int32_t sw = tb::ScreenWidth(), sh = tb::ScreenHeight();
  // The corner is 0 for top left, 1 for top right, 2 for bottom left and 3 for bottom right.
  bool right = tool->corner == 1 || tool->corner == 3;
  bool bottom = tool->corner == 2 || tool->corner == 3;
  // References, so an offset corrected below is stored in the tool block and not just used for
  // this one placement.
  int32_t& xo = tool->xOffset;
  int32_t& yo = tool->yOffset;
  if (!right) {
    if (area.left + xo < 0) xo = -area.left;
    // Example: with a screen 1440 wide, area.left 199, a tool 300 wide and offset 1000, the right
    // edge would be 1499. The offset becomes 1440 - 300 - 199 - 1 = 940, which puts that edge at
    // 1439.
    if (area.left + xo + w >= sw) xo = sw - w - area.left - 1;
  } else {
    if (area.right + xo - w - kDockEdge < 0) xo = w - area.right + kDockEdge;
    if (area.right + xo >= sw) xo = sw - area.right - 1;
  }
  if (!bottom) {
    if (area.top + yo + h >= sh) yo = sh - h - area.top - 1;
    // The top is checked last in both branches, so a tool taller than the screen keeps its upper
    // edge, with the title bar's side in reach, and loses the lower one.
    if (area.top + yo < 0) yo = -area.top;
  } else {
    if (area.bottom + yo >= sh) yo = sh - area.bottom - 1;
    if (area.bottom + yo - h - kDockEdge < 0) yo = h - area.bottom + kDockEdge;
  }
  int32_t x = right ? area.right + xo - w - kDockEdge : area.left + xo;
  int32_t y = bottom ? area.bottom + yo - h - kDockEdge : area.top + yo;
  SetWindowPos(tool->window, 1, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void DragFloatingToolWindowUpdate(FloatingToolWindow* tool) {
  if (g_IgnoreNextToolbarMovements > 0) {
    --g_IgnoreNextToolbarMovements;
    return;
  }
  if (!tool || !Real(tool->window)) return;
  RECT area;
  GetClientRect(nullptr, &area);
  area.top += kDockTopMargin;
  RECT win;
  GetWindowRect(tool->window, &win);
  // The tool docks to the corner nearest to its centre; a centre exactly in the middle counts as
  // right or bottom.
  int32_t wcx = (win.left + win.right) / 2, wcy = (win.top + win.bottom) / 2;
  int32_t acx = (area.left + area.right) / 2, acy = (area.top + area.bottom) / 2;
  bool right = wcx >= acx;
  bool bottom = wcy >= acy;
  tool->corner = uint8_t((right ? 1 : 0) + (bottom ? 2 : 0));
  tool->xOffset = right ? win.right - area.right + kDockEdge : win.left - area.left;
  // The inverse of SetFloatingToolWindowPos. At the top, the 19 added to the area and the 6 taken
  // off here make up the 25 that method adds for tools other than detailWin, so a dropped window
  // is placed again where it was.
  tool->yOffset = bottom ? win.bottom - area.bottom + kDockEdge : win.top - area.top - kDockEdge;
}

void ResizeFloatingToolWindow(FloatingToolWindow* tool, int32_t width, int32_t height) {
  if (!tool) return;
  tool->width = width;
  tool->height = height;
  // Set before the move and the resize below, so that two movement notices are skipped and the
  // docking corner is not worked out from a half-finished change.
  g_IgnoreNextToolbarMovements = 2;
  // Uses the new width and height stored above, so a tool docked right or bottom keeps its
  // distance from that edge once the resize below follows.
  SetFloatingToolWindowPos(tool);
  SetWindowPos(tool->window, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Window_ForceWholeRedraw(tool->window);
  UpdateWindow(tool->window);
}
