#include "shell/performance_window.h"

#include <vector>

#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"

namespace {

struct FullScreen {
  bool on = false;
  tb::Rect scoreBounds{};               // the score window's frame before
  std::vector<WindowRef> hiddenWindows;  // shown again on leaving
  std::vector<ControlRef> hiddenBars;     // the score window's scroll bars
};
FullScreen state;

}  // namespace

void ShowPerformanceWindow() {
  if (state.on || !tb::IsValidWindowPtr(outputWin)) return;
  state.on = true;
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &state.scoreBounds);
  state.hiddenWindows.clear();
  for (WindowRef w : {paletteWin, detailWin, rhythmerrorWin, mainWin, outputBar, outimageWin, scannedWin, scannedBar,
                      viewpagesPane, waveviewWin, waveviewBar, TQMeterWin})
    if (w && w != outputWin && tb::IsValidWindowPtr(w) && tb::IsWindowVisible(w)) {
      tb::HideWindow(w);
      state.hiddenWindows.push_back(w);
    }
  state.hiddenBars.clear();
  for (ControlRef bar : outputWinData)
    if (bar && tb::IsControlVisible(bar)) {
      tb::HideControl(bar);
      state.hiddenBars.push_back(bar);
    }
  // The page takes the whole screen: no menu bar, and the window's title
  // bar and frame lie outside the screen.
  tb::SetSystemUIMode(tb::kUIModeAllHidden);
  tb::SetWindowBounds(outputWin, tb::kWindowContentRgn, tb::GetScreenBounds());
  tb::BringToFront(outputWin);
  tb::HideCursor();
  RedrawPerformanceWindow();
}

void HidePerformanceWindow() {
  if (!state.on) return;
  state.on = false;
  tb::SetSystemUIMode(tb::kUIModeNormal);
  if (tb::IsValidWindowPtr(outputWin)) tb::SetWindowBounds(outputWin, tb::kWindowStructureRgn, state.scoreBounds);
  for (ControlRef bar : state.hiddenBars) tb::ShowControl(bar);
  state.hiddenBars.clear();
  for (WindowRef w : state.hiddenWindows)
    if (tb::IsValidWindowPtr(w)) tb::ShowWindow(w);
  state.hiddenWindows.clear();
  tb::ShowCursor();
  if (tb::IsValidWindowPtr(outputWin)) tb::SelectWindow(outputWin);
  RedrawPerformanceWindow();
}

void PerformanceWindowSize(int* width, int* height) {
  tb::Rect r{};
  if (tb::IsValidWindowPtr(outputWin)) tb::GetWindowPortBounds(outputWin, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

void RedrawPerformanceWindow() {
  if (!tb::IsValidWindowPtr(outputWin)) return;
  tb::Rect r{};
  tb::GetWindowPortBounds(outputWin, &r);
  // The page is drawn only where it lies: what the window showed before
  // (scroll bars, another section) is wiped first.
  if (state.on) {
    tb::PortSaver saver(tb::GetWindowPort(outputWin));
    tb::EraseRect(r);
  }
  tb::InvalWindowRect(outputWin, r);
}
