// Pointer and key routing, and the drag, scroll and zoom rules of the
// program's windows.
#include "shell/routing.h"

#include <algorithm>
#include <cstdlib>

#include "audio_io/wave_loader.h"
#include "dialogs/preferences_dialog.h"
#include "platform/toolbox/control.h"
#include "runtime/dialog_items.h"
#include "runtime/events.h"
#include "runtime/graphics/sprites.h"
#include "runtime/keyboard.h"
#include "runtime/threads/threads.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_management.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/scan_store.h"
#include "score/doc/scanned_undo.h"
#include "score/editor/score_window_input.h"
#include "score/render/page_image_strip.h"
#include "score/render/renderer_state.h"
#include "score/render/score_renderer.h"
#include "shell/preferences.h"
#include "shell/shell.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"
#include "song/engine_settings.h"
#include "song/selection.h"
#include "waveview/display_modes.h"
#include "waveview/meter_window.h"
#include "waveview/scrolling.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"

// Routes events, held as words of an event_pollblock, to the editor of the window they name, and
// the press, key, enter and leave handlers do nothing while reading is set. File-level variables
// carry the state between events: the window under the pointer, the drag in progress and the
// scroll arrow being held. A drag is armed by SetupDrag, becomes real in DragStarting, which
// reports it through WindowClicked as a made-up press, and ends in EndDrag or CancelDrag. Page
// turns and score zooms set a scroll bar's value and then call HandleScroll with the indicator
// part, so the offsets change by the same path as a user's scroll.
tb::WindowRef CurrentWin = nullptr;
bool CurrentInContent = false;

namespace {

// Looks a virtual key up in a fixed table, and -1 tells the caller to fall back on the event's
// character. Two keys may share a value: 36 and 76 both give 13.
int BaseValue(int virtualKey) {
  static const struct {
    int key, value;
  } table[] = {
      {18, 49},   {19, 50},   {20, 51},   {21, 52},   {23, 53},   {22, 54},   {26, 55},   {28, 56},
      {25, 57},   {29, 48},   {24, 141},  {36, 13},   {76, 13},   {48, 394},  {49, 32},   {51, 8},
      {53, 27},   {122, 385}, {120, 386}, {99, 387},  {118, 388}, {96, 389},  {97, 390},  {98, 391},
      {100, 392}, {101, 393}, {109, 458}, {103, 459}, {111, 460}, {114, 461}, {115, 30},  {119, 395},
      {116, 415}, {121, 414}, {117, 127}, {123, 396}, {124, 397}, {125, 398}, {126, 399},
  };
  for (const auto& e : table)
    if (e.key == virtualKey) return e.value;
  return -1;
}

}  // namespace

// The high byte of code is the virtual key and the low byte the character. The steps below run in
// order on one value, so a later step sees what an earlier one made. For key 18 the table gives
// 49, which becomes 129 with command, 181 with shift and 261 with both.
int TranslateKeycodeWith(int code, uint32_t modifiers) {
  const bool command = modifiers & tb::cmdKey, shift = modifiers & tb::shiftKey, control = modifiers & tb::controlKey;
  int virtualKey = (code >> 8) & 0xFF;
  int value = -1;
  if (virtualKey >= 18 && virtualKey <= 126) value = BaseValue(virtualKey);
  // Letters take this way, since their keys are either below 18 or absent from the table.
  if (value < 0) value = code & 0xFF;
  // Digits return here, so control has no effect on them, and the 48 that command-space yields
  // further down is not taken for a digit.
  if (value >= 48 && value <= 57) {
    if (command) value += 80;
    if (shift) value += 132;
    return value;
  }
  // Letters are folded to capitals before control is applied, so both cases give the same code: c
  // is 99, then 67, then 3 with control. Control with M gives 13 and so goes on through the rule
  // for 13 below.
  if (value >= 97 && value <= 122) value -= 32;
  if (value >= 65 && value <= 90 && control) value -= 64;
  if (value == 32) {
    if (command) value = 48;
    if (shift) value += 32;
  }
  if (value == 127) {
    if (command) value = 143;
    if (shift) value += 32;
  }
  if (value == 13) {
    if (command) value = 29;
    if (shift) value += 32;
  }
  // Shift adds 3 here, not 32: 141 becomes 144 with shift, 140 with command and 143 with both.
  if (value == 141) {
    if (command) value = 140;
    if (shift) value += 3;
  }
  // Shift and control add up, and the range is tested once, before either is added: 385 gives 401,
  // 417, or 433 with both. Command changes nothing in this range.
  if (value >= 385 && value <= 461) {
    if (shift) value += 16;
    if (control) value += 32;
  }
  if (value == 30 && control) value = 62;
  return value;
}

// Takes the modifiers from the keyboard as it is at the time of the call, not from the event that
// brought the code.
int TranslateKeycode(short code) {
  uint32_t modifiers = 0;
  if (Kbd_KeyDown(55)) modifiers |= tb::cmdKey;
  if (Kbd_KeyDown(56)) modifiers |= tb::shiftKey;
  if (Kbd_KeyDown(58)) modifiers |= tb::optionKey;
  if (Kbd_KeyDown(59)) modifiers |= tb::controlKey;
  return TranslateKeycodeWith(uint16_t(code), modifiers);
}

// Buttons 2 and 3 return before the stored press is touched, so one of them between two primary
// presses does not spoil a double click. A double needs less than 50 time units and at most 7
// pixels on each axis between the presses. It is decided before the control key is looked at, so
// the second press of a control double click is a plain double.
int ClickTracker::Press(int button, int px, int py, int64_t now, uint32_t modifiers, bool controlAllowed) {
  if (button == 2) return kButtonSecondary;
  if (button == 3) return kButtonOptionClick;
  bool dbl = now - time < 50 && std::abs(px - x) <= 7 && std::abs(py - y) <= 7;
  time = now;
  x = px;
  y = py;
  if (dbl) {
    // With presses at 100, 140 and 170 in one place, the second is a double and the third, now
    // 1170 units after the stored time, is a single click.
    time = -1000;  // a third press starts again
    return (modifiers & tb::optionKey) ? kButtonOptionDouble : kButtonDouble;
  }
  // Control wins over option when both are held, but only where the caller allows control clicks;
  // elsewhere control is ignored.
  if (controlAllowed && (modifiers & tb::controlKey)) return kButtonControlClick;
  if (modifiers & tb::optionKey) return kButtonOptionClick;
  return kButtonClick;
}

int FitToScreenZoom(int availableHeight, int availableRight, int imageWidth, int imageHeight) {
  // Without an image or a width there is no ratio to work out, and returning here also keeps the
  // divisions below from dividing by zero.
  if (imageWidth <= 0 || imageHeight <= 0 || availableRight <= 0) return 100;
  const int64_t h = availableHeight, r = availableRight, iw = imageWidth, ih = imageHeight;
  // Compares the height-to-width ratios of area and image in 1024ths to find which side limits the
  // zoom, keeping 26 pixels free across or 48 down. An area 1000 wide and 800 high with an image
  // of 2000 by 1000 compares 792 with 512, so the width limits: 97400 / 2000 gives 48 percent.
  int64_t zoom = (h * 1024 - 26624) / r > ih * 1024 / iw ? (r * 100 - 2600) / iw : (h * 100 - 4800) / ih;
  // An area smaller than the kept margins gives zero or less, which becomes 1 percent.
  if (zoom <= 0) zoom = 1;
  if (zoom >= 1000) zoom = 999;
  return int(zoom);
}

namespace {

constexpr int kZoomField = 5;                                       // the zoom dialog's percentage field
constexpr int kDetailOptionWidth = 170, kDetailOptionHeight = 220;  // pixels

// The zoom dialog's buttons set its percentage field; Apply zooms the page.
void ZoomDialogClicked(int item) {
  tb::WindowRef w = tb::GetDialogWindow(zoomDlg);
  int value = 0;
  switch (item) {
    case 1: value = 50; break;
    case 8: value = 100; break;
    case 11: value = 25; break;
    case 6: {
      RECT area{};
      GetClientRect(nullptr, &area);
      // With no image size known the helper answers 100, so the field still gets a usable
      // percentage.
      value = FitToScreenZoom(area.bottom - area.top, area.right, openScan.imageInfo.width * screen_delta.x,
                              openScan.imageInfo.height * screen_delta.y);
      break;
    }
    case 10:
      scannedZoom = Icon_GetInteger(w, kZoomField);
      ScaleScanned(nullptr, nullptr);
      // Returns instead of breaking, because the field was just read and there is no preset to
      // write back into it.
      return;
    default: return;
  }
  Icon_SetInteger(w, kZoomField, value);
}

}  // namespace

// In a press block word 3 is the button code, word 4 the window and word 5 the dialog item. Key
// and pointer notices carry their window in word 1 instead, so the blocks are not interchangeable.
bool WindowClicked(event_pollblock* block, void*) {
  if (reading || !block) return false;
  auto window = reinterpret_cast<tb::WindowRef>(block->word[4]);
  const int buttons = int(block->word[3]);
  if (zoomDlg && tb::IsValidDialog(zoomDlg) && window == tb::GetDialogWindow(zoomDlg)) {
    ZoomDialogClicked(int(block->word[5]));
    return false;
  }
  if (KindOfWindow(window) == WindowKind::Scanned) return editStaves(block);
  if (KindOfWindow(window) == WindowKind::Score) {
    // What lies under the press is what the press acts on: the idle
    // tracking may not have seen the pointer arrive there yet (a press
    // right after a move, or a right-click where the pointer never
    // rested), and the press would otherwise take the object the pointer
    // was over before - a text attached to the wrong note.
    updateOutImage(false, true);
    // A page without boxes has nothing to preview or select, so both are reset before the score's
    // own handler acts on the press.
    if (openScan.nBoxes == 0) {
      PreviewOff(true);
      currStave = -1;
    }
    return outputClicked(block);
  }
  // The test for a null window matters here and below: a window that is not open has a null
  // global, which a press naming no window would otherwise match.
  if (window && window == outimageWin) {
    if (buttons == kButtonDouble) {
      if (imageexists) openImage(true);
      return true;
    }
    // A single click asks for the picture when there is none yet, and the two windows are redrawn
    // only if that produced one.
    if (buttons == kButtonClick && !imageexists) {
      updateOutImage(true, true);
      if (imageexists) {
        Window_ForceWholeRedraw(outimageWin);
        Window_ForceWholeRedraw(outputWin);
      }
    }
    return false;
  }
  if (window && window == detailWin) {
    if (!draggingdetail) {
      if (buttons == kButtonDouble && imageexists)
        openImage(true);
      else if (buttons == kButtonOptionClick)
        ResizeFloatingToolWindow(&detailToolWin, kDetailOptionWidth, kDetailOptionHeight);
    }
    return false;
  }
  if (window && window == rhythmerrorWin) {
    // DragStarting sends its drag-start code through this function too, and the click handler must
    // not take that for a click.
    if (!draggingrhythmerrors && buttons != kButtonDragStart && buttons != kButtonOptionDragStart)
      rhythmErrorClicked(block);
    return false;
  }
  if (window && window == TQMeterWin) {
    // A command-click on the input meter: with control its default size,
    // otherwise (in MIDI-driver mode) the recording preferences, after
    // which its quiet-input hint is no longer shown.
    constexpr int kControlKey = 59;
    if (buttons == kButtonOptionClick) {
      if (Kbd_KeyDown(kControlKey)) {
        ResizeFloatingToolWindow(&TQMeterToolWin, g_TQDefaultMeterWidth, g_TQDefaultMeterHeight);
      } else if (g_TQMIDIDriverMode) {
        OpenQuickPrefs(10, true);
        g_TQStopShowingRecProbsMessage = true;
      }
    }
    return false;
  }
  if (KindOfWindow(window) == WindowKind::WaveView) return editWaveview(block);
  return false;
}

bool KeyPressed(event_pollblock* block, void*) {
  if (reading || !block) return false;
  auto window = reinterpret_cast<tb::WindowRef>(block->word[1]);
  int key = int(block->word[7]);
  if (KindOfWindow(window) == WindowKind::Scanned) return scannedKey(key);
  if (KindOfWindow(window) == WindowKind::Score) return outputKey(key);
  if (KindOfWindow(window) == WindowKind::WaveView) return waveviewKey(key);
  // Return in the score's toolbar goes to the page typed in its page field; other keys there are
  // left unhandled.
  if (window && window == outputBar && key == 13) {
    constexpr int kPageField = 11;
    DisplayPageInScore(Icon_GetInteger(outputBar, kPageField), false, true);
  }
  return false;
}

// Returns 1 whether or not a window was told.
int PtrEnter(event_pollblock* block) {
  if (reading) return 1;
  auto window = reinterpret_cast<tb::WindowRef>(block->word[1]);
  if (window == scannedWin)
    enterScanned();
  else if (window == outputWin)
    enterOutput();
  else if (window == waveviewWin)
    enterWaveview();
  return 1;
}

int PtrLeave(event_pollblock* block) {
  if (reading) return 1;
  auto window = reinterpret_cast<tb::WindowRef>(block->word[1]);
  if (window == scannedWin)
    leaveScanned();
  else if (window == outputWin)
    leaveOutput();
  else if (window == waveviewWin)
    leaveWaveview();
  return 1;
}

namespace {
// The main windows keep their two bars in one array, while the pages pane has one bar in each of
// two arrays, so its pair is gathered afresh on each call. The right and bottom edges of a bar
// count as outside it.
bool OverScrollBar(tb::WindowRef window, tb::Point where) {
  ControlRef* bars = nullptr;
  if (window == outputWin)
    bars = outputWinData;
  else if (window == scannedWin)
    bars = scannedWinData;
  else if (window == waveviewWin)
    bars = waveviewWinData;
  static ControlRef paneBars[2];
  if (window == viewpagesPane && viewpagesPane) {
    paneBars[0] = viewpages1WinData[0];
    paneBars[1] = viewpages2WinData[0];
    bars = paneBars;
  }
  if (!bars) return false;
  tb::Point local = tb::GlobalToLocal(window, where);
  for (int i = 0; i < 2; ++i) {
    if (!bars[i]) continue;
    tb::Rect r;
    tb::GetControlBounds(bars[i], &r);
    if (local.h >= r.left && local.h < r.right && local.v >= r.top && local.v < r.bottom) return true;
  }
  return false;
}
// Fills in word 1 alone, which is all that PtrEnter and PtrLeave read.
void SendNotice(tb::WindowRef window, bool enter) {
  event_pollblock block;
  block.word[1] = reinterpret_cast<intptr_t>(window);
  if (enter)
    PtrEnter(&block);
  else
    PtrLeave(&block);
}
}  // namespace

// Goes by the mouse's present position, not by its argument. Scroll bars count as outside the
// content, so moving from the score onto its bar sends a leave, and moving back sends an enter.
tb::WindowRef CheckEnterLeave(tb::WindowRef) {
  tb::Point where = tb::GetGlobalMouse();
  tb::WindowRef window = nullptr;
  tb::WindowPartCode part = tb::FindWindow(where, &window);
  bool inContent = window && part == tb::inContent && !OverScrollBar(window, where);
  // Nothing is sent while the pointer stays in the same window and the same kind of place. On a
  // change the old window is told first, even when old and new are the same window.
  if (window != CurrentWin || inContent != CurrentInContent) {
    if (!IsNoWindow(CurrentWin)) {
      LeaveToolbars(CurrentWin);
      SendNotice(CurrentWin, false);
    }
    if (window && inContent) SendNotice(window, true);
    CurrentWin = window;
    CurrentInContent = inContent;
  }
  return CurrentWin;
}

// CurrentInContent keeps its value, but clearing CurrentWin is enough for the next CheckEnterLeave
// over a window to see a change and report the entry again.
void CheckLeave() {
  if (!IsNoWindow(CurrentWin)) {
    LeaveToolbars(CurrentWin);
    SendNotice(CurrentWin, false);
  }
  CurrentWin = nullptr;
}

bool oneOfMyWindows(tb::WindowRef window) {
  if (IsNoWindow(window)) return false;
  for (tb::WindowRef w : {scannedWin, outputWin, waveviewWin, mainWin, outputBar, scannedBar, outimageWin,
                          viewpagesPane, waveviewBar, paletteWin, detailWin, rhythmerrorWin, TQMeterWin, loadingscreen})
    if (w == window) return true;
  return false;
}

// Works in place, since the write position cannot overtake the read position. Doubled ampersands
// both go, so "A && B" keeps just its two spaces between the letters.
void RemoveAmpersands(char16_t* text) {
  char16_t* out = text;
  for (char16_t* in = text; *in; ++in)
    if (*in != u'&') *out++ = *in;
  *out = 0;
}

void DoUpdate(tb::WindowRef) {}

// Drops KeyPressed's answer and returns 1, so the caller cannot learn from it whether the key was
// used.
int KeyPress(event_pollblock* block, void*) {
  if (!reading) KeyPressed(block, nullptr);
  return 1;
}

// ---- Drags ----

bool DragTesting = false, Dragging = false;
tb::WindowRef DraggedWindow = nullptr;
bool draggingdetail = false, draggingrhythmerrors = false, draggingtqmeter = false,
     draggingtqinstrumenttraining = false;
bool outputZoomFit = false;

namespace {
int dragX = 0, dragY = 0, dragCode = 0;
int64_t dragTime = 0;
}  // namespace

// Only arms the drag. The place and time of the press are kept for DragStarting, which decides
// from them whether the press has become a drag.
void SetupDrag(tb::WindowRef window, int x, int y, int code) {
  DraggedWindow = window;
  dragX = x;
  dragY = y;
  dragCode = code;
  dragTime = Time_Monotonic();
  DragTesting = true;
  Dragging = false;
}

namespace {
// Runs an owner's drag routine as every drawing outside an update runs:
// under the drawing lock, with the dragged window's port as the drawing port.
void RunDragRoutine(DragFn routine) {
  if (!routine) return;
  // The lock is declared before the port saver, so on return the port is restored while the lock
  // is still held. GlobalDC is put back by hand after the routine.
  WindowDrawLock lock;
  // If the dragged window has gone, the routine still runs, with the current port and GlobalDC
  // left as they are.
  const bool real = WindowExists(DraggedWindow);
  tb::PortSaver port(real ? tb::GetWindowPort(DraggedWindow) : tb::GetPort());
  const tb::GrafPtr saved = GlobalDC;
  if (real) GlobalDC = GetDC(DraggedWindow);
  routine();
  GlobalDC = saved;
}
}  // namespace

void TryDragging(tb::WindowRef window) {
  if (Dragging && window == DraggedWindow) RunDragRoutine(DragUpdateFunc);
}

// Returns true only on the call that turns the press into a drag. Later calls run the update
// routine and return false, and a call for another window drops the drag without running its end
// routine.
bool DragStarting(tb::WindowRef window, int x, int y) {
  if (window != DraggedWindow) {
    DragTesting = Dragging = false;
    return false;
  }
  if (Dragging) RunDragRoutine(DragUpdateFunc);
  if (!DragTesting || Dragging) return false;
  // Starts on a move of more than 3 pixels on either axis, or after a fifth of a second without
  // one. From a press at 100, a pointer at 103 has not moved and one at 104 has.
  bool moved = std::abs(x - dragX) > 3 || std::abs(y - dragY) > 3;
  if (!moved && Time_Monotonic() - dragTime < 20) return false;
  Dragging = true;
  // The made-up press carries the place where the button went down, not where the pointer is now,
  // so the drag takes hold of what was pressed. The y is negated because these blocks count it
  // downwards as negative.
  event_pollblock block;
  block.word[1] = dragX;
  block.word[2] = -dragY;
  block.word[3] = (tb::GetCurrentKeyModifiers() & tb::optionKey) ? kButtonOptionDragStart : kButtonDragStart;
  block.word[4] = reinterpret_cast<intptr_t>(window);
  block.word[5] = 0;
  WindowClicked(&block, nullptr);
  return true;
}

void EndDrag() {
  DragTesting = false;
  // Remembered because Dragging is already false when the last line has to tell a finished drag
  // from a press that stayed a click.
  const bool wasDragging = Dragging;
  if (wasDragging) {
    // The end routine runs before the pointers are cleared and while Dragging is still true.
    RunDragRoutine(DragEndFunc);
    Dragging = false;
    DragUpdateFunc = nullptr;
    DragEndFunc = nullptr;
  }
  // Whatever was being dragged on the score side is let go.
  draggingstave = -1;
  g_TQDraggingObject = 0;
  if (!wasDragging) Objectdragend();
}

// Unlike EndDrag this does not run the end routine, so the cleanup held there does not take place.
void CancelDrag() {
  DragTesting = false;
  Dragging = false;
  DragUpdateFunc = nullptr;
  DragEndFunc = nullptr;
}

void do_CancelDrag() { CancelDrag(); }

bool draggingpalette = false;

void DragDetailUpdate(tb::EventRef) { DragFloatingToolWindowUpdate(&detailToolWin); }
void DragRhythmErrorsUpdate(tb::EventRef) { DragFloatingToolWindowUpdate(&rhythmerrorToolWin); }
void DragPaletteUpdate(tb::EventRef) { DragFloatingToolWindowUpdate(&paletteToolWin); }
// Until this runs, WindowClicked ignores presses in the detail window.
void DragDetailEnd() { draggingdetail = false; }
void DragRhythmErrorsEnd() { draggingrhythmerrors = false; }
void DragPaletteEnd() { draggingpalette = false; }

// ---- Scrolling ----

bool ScrollAmount(int part, bool horizontal, int right, int bottom, int margin, int value, int offset, int* amount) {
  // The cases are the toolbox's part codes: 20 and 21 the arrows, 22 and 23 the page areas, 129
  // the indicator. A page is the visible extent less 16 pixels across, or less the margin down:
  // 600 high with a margin of 26 moves 574. The limits of -1 and 1 keep the direction right in a
  // window smaller than its margin.
  switch (part) {
    case 20: *amount = -16; break;
    case 21: *amount = 16; break;
    case 22: *amount = horizontal ? std::min(-1, 16 - right) : std::min(-1, margin - bottom); break;
    case 23: *amount = horizontal ? std::max(1, right - 16) : std::max(1, bottom - margin); break;
    // The bar already holds the new value here, so the move is its distance from the stored
    // offset.
    case 129: *amount = value - offset; break;
    default: return false;
  }
  return true;
}

// Keeps offset plus amount between 0 and maximum: 16 asked at offset 90 of 100 gives 10. With a
// negative maximum the outer limit wins and the offset returns to 0.
int ClampScroll(int amount, int offset, int maximum) { return std::max(-offset, std::min(amount, maximum - offset)); }

// ScrollButton is true while an arrow or page area is held down. It keeps HandleScroll from
// claiming the repeat handler a second time.
bool ScrollButton = false, FirstScroll = false;
tb::WindowRef ScrollWin = nullptr;
ControlRef ScrollControl = nullptr;
int ScrollPart = 0;
int64_t ScrollTime = 0;

namespace {

constexpr int kScoreTopMargin = 27;    // pixels above the score: its toolbar and strip
constexpr int kScannedTopMargin = 26;  // pixels above the scanned page: its toolbar
constexpr int kFirstRepeatDelay = 32;  // centiseconds from the press to the first repeat
constexpr int kRepeatInterval = 3;     // centiseconds between later repeats

}  // namespace

// CurrentPage must already hold the new page; TurnPage sets it before calling.
void ShowTurnedPage() {
  Wimp_CloseWindow(scannedWin);
  fillPageNum();
  setPTimeSig();
  ReCalculateOutimageHeight(true);
  dispWinSizeY = -1;
  currStave = -1;
}

namespace {

// In the score window a page step at either end of the page turns the page.
void TurnPage(int part) {
  const bool back = part == tb::kControlPageUpPart && CurrentPage > 1;
  const bool forward = part == tb::kControlPageDownPart && CurrentPage < NumPages;
  if (!back && !forward) return;
  CurrentPage += forward ? 1 : -1;
  redobarlinex = true;
  ShowTurnedPage();
  ControlRef vertical = outputWinData[0];
  if (!vertical) return;
  // Going forward lands at the top of the new page, going back at its bottom, as if the pages were
  // one long sheet.
  tb::SetControlValue(vertical, forward ? 0 : tb::GetControlMaximum(vertical));
  // The indicator part matches neither page part in TurnPage, so this nested call cannot turn
  // another page even when there is nothing to scroll.
  HandleScroll(outputWin, vertical, tb::kControlIndicatorPart);
}

}  // namespace

int32_t viewpages1VScroll = 0, viewpages1VMax = 0, viewpages2VScroll = 0, viewpages2VMax = 0;
ControlRef viewpages1WinData[2] = {}, viewpages2WinData[2] = {};

namespace {

// The move of one scroll request direction (-2 a page back, -1 a line
// back, 1 a line forward, 2 a page forward) over a visible extent.
int RequestStep(int direction, int visible) {
  // A page step keeps one line's height of the old view in sight, and moves at least 1 in a very
  // small window.
  const int page = std::max(1, visible - kScrollRequestLine);
  switch (direction) {
    case -2: return -page;
    case -1: return -kScrollRequestLine;
    case 1: return kScrollRequestLine;
    case 2: return page;
    default: return 0;
  }
}

// Where a vertical step from top (going down the page) to target stops: at
// the stave top passed on the way that lies nearest to target.
int SnapToStaveTop(int top, int target) {
  int best = target;
  bool found = false;
  const int lo = std::min(top, target), hi = std::max(top, target);
  for (int i = 0; i < std::min<int>(openScan.nstaves, kMaxPageStaves); ++i) {
    const int staveTop = openScan.staves[i].y1;
    // The stave already at the top is left out, or a step would find it again and not move. Going
    // from 100 to 500 with staves at 100, 300, 450 and 700 stops at 450.
    const bool passed = target > top ? staveTop > lo && staveTop <= hi : staveTop >= lo && staveTop < hi;
    if (passed && (!found || std::abs(staveTop - target) < std::abs(best - target))) {
      best = staveTop;
      found = true;
    }
  }
  return best;
}

}  // namespace

// Rewrites the requested position in the block: words 2 to 5 are the visible box, 6 and 7 the
// position, 9 and 10 the step directions. Returns 1 only if the position changed.
int Scroll(event_pollblock* block) {
  if (!block || reading) return 0;
  if (KindOfWindow(reinterpret_cast<tb::WindowRef>(block->word[1])) != WindowKind::Score) return 0;
  const int width = int(block->word[4] - block->word[2]), height = int(block->word[5] - block->word[3]);
  const int x = int(block->word[6]) + RequestStep(int(block->word[9]), width);
  // Forward down the page is a larger top in page terms, a smaller y here.
  const int top = -int(block->word[7]);
  const int step = RequestStep(int(block->word[10]), height);
  const int newTop = step == 0 ? top : SnapToStaveTop(top, top + step);
  // Only the start of the page is enforced here; no upper limit is applied to either value.
  const intptr_t newX = std::max(0, x), newY = -std::max(0, newTop);
  const bool moved = newX != block->word[6] || newY != block->word[7];
  block->word[6] = newX;
  block->word[7] = newY;
  return moved ? 1 : 0;
}

// Runs on null events while a scroll part is held. Releasing the mouse, or an event for another
// window, falls through to the end, where the handler gives up its claim.
bool ScrollingHandler(event_pollblock* block, void*) {
  if (!tb::IsMouseButtonDown()) ScrollButton = false;
  const auto window = block ? reinterpret_cast<tb::WindowRef>(block->word[1]) : nullptr;
  if (window == ScrollWin && ScrollButton) {
    const int64_t now = Time_Monotonic();
    // The first repeat comes 32 centiseconds after the press, later ones once more than 3 have
    // passed since the last.
    const bool due = FirstScroll ? now >= ScrollTime + kFirstRepeatDelay : now > ScrollTime + kRepeatInterval;
    if (due) {
      FirstScroll = false;
      ScrollTime = now;
      HandleScroll(ScrollWin, ScrollControl, ScrollPart);
    }
    return true;
  }
  Event_Release(kEventNull, event_ANY, event_ANYI, ScrollingHandler);
  // The bar may have been disposed of while it was held, so it is checked before its highlight is
  // removed.
  if (ScrollControl && tb::IsValidControlHandle(ScrollControl)) tb::HiliteControl(ScrollControl, 0);
  ScrollButton = false;
  return false;
}

// Returns 0 when the window or control is not one it scrolls, or no part was hit, and 1 otherwise,
// even if nothing moved.
int HandleScroll(tb::WindowRef window, ControlRef control, int part) {
  if (KindOfWindow(window) == WindowKind::WaveView) return HandleWaveviewScroll(window, control, part);
  int32_t* offset = nullptr;
  int maximum = 0, margin = 0;
  bool horizontal = false;
  const bool score = KindOfWindow(window) == WindowKind::Score;
  if (score) {
    horizontal = control == outputWinData[1];
    if (!horizontal && control != outputWinData[0]) return 0;
    offset = horizontal ? &outputHScroll : &outputVScroll;
    // The strip covers the top of the window, so its height is added to the vertical range to let
    // the page's end be reached, and is taken off a page step.
    const int strip = ScoreRenderer_GetScanWinHeight() + kScoreTopMargin;
    maximum = horizontal ? outputHMax : outputVMax + strip;
    margin = horizontal ? 0 : strip;
  } else if (KindOfWindow(window) == WindowKind::Scanned) {
    horizontal = control == scannedWinData[1];
    if (!horizontal && control != scannedWinData[0]) return 0;
    offset = horizontal ? &scannedHScroll : &scannedVScroll;
    maximum = horizontal ? scannedHMax : scannedVMax + kScannedTopMargin;
    margin = horizontal ? 0 : kScannedTopMargin;
  } else if (window == viewpagesPane && viewpagesPane) {
    if (control && control == viewpages1WinData[0]) {
      offset = &viewpages1VScroll;
      maximum = viewpages1VMax;
    } else if (control && control == viewpages2WinData[0]) {
      offset = &viewpages2VScroll;
      maximum = viewpages2VMax;
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  const bool pane = window == viewpagesPane;
  if (!control || part == 0) return 0;
  RECT content{};
  GetClientRect(window, &content);
  int amount = 0;
  if (!ScrollAmount(part, horizontal, content.right, content.bottom, margin, tb::GetControlValue(control), *offset,
                    &amount))
    return 1;
  // The first press on an arrow or page area arms the repeat and then goes on to scroll once at
  // once. Repeats come back through here with ScrollButton set and skip this.
  if (part >= tb::kControlUpButtonPart && part <= tb::kControlPageDownPart && !ScrollButton) {
    tb::HiliteControl(control, tb::ControlPartCode(part));
    ScrollWin = window;
    ScrollControl = control;
    ScrollPart = part;
    ScrollButton = FirstScroll = true;
    ScrollTime = Time_Monotonic();
    Event_Claim(kEventNull, event_ANY, event_ANYI, ScrollingHandler);
  }
  amount = ClampScroll(amount, *offset, maximum);
  if (amount != 0) {
    *offset += amount;
    // For the indicator the bar already stands at the new value, so only the other parts need it
    // moved.
    if (part != tb::kControlIndicatorPart) tb::SetControlValue(control, *offset);
    Window_ForceWholeRedraw(window);
    if (score && horizontal && outimageWin) Window_ForceWholeRedraw(outimageWin);
    if (pane) {
      for (ControlRef bar : {viewpages1WinData[0], viewpages2WinData[0]})
        if (bar) tb::Draw1Control(bar);
    } else if (!score) {
      for (ControlRef bar : {scannedWinData[0], scannedWinData[1]})
        if (bar) tb::Draw1Control(bar);
    }
  } else if (score) {
    // Reached when clamping left nothing to move, so a page step turns the page only once the view
    // is already at its limit.
    TurnPage(part);
  }
  return 1;
}

bool ScoreZoomAllowed(double zoom) { return zoom >= kMinScoreZoom && zoom <= kMaxScoreZoom; }
bool ScannedZoomAllowed(int zoom) { return zoom >= kMinScannedZoom && zoom <= kMaxScannedZoom; }

void ChangeZoomFactor(tb::WindowRef window, double factor) {
  if (KindOfWindow(window) == WindowKind::Scanned) {
    // The percentage is cut to a whole number, so 75 times 1.1 becomes 82. A result outside the
    // limits is ignored, not clamped, and the old zoom stays.
    int zoom = int(scannedZoom * factor);
    if (ScannedZoomAllowed(zoom)) {
      scannedZoom = zoom;
      scannedZoomFit = false;
      ScaleScanned(nullptr, nullptr);  // the extent and the title follow
    }
    return;
  }
  if (window == outputWin && outputWin) {
    // Zoom about the middle of the window: the point of the score there
    // stays there.
    RECT content{};
    GetClientRect(window, &content);
    // The middle is measured in document units before the zoom changes, because the same
    // conversions give other results afterwards.
    const double halfW = CScoreRenderer::WindowDToDocD(content.right / 2);
    const double halfH = CScoreRenderer::WindowDToDocD(content.bottom / 2);
    const double centreX = halfW - CScoreRenderer::GetWindowOriginX();
    const double centreY = halfH + CScoreRenderer::GetWindowOriginY();
    const double zoom = CScoreRenderer::GetAbsoluteZoomFactor() * factor;
    if (ScoreZoomAllowed(zoom)) {
      outputZoomFit = false;
      ScoreRenderer_SetAbsoluteZoomFactor(zoom, true);
    }
    // This also runs when the zoom was refused, and then aims at the same middle at the old scale.
    for (int bar = 0; bar < 2; ++bar) {
      ControlRef control = outputWinData[bar];
      if (!control) continue;
      const double centre = bar ? centreX : centreY;
      const int half = (bar ? content.right : content.bottom) / 2;
      // The bar holds the window's top or left edge, so half the window is taken off the middle: a
      // middle now at 1000 pixels in a window 800 wide gives 600. HandleScroll then brings the
      // offset into line with the bar.
      tb::SetControlValue(control, static_cast<int>(CScoreRenderer::DocDToWindowD(centre)) - half);
      HandleScroll(window, control, tb::kControlIndicatorPart);
    }
    return;
  }
  if (window == waveviewWin && WindowExists(waveviewWin)) TQZoomWaveviewBy(factor, true);
}

// The item is the last two digits of the command id: 25313 gives 13 and 13008 gives 8.
int GetMenuItemIndex(int id) { return id % 100; }
