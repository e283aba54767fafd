// Slice amplitudes and group-slice helpers: a harmonic group turned back
// into a group slice of one block, the slice amplitudes of the slice buffer
// (harmonics/slice_buffer.h; a row is a block of the current track's slice
// window) and their averages and maxima, the compressed amplitude rows of
// the current track (song/song_model.h, TQCompressedAmpRow), the
// proportioning of a row among the partials of a block's slices, and an
// amplitude-weighted smoothing of a group's pitch. None of these has a
// caller in the analysis yet.
#pragma once

#include <cstdint>

#include "harmonics/slice_records.h"
#include "pitch/perceptual_groups.h"
#include "song/harmonic_group.h"

// Rebuilds a slice from the group at block `block` (the group's own block
// numbering): every harmonic (harmonic < 0) or one harmonic; `flag` is not
// read.
void fillGroupSliceFromGroup(HarmonicGroupSlice* slice, const HarmonicGroup* group, int32_t block, int harmonic,
                             bool flag);
// Gathers, block by block, the slices of every group of the main store that
// sounds there and takes the group's own entry out again; nothing stored
// changes.
void redistributeHarmonicAmplitude(HarmonicGroup* group, int harmonic);

// Amplitude of partial `partial` of the first slice with the track id in a
// row of the slice window; 0 when there is none.
double harmonicGroupSliceAmplitude(int32_t row, uint32_t partial, uint8_t trackId);
// Mean over the rows from `row` for `seconds` (before the row when
// negative); 0 for a span shorter than a block.
double getAverageSliceAmpOver(int32_t row, uint32_t partial, uint8_t trackId, double seconds);
// Mean over `seconds` centred on the row; 0 for a span shorter than a block.
double getAverageSliceAmpAt(int32_t row, uint32_t partial, uint8_t trackId, double seconds);
// Mean layer-0 amplitude of a harmonic over `seconds` centred on a block of
// the group; 0 for a span shorter than a block.
double getAverageAmpAt(const HarmonicGroup* group, int harmonic, int32_t block, double seconds);
// Largest partial amplitude of the track id's slices within seconds / 2 of
// a row, or in rows [fromRow, toRow).
double getLoudestLocalAmplitude(int32_t row, uint8_t trackId, double seconds);
double getLoudestAmplitudeInRegion(int32_t fromRow, int32_t toRow, uint8_t trackId);
// A raised-cosine ramp from low at a through low + middle (high - low) at b
// to high at c.
double calcAmpFromBestFitCurve(double i, double a, double b, double c, double low, double high, double middle);

// Appends to the current track a compressed row of the amplitudes of the
// bins the ranges list, and gives the block's slices its index; -1 when
// memory runs out.
int32_t storeUsedAmplitudesForSlice(const double* amplitudes, HarmonicGroupsSlice* slices,
                                    const HarmonicWfreqRanges* ranges, uint32_t nRanges);
// Shares each bin of the block's compressed row among its slices' partials.
void calcHarmonicGroupSliceAmplitudes(HarmonicGroupsSlice* slices);
// Each partial's amplitude becomes the largest share of it over its bins.
void setHarmonicGroupSliceAmplitudesAndFrequencies(HarmonicGroupSlice* slice, const double* amplitudes,
                                                   const float* table);

// Amplitude-weighted moving average of source's fundamental into target,
// reading on into the groups before and after; then the target's phases
// follow.
void smoothFrequencies(const HarmonicGroup* source, HarmonicGroup* target, const HarmonicGroup* before,
                       const HarmonicGroup* after, double seconds);
