// dominant_search.h - the polyphonic search over one grid of sample blocks.
// Working in the time domain on the grid's samples (with half a grid of
// context on each side), it takes the loudest fundamental still present in
// a block (found ahead of it by the workers of pitch/fundamental_workers.h
// and read in context by pitch/fundamental_fit.h), fits and subtracts its
// harmonic series from a residual copy of the samples, follows each
// harmonic from block to block as a harmonic string until it fades
// (pitch/string_continuation.h), then looks for the next fundamental in
// what remains. Strings of one sounding note share a group id; a second
// series found on top of a group becomes a sub-group of it. Groups that run
// into each other are settled by pitch/collisions.h.
//
// At the end every string position inside the grid becomes a block
// description, which the grid driver (pitch/grid_driver.h) turns into
// slices; strings still sounding are handed to the next grid's search.
// The search runs on the analysis thread. It holds TQHarmonicStringsMutex
// while it loads the carried strings, creates strings or rewrites their
// fields, and TQGetLoudestFundamentalInBlockMutex only to read or write a
// block's status; never both at once.
#pragma once

#include <cstdint>

#include "pitch/search_records.h"

// Whether a new fundamental is looked for while enough groups sound (every
// load and capture clears it). The notes sought at once are the analysis
// modes' g_TQMaxSimultaneousNotes (spectrum/analysis_modes.h).
extern bool g_TQCheckForNewNotesWhenFull;

// Searches buffer blocks firstBlock .. endBlock - 1 of samples (sampleCount
// floats; the caller passes G / 2 and G / 2 + G). The descriptions of grid
// block j go to descriptions[j] (room for kTQMaxBlockDescriptions) and their
// number to counts[j]. g_TQnNextGridHarmonicStrings must be 0 on entry; the
// strings still sounding at endBlock are left in g_TQNextGridHarmonicStrings
// for the caller to hand on. False only when the working memory cannot be
// had (nothing is written then).
bool TQLocateDominantHarmonics(const float* samples, uint32_t sampleCount, uint32_t firstBlock, uint32_t endBlock,
                               HarmonicBlockDescription* const* descriptions, uint32_t* counts);

// Frees the heap positions of the strings handed over from the previous
// grid and forgets them (an analysis that ends or starts afresh).
void TQReleaseCarriedHarmonicStrings();
