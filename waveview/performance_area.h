// performance_area.h - the bottom layers of the wave view's performance
// area: its background with the insert-capture region and the
// time-selection band, the spectrum of the visible sample blocks, the stave
// coordinates with beat lines, score start, barlines and bar numbers, the
// frequency guide lines or diatonic stave lines, and the time-selection
// edges or caret. drawRawWaveData (waveview/paint.h) calls them in this
// order into the performance world.
#pragma once

#include "waveview/stave_line_pitches.h"

struct TQWaveviewPaint;

// The stave-line positions of the current paint, set by
// drawPerformanceBarlines and read by the later stages of the same paint.
extern TQClefCoords g_TQClefY;

void drawPerformanceBackground(TQWaveviewPaint& paint);
void drawPerformanceSpectrum(TQWaveviewPaint& paint);
void drawPerformanceBarlines(TQWaveviewPaint& paint);
void drawPerformanceGuides(TQWaveviewPaint& paint);
void drawPerformanceSelectionEdges(TQWaveviewPaint& paint);
