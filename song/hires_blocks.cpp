// hires_blocks.cpp - the high-resolution block codec and its file pair (see
// song/hires_blocks.h).

#include "song/hires_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "song/frequency_records.h"
#include "song/work_files.h"

// Packs rows of high-resolution spectrum bins into compact records and keeps them in a pair of
// files, one for data and one for the index. Writing takes a row of the analysis grid, encodes it
// into a CompressedHiresBuffer and writes that at the place found through the index; reading
// reverses this into a grid row or a caller's array. The records carry no mark of their format, so
// the buffer kind and the global settings must be the same for writing and reading. The open pair
// is held in globals, and one pair can be open at a time.
double g_TQMinHiresAmpToStore = 1.0;  // amplitude units of the analysis
// Decides whether a record ends with one float per stored bin. When false, the decoder can derive
// the adjustments from the row's single frequencyShift.
bool g_TQSaveIndividualFreqAdjustments = false;

FILE* g_pHiresFTFile = nullptr;
FILE* g_pHiresFTIndexFile = nullptr;
// When set, index entries count from the first block of the grid instead of from block 0 of the
// track.
bool g_TQUsingTempHiresFile = false;

namespace {

// A step byte holds the distance minus one, so 255 stands for the largest distance, 256.
constexpr uint32_t kMaxStep = 256;  // bins between stored bins at most
constexpr double kCodeRange = 65535.0;

template <typename T>
T* allocArray(uint32_t n) {
  // Asking for at least one element means a null result can be read as failure even when n is 0.
  // The zeroed memory also leaves the pointers inside a new buffer null.
  return static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
}

}  // namespace

// Makes an empty buffer that the caller releases with deallocCompressedHiresBuffer; 0 bins means
// the grid's own bin count. Either complexValues or codes is allocated, never both, and the other
// functions tell the format from which one is non-null.
CompressedHiresBuffer* allocCompressedHiresBuffer(uint32_t bins) {
  if (bins == 0) bins = gridBlock.nHiresBins;
  auto* b = allocArray<CompressedHiresBuffer>(1);
  if (!b) {
    Error_Report(0, u"Could not allocate compressed hires buffer - allocCompressedHiresBuffer (1)");
    return nullptr;
  }
  b->capacity = bins;
  b->steps = allocArray<uint8_t>(bins);
  b->adjustments = allocArray<float>(bins);
  if (g_TQSaveHiresPhaseData)
    b->complexValues = allocArray<dComplex>(bins);
  else
    b->codes = allocArray<uint16_t>(bins);
  if (!b->steps || !b->adjustments || (!b->complexValues && !b->codes)) {
    // Some of the arrays may exist at this point; the release copes because the others are still
    // null.
    deallocCompressedHiresBuffer(b);
    Error_Report(0, u"Could not allocate compressed hires buffer - allocCompressedHiresBuffer (2)");
    return nullptr;
  }
  return b;
}

int deallocCompressedHiresBuffer(CompressedHiresBuffer* buffer) {
  if (!buffer) return 0;
  std::free(buffer->complexValues);
  std::free(buffer->codes);
  std::free(buffer->steps);
  std::free(buffer->adjustments);
  std::free(buffer);
  return 1;
}

// Keeps the bins whose amplitude is not negative and codes them on a logarithmic scale fitted to
// the row's largest value. Negative or NaN entries are skipped, apart from those needed to keep
// the steps within a byte.
void TQEncodeHiresRow(const double* amplitudes, const dComplex* phases, uint32_t nConsidered,
                      CompressedHiresBuffer* buffer) {
  // The setting is a lower bound for the scale, not a threshold for bins. At 1.0 a silent row
  // still gets the scale ln 2, about 0.69, so the division below has a sensible divisor.
  float largest = static_cast<float>(g_TQMinHiresAmpToStore);
  for (uint32_t i = 0; i < nConsidered; ++i) largest = std::max(largest, static_cast<float>(amplitudes[i]));
  const float s = static_cast<float>(std::log(1.0 + largest));
  buffer->amplitudeScale = s;
  int64_t previous = -1;
  uint32_t k = 0;
  // Stops at the buffer's capacity, and at 65535 entries because nStored has 16 bits.
  for (uint32_t bin = 0; bin < nConsidered && k < buffer->capacity && k < 0xFFFF; ++bin) {
    // After 256 bins without an entry, one is stored regardless. With the last entry at bin 10,
    // bin 266 is forced, with step 255 and, in the coded format, code 0.
    const bool forced = bin - previous >= static_cast<int64_t>(kMaxStep);
    if (!(amplitudes[bin] >= 0.0) && !forced) continue;
    const double a = std::max(0.0, amplitudes[bin]);
    // Without phases the magnitude goes into the real part, so the decoder's hypot gives it back
    // unchanged.
    if (buffer->complexValues) buffer->complexValues[k] = phases ? phases[bin] : dComplex{a, 0.0};
    if (buffer->codes) {
      // If the row's largest amplitude is 99, s is ln 100. An amplitude of 9 gives ln 10, half of
      // that, so the code is 32767 after truncation and decodes to just under 9.
      const double code = s > 0.0f ? std::log(1.0 + a) * kCodeRange / s : 0.0;
      buffer->codes[k] = static_cast<uint16_t>(std::clamp(code, 0.0, kCodeRange));
    }
    buffer->steps[k] = static_cast<uint8_t>(bin - previous - 1);
    buffer->adjustments[k] = 0.0f;
    previous = bin;
    ++k;
  }
  buffer->nStored = static_cast<uint16_t>(k);
}

// Rebuilds a full row by adding up the steps. Bins without an entry come out as 0, so the negative
// marks of the encoder's input are not restored. The buffer is not const because derived
// adjustments are also written back into it.
void TQDecodeHiresRow(CompressedHiresBuffer* buffer, double* amplitudes, float* adjustments, uint32_t bins,
                      float (*binFrequency)(uint32_t bin)) {
  for (uint32_t i = 0; i < bins; ++i) amplitudes[i] = 0.0;
  if (adjustments)
    for (uint32_t i = 0; i < bins; ++i) adjustments[i] = 0.0f;
  // Starting at -1 mirrors the encoder: a first step of 0 lands on bin 0.
  int64_t bin = -1;
  for (uint32_t j = 0; j < buffer->nStored; ++j) {
    bin += buffer->steps[j] + 1;
    // Entries beyond the caller's row are dropped, which keeps a record from a wider grid inside
    // the arrays.
    if (bin < 0 || bin >= static_cast<int64_t>(bins)) continue;
    const uint32_t b = static_cast<uint32_t>(bin);
    if (buffer->codes) amplitudes[b] = std::exp(buffer->amplitudeScale * buffer->codes[j] / kCodeRange) - 1.0;
    if (buffer->complexValues) amplitudes[b] = std::hypot(buffer->complexValues[j].re, buffer->complexValues[j].im);
    if (!adjustments) continue;
    if (!g_TQSaveIndividualFreqAdjustments && binFrequency) {
      const float f = binFrequency(b);
      // The shift is an offset in log frequency, so the result is f * (e^shift - 1). For 1000 Hz
      // and a shift of 0.01 that is about 10.05 Hz. The logarithm needs a positive f, hence the 0
      // otherwise.
      buffer->adjustments[j] = f > 0.0f ? std::exp(buffer->frequencyShift + std::log(f)) - f : 0.0f;
    }
    adjustments[b] = buffer->adjustments[j];
  }
}

// Writes one record at the current file position and returns its size in bytes. The order is a
// 10-byte head, the values, the steps, then the optional adjustments. 100 coded bins take 10 + 200
// + 100 = 310 bytes, or 710 with adjustments.
uint32_t writeHiresFTBlock(FILE* data, const CompressedHiresBuffer* buffer) {
  if (!data || !buffer) {
    Error_Report(0, u"File handle not valid so cannot write data - writeHiresFTBlock (1)");
    return 0;
  }
  const uint32_t k = buffer->nStored;
  File_Write16(data, static_cast<int>(k));
  File_WriteFloat(data, buffer->amplitudeScale);
  File_WriteFloat(data, buffer->frequencyShift);
  uint32_t size = 10;
  for (uint32_t j = 0; j < k; ++j) {
    if (buffer->complexValues) {
      File_WriteDouble(data, buffer->complexValues[j].re);
      File_WriteDouble(data, buffer->complexValues[j].im);
      size += 16;
    } else {
      File_Write16(data, buffer->codes[j]);
      size += 2;
    }
  }
  File_WriteBytes(data, buffer->steps, static_cast<long>(k));
  size += k;
  if (g_TQSaveIndividualFreqAdjustments) {
    for (uint32_t j = 0; j < k; ++j) File_WriteFloat(data, buffer->adjustments[j]);
    size += 4 * k;
  }
  std::fflush(data);
  return size;
}

// Reads one record from the current position and returns its size, or 0 on failure. After a 0 the
// buffer may hold parts of two records and should not be decoded.
uint32_t readHiresFTBlock(FILE* data, CompressedHiresBuffer* buffer) {
  if (!data || !buffer) {
    Error_Report(0, u"File handle not valid so cannot read data - readHiresFTBlock (1)");
    return 0;
  }
  uint8_t head[10];
  if (File_ReadBytes(data, head, 10) != 0) return 0;
  const uint32_t k = head[0] | (head[1] << 8);
  if (k >= buffer->capacity && k > 0) {
    Error_Report(0, u"Number of freqBlock entries is corrupt so cannot read Hires FT block - readHiresFTBlock (3)");
    return 0;
  }
  std::memcpy(&buffer->amplitudeScale, head + 2, 4);
  std::memcpy(&buffer->frequencyShift, head + 6, 4);
  uint32_t size = 10;
  for (uint32_t j = 0; j < k; ++j) {
    // The buffer decides how the bytes are read, so it must have been allocated under the same
    // phase setting as the one that wrote the record.
    if (buffer->complexValues) {
      buffer->complexValues[j].re = File_ReadDouble(data);
      buffer->complexValues[j].im = File_ReadDouble(data);
      size += 16;
    } else {
      buffer->codes[j] = static_cast<uint16_t>(File_Read16(data));
      size += 2;
    }
  }
  if (File_ReadBytes(data, buffer->steps, static_cast<long>(k)) != 0) return 0;
  size += k;
  if (g_TQSaveIndividualFreqAdjustments) {
    for (uint32_t j = 0; j < k; ++j) buffer->adjustments[j] = File_ReadFloat(data);
    size += 4 * k;
  }
  // The count is set last, once the values and steps have been read.
  buffer->nStored = static_cast<uint16_t>(k);
  return size;
}

// ---------------------------------------------------------------------------
// Blocks of the analysis grid

namespace {

// Row `row` of the grid's hi-res magnitudes (and phases), or null when the
// grid has no such row.
double* gridRow(uint32_t row) {
  if (!gridBlock.hiresMagnitudes || row >= gridBlock.nBlocksPerRead) return nullptr;
  // Widening before the multiplication keeps a large row offset from wrapping in 32 bits.
  return gridBlock.hiresMagnitudes + static_cast<size_t>(row) * gridBlock.nHiresBins;
}
const dComplex* gridPhases(uint32_t row) {
  if (!gridBlock.hiresPhases || row >= gridBlock.nBlocksPerRead) return nullptr;
  return gridBlock.hiresPhases + static_cast<size_t>(row) * gridBlock.nHiresBins;
}

}  // namespace

uint32_t writeHiresFTBlock(FILE* data, uint32_t gridFirst, uint32_t block, CompressedHiresBuffer* buffer) {
  if (!data || !buffer) {
    Error_Report(0, u"File handle not valid so cannot write data - writeHiresFTBlock (1)");
    return 0;
  }
  // The comparison comes first because block - gridFirst is unsigned and would wrap for an earlier
  // block. A block outside the grid writes nothing and returns 0.
  const double* row = block >= gridFirst ? gridRow(block - gridFirst) : nullptr;
  if (!row) return 0;
  // Bins above the maximum merging frequency are left out of the record and so read back as 0. The
  // other two limits keep the encoder within the grid row and the buffer.
  const uint32_t n =
      std::min({hiresFreqBlockFromFreq(gMaximumMergingFrequency, true), gridBlock.nHiresBins, buffer->capacity});
  TQEncodeHiresRow(row, gridPhases(block - gridFirst), n, buffer);
  return writeHiresFTBlock(data, buffer);
}

// Writes a block at the place the index gives for it. With rewrite the record may change its size;
// without it, the size must match the one already noted.
uint32_t writeHiresFTBlock(FILE* data, FILE* index, uint32_t gridFirst, CompressedHiresBuffer* buffer, uint32_t block,
                           bool rewrite) {
  if (!data || !index || !buffer) {
    Error_Report(0, u"File handle not valid so cannot write data - writeHiresFTBlock (1)");
    return 0;
  }
  if (g_TQUsingTempHiresFile && block < gridFirst) return 0;
  // With a grid starting at block 500, block 503 is entry 3 of a temporary file but entry 503 of a
  // track's own file.
  const uint32_t entry = g_TQUsingTempHiresFile ? block - gridFirst : block;
  // Must come before the write, which starts wherever the data file is positioned. The returned
  // size is what the new record is checked against.
  const uint32_t stored = seekToFTBlock(data, index, entry, true, rewrite);
  // A MIDI capture analyses one block at a time, always in row 0.
  const uint32_t source = g_TQCapturingMIDI ? gridFirst : block;
  const uint32_t written = writeHiresFTBlock(data, gridFirst, source, buffer);
  if (written == 0) return 0;
  // The size follows the number of stored bins, so encoding a changed row again can easily give a
  // different length.
  if (written != stored) {
    if (rewrite) {
      updateFTDataLength(index, entry, written);
    } else {
      Error_Report(0, u"Data size written to Hires FT file is inconsistent with current value - writeHiresFTBlock (1)");
      // This closes the global pair, so a caller that passed those handles must not use them
      // again.
      closeHiresFTFile(false);
      return 0;
    }
  }
  return written;
}

int writeHiresFTBlocksToFile(FILE* data, FILE* index, uint32_t first, uint32_t end) {
  if (tunewrightTracks.nTracks == 0 || (TQCurrentTrack().flags & kTQTrackNoHiresTable)) return 0;
  CompressedHiresBuffer* buffer = allocCompressedHiresBuffer(0);
  if (!buffer) return 0;
  // first also serves as the grid's first block, so row 0 of the grid must hold it. A block that
  // cannot be written does not end the loop or change the result.
  for (uint32_t b = first; b < end; ++b) writeHiresFTBlock(data, index, first, buffer, b, true);
  deallocCompressedHiresBuffer(buffer);
  return 1;
}

// Reads the record at the current position, so the caller seeks first; block merely picks the grid
// row to fill. If amplitudes is given it is filled instead and needs room for nHiresBins values.
uint32_t readHiresFTBlock(FILE* data, uint32_t gridFirst, uint32_t block, CompressedHiresBuffer* buffer,
                          double* amplitudes, float* adjustments) {
  if (!data || !buffer) {
    Error_Report(0, u"File handle not valid so cannot read data - readHiresFTBlock (1)");
    return 0;
  }
  double* row = amplitudes;
  if (!row) {
    const TunewrightTrack* t = tunewrightTracks.nTracks ? &TQCurrentTrack() : nullptr;
    // The row must belong to the track's blocks now in memory, whose end is exclusive, as well as
    // exist in the grid.
    const bool inWindow = t && block >= t->ftFirstBlockInMem && block < t->ftEndBlockInMem;
    row = inWindow && block >= gridFirst ? gridRow(block - gridFirst) : nullptr;
    if (!row) {
      Error_Report(0, u"Block to read not in memory so cannot read data - readHiresFTBlock (2)");
      return 0;
    }
  }
  const uint32_t size = readHiresFTBlock(data, buffer);
  if (size == 0) return 0;
  TQDecodeHiresRow(buffer, row, adjustments, gridBlock.nHiresBins, hiresFreqBlockFreq);
  return size;
}

// ---------------------------------------------------------------------------
// The file pair

int openHiresFTFile(uint8_t access, bool temporary) {
  if (g_pHiresFTFile || g_pHiresFTIndexFile) {
    Error_Report(0, u"Hires FT File(s) already open - openHiresFTFile (1)");
    return 0;
  }
  char16_t dataPath[kPathMax];
  char16_t indexPath[kPathMax];
  if (temporary) {
    MakeMusicPagesFileName(dataPath, u"TEMP.ft+");
    MakeMusicPagesFileName(indexPath, u"TEMP.fi+");
  } else {
    TQMakeWorkFilePath(dataPath, g_TQCurrentTrack, kTQHiresDataExt);
    TQMakeWorkFilePath(indexPath, g_TQCurrentTrack, kTQHiresIndexExt);
  }
  // For writing, a missing file is first created empty, because rb+ needs an existing file while
  // wb on an existing one would wipe its records.
  auto open = [&](const char16_t* path) -> FILE* {
    if (access != kFileAccessWrite) return File_Open(path, access, false, 0);
    if (!File_Exists(path)) {
      FILE* created = Uni_fopen(path, u"wb");
      if (!created) return nullptr;
      std::fclose(created);
    }
    return Uni_fopen(path, u"rb+");
  };
  // A missing data file is an ordinary outcome when reading, so it returns 0 without an error
  // report.
  if (access == kFileAccessRead && !File_Exists(dataPath)) return 0;
  g_pHiresFTFile = open(dataPath);
  if (!g_pHiresFTFile) {
    Error_Report(0, u"Could not open Hires FT file - openHiresFTFile (2)");
    return 0;
  }
  g_pHiresFTIndexFile = open(indexPath);
  if (!g_pHiresFTIndexFile) {
    // Closing the data file again keeps the rule that the pair is open together or not at all;
    // otherwise the next open would be refused.
    File_Close(g_pHiresFTFile);
    g_pHiresFTFile = nullptr;
    Error_Report(0, u"Could not open Hires FT index file - openHiresFTFile (3)");
    return 0;
  }
  g_TQUsingTempHiresFile = temporary;
  capFTIndexNEntriesValue(g_pHiresFTIndexFile);
  return 1;
}

int closeHiresFTFile(bool cap) {
  // Has to run while the index file is still open.
  if (cap) capFTIndexNEntriesValue(g_pHiresFTIndexFile);
  if (g_pHiresFTFile) File_Close(g_pHiresFTFile);
  if (g_pHiresFTIndexFile) File_Close(g_pHiresFTIndexFile);
  g_pHiresFTFile = nullptr;
  g_pHiresFTIndexFile = nullptr;
  return 1;
}
