// Audibility filtering of slice chains, used in the rip-cut monophonic mode
// (g_TQRipCutMonophonic) before the chains of a block range become harmonic
// groups (harmonics/group_creation.h): short fragments that sit beside a long
// string one octave below move down an octave, and chains too quiet to be
// heard beside louder overlapping chains are removed from the slice buffer
// (harmonics/slice_buffer.h). The loudness of a slice is its safe total: a
// harmonic sum that ignores harmonics standing above the ones below them,
// weighted for equal loudness and mains hum. Runs on the analysis thread
// before the notes lock is taken; it takes no lock.
#pragma once

#include <cstdint>

#include "harmonics/slice_records.h"

// Both passes over the chains reaching into absolute blocks [first, end);
// nothing unless rip-cut is on.
void filterUnheardHarmonicGroupSliceStrings(uint32_t first, uint32_t end);
// Deletes the short chains reaching into window blocks [first, end) whose
// first slice is not kept (percussive ones only from 0.02 s on); nothing
// unless rip-cut is on.
void filterUnheardHarmonicGroupSliceStringsUsingInstruments(uint32_t first, uint32_t end);

// Whether the chain of n entries from window block start is drowned by the
// louder chains overlapping it; `other` (otherMax entries) is scratch for
// them, low and high bound their starts, and with octaveSum the loudness of
// chains within an octave of one another adds up.
bool tooQuietToHear(HarmonicGroupSlice* const* chain, uint32_t start, uint32_t n, HarmonicGroupSlice** other,
                    uint32_t otherMax, uint32_t low, uint32_t high, bool octaveSum);
// Loudness of one slice of a chain of n blocks.
double getSafeAudibleAdjustedAmp(const HarmonicGroupSlice& slice, uint32_t n);
// Harmonic sum from partial `from` in which harmonics 1 and 2 count at most
// as much as the one below them and each later one at most as much as the
// quietest from harmonic 2 up to it; with everyNth only every (from + 1)-th
// harmonic is added.
double getSafeTotalAmplitude(const HarmonicGroupSlice& slice, uint32_t from, bool everyNth);
// Harmonic sum from partial `from` with isolated peaks cut to the louder of
// their neighbours.
double getLessSafeTotalRawAmplitude(const HarmonicGroupSlice& slice, uint32_t from, bool everyNth);
