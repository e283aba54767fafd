// paint_status.h - what a paint of the wave view does after copying its
// worlds to the window: the status bar, automatic quality reduction, and
// the mode and track transitions. drawRawWaveData (waveview/paint.h) calls
// it last, except in the set-up mode. It runs with GlobalDCMutex and the
// notes lock held, so it never waits: a transition that is not due yet
// leaves a one-shot timer that asks for the paint that finishes it.
#pragma once

#include <cstdint>

struct TQWaveviewPaint;

void finishWaveviewPaint(TQWaveviewPaint& paint);

// Whether a paint that carries a transition on is still to come: the
// wave view is busy until what it shows has settled (the scripted runs'
// idle wait asks this through a busy probe).
bool TQWaveviewPaintPending();

// The transitions at `now` (Time_Monotonic, centiseconds): stores each
// mode transition at least 10 centiseconds old in its mode and makes the
// track transition's next step when its step time has passed; what is not
// due leaves a one-shot timer for the paint that carries it on.
// finishWaveviewPaint calls it with the time of its end.
void finishWaveviewTransitions(const TQWaveviewPaint& paint, int64_t now);

// Raises the drawing thresholds g_TQMinAmplitudeDrawn and g_TQMinBlockWidth
// after a paint that would have taken fullWidthCost centiseconds over the
// whole window; a cost of 10 or less changes nothing.
void lowerWaveviewQuality(uint32_t fullWidthCost);
