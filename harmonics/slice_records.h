// slice_records.h - the harmonic group slice: one candidate sounding pitch in
// one sample block, and HarmonicGroupsSlice, the up to sixteen candidates of
// one block.
//
// The polyphonic grid driver (pitch/grid_driver.*) writes one
// HarmonicGroupsSlice per analysed block from the TQHarmonicGrouping records
// it builds out of the block's harmonic descriptions; the slice buffer and
// the linking into harmonic groups (harmonics/) read, mark and prune them;
// instrument recognition annotates them. They live only in memory, never in
// a file.
#pragma once

#include <cstdint>

constexpr uint32_t kTQMaxSlicesPerBlock = 16;  // candidates per sample block
constexpr uint32_t kTQSliceHarmonics = 48;     // partial entries per slice
constexpr uint32_t kTQSliceCandidates = 8;     // instrument candidates per slice
constexpr uint32_t kTQSliceTimbrePairs = 29;   // (value, copy) pairs of timbre features

// Slice flag bits.
constexpr uint16_t kTQSliceLinkedMain = 0x0001;  // marked by the main linking pass
constexpr uint16_t kTQSliceLinkedAlternative = 0x0008;
constexpr uint16_t kTQSliceStringFirst = 0x0020;   // first slice of a micro-id string
constexpr uint16_t kTQSliceStringLast = 0x0040;    // last slice of a micro-id string
constexpr uint16_t kTQSliceChainEnds = 0x0400;     // a chain ends after this slice
constexpr uint16_t kTQSliceFromAnalysis = 0x1000;  // written by the polyphonic analysis
constexpr uint16_t kTQSlicePercussion = 0x8000;    // partials are drum modes, absolute Hz

constexpr uint16_t kTQSliceNoInstrument = 0xFFFF;

// One instrument candidate of a slice (same layout as a harmonic group's).
struct TQSliceInstrumentCandidate {
  uint16_t id;  // kTQSliceNoInstrument for none
  uint8_t byte1;
  uint8_t byte2;
  float score;
};

// One partial of a slice. For a harmonic (harmonicNumber > 0) the frequency
// is an offset in Hz from the model frequency of the harmonic; for
// harmonicNumber 0 it is the absolute frequency (percussion).
struct TQSlicePartial {
  float frequency;
  float amplitude;
  float phase;       // radians 0 .. 2 pi at the block's start, 0 when absent
  int16_t startBin;  // high-resolution bins of the partial's bandwidth
  int16_t endBin;
  int16_t deviationStartBin;
  int16_t deviationEndBin;
  uint8_t harmonicNumber;  // 1 .. 48, or 0 for an absolute frequency
};

struct HarmonicGroupSlice {
  float fundamental;  // Hz
  float offset;       // constant term of harmonic 1's fitted sinusoid
  uint16_t flags;     // kTQSlice... bits
  TQSliceInstrumentCandidate candidates[kTQSliceCandidates];
  uint8_t trackId;     // 1 .. 126 from instrument recognition, 0 from the analysis
  uint8_t nHarmonics;  // partial entries in use
  TQSlicePartial partials[kTQSliceHarmonics];
  float inharmonicity;   // B: harmonic h sounds at h f ((h^2 - 1) B + 1)
  int32_t amplitudeRow;  // row in the compressed hi-res amplitudes, -1 none
  int32_t microId;       // chain key, -1 none
  uint8_t microIdMark;
  int32_t microIdStringStart;
  uint16_t microIdStringLength;
  uint32_t savedMicroId;
  int32_t savedStringStart;
  uint16_t savedStringLength;
  uint16_t savedFlags;
  float timbre[2 * kTQSliceTimbrePairs];
  float totalAmplitude;
};

struct HarmonicGroupsSlice {
  HarmonicGroupSlice slices[kTQMaxSlicesPerBlock];  // loudest first
  uint8_t count;
};

// The hand-over record of one group in one block: built by the grid driver
// from the block's sorted harmonic descriptions, turned into one slice.
struct TQHarmonicGrouping {
  float fundamental;
  float inharmonicity;
  double amplitudeSum;
  uint8_t stringType;                       // 2 percussion (drum modes), else harmonic
  uint32_t stringId;                        // the loudest description's string
  uint32_t groupId;                         // string group id shared by the grouped descriptions
  int32_t harmonicSlot[kTQSliceHarmonics];  // description index per harmonic, -1 none
};

// The frequency in Hz of partial k of a slice: for a harmonic h > 0,
// h f ((h^2 - 1) B + 1) plus the stored offset; for h = 0 the stored
// frequency.
float TQSlicePartialFrequency(const HarmonicGroupSlice& slice, uint32_t k);
