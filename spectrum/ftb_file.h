// The frequency-table file (".ftb"): the current track's frequency table
// stored beside the wave it was computed from, so that both can be loaded
// again without a new analysis.
//
// Layout (little-endian): the wave path as a zero-terminated 16-bit string,
// nBlocksPerGrid (32-bit), an 84-byte block of the track's frequency-table
// fields (its first 12 bytes are zero: they stood for memory addresses),
// then for every analysed block its primary peaks, for every block its
// original peaks, and for every block its detected frequencies, each list
// as a 32-bit count followed by 12-byte entries.
//
// The reader checks the whole file before anything of the song changes:
// every count against its record's capacity and the bytes left, the block
// and grid sizes against what the analysis can make, the wave format
// against what the wave loader takes and the block duration against it; it
// never takes an address from the file. Opening a file as a song (asking
// the user, loading its wave, detecting the notes) is the engine's
// (song/frequency_table_open.h).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/paths.h"
#include "song/song_model.h"
#include "spectrum/frequency_grid.h"

// The frequency-table fields of a track as the file holds them.
struct TQFrequencyTableFields {
  uint32_t windowFirst, windowEnd;
  double sampleBlockDuration;
  uint32_t sampleBlockSize;
  float amplitudeScale;
  uint32_t nSampleBlocks;
  float hiresOffset, hiresBinWidth;
  float minFrequency, maxFrequency;
  uint32_t spectrumSize;
  uint32_t lowAmplitudesRemoved;
  tWAVEFORMATEX waveFormat;
};

// A whole file, read and checked.
struct TQFrequencyTableFile {
  std::vector<char16_t> wavePath;  // zero-terminated
  uint32_t nBlocksPerGrid = 0;
  TQFrequencyTableFields fields = {};
  std::vector<LoudestFrequencies> loudest, original;
  std::vector<DetectedFrequencies> detected;
};

constexpr uint32_t kTQFTBTrackBlockSize = 84;  // bytes
// The longest wave path the file holds (16-bit units with the zero): the
// capacity of waveFile, which the writer stores and the reader loads again.
constexpr uint32_t kTQFTBMaxPath = kPathMax;
static_assert(kTQFTBMaxPath == 260, "files already written hold wave paths of up to 260 units");

// The name the current track's table is saved under: the wave path without
// its four-character extension, "_nofilters" when low-amplitude removal is
// off (not in teaching mode), then ".ftb". Empty when it would not fit.
void frequencyTableFileName(const char16_t* wavePath, char16_t* out, uint32_t capacity);

// Writes the current track's table beside the wave it was made from
// (wavePath, which the file keeps); false without a path or when the file
// cannot be written.
bool saveFrequencyTableFile(const char16_t* wavePath);

// Reads and checks a file without touching the song; false (and a reason in
// the log) for a file that cannot be opened or is damaged.
bool readFrequencyTableFile(const char16_t* path, TQFrequencyTableFile* out);

// Installs a checked file into the current track: grid length, fields and a
// window over blocks 0 .. count. False when memory runs out (nothing changed).
bool installFrequencyTable(const TQFrequencyTableFile& file);

