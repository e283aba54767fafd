// Noise groups: regions of unpitched sound in one track, a run of sample
// blocks over a range of half-semitone bands with an amplitude for every band
// and block. Each track of the song (song/song_model.h) owns an array of them;
// the project file, undo steps and the clipboard store them through the noise
// group file record (harmonics/group_records.h). Nothing here takes a lock:
// callers that change a song's groups hold TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>

constexpr uint32_t kTQMaxNoiseGroups = 16384;               // room per track
constexpr double kTQPeakHarmonicGroupAmplitude = 262144.0;  // loudness 128
constexpr float kTQNoiseResolution = 2.0f;                  // bands per semitone
constexpr uint16_t kTQNoiseRelative = 0x0001;               // attached to a note pitch

struct NoiseGroup {
  int32_t startBlock;  // relative to the note's start block when attached
  uint16_t startTrim;  // blocks at the start not counted (attack)
  uint16_t endTrim;    // blocks at the end not counted (release)
  uint16_t nBlocks;
  uint8_t lowestBand;
  uint8_t bandEnd;    // one past the last band
  uint8_t noiseType;  // 0 none, else 33, 44 or 46
  uint16_t flags;     // kTQNoiseRelative
  uint32_t noiseId;
  uint32_t undoId;
  uint8_t selected;
  float* amplitudes;  // nBands x nBlocks, block by block; owned
};

// The next noise group and undo ids are the song's (song/song_model.h).

inline int noiseGroupBandCount(const NoiseGroup& g) { return g.bandEnd > g.lowestBand ? g.bandEnd - g.lowestBand : 0; }

// Memory and deletion (track -1 is the current track).
bool allocateNoiseGroupsMemory(bool reset, int track);
void deallocateNoiseGroupsMemory(int track);
void deleteNoiseBands(int track);
void deleteNoiseGroup(NoiseGroup* group);
void deleteNoiseGroup(int index);
void TQDeleteSelectedNoiseGroups();
bool reallocateNoiseGroupMemory(NoiseGroup* group, uint16_t nBlocks);

// Copies and lookup.
bool makeNoiseGroupCopy(const NoiseGroup* source, NoiseGroup* destination, bool newUndoId);
NoiseGroup* getNoiseGroupFromNoiseId(int32_t id);
bool getNoteAttachedToNoiseId(int32_t id, int track, int* noteIndex, int* pitchIndex);

// Bands and amplitudes.
void noiseBandFreqRange(int lowBand, int highBand, float* lowHz, float* highHz);
void noiseBandFreqRange(int band, float* lowHz, float* highHz);
uint8_t noiseBandFromFreq(float hz);
float noiseBlockAmp(const NoiseGroup* group, int band, int block);
float getNoiseBandLoudness(const NoiseGroup* group, int band);
float loudnessFromAmplitude(double amplitude);
float amplitudeFromLoudness(double loudness);

// Selection of the current track's groups.
void TQAddNoiseSelection(int index);
void TQRemoveNoiseSelection(int index);
void TQClearNoiseSelection();
void TQSelectAllNoise();
int TQNSelectedNoiseGroups();
int TQFirstSelectedNoiseId();
bool TQIsSelectedNoiseId(int track, int32_t id);
bool TQIsSelectedNoiseId_CT(int32_t id);

// Time ranges.
void TQGetNoiseGroupTimeRange(const NoiseGroup* group, double* start, double* end);
bool TQGetSelectedNoiseRange(double* start, double* end);
