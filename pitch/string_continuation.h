// string_continuation.h - moves a sounding pitch's harmonic strings forward
// one sample block. TQLocateNextFrequency continues a group's main series:
// it searches the block's fundamental by interval halving, scoring each
// candidate by the power the group's loudest partial removes at that pitch,
// continues every other partial at the chosen pitch and accepts the block
// only when the partials stand out from the background floor.
// TQSetNextFrequency continues a further series of a group at the pitch the
// main series already holds for the block. Both fill positions[n] of each
// string (frequency, phase, amplitude, fit range) and count it only when the
// block is accepted. Run by the dominant-harmonic search, outside its locks.
#pragma once

#include <cstdint>

#include "pitch/search_records.h"

bool TQLocateNextFrequency(TQHarmonicString* strings, uint32_t count, int32_t group, float unused1,
                           const float* samples, float* work, float** unused2, uint32_t sampleCount,
                           int32_t blockStartSample, uint32_t marginBlocks, HarmonicBlockDescription* unused3,
                           uint32_t unused4, const float* floorTable, const double* loudness, double loudnessFactor,
                           uint32_t gridBlockIndex, int32_t& b, int32_t binBase, int32_t binDivisions,
                           uint32_t rowLength, float lowestFundamental, float highestFundamental,
                           double minimumAmplitude);

bool TQSetNextFrequency(TQHarmonicString* strings, uint32_t count, int32_t group, int32_t subGroup, float unused1,
                        const float* samples, float* work, float** unused2, uint32_t sampleCount,
                        int32_t blockStartSample, uint32_t marginBlocks, HarmonicBlockDescription* unused3,
                        uint32_t unused4, uint32_t unused5, int32_t& b, double minimumAmplitude);
