// Clean-up filters of the monophonic frequency table. Each works in place
// on a byte matrix of amplitudes, one row per frequency-table block and one
// column per log-frequency bin (entry (r, k) at r x bins + k; 0 is no
// energy), before produceFrequencyTable takes the peaks from it. Time spans
// become whole blocks through freqBlockFromSecs.
#pragma once

#include <cstdint>

uint32_t* calculateBackgroundHum(const uint8_t* table, uint32_t blocks, uint32_t bins, uint32_t firstBin,
                                 uint32_t scale);
void removeBackgroundHum(uint8_t* table, uint32_t blocks, uint32_t bins, const uint32_t* hum);
void removeLowAmplitudes(uint8_t* table, uint8_t* marks, uint32_t blocks, uint32_t bins, uint32_t scale);
void removeSurroundingAmplitudes(uint8_t* table, uint8_t* copy, uint32_t blocks, uint32_t bins, uint32_t maximum);
// The entries of a halo removal may reach: blocks and bins, ends exclusive.
struct TQBlockRect {
  uint32_t firstBlock, endBlock;
  uint32_t firstBin, endBin;
};
// Floods the faint halo around one seed entry (amplitude seed) away, within
// bounds, testing against copy and removing from table.
void removeBlockRec(uint8_t* table, const uint8_t* copy, uint32_t blocks, uint32_t bins, uint32_t maximum,
                    uint32_t block, uint32_t bin, uint32_t seed, const TQBlockRect& bounds);
void removeAmplitudeBlips(uint8_t* table, uint32_t blocks, uint32_t bins, float maximumFrequency, uint32_t firstBin,
                          bool removeAllShortRuns);
void removeWeakNoteTrails(uint8_t* table, uint32_t blocks, uint32_t bins, uint32_t threshold);
void removeAttackInterference(uint8_t* table, uint32_t blocks, uint32_t bins);
void removeNoteJoins(uint8_t* table, uint32_t blocks, uint32_t bins);
void removeExcessiveAttackNoise(uint8_t* table, uint32_t blocks, uint32_t bins, float logStep, uint32_t firstBin);
