// A headless wave-view window for the paint tests: made as the wave view's
// window, its port current and GlobalDC while the test runs, and given back
// (with the previous GlobalDC) when closed.
#pragma once

#include <gtest/gtest.h>

#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"

class TQTestWaveviewWindow {
 public:
  // Opens a window of width x height at (left, top); false when it cannot.
  bool open(int left, int top, int width, int height) {
    tb::Rect r = tb::MakeRect(left, top, left + width, top + height);
    if (FW_NewCWindow(&window, &r, nullptr, true, 0, nullptr, true, 0, false, nullptr) != 0) return false;
    waveviewWin = window;
    port = tb::GetWindowPort(window);
    saver_ = new tb::PortSaver(port);
    savedDC_ = GlobalDC;
    GlobalDC = port;
    return true;
  }
  void close() {
    if (!window) return;
    GlobalDC = savedDC_;
    delete saver_;
    saver_ = nullptr;
    FW_DisposeWindow(window);
    window = nullptr;
    tb::DisposeAllWindowsForTesting();
    waveviewWin = reinterpret_cast<WindowRef>(3);
  }

  WindowRef window = nullptr;
  tb::GrafPtr port = nullptr;

 private:
  tb::PortSaver* saver_ = nullptr;
  tb::GrafPtr savedDC_ = nullptr;
};
