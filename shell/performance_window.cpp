#include "shell/performance_window.h"

#include <vector>

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"

namespace {

struct FullScreen {
  bool on = false;
  tb::Rect scoreBounds{};               // the score window's frame before
  std::vector<WindowRef> hiddenWindows;  // shown again on leaving
};
FullScreen state;

}  // namespace

void ShowPerformanceWindow() {
  if (state.on || !tb::IsValidWindowPtr(outputWin)) return;
  state.on = true;
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &state.scoreBounds);
  state.hiddenWindows.clear();
  for (WindowRef w : {paletteWin, detailWin, rhythmerrorWin, mainWin, outputBar, scannedWin, scannedBar, viewpagesPane,
                      waveviewWin, waveviewBar, TQMeterWin})
    if (w && w != outputWin && tb::IsValidWindowPtr(w) && tb::IsWindowVisible(w)) {
      tb::HideWindow(w);
      state.hiddenWindows.push_back(w);
    }
  tb::SetWindowBounds(outputWin, tb::kWindowStructureRgn, tb::GetScreenBounds());
  tb::BringToFront(outputWin);
  tb::HideCursor();
  RedrawPerformanceWindow();
}

void HidePerformanceWindow() {
  if (!state.on) return;
  state.on = false;
  if (tb::IsValidWindowPtr(outputWin)) tb::SetWindowBounds(outputWin, tb::kWindowStructureRgn, state.scoreBounds);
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
  tb::InvalWindowRect(outputWin, r);
}
