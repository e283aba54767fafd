// performance_furniture.h - what the wave view's performance area draws
// last: the right border, the playback wake, the waveform strip, the
// recording banner or the slider and instrument panel, the borders, the
// sub-toolbar's bars 0 and 2 and the information box. drawRawWaveData
// (waveview/paint.h) calls it after the left margin.
#pragma once

struct TQWaveviewPaint;

void drawWaveviewPerformanceFurniture(TQWaveviewPaint& paint);
