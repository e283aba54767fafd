// The virtual screen and its composition (see screen.h): the desktop, every
// visible window back to front with its frame and title, the menu bar and
// the menu being tracked.
#include "platform/toolbox/screen.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/window.h"

namespace tb {

void DrawMenuBarInto(GrafPtr screen);  // menus.cpp

namespace {

// A width of 0 means the size is not chosen yet. The port is made by ComposeScreen on demand and
// dropped when the size is set.
struct ScreenState {
  int width = 0;
  int height = 0;
  GrafPtr port = nullptr;
  SystemUIMode uiMode = kUIModeNormal;
};

// The environment is read on first use only, since SetScreenSize refuses a width of 0. A size such
// as 1024x768 is taken; one that does not parse or falls outside 320x240 to 8192x8192 leaves the
// default.
ScreenState& Sc() {
  static ScreenState s;
  if (s.width == 0) {
    s.width = kDefaultScreenWidth;
    s.height = kDefaultScreenHeight;
    if (const char* env = std::getenv("TW_SCREEN_SIZE")) {
      int w = 0, h = 0;
      if (std::sscanf(env, "%dx%d", &w, &h) == 2 && w >= 320 && h >= 240 && w <= 8192 && h <= 8192) {
        s.width = w;
        s.height = h;
      }
    }
  }
  return s;
}

// Starting at 1 lets a reader that begins from 0 see a change at its first look.
std::atomic<uint64_t> g_changes{1};

// Draws the window's frame and copies its content into port, with the
// window's structure top-left at (dh, dv) of port.
void DrawWindowInto(WindowRef w, GrafPtr port, int dh, int dv) {
  Rect s;
  GetWindowBounds(w, kWindowStructureRgn, &s);
  OffsetRect(s, dh, dv);
  Rect c = w->content;
  OffsetRect(c, dh, dv);
  PortSaver saver(port);
  // These are the frame's thicknesses on each side, not a place on the screen.
  Rect widths = GetWindowStructureWidths(w);
  if (widths.top > 1) {
    Rect title{s.top, s.left, int16_t(s.top + widths.top), s.right};
    theme::FillColor(title, w->hilited ? theme::kFaceDark : theme::kFace);
    Rect box;
    if (GetWindowBounds(w, kWindowCloseBoxRgn, &box) == noErr && !EmptyRect(box)) {
      OffsetRect(box, dh, dv);
      theme::FillColor(box, w->hilited ? RGBColor{0xE0E0, 0x5050, 0x4848} : theme::kEdge);
    }
    RGBForeColor(w->hilited ? theme::kInk : theme::kInactiveInk);
    // Centres the label: a frame from 100 to 300 with a label 60 wide starts it at (400 - 60) / 2
    // = 170.
    int tw = theme::LabelWidth(w->title);
    theme::DrawLabel(w->title, (s.left + s.right - tw) / 2, s.top + widths.top - 6);
  }
  // A collapsed window shows its title and frame but no content.
  if (!w->collapsed) {
    Rect src = w->port->portRect;
    CopyBits(w->port, port, src, c, srcCopy);
  }
  // Drawn last, so that the title fill and the content do not cover the outline.
  if (widths.left > 0) theme::FrameColor(s, w->hilited ? theme::kInk : theme::kEdge);
}

}  // namespace

void SetScreenSize(int width, int height) {
  if (width < 1 || height < 1) return;
  Sc().width = width;
  Sc().height = height;
  // A port returned earlier by ComposeScreen is no longer valid after this; the next composition
  // makes one of the new size.
  if (Sc().port) {
    DisposePort(Sc().port);
    Sc().port = nullptr;
  }
  NoteScreenChanged();
}

int ScreenWidth() { return Sc().width; }
int ScreenHeight() { return Sc().height; }
int ScreenDepth() { return 32; }
int GetMBarHeight() { return Sc().uiMode == kUIModeAllHidden ? 0 : kMenuBarHeight; }

void SetSystemUIMode(SystemUIMode mode) {
  // Setting the same mode again does not count as a change, which spares the presenter a redraw.
  if (Sc().uiMode == mode) return;
  Sc().uiMode = mode;
  NoteScreenChanged();
}

SystemUIMode GetSystemUIMode() { return Sc().uiMode; }
Rect GetScreenBounds() { return MakeRect(0, 0, ScreenWidth(), ScreenHeight()); }
Rect GetAvailableWindowPositioningBounds() { return MakeRect(0, GetMBarHeight(), ScreenWidth(), ScreenHeight()); }

// The port is kept and painted over by the next call, so the caller must not dispose of it.
GrafPtr ComposeScreen() {
  ScreenState& s = Sc();
  if (!s.port) s.port = NewPort(s.width, s.height);
  if (!s.port) return nullptr;
  {
    PortSaver saver(s.port);
    theme::FillColor(s.port->portRect, theme::kDesktop);
  }
  auto list = GetWindowList();
  // The list runs front to back; walking it in reverse lets nearer windows cover those behind.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->visible) DrawWindowInto(*it, s.port, 0, 0);
  // Comes after the windows so that the menu bar and an open menu lie on top.
  DrawMenuBarInto(s.port);
  return s.port;
}

GrafPtr ComposeWindowImage(Window* window) {
  if (!IsValidWindowPtr(window)) return nullptr;
  Rect s;
  GetWindowBounds(window, kWindowStructureRgn, &s);
  // At least one pixel each way, even for a window whose structure is empty.
  GrafPtr port = NewPort(std::max(1, Width(s)), std::max(1, Height(s)));
  // Moves the structure's corner to the port's origin: a window at (100, 50) is shifted by (-100,
  // -50). Visibility is not asked, so a hidden window is composed too.
  if (port) DrawWindowInto(window, port, -s.left, -s.top);
  return port;
}

uint64_t ScreenChangeCount() { return g_changes.load(); }
void NoteScreenChanged() { ++g_changes; }

}  // namespace tb
