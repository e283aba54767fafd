// waveview_size.h - keeps the wave view's work area, time zoom and
// horizontal scroll consistent with the song and asks for repaints. The
// paint, the zoom commands, the song's loads and edits and the window's
// event handling call them (the song layer through song/waveview_calls.h).
#pragma once

#include <cstdint>

// x of the song's time 0 in the window: the left border, plus the
// instrument and clef columns when they are shown.
int32_t waveviewTimeOrigin();
// Width of the work area at a time zoom, in pixels.
int32_t waveviewContentWidth(float zoom);

// The time zoom that fits the current track's length across the screen
// between the left and right panels, clamped to the zoom limits; the
// present zoom when the track has no length yet.
double TQFittedTimeZoom();

// Sets the window's work-area extent from the song length at the zoom.
void setWaveViewWinSize();
// Applies a new time zoom, keeping the time under the pointer (or under the
// window's centre) in place.
void ScaleWaveview(double newZoom, bool aroundCentre);
// The time zoom at which the view counts as 100 %.
inline constexpr float waveviewFullTimeZoomFactor = 4.0f;
// Multiplies the time zoom by factor when the result lies within the zoom
// limits, switching zoom to fit off; false (nothing changed) otherwise.
bool TQZoomWaveviewBy(double factor, bool aroundCentre);
// Re-fits the zoom when zoom to fit is on, resizes the work area and
// repaints the whole window; nothing while the window does not exist.
void redrawAndUpdateWaveviewWin();
