// The harmonic group: one sounding pitch over time, a run of sample blocks
// with a fundamental per block and up to 48 harmonics, each with a 16-bit
// amplitude per block and layer and optional phases. Groups hang off the
// pitches of the song's notes (song/song_model.h), live in the main store
// g_TQHarmonicGroup, or in the instrument training store. This header holds
// the record, its memory operations (harmonic_group.cpp) and the read-only
// amplitude and frequency queries (group_queries.cpp); the file records are
// in group_records.h. Nothing here takes a lock: groups of the song change
// only under TQNotesGroupsNoiseMutex held by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

struct TQInstrumentDescription;

constexpr int kTQMaxHarmonics = 48;
constexpr int kTQInstrumentCandidates = 8;
constexpr int kTQMaxHarmonicGroupEffects = 8;
constexpr uint32_t kTQMaxHarmonicGroups = 8192;     // records of a store
constexpr uint32_t kTQDefaultGroupCapacity = 4096;  // blocks, when 0 is asked
constexpr uint32_t g_TQFinalPurifyResolution = 1;   // blocks per bin entry
constexpr uint16_t kTQNoPhase = 0xFFFF;
constexpr uint16_t kTQMaxAmplitudeCode = 65535;

// Group flag bits.
constexpr uint16_t kTQGroupMixed = 0x0001;
constexpr uint16_t kTQGroupCutAtRangeEnd = 0x0004;
constexpr uint16_t kTQGroupWorkMark = 0x0008;
constexpr uint16_t kTQGroupFromSlices = 0x0010;
constexpr uint16_t kTQGroupOvertonesMerged = 0x0020;
constexpr uint16_t kTQGroupLastSliceMark = 0x0080;
constexpr uint16_t kTQGroupPolyphonic = 0x0400;
constexpr uint16_t kTQGroupPercussionNote = 0x2000;
constexpr uint16_t kTQGroupDetached = 0x4000;
constexpr uint16_t kTQGroupPercussive = 0x8000;

enum TQHarmonicGroupEffect : uint8_t {
  kTQEffectVibrato = 1,
  kTQEffectQuantize = 2,
  kTQEffectSlide = 3,
  kTQEffectVolume = 4,
  kTQEffectStereo = 5,
};

struct HarmonicGroupInstrumentCandidate {
  uint16_t instrumentId;  // 0xFFFF for no candidate
  uint8_t secondScore;
  uint8_t reserved;
  float score;
};

struct HarmonicGroupEffectRecord {
  uint8_t type;  // TQHarmonicGroupEffect
  float amount;
  float parameter;
  int32_t mode;
};

struct HarmonicMultiple {
  float ratio;           // for multiple 0: frequency as a multiple of the fundamental
  uint16_t* amplitudes;  // capacity x layers, layer-major at the group's length stride
  uint16_t* phases;      // same layout, or null; kTQNoPhase for none
  uint16_t* startWfreq;  // per block, or null
  uint16_t* endWfreq;    // per block, or null
  uint8_t multiple;      // 1 fundamental, 2 octave, ...; 0 follows ratio
  uint8_t selected;
  uint8_t layerInfo;  // bits 0-2 layers - 1, bits 3-5 crossmix kind
};

struct HarmonicGroup {
  int32_t startBlock;
  int32_t endBlock;  // exclusive
  float* frequency;
  float* centre;
  int8_t* stereoPosition;
  HarmonicGroupInstrumentCandidate candidates[kTQInstrumentCandidates];
  uint8_t trackId;
  uint8_t nHarmonics;
  uint8_t nLayers;
  float formantShift;
  HarmonicMultiple* harmonics[kTQMaxHarmonics];
  float inharmonicity;
  uint16_t flags;
  uint32_t microId;
  uint32_t undoId;
  HarmonicMultiple* harmonicPool;
  uint16_t* wfreqPool;
  uint16_t* amplitudePool;
  TQInstrumentDescription* instrumentDescription;
  HarmonicGroupEffectRecord effects[kTQMaxHarmonicGroupEffects];
  uint8_t nEffects;
  // Bookkeeping of the memory operations: entries per block array and per
  // layer of a harmonic, and bin entries per harmonic of the bin pool.
  uint32_t capacity;
  uint32_t wfreqCapacity;
  uint8_t poolHarmonics;  // records in harmonicPool
};

inline int32_t harmonicGroupLength(const HarmonicGroup& g) { return g.endBlock - g.startBlock; }
inline int harmonicLayers(const HarmonicMultiple& h) { return (h.layerInfo & 7) + 1; }
// Where block b (a group block) of a layer stands in a harmonic's amplitude
// and phase arrays: the layers follow one another, each a whole group long.
inline size_t harmonicBlockLayerIndex(const HarmonicGroup* g, int32_t b, int layer) {
  return static_cast<size_t>(b - g->startBlock) +
         static_cast<size_t>(layer) * static_cast<size_t>(g->endBlock - g->startBlock);
}

// Stores.
extern HarmonicGroup* g_TQHarmonicGroup;
extern uint32_t g_TQNHarmonicGroups;
extern HarmonicGroup* g_TQInstrumentHarmonicGroup;
extern uint32_t g_TQNInstrumentHarmonicGroups;
extern uint8_t g_TQDrawInstrumentHarmonicGroups;
extern uint8_t g_TQStoreHarmonicGroupPhases;

// Micro ids of groups made outside the slice analysis: a process-wide
// counter, never a pointer value, so ids stay unique on 64-bit builds.
uint32_t TQNextMicroId();

// Memory of one group.
bool allocateHarmonicGroupMemory(HarmonicGroup* group, uint32_t nBlocks, bool separate, uint8_t nLayers,
                                 uint8_t nHarmonics, uint32_t nWfreqBlocks);
bool allocateHarmonicsMemory(HarmonicGroup* group, uint8_t nHarmonics, uint32_t nBlocks, uint32_t nWfreqBlocks);
bool allocateHarmonicMemory(HarmonicGroup* group, int harmonic, uint32_t nBlocks, bool withWfreq);
void freeHarmonicMemory(HarmonicGroup* group, int harmonic);
void freeHarmonicsMemory(HarmonicGroup* group);
void freeHarmonicGroupMemory(HarmonicGroup* group, bool separate);
bool reallocateHarmonicGroupMemory(HarmonicGroup* group, uint32_t nBlocks, bool separate);
void TQReformatPhaseAndAmpSmoothingLayers(HarmonicGroup* group, int32_t newLength);
bool joinHarmonicGroups(HarmonicGroup* a, HarmonicGroup* b);
void deleteBlocksFromGroup(HarmonicGroup* group, int32_t firstBlock, int32_t nBlocks);

// Deleting.
void deleteHarmonic(HarmonicGroup* group, int harmonic, bool freeMemory);
void deleteHarmonicGroup(HarmonicGroup* group, bool redistribute, bool separate);
void deleteHarmonicGroup(uint32_t index, bool redistribute, bool instrumentStore);
void deleteHarmonic(uint32_t groupIndex, int harmonic, bool deleteEmptyGroup, bool instrumentStore);
// Which harmonics deleteHarmonics takes: every one or the selected ones, of
// the song's store or of the instrument store. A group left without
// harmonics goes too.
struct HarmonicsDeleteOptions {
  bool selectedOnly = false;
  bool instrumentStore = false;
};
void deleteHarmonics(HarmonicsDeleteOptions options);

// The main store.
bool allocateHarmonicGroupsMemory(bool clearExisting);
void deallocateHarmonicGroupsMemory();

// Selection tests over the displayed store.
void HarmonicSelected(int* groupIndex, int* harmonicIndex);
bool HarmonicInGroupSelected(const HarmonicGroup* group);

// Block totals, maxima and means (group_queries.cpp). Amplitudes are decoded
// with the current track's amplitude scale.
double harmonicBlockTotalAmp(const HarmonicGroup* group, int32_t block, int layer);
double harmonicBlockTotalAmpSV(const HarmonicGroup* group, int32_t block, int layer);
double harmonicBlockTotalAmpBetween(const HarmonicGroup* group, int32_t from, int32_t to, int32_t step, int layer);
double harmonicBlockMaxAmp(const HarmonicGroup* group, int32_t block, int layer);
double harmonicGroupMaxAmp(const HarmonicGroup* group);
double harmonicGroupMaxHarmonicAmp(const HarmonicGroup* group, int multiple);
double harmonicGroupMaxBassHarmonicAmp(const HarmonicGroup* group);
double harmonicGroupMaxHarmonicTotalAmp(const HarmonicGroup* group);
double harmonicMeanAmp(const HarmonicGroup* group, int harmonic, double lo, double hi);
double harmonicGroupMaxHarmonicMeanAmp(const HarmonicGroup* group, double lo, double hi);
double harmonicGroupTotalHarmonicMeanAmp(const HarmonicGroup* group, double lo, double hi);
double harmonicGroupAmpWeightedFreq(const HarmonicGroup* group);
double harmonicBlockStartFreq(const HarmonicGroup* group, int harmonic, int32_t block);
double harmonicBlockEndFreq(const HarmonicGroup* group, int harmonic, int32_t block);
int getHarmonicInGroup(const HarmonicGroup* group, int multiple);
int getBassHarmonicInGroup(const HarmonicGroup* group);
int TQHarmonicIndexForMultiple(const HarmonicGroup* group, int multiple);
bool harmonicMultipleExists(const HarmonicGroup* group, int multiple);
int equivalentHarmonicIndex(const HarmonicGroup* group, const HarmonicGroup* other, int harmonic);
int harmonicBlockAmpSliceIndex(const HarmonicGroup* group, int32_t block);
void setHarmonicBlockAmpSliceIndex(HarmonicGroup* group, int32_t block, int index);
double polynomialInterpolation(const double* xa, const double* ya, int n, double x, double* dy);
double polynomialInterpolationOld(const double* xa, const double* ya, int n, double x, double* dy);

// The current track's total harmonic amplitude per block (a table the
// caller frees with TQFreeTotalAmplitudeTable; null for an empty track), and
// its sum over the 50 ms from a time.
double* TQCreateTotalAmplitudeTable();
double TQTotalAmpAtTime(const double* table, float time);
void TQFreeTotalAmplitudeTable(double*& table);
