// The window layer: the toolbox's windows seen through the calls and blocks
// of another desktop system. Window handles (0 and the placeholders 1 to 9
// are no window), a work area whose y axis grows upwards from its top edge
// (points inside have y of 0 or less), state, information and redraw
// blocks, forced redraws by work-area rectangle, the pointer, colour
// numbers, the shell's main windows with their scroll offsets, extents and
// scroll bars, the floating tool windows docked to a screen corner, and
// the bounds checking of user moves and resizes.
//
// Every operation runs on the main thread: redraw requests from other
// threads do nothing, other changes made on another thread are handed to
// the main thread. Built on the toolbox (platform/toolbox) and the managed
// windows (runtime/managed_windows.h); used by the shell and every
// window-owning subsystem.
#pragma once

#include <cstdint>

#include "platform/toolbox/control.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"

using WindowRef = tb::WindowRef;
using ControlRef = tb::ControlRef;

// The other desktop system's point and rectangle (32-bit, y as given).
struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Blocks. Words that hold a window are window handles.
struct window_openblock {
  WindowRef window = nullptr;
  int32_t visible[4] = {};
  int32_t scrollX = 0, scrollY = 0;
  WindowRef behind = nullptr;
};
constexpr uint32_t kWindowStateVisible = 0x10000;  // flags bit 16
struct window_state {
  WindowRef window = nullptr;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // visible area
  int32_t scrollX = 0, scrollY = 0;
  WindowRef behind = nullptr;  // not filled
  uint32_t flags = 0;
};
struct window_info : window_state {
  int32_t colours[3] = {};                     // not filled
  int32_t ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;  // work-area extent (words 12 to 15)
};
struct window_redrawblock {
  WindowRef window = nullptr;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t scrollX = 0, scrollY = 0;
  int32_t clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // not filled
};
struct mouse_block {
  int32_t x = 0, y = 0;
  int32_t buttons = 0;  // not filled
  WindowRef window = nullptr;
};
struct caret_block {
  WindowRef window = nullptr;
  int32_t item = 0, x = 0, y = 0, height = 0, index = 0;
};
// Corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
struct FloatingToolWindow {
  WindowRef window = nullptr;
  int32_t xOffset = 0, yOffset = 0;  // pixels from the docking corner
  int32_t width = 0, height = 0;     // pixels
  uint8_t corner = 0;
};

// Scroll bars are this wide, in pixels.
constexpr int kScrollBarWidth = 15;
constexpr int kToolbarHeight = 26;  // the shell's toolbars, pixels

// ---- The shell's windows and scrolling state (read and updated here) ----
extern WindowRef mainWin, scannedWin, scannedBar, outputWin, outputBar, outimageWin, viewpagesPane, waveviewWin,
    waveviewBar, paletteWin, detailWin, rhythmerrorWin, TQMeterWin;
extern tb::Rect scannedRect, outputRect;  // extents: top, left, bottom, right
extern int32_t waveviewRect[4];           // extent: left, top, right, bottom
extern int32_t scannedHScroll, scannedVScroll, outputHScroll, outputVScroll, waveviewVScroll;
extern float waveviewHScroll;
extern int32_t scannedHMax, scannedVMax, outputHMax, outputVMax, waveviewHMax;
extern ControlRef scannedWinData[2], outputWinData[2], waveviewWinData[2];  // vertical, horizontal
extern bool ViewToolbar;  // the main toolbar is shown (a shell preference)

// ---- Pointer, colour and drawing state ----
extern POINT CurrCursorPos;   // local to the window under the pointer
extern POINT CurrGCursorPos;  // global
extern WindowRef CurrGCursorWin;
extern tb::GrafPtr GlobalDC;  // the port being drawn into
extern RECT paint_rect;       // the client rectangle of the window being redrawn
extern int g_IgnoreNextToolbarMovements;

// True for 0 and the placeholders 1 to 9.
bool IsNoWindow(WindowRef window);

// ---- Which window a handle is ----
// The score, scanned-page and wave-view windows' globals (outputWin,
// scannedWin, waveviewWin) hold a placeholder while their window is not
// made, and again once it is closed.
enum class WindowKind : uint8_t {
  None,      // 0 or a placeholder: no window
  Score,     // outputWin
  Scanned,   // scannedWin
  WaveView,  // waveviewWin
  Other,     // any other window
};
// Which of the program's windows a handle is, by the globals that hold
// them; whether the window still exists is WindowExists's question.
WindowKind KindOfWindow(WindowRef window);
// Whether a handle is a window that exists: not 0, not a placeholder and
// not disposed of.
bool WindowExists(WindowRef window);
// The placeholder a document window's global holds while the window is not
// made (1 for the score, 2 for the scanned page, 3 for the wave view); null
// for the other kinds.
WindowRef PlaceholderOf(WindowKind kind);

// ---- Blocks and queries ----
int Wimp_GetWindowState(WindowRef window, window_state* state);
int Wimp_GetWindowInfoNoIcons(window_info* info);
int Window_GetInfo(WindowRef window, window_info* info);
int Window_GetInfo3(WindowRef window, window_info* info);
int Wimp_UpdateWindow(window_redrawblock* redraw, int* more);
int Wimp_GetRectangle(window_redrawblock* redraw, int* more);
int Wimp_GetPointerInfo(mouse_block* mouse);
int Wimp_SetCaretPosition(const caret_block* caret);
int Wimp_GetCaretPosition(caret_block* caret);
int Wimp_SetColour(int number);
int Wimp_SetColour(const RGBColor& rgb);
int Wimp_SlotSize(int* current, int* next, int* free);
int GetClientRect(WindowRef window, RECT* rect);
int GetWindowRect(WindowRef window, RECT* rect);
int GetInvalidatedRegion(WindowRef window, RECT* rect);
tb::GrafPtr GetDC(WindowRef window);
void UpdateCursorPos(tb::Point local);
WindowRef UpdateGCursorPos(tb::Point global);
void GetCursorPos(POINT* point);
WindowRef GetGCursorPos(POINT* point);
void LocalToGlobal2(POINT* point);
tb::Point POINTtoPoint(const POINT& point);

// ---- Opening, closing, titles, extents and order ----
int Wimp_OpenWindow(window_openblock* open);
void Window_Show(WindowRef window);
int Wimp_CloseWindow(WindowRef window);
void Window_SetTitle(WindowRef window, const char16_t* text);
void Window_SetExtent(WindowRef window, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void Wimp_SetScroll(WindowRef window);
// flags: 1 keep position, 2 keep size, 4 keep order, 8 leave unselected.
constexpr uint32_t SWP_NOMOVE = 1, SWP_NOSIZE = 2, SWP_NOZORDER = 4, SWP_NOACTIVATE = 8;
void SetWindowPos(WindowRef window, int order, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
void SendInFront(WindowRef window, WindowRef target);
void UpdateWindow(WindowRef window);
void ShowStatusBarMessage(int number);

// ---- Redraw requests (main thread, visible real windows only) ----
void Window_ForceWholeRedraw(WindowRef window);
void ShowWindow2(WindowRef window);
void Window_ForceRedraw(WindowRef window, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void Wimp_ForceRedraw(const window_redrawblock* redraw);
void Window_ForceWholeImmediateRedraw(WindowRef window);
void immediatelyRedrawScannedAndMainWin();

// ---- User moves and resizes ----
void CheckWindowSizeAndPosition(tb::EventRef event, WindowRef window);

// ---- Floating tool windows ----
// The creator of each floating tool window by its name ("OrvKeypad",
// "Detail", "RhythmError", "TQMeter"): the window's owner registers it, and
// the maker below asks it for the window. A name without a creator makes
// no window.
using ToolWindowCreator = WindowRef (*)();
void SetToolWindowCreator(const char* name, ToolWindowCreator creator);
WindowRef CreateFloatingToolWindow(FloatingToolWindow* tool, const char* name, const char16_t* title);
WindowRef CreateFloatingToolWindow(FloatingToolWindow* tool, const char* name, int titleStringId);
void SetFloatingToolWindowPos(FloatingToolWindow* tool);
void DragFloatingToolWindowUpdate(FloatingToolWindow* tool);
void ResizeFloatingToolWindow(FloatingToolWindow* tool, int32_t width, int32_t height);
