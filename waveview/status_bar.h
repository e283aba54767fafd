// status_bar.h - the wave view's status bar: the strip along the bottom of
// the client area, g_TQDisplay_BottomBorder high, showing what lies under
// the pointer (waveview/status_texts.h) or else the time and bar range on
// screen, the song tempo in note mode, a tuning indicator for the hovered
// pitch and a warning while a capture lags. Drawn off screen and copied to
// the window once per paint (waveview/paint_status.h).
#pragma once

// Draws the bar and copies it to the current port, which is the wave
// view's window: x is the left edge of the copy, y is added to its top
// edge (a paint passes 0 for both). Nothing is drawn when no off-screen
// world can be made.
void drawWaveviewStatusBar(int x, int y);

// The tuning indicator's reading of a measured frequency against the
// semitone it was taken for: 0 within an eighth of a semitone, else the
// number of tenth-semitone boxes lit, -5 to 5, negative when flat.
int TQStatusTuningBoxes(float frequency, int semitone);
