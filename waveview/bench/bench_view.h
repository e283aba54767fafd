// The wave view of the benchmarks: a window at `bounds` over the song the
// benchmark built, in note blocks on the frequency scale at 100 pixels a
// second, scrolled to `second`; closed and the song freed at the end.
#pragma once

#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/waveview_size.h"

class TQBenchView {
 public:
  static constexpr float kPixelsPerSecond = 100.0f;

  TQBenchView(const tb::Rect& bounds, float second) {
    tb::Rect r = bounds;
    if (FW_NewCWindow(&window_, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true}) == 0)
      waveviewWin = window_;
    g_TQScaleMode = kTQScaleFrequency;
    g_TQNoteMode = kTQNoteBlocks;
    waveviewTimeZoom = 4.0f;
    waveviewTimeScale = kPixelsPerSecond / waveviewTimeZoom;
    waveviewTimeZoomFit = false;
    waveviewHScroll = second * kPixelsPerSecond;
  }
  ~TQBenchView() {
    if (window_) FW_DisposeWindow(window_);
    tb::DisposeAllWindowsForTesting();
    waveviewWin = reinterpret_cast<WindowRef>(3);
    freeTQSongMemory({.keepTempFiles = true});
  }
  TQBenchView(const TQBenchView&) = delete;
  TQBenchView& operator=(const TQBenchView&) = delete;
  bool ready() const { return window_ != nullptr; }
  WindowRef window() const { return window_; }

 private:
  WindowRef window_ = nullptr;
};
