// waveview_size.cpp - the wave view's work-area size, time zoom and redraw
// requests (see waveview_size.h).
#include "waveview/waveview_size.h"

#include <algorithm>
#include <cmath>

#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/windows.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/track_time.h"

namespace {

constexpr int32_t kVScrollBarWidth = 16;     // pixels left for the vertical scroll bar
constexpr int32_t kInstrumentColumnPad = 22;  // pixels after the instrument names
constexpr int32_t kDefaultMinBlockWidth = 2;  // pixels

// waveviewContentWidth adds this and TQFittedTimeZoom subtracts it, so a fitted track ends where
// the right-hand part begins.
int32_t fixedRightPart() {
  return g_TQDisplay_WaveEndXOnStave + g_TQDisplay_StaveEndXOnPage + g_TQDisplay_RightBorder;
}

// Takes the longer of the current track's end and the longest track's scaled duration, so the work
// area has room for all of them. The start time of block nSampleBlocks, one past the last, is the
// track's end: 1000 blocks of 0.01 s give 10 s.
float songLength() {
  const TunewrightTrack& t = TQCurrentTrack();
  const float own = static_cast<float>(sampleBlockStartTime(t.nSampleBlocks, 0u));
  return std::max(own, longestTrackDurationScaledForCurrentTrack());
}

}  // namespace

int32_t waveviewTimeOrigin() {
  int32_t x = g_TQDisplay_LeftBorder;
  if (!g_TQDrawHiresInLoresDisplay)
    x += g_TQDisplay_InstrumentXOnPage + g_TQDisplay_InstrumentWidth + kInstrumentColumnPad +
         g_TQDisplay_ClefXOnStave + 2 * g_TQDiatonicStavelineGap;
  return x;
}

int32_t waveviewContentWidth(float zoom) {
  // Adding 0.5 makes the cast round to the nearest pixel.
  const double scaled = static_cast<double>(songLength()) * zoom * waveviewTimeScale + 0.5;
  return waveviewTimeOrigin() + static_cast<int32_t>(scaled) + fixedRightPart();
}

double TQFittedTimeZoom() {
  const double duration = sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u);
  // Keeps the division below from dividing by zero.
  if (duration <= 0 || waveviewTimeScale <= 0) return waveviewTimeZoom;
  // Refreshes screen_size, which the next line reads.
  Screen_CacheModeInfo();
  const double room = static_cast<double>(screen_size.x - waveviewTimeOrigin() - fixedRightPart());
  return std::clamp(room / duration / waveviewTimeScale, static_cast<double>(waveviewMinTimeZoomFactor),
                    static_cast<double>(waveviewMaxTimeZoomFactor));
}

bool TQZoomWaveviewBy(double factor, bool aroundCentre) {
  const double zoom = waveviewTimeZoom * factor;
  // A result outside the limits is refused, not clamped: 36 x 4/3 = 48 is too large, so the zoom
  // stays at 36 and zoom to fit stays on.
  if (zoom < waveviewMinTimeZoomFactor || zoom > waveviewMaxTimeZoomFactor) return false;
  // Has to come before the call, since ScaleWaveview resets the drawing thresholds only when zoom
  // to fit is off.
  waveviewTimeZoomFit = false;
  ScaleWaveview(zoom, aroundCentre);
  return true;
}

void setWaveViewWinSize() {
  Window_SetExtent(waveviewWin, 0, 0, waveviewContentWidth(waveviewTimeZoom) + kVScrollBarWidth, 0);
}

void ScaleWaveview(double newZoom, bool aroundCentre) {
  if (newZoom > waveviewTimeZoom && !waveviewTimeZoomFit) {
    // A zoom in by the user: draw everything again, however slow.
    g_TQMinAmplitudeDrawn = 0;
    g_TQMinBlockWidth = kDefaultMinBlockWidth;
  }
  RECT r;
  GetWindowRect(waveviewWin, &r);
  int32_t anchorX;
  if (aroundCentre) {
    anchorX = r.left + (r.right - r.left) / 2;
  } else {
    mouse_block mouse;
    Wimp_GetPointerInfo(&mouse);
    anchorX = mouse.x;
  }
  // The anchor's distance in pixels from time 0 as it lies at scroll 0.
  const int32_t a = anchorX - waveviewTimeOrigin() - r.left;
  const double oldZoom = waveviewTimeZoom;
  // The time under the anchor, worked out with the old zoom and scroll. For example, a = 396,
  // scroll 0, zoom 4 and scale 32 give 396 / 128 = 3.09375 s; at zoom 8 that time lies at 792, so
  // the scroll becomes 792 - 396 = 396.
  const double t = (a + waveviewHScroll) / (oldZoom * waveviewTimeScale);
  waveviewTimeZoom = static_cast<float>(newZoom);
  const double s = std::max(0.0, std::trunc(t * waveviewTimeScale * newZoom) - a);
  // The largest scroll, at which the content's end meets the window's right edge; 0 when the
  // content is narrower than the window.
  const double m = std::max(0, waveviewContentWidth(waveviewTimeZoom) - (r.right - r.left));
  waveviewHScroll = static_cast<float>(std::min(m, s));
  setWaveViewWinSize();
  // The client area is invalidated directly only on a thread that may touch the window, and only
  // if it exists; otherwise a whole redraw is requested.
  if (InSafeThreadForGUI() && WindowExists(waveviewWin)) {
    RECT client;
    GetWaveviewWinClientRect(waveviewWin, &client);
    tb::InvalWindowRect(waveviewWin, tb::Rect{static_cast<int16_t>(client.top), static_cast<int16_t>(client.left),
                                              static_cast<int16_t>(client.bottom),
                                              static_cast<int16_t>(client.right)});
  } else {
    Window_ForceWholeRedraw(waveviewWin);
  }
  Waveview_Calls().setWaveviewTitle();
}

void redrawAndUpdateWaveviewWin() {
  if (IsNoWindow(waveviewWin)) return;
  // With no blocks yet there is nothing to fit: the zoom stays.
  if (waveviewTimeZoomFit && TQCurrentTrack().nSampleBlocks > 0) ScaleWaveview(TQFittedTimeZoom(), true);
  // Needed even though ScaleWaveview also sets the size, because that call is skipped when zoom to
  // fit is off or there are no blocks.
  setWaveViewWinSize();
  Window_ForceWholeRedraw(waveviewWin);
}
