// Clean-up passes over the harmonic groups that resynthesis plays: the phase
// smoothing that draws each block's stored phase (and, where it disagrees,
// its amplitude) towards what its neighbours predict. The purification of
// harmonic groups (harmonics/purification_cleanup.h) runs it before merging
// two overlay layers.
#pragma once

#include "song/harmonic_group.h"

// Smooths the stored phases of one harmonic (-1: all) of a group, using the
// current track's rate and block length; track -1 is the current track.
void TQSmoothPhase(HarmonicGroup* group, int harmonic, int track);
