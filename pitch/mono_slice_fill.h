// mono_slice_fill.h - the monophonic spectral (rip-cut) way of filling a
// grid's harmonic group slices: the blocks of the grid are taken from the
// high-resolution buffer, cleaned and smoothed, divided into perceptual
// groups (pitch/perceptual_groups.h), and at most a few groups per block are
// written as slices, from which the analysis driver then forms groups and
// notes as in the fitting mode. The grid driver runs it instead of the
// time-domain search when g_TQRipCutMonophonic is set: on its own fill
// thread when the machine has more than one core, else on the analysis
// thread. The grid driver joins the previous grid's fill thread before it
// moves the windows, and the last grid's at once; a fill that overruns its
// time is asked to stop and is then waited for, so two fills never share
// the buffers.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/threads/threads.h"

// The loudest hi-res amplitude the fill has seen (the loaders reset it).
extern double g_TQPeakHiresAmp;

// The fill thread started for the latest grid, or null once it was joined.
extern std::atomic<NTThread*> TQpFillHarmonicGroupSlicesMemoryThread;

// Fills the slices of the grid the driver has just put into the
// high-resolution buffer. 1 after a normal pass, 0 when the window is too
// short for the smoothing spans (reported) or the fill was asked to stop.
int fillHarmonicGroupSlicesMemory();

// The fill thread's body: one fill, then it marks itself done.
void TQFillHarmonicGroupSlicesMemoryThread(void* unused);

// Starts the fill of the current grid on its own thread (weight 1000); runs
// it here when no thread can be started.
void TQStartFillHarmonicGroupSlicesMemoryThread();
// Waits for the fill thread (up to 499 centiseconds); one still running then
// is asked to stop and waited for; then its object is released and the
// handle cleared. Answers what the fill started last answered (run in
// place when no thread could be started), or -1 when none was started
// since the last join.
int TQJoinFillHarmonicGroupSlicesMemoryThread();
