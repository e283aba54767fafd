// hires_helpers.h - small conversions the pitch detection and the harmonic
// group code share: a hi-res bin and its frequency for the current track (in
// double precision, without the spectrum's clamp), the equal-loudness
// scaling of a magnitude, the nearest harmonic of one slice in another's
// series, and the guarded store of one harmonic amplitude of a group.
#pragma once

#include <cstdint>

#include "harmonics/slice_records.h"
#include "song/harmonic_group.h"

// (bin + 0.5) x step + base.
double hiresFreqBlockFreq_Inlined(uint32_t bin);
// (frequency - base) / step, limited to 0 .. 4294967295, truncated.
uint32_t hiresFreqBlockFromFreq_Inlined(double frequency);
// magnitude x the equal-loudness factor at the frequency (20 .. 14999 Hz).
double adjustMagnitudeForEquivalentLoudness_Inlined(double magnitude, float frequency);
// Zero-based index of the harmonic of other's series nearest to harmonic
// `harmonic` of slice.
int closestHarmonicToHarmonic(const HarmonicGroupSlice& slice, uint32_t harmonic, const HarmonicGroupSlice& other);
