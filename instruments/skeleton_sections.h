// skeleton_sections.h - the percussion sections of a track, found in its
// skeleton wave (the non-harmonic residual, work file "ssk"): low sections
// over the notes identified as Drums, consonant sections within the notes
// and percussion sections where a broad, high, strong band of noise stands
// out. Every percussion section becomes a percussion note. Runs on the main
// thread.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kTQSkeletonFrame = 1024;  // samples a spectrum frame
constexpr uint32_t kTQSkeletonBands = 256;

// Rebuilds the current track's sections and percussion notes from its
// skeleton wave; with an empty or missing wave the sections are cleared.
void TQFindSkeletonSectionsForNotes();
// The same from the wave's samples (one float per sample from the track's
// first sample) at the track's sample rate.
void TQFindSkeletonSectionsInSamples(const float* samples, uint32_t count);
// One row of 256 band values per frame of 1024 samples: per band the
// smallest of three neighbouring bin-pair magnitudes of a Hann-windowed
// transform, so broadband noise stays and single tones fall away. False
// when no transform could be made.
bool TQSkeletonSpectrum(const float* samples, uint32_t count, std::vector<float>& bands);
// How consistently a broad band of noise stands out in one frame: 0 none,
// 1 weak, 2 a band that passed every test; low, high and strength are set.
// a, b and factor are not used.
uint32_t TQConsistentBandAt(const float* spectrum, uint32_t frame, uint32_t bands, float a, float b, float minWidth,
                            float maxWidth, float& low, float& high, float threshold, float& strength, float factor);
