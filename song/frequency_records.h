// frequency_records.h - the frequency table's block records and the
// analysis grid's description: one LoudestFrequencies and one
// DetectedFrequencies record per sample block in the window of blocks each
// track holds (song/song_model.h), and gridBlock, the grid of spectra the
// analysis computes (sizes, levels and buffers; the spectral analysis
// allocates and fills it, spectrum/frequency_grid.h). The high-resolution
// bin arithmetic of the current track lives here with them, since the
// song's work files store those bins.
#pragma once

#include <cstdint>

#include "song/sample_blocks.h"  // dComplex

constexpr uint32_t kTQMaxPeaksPerBlock = 256;    // peaks of a LoudestFrequencies record
constexpr uint32_t kTQMaxDetectedPerBlock = 16;  // entries of a DetectedFrequencies record
constexpr uint32_t kTQMaxGridLevels = 9;

// Block flag bits of LoudestFrequencies.
constexpr uint8_t kTQBlockGlissando = 0x01;
constexpr uint8_t kTQBlockLongGlissando = 0x02;
constexpr uint8_t kTQBlockVibrato = 0x04;
constexpr uint8_t kTQBlockSyllableStart = 0x08;
constexpr uint8_t kTQBlockSibilantBridge = 0x10;
constexpr uint8_t kTQBlockWorkingBits = 0x1F;
// Peak flag bits.
constexpr uint8_t kTQPeakShared = 0x10;
constexpr uint8_t kTQPeakNextToCut = 0x20;

struct LoudestFrequencyEntry {
  float frequency;        // Hz
  float scaledFrequency;  // frequency x g_TQLoghalfsemitone
  uint8_t amplitude;      // 0 = removed
  uint8_t origAmplitude;
  uint8_t cutoffLevel;
  uint8_t flags;
};

struct LoudestFrequencies {
  LoudestFrequencyEntry entries[kTQMaxPeaksPerBlock];  // ascending frequency
  uint32_t nEntries;
  uint8_t blockAmplitude;
  uint8_t blockFlags;
};

struct DetectedFrequencyEntry {
  float frequency;     // Hz
  float semitoneSpan;  // difference of two fractional semitones
  uint8_t level;
};

struct DetectedFrequencies {
  DetectedFrequencyEntry entries[kTQMaxDetectedPerBlock];
  uint32_t nEntries;
};

struct TQGridBlock {
  uint32_t nLevels;
  uint32_t nBlocksPerGrid;
  uint32_t nBlocksPerRead;
  uint32_t nBlocksPerSecond;
  double* spectrum;
  dComplex* spectrumPhases;
  uint32_t firstLogBin, lastLogBin;
  uint32_t nLogBins;
  uint8_t* logBinAmplitudes;
  float* logBinFrequencies;
  uint8_t* logBinMarks;
  double* hiresMagnitudes;
  dComplex* hiresPhases;
  uint32_t nHiresBins;
  float minAccurateFrequency[kTQMaxGridLevels];
};

extern TQGridBlock gridBlock;

// Frequencies above this are not merged into harmonic groups; Hz.
extern float gMaximumMergingFrequency;
// The high-resolution blocks keep the spectrum's phases [false].
extern bool g_TQSaveHiresPhaseData;

// Centre of a high-resolution bin of the current track, and the bin of a
// frequency (clamped to 0 .. nHiresBins when asked).
float hiresFreqBlockFreq(uint32_t bin);
uint32_t hiresFreqBlockFromFreq(float frequency, bool clamp);
