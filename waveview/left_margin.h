// left_margin.h - the left margin of the wave view's performance area:
// semitone labels, the piano keyboard, the clef column's staves and clefs,
// the brace and the instrument name. drawRawWaveData (waveview/paint.h)
// draws it over the note blocks.
#pragma once

struct TQWaveviewPaint;

void drawWaveviewLeftMargin(TQWaveviewPaint& paint);
