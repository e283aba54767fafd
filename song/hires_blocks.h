// hires_blocks.h - the high-resolution frequency table of a track: its work
// files "ft+" (data) and "fi+" (index, laid out as the FT index of
// song/work_files.h), or the shared temporary pair "TEMP.ft+"/"TEMP.fi+",
// and the coding of one block's spectrum into a record.
//
// A record is 10 + 3k bytes: u16 k (stored bins), f32 amplitude scale s =
// ln(1 + the block's largest amplitude), f32 frequency shift (natural log of
// a frequency ratio common to the block), k u16 amplitude codes c (amplitude
// = e^(s c / 65535) - 1) and k one-byte bin steps (bin of entry j = bin of
// entry j - 1 + step + 1, from bin -1). Every bin with a non-negative
// amplitude below the merging frequency is stored, and a bin 256 bins after
// the last stored one is stored anyway so that every step fits a byte.

#pragma once

#include <cstdint>
#include <cstdio>

#include "song/frequency_records.h"
#include "song/sample_blocks.h"

// Lowest block amplitude the scale is taken from.
extern double g_TQMinHiresAmpToStore;
// Both off; the record layouts honour them (phase data, g_TQSaveHiresPhaseData
// of spectrum/analysis_modes.h: a complex value of two f64 per stored bin
// instead of its code; individual adjustments: k f32 frequency adjustments
// after the steps).
extern bool g_TQSaveIndividualFreqAdjustments;

struct CompressedHiresBuffer {
  dComplex* complexValues;  // with phase data only
  uint16_t* codes;          // without phase data only
  uint8_t* steps;
  float* adjustments;  // frequency adjustments, Hz
  float frequencyShift;
  float amplitudeScale;
  uint16_t nStored;
  uint32_t capacity;  // bins the arrays hold
};

// A buffer for `bins` bins (0: the analysis grid's hi-res bin count); null
// (after a stop alert) when memory is short.
CompressedHiresBuffer* allocCompressedHiresBuffer(uint32_t bins);
int deallocCompressedHiresBuffer(CompressedHiresBuffer* buffer);

// Codes bins 0 .. nConsidered - 1 of a row of amplitudes (negative: not
// stored) into the buffer; its frequency shift is left as the caller set it.
// With phase data the stored bins keep their complex values (phases, one
// per bin) instead of codes.
void TQEncodeHiresRow(const double* amplitudes, const dComplex* phases, uint32_t nConsidered,
                      CompressedHiresBuffer* buffer);
// Expands the buffer into a full row of `bins` amplitudes (bins not stored
// are 0; with phase data the size of each complex value) and, when
// adjustments is not null, a row of frequency adjustments: the stored ones,
// or f e^shift - f with f = binFrequency(bin), which are also written back
// into the buffer.
void TQDecodeHiresRow(CompressedHiresBuffer* buffer, double* amplitudes, float* adjustments, uint32_t bins,
                      float (*binFrequency)(uint32_t bin));

// Copies one coded record between file and buffer unchanged; the record's
// size, 0 on failure. A stored count not below the buffer's capacity is
// refused before anything else is read.
uint32_t writeHiresFTBlock(FILE* data, const CompressedHiresBuffer* buffer);
uint32_t readHiresFTBlock(FILE* data, CompressedHiresBuffer* buffer);

// The analysis grid's rows: row r of gridBlock.hiresMagnitudes holds block
// gridFirst + r. Codes block `block` from its row (bins below the merging
// frequency) and writes the record at the file's position; its size, 0
// when the row is not in the grid.
uint32_t writeHiresFTBlock(FILE* data, uint32_t gridFirst, uint32_t block, CompressedHiresBuffer* buffer);
// Writes block `block` through the index (its entry is the block, or block -
// gridFirst while the temporary pair is open), coded from its row, or from
// row 0 while MIDI is captured. Rewrite mode stores a changed size and drops
// later entries; strict mode reports a changed size and closes the pair.
// Bytes written, 0 on failure.
uint32_t writeHiresFTBlock(FILE* data, FILE* index, uint32_t gridFirst, CompressedHiresBuffer* buffer, uint32_t block,
                           bool rewrite);
// Rewrite-mode writes of blocks first .. end - 1 from the grid's rows (the
// first of them in row 0); 0 at once for a track without a hi-res table or
// when no buffer can be had, else 1.
int writeHiresFTBlocksToFile(FILE* data, FILE* index, uint32_t first, uint32_t end);
// Reads the record at the file's position and expands it into a row of the
// grid's hi-res bin count: `amplitudes`, or (null) the grid's row block -
// gridFirst, and then block must lie in the current track's FT window; and
// `adjustments` when not null. The record's size, 0 on failure.
uint32_t readHiresFTBlock(FILE* data, uint32_t gridFirst, uint32_t block, CompressedHiresBuffer* buffer,
                          double* amplitudes, float* adjustments);

// The hi-res pair of the current track, or the temporary pair.
extern FILE* g_pHiresFTFile;
extern FILE* g_pHiresFTIndexFile;
extern bool g_TQUsingTempHiresFile;
int openHiresFTFile(uint8_t access, bool temporary);
int closeHiresFTFile(bool cap);
