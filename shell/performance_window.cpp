#include "shell/performance_window.h"

#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "score/doc/page_management.h"
#include "score/doc/score_document.h"
#include "shell/routing.h"
#include "shell/shell.h"

WindowRef performanceWin = nullptr;

namespace {

bool fullScreen = false;  // the menu bar and pointer are hidden
// Shown on entry and shown again on leaving: the page list, and the input
// level meter, which would float over the full-screen window.
bool pagesPaneHidden = false;
bool meterHidden = false;

bool HideIfShown(WindowRef w) {
  if (!WindowExists(w) || !tb::IsWindowVisible(w)) return false;
  tb::HideWindow(w);
  return true;
}

}  // namespace

void ShowPerformanceWindow() {
  CreatePerformanceWin();
  if (!WindowExists(performanceWin) || outputWin == performanceWin) return;
  // The score's companions go; the main window and the page list come back
  // on leaving, the others are made again with the score window.
  for (WindowRef w : {paletteWin, detailWin, rhythmerrorWin, mainWin, outputBar, outimageWin})
    if (WindowExists(w)) tb::HideWindow(w);
  pagesPaneHidden = HideIfShown(viewpagesPane);
  meterHidden = HideIfShown(TQMeterWin);
  outputWin = performanceWin;
  // No menu bar, and the window over the whole screen in front of the rest.
  fullScreen = true;
  tb::SetSystemUIMode(tb::kUIModeAllHidden);
  tb::SetWindowBounds(performanceWin, tb::kWindowContentRgn, tb::GetScreenBounds());
  tb::ShowWindow(performanceWin);
  tb::SelectWindow(performanceWin);
  tb::HideCursor();
  RedrawPerformanceWindow();
}

void HidePerformanceWindow() {
  // The window may have gone with the score: the screen comes back all the same.
  if (!fullScreen) return;
  fullScreen = false;
  if (WindowExists(performanceWin)) tb::HideWindow(performanceWin);
  tb::SetSystemUIMode(tb::kUIModeNormal);
  tb::ShowCursor();
  if (ViewToolbar && WindowExists(mainWin)) tb::ShowWindow(mainWin);
  if (pagesPaneHidden && WindowExists(viewpagesPane)) tb::ShowWindow(viewpagesPane);
  if (meterHidden && WindowExists(TQMeterWin)) tb::ShowWindow(TQMeterWin);
  pagesPaneHidden = meterHidden = false;
}

void PerformanceWindowSize(int* width, int* height) {
  tb::Rect r{};
  if (WindowExists(outputWin)) tb::GetWindowPortBounds(outputWin, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

void RedrawPerformanceWindow() {
  if (!WindowExists(outputWin)) return;
  tb::Rect r{};
  tb::GetWindowPortBounds(outputWin, &r);
  // The page is drawn only where it lies: what the window showed before
  // (another section) is wiped first.
  if (outputWin == performanceWin) {
    tb::PortSaver saver(tb::GetWindowPort(outputWin));
    tb::EraseRect(r);
  }
  tb::InvalWindowRect(outputWin, r);
}

void RemakeScoreWindow(int h, int v) {
  if (!WindowExists(outputWin) || outputWin == performanceWin) return;
  tb::Rect frame{};
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &frame);
  DisposeScoreWindows();
  CreateOutput();
  if (!WindowExists(outputWin)) return;
  tb::SetWindowBounds(outputWin, tb::kWindowStructureRgn, frame);
  // Each bar set, then scrolled to as if its thumb had been dragged there.
  const int values[2] = {v, h};  // the vertical bar first
  for (int i = 0; i < 2; ++i) {
    ControlRef bar = outputWinData[i];
    if (!bar) continue;
    tb::SetControl32BitValue(bar, values[i]);
    HandleScroll(outputWin, bar, tb::kControlIndicatorPart);
  }
  setOutputWindowTitle(manscrptPath);
}
