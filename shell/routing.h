// Pointer and key routing: the window event block's button values, the
// key values of TranslateKeycode, the click and key routers, the pointer's
// enter and leave notices, and the scrolling, zoom and drag rules that the
// window handlers share.
#pragma once

#include <cstdint>

#include "runtime/events.h"
#include "runtime/windows.h"
#include "score/doc/score_channels.h"  // reading: the score side is busy reading

// Button values of the click layout.
constexpr int kButtonClick = 1024, kButtonOptionClick = 256, kButtonControlClick = 1026, kButtonSecondary = 2,
              kButtonDouble = 4, kButtonOptionDouble = 1, kButtonDragStart = 64, kButtonOptionDragStart = 16;

extern tb::WindowRef CurrentWin;
extern bool CurrentInContent;

// The key value of a virtual key (high byte) and character (low byte),
// with the modifier keys as they are held now.
int TranslateKeycode(short code);
// The same with the modifiers given (toolbox modifier bits).
int TranslateKeycodeWith(int code, uint32_t modifiers);

// Double-click detection and button values of a primary press, kept per
// window handler: a press less than 50 centiseconds after the last one and
// within 7 pixels of it in each direction is a double click.
struct ClickTracker {
  int64_t time = -1000;
  int x = -1000, y = -1000;
  // Button value of a press of button 1 (primary), 2 (secondary) or 3,
  // at centisecond now; controlAllowed is true for the score window.
  int Press(int button, int px, int py, int64_t now, uint32_t modifiers, bool controlAllowed);
};

// The zoom dialog's fit-to-screen percentage for an image of that size on
// a screen area that high and reaching that far right, 1 to 999.
int FitToScreenZoom(int availableHeight, int availableRight, int imageWidth, int imageHeight);

bool WindowClicked(event_pollblock* block, void*);
bool KeyPressed(event_pollblock* block, void*);
tb::WindowRef CheckEnterLeave(tb::WindowRef);
void CheckLeave();
int PtrEnter(event_pollblock* block);
int PtrLeave(event_pollblock* block);
bool oneOfMyWindows(tb::WindowRef window);
void RemoveAmpersands(char16_t* text);
void DoUpdate(tb::WindowRef);
int KeyPress(event_pollblock* block, void*);

// ---- Drags, scrolling and zoom ----
extern bool DragTesting, Dragging;
extern tb::WindowRef DraggedWindow;
extern bool draggingdetail, draggingrhythmerrors, draggingtqmeter, draggingtqinstrumenttraining;
extern bool outputZoomFit;
void SetupDrag(tb::WindowRef window, int x, int y, int code);
bool DragStarting(tb::WindowRef window, int x, int y);
// The idle timer's part in a drag: while a drag runs in that window, its
// owner's update routine runs (it never starts a drag: only a pointer
// movement does).
void TryDragging(tb::WindowRef window);
void EndDrag();
void CancelDrag();
void do_CancelDrag();  // a second entry to CancelDrag
// The floating tool windows follow the pointer while they are dragged.
void DragDetailUpdate(tb::EventRef);
void DragRhythmErrorsUpdate(tb::EventRef);
void DragPaletteUpdate(tb::EventRef);
void DragDetailEnd();
void DragRhythmErrorsEnd();
void DragPaletteEnd();
extern bool draggingpalette;

// The scroll amount of a scroll-bar part (20 line back, 21 line forward,
// 22 page back, 23 page forward, 129 thumb) for a bar whose window content
// is right wide and bottom high, kept within 0 and the maximum; false for
// other parts.
bool ScrollAmount(int part, bool horizontal, int right, int bottom, int margin, int value, int offset, int* amount);
int ClampScroll(int amount, int offset, int maximum);
// Scrolls a window's bar by a part; a held arrow or page part repeats from
// the idle registry (ScrollingHandler) while the mouse stays down. In the
// score window a page step at either end turns the page. 0 when the window
// or control is not a scrolled one, else 1.
int HandleScroll(tb::WindowRef window, ControlRef control, int part);
// HandleScroll hands the wave view's bars to its own scroller
// (HandleWaveviewScroll, waveview/scrolling.h).
bool ScrollingHandler(event_pollblock* block, void*);
// Shows the score page CurrentPage now names: the scanned-page window
// closes, the counter, time signature and page-image strip follow.
void ShowTurnedPage();
// The page-list pane's two lists: their vertical offsets and maxima, and
// their scroll bars (the first control of each pair is the list's bar).
extern int32_t viewpages1VScroll, viewpages1VMax, viewpages2VScroll, viewpages2VMax;
extern ControlRef viewpages1WinData[2], viewpages2WinData[2];

// A scroll request for the score window (the scroll layout of the block):
// moves the block's offsets (y grows upwards, so going down the page makes
// it more negative) by 64 units a line or the visible width or height less
// 64 a page, never before the start of the work area, and a vertical step
// that passes the top of a stave of the page image stops at that top (the
// one nearest the step's end). 1 when it moved the offsets, else 0.
constexpr int kScrollRequestLine = 64;  // units a line step moves, and a page step keeps in view
int Scroll(event_pollblock* block);
extern bool ScrollButton, FirstScroll;
extern tb::WindowRef ScrollWin;
extern ControlRef ScrollControl;
extern int ScrollPart;
extern int64_t ScrollTime;

// Zoom limits: the score view 0.1 to 8, the scanned page 10 to 897 percent.
constexpr double kMinScoreZoom = 0.1, kMaxScoreZoom = 8.0;
constexpr int kMinScannedZoom = 10, kMaxScannedZoom = 897;
bool ScoreZoomAllowed(double zoom);
bool ScannedZoomAllowed(int zoom);
void ChangeZoomFactor(tb::WindowRef window, double factor);
int GetMenuItemIndex(int id);
