// notation_area.h - the notation area of the wave view: background, one
// band per track (staff notation or a sequence) with the current track's
// shaded band, the margins, the sub-toolbar's bar 1 and the borders.
// drawRawWaveData (waveview/paint.h) calls it into the notation world; the
// editing reads the band positions.
#pragma once

#include <cstdint>

struct TQWaveviewPaint;

// The bands' tops and heights are the notation area's track layout
// (waveview/scrolling.h: TQTrackY, TQTrackHeight).

void drawWaveviewNotationArea(TQWaveviewPaint& paint);
