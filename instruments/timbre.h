// timbre.h - timbre descriptions of short windows of a harmonic group (mean
// harmonic amplitudes, relative phases, pitch, relative inharmonicity), how
// alike two descriptions are, and the best-matching stored description of
// every instrument for one new description. Identification calls these from
// several worker threads at once: they only read the timbre tables.
#pragma once

#include <cstdint>

#include "instruments/instrument_table.h"

constexpr double kTQMinHarmonicAmpForNoteTimbre = 0.03125;

struct TQTempTimbreDesc {
  uint8_t nHarmonics;
  float amplitude[kTQTimbreHarmonics];
  float phase[kTQTimbreHarmonics];
  float inharmonicity;
  uint8_t pitch;
  uint32_t instrumentId;
  uint8_t quality;
};

// The tables a likeness search or learning runs over.
struct TQTimbreSet {
  TQTimbreGroupDesc** groupDescs;
  uint32_t* nGroupDescs;
  uint32_t groupCapacity;
  TQTimbreDesc** timbreDescs;
  uint32_t* nTimbreDescs;
  uint32_t timbreCapacity;
};

// A set over the global tables; the caller deletes it.
void TQFillDefaultTimbreSet(TQTimbreSet*& set);

void calcRangeOfAmplitudesForInstrumentCharacteristics(const HarmonicGroup* group, double& lo, double& hi);
// A description of the blocks [block, block + width) of a group. False when
// a block's total amplitude leaves [lo, hi] (block is then that block; lo or
// hi negative accepts every block) or the window has no amplitude.
bool TQCreateTimbreDescFromBlocks(TQTempTimbreDesc* out, const HarmonicGroup* group, int& block, int width, double lo,
                                  double hi);
float TQTimbreTotalAmp(const TQTempTimbreDesc* desc);
float TQTimbreTotalAmp(const TQTimbreDesc* desc);
// 1 for identical descriptions, lower (possibly negative) for less alike
// ones; 0 when no harmonic of a can be paired with one of b.
float TQCalcTimbreSimilarity(const TQTempTimbreDesc* a, const TQTempTimbreDesc* b, float totalA);
float TQPitchDifferenceTimbreScoreAdjustment(float semitones);
float TQQualityScorePenalty(uint8_t level);
void TQFillTempTimbre(TQTempTimbreDesc* out, const TQTimbreDesc* in, const TQTimbreSet* set);
// The best score of desc against the set (null: the global tables); fills
// the best score and group description index per instrument when given.
// quality (512 entries) may be null.
float TQCalcTimbreLikeness(const TQTempTimbreDesc* desc, int& bestIndex, int onlyInstrument, float* likeness,
                           uint32_t* descIndex, uint8_t* quality, bool byQuality, const TQTimbreSet* set,
                           int testDesc, bool includeDisabled);
// Learns the timbre of a group (its first candidate's instrument) at a
// quality level; null set: the global tables. Measured on the group itself.
void TQAddHarmonicGroupFeaturesToTimbreArray(const HarmonicGroup* group, uint8_t quality, float sourceTime,
                                             TQTimbreSet* set);
void TQResetGroupUsage();
void TQResetGroupFlags();
double TQAngleRange(double angle, double period);
