// characteristics.h - timbre characteristics of harmonic groups: 30 measures
// of a sound's spectrum (centroid, slope, spread, skewness, kurtosis,
// roll-off, tristimulus, deviation, decrease, sharpness, Bark spread, 13
// cepstral coefficients, odd/even ratio, irregularity, flux, harmonic shape)
// on one slice or block, their amplitude-weighted summary over a run of
// slices or a group, distances between summaries, the ranking of a group
// against the instrument training store, and the instrument-type lookups
// in that store. Identification goes by timbre descriptions
// (instruments/timbre.h); these serve the training store, its report and
// the characteristics the wave view copies to the clipboard. The entry
// points that the analysis calls after reading or making groups do nothing.
#pragma once

#include <cstdint>

#include "instruments/instrument_data.h"

struct HarmonicGroup;
struct HarmonicGroupSlice;
struct TQInstrumentDescription;

constexpr int kTQSliceCharacteristicCount = 29;  // 0 .. 28 stored on a slice
constexpr int kTQMeasuredHarmonics = 48;

// One characteristic: on a slice the compared value and a second form; in a
// summary the amplitude-weighted mean and standard deviation.
struct InstrumentCharacteristic {
  float value;
  float second;
};

// Mean harmonic amplitudes relative to their total and to the largest.
struct HarmonicShape {
  float relativeToTotal[kTQMeasuredHarmonics];
  float relativeToLargest[kTQMeasuredHarmonics];
};

// The harmonics of one block as the measures read them: n slots, each with
// frequency, amplitude and multiple (0: an empty slot), and the block's
// fundamental F.
struct TQBlockHarmonics {
  int n;
  double F;
  double f[kTQMeasuredHarmonics];
  double a[kTQMeasuredHarmonics];
  uint8_t m[kTQMeasuredHarmonics];
};

extern double g_TQTemporalCharacteristicTimeRegion;  // s looked back by the flux [0.05]
extern uint32_t g_TQNHarmonicGroupTracks;            // slice track ids in use
extern uint32_t g_TQSpeedOptimisation;               // bit 0: no store ranking of groups

TQBlockHarmonics TQSliceHarmonics(const HarmonicGroupSlice& slice);
TQBlockHarmonics TQGroupBlockHarmonics(const HarmonicGroup* group, int32_t block);
// Characteristics 0 to 27 of one block (28, the flux, needs a run: 0).
void calcCharacteristicsOfHarmonics(const TQBlockHarmonics& h, InstrumentCharacteristic out[kTQSliceCharacteristicCount]);
// The flux of a block against the same harmonics `earlier` (null: missing).
float calcSpectralFlux(const TQBlockHarmonics& now, const TQBlockHarmonics* earlier);
// The slices' look-back of the flux, in slices.
int TQTemporalCharacteristicSlices();
// All slice characteristics but the flux, and the total amplitude.
void calcSliceCharacteristics(HarmonicGroupSlice& slice);
// The total amplitude and characteristics 0, 2, 9 and 10 of a slice; of
// every slice of the current track's slice buffer.
void calcSingleSliceCharacteristicsForGroup(HarmonicGroupSlice& slice);
void calcSingleSliceCharacteristics();
// The flux (characteristic 28) of every slice of a run (null: missing).
void calcTemporalCharacteristics(HarmonicGroupSlice** slices, uint32_t count);
// Characteristic 28 of a run as its attack: the loudest of the first slices
// over the mean of the next ones.
void calcAttack(HarmonicGroupSlice** slices, uint32_t count);
void calcMultipleSliceCharacteristics(HarmonicGroupSlice** slices, uint32_t count);
// The summary of a run of slices into a description: characteristics 0 to
// 28 (mean, deviation) over the slices of typical loudness, and the two
// harmonic shapes.
void calcCharacteristicsForHarmonicGroupsSlices(HarmonicGroupSlice** slices, uint32_t count,
                                                TQInstrumentDescription* description);
// Mean and deviation of characteristic i (29: total amplitude / 200000,
// unweighted) over the group's blocks whose total amplitude lies in
// [low, high] (every block when high is 0). False without a group.
bool calcMeanAndStdDeviationOfInstrumentCharacteristic(const HarmonicGroup* group, int i, double& mean,
                                                       double& deviation, double low, double high, int flag);
// Distances of characteristics.
float calculateGeneralCharacteristicSimilarity(const InstrumentCharacteristic& a, const InstrumentCharacteristic& b,
                                               bool capped);
float characteristicDifferenceNormaliser(int index);
float calculateCharacteristicSimilarity(const InstrumentCharacteristic* a, const InstrumentCharacteristic* b);
// Sorts index[0 .. n) so that values[index[i]] ascend; false when the sort
// needs more than its 30 stack levels.
bool quickSortXRefTable(const float* values, int* index, int n);
// Ranks a group against the training store (by pitch only, or with its own
// description's characteristics) and writes its 8 candidates.
void createInstrumentCandidatesForHarmonicGroup(HarmonicGroup* group, bool pitchOnly);
void setHarmonicGroupInstruments();
// Gives the chains of the slice buffer reaching window blocks [first, end)
// track ids 1 .. 127, the lowest that no other chain at its first block has.
void allocateTrackIdsToGroupSlices(uint32_t first, uint32_t end);
bool instrumentCharacteristicsCalculated(const HarmonicShape& shape, const InstrumentCharacteristic* characteristics);
// A colour from the deviation, decrease and spread.
RGBColor getNoteColourFromInstrumentCharacteristics(const HarmonicShape& shape,
                                                    const InstrumentCharacteristic* characteristics);

constexpr uint32_t kTQNoInstrumentIndex = 0x80000000u;

// Index of the stored group whose description carries unique id id, or
// kTQNoInstrumentIndex.
uint32_t instrumentIndexFromInstrumentId(uint32_t id);
bool sameInstrumentTypeFromIndex(uint32_t i, uint32_t j);
bool sameInstrumentTypeFromId(uint32_t a, uint32_t b);
void calcCharacteristicsForHarmonicGroup(HarmonicGroup* group, TQInstrumentDescription* description);
void calcCharacteristicsForNotes(int track, float endTime);
