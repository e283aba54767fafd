// Clean-up passes of purification over the harmonic groups of the current
// track's notes (harmonics/purification.h): averaging overlay wave buffers,
// removing noisy amplitude bumps and spikes, smoothing stereo positions,
// dropping silent harmonics, merging two overlay layers, classifying
// harmonics for overlays and crossmix, freeing bin arrays and refining the
// track's sample-block resolution. They take no lock of their own: the
// caller holds TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"

// Use only the first overlay in the final passes (0 at start).
extern uint8_t g_TQUseOneOverlayForFinalProcess;

// out[i] = the mean of buffers[0 .. m - 1][i] (only buffers[0] with the
// switch set).
void TQCreateSmoothedWaveBuffer(float* out, uint32_t n, float* const* buffers, uint32_t m, int unused1, int unused2);
// Lowers upper-harmonic bumps and one-block spikes, putting what they held
// back into the residual wave of each layer.
void TQRemoveNoisyAmplitudeFromHarmonics(float* const* buffers, int layers);
void TQSmoothStereoPositions();
// Drops harmonics that are silent in every block; a note left without any
// is deleted.
void TQReduceNHarmonics();
// Smooths the phases and merges two overlay layers towards each other.
void TQSmoothPurify(HarmonicGroup* group);
void TQSetHarmonicOverlaysAndCrossmixes();
void TQDeallocateStartEndWfreqs();
// Splits every sample block of the current track into k (k >= 2).
void TQMultiplySampleBlockResolution(uint32_t k);
