// notation_area.h - the notation area of the wave view: background, one
// band per track (staff notation or a sequence) with the current track's
// shaded band, the margins, the sub-toolbar's bar 1 and the borders.
// drawRawWaveData (waveview/paint.h) calls it into the notation world; the
// editing reads the band positions.
#pragma once

#include <cstdint>

struct TQWaveviewPaint;

// The top of track's band below the notation area's divider, before the
// vertical scroll (the bands of the tracks before it), and its height: one
// track spacing per stave, at least one. A track past the song's last
// gives the end of the last band and a height of 0.
int32_t TQTrackY(uint32_t track);
int32_t TQTrackHeight(uint32_t track);

void drawWaveviewNotationArea(TQWaveviewPaint& paint);
