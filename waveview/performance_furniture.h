// performance_furniture.h - what the wave view's performance area draws
// last: the right border, the playback wake, the waveform strip, the
// recording banner or the slider and instrument panel, the borders, the
// sub-toolbar's bars 0 and 2 and the information box. drawRawWaveData
// (waveview/paint.h) calls it after the left margin.
#pragma once

#include <cstdint>

struct TQWaveviewPaint;

void drawWaveviewPerformanceFurniture(TQWaveviewPaint& paint);

// The fading wake behind the playback position at world x `cursor` over
// world rows top .. bottom - 1 of the paint's current world: a 32-pixel
// gradient (with gradients and transparencies on) and a one-pixel column
// left of the cursor, both at alpha (0 .. 192).
void TQDrawPlaybackWake(const TQWaveviewPaint& paint, int32_t cursor, int32_t alpha, int32_t top, int32_t bottom);
// The wake's alpha: growing by 3 a pixel from `from` (content x) up to 192.
int32_t TQPlaybackWakeAlpha(int32_t cursor, int32_t from);
