// notation_area.h - the notation area of the wave view: background, time
// selection, one band per track (staff notation or a sequence), playback
// wake, margins, jump buttons, the sub-toolbar's bar 1, the smallest-note
// slider and the borders. drawRawWaveData (waveview/paint.h) calls it into
// the notation world.
#pragma once

struct TQWaveviewPaint;

void drawWaveviewNotationArea(TQWaveviewPaint& paint);
