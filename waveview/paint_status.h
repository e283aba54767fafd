// paint_status.h - what a paint of the wave view does after copying its
// worlds to the window: the status during playback, the status bar,
// automatic quality reduction, and the mode and track transitions.
// drawRawWaveData (waveview/paint.h) calls it last, except in the set-up
// mode.
#pragma once

struct TQWaveviewPaint;

void finishWaveviewPaint(TQWaveviewPaint& paint);
