// timbre.h - timbre descriptions of short windows of a harmonic group (mean
// harmonic amplitudes, relative phases, pitch, relative inharmonicity), how
// alike two descriptions are, and the best-matching stored description of
// every instrument for one new description. Identification calls these from
// several worker threads at once: they only read the timbre tables.
#pragma once

#include <cstdint>

#include "instruments/instrument_table.h"

struct NotesFound;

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
// quality level; null set: the global tables. Measured on the group itself;
// a note learnt at a level above 0 keeps a copy of the group.
void TQAddHarmonicGroupFeaturesToTimbreArray(const HarmonicGroup* group, uint8_t quality, float sourceTime,
                                             TQTimbreSet* set);
// The upkeep of the learnt timbres (timbre_upkeep.cpp); nothing in the
// program calls these but the tests and the tools that learn timbres.
//
// The number of group descriptions of an instrument, of that pitch when
// pitch is not 0 and that quality level when quality is not 0.
uint32_t TQCountNTimbreDescs(uint32_t instrument, uint8_t pitch, uint8_t quality);
// Gives the blocks [block, block + width) of group the harmonic amplitudes
// of t, scaled to each block's total amplitude, and no phase; nothing for a
// timbre of no amplitude.
void TQWriteTimbreToBlocks(const TQTimbreDesc* t, HarmonicGroup* group, int& block, int width);
// Gives every selected note of the current track (not percussion) the
// timbre of instrument (0xFFFF: any instrument of set; 0: nothing) 25 ms
// window by window, and identifies it again. Null set: the global tables.
void TQAdaptSelectionToInstrument(uint16_t instrument, const TQTimbreSet* set);
// The same with the timbres of the copied notes (the wave view's note
// clipboard, count notes).
void TQAdaptSelectionToClipboardNotes(const NotesFound* clipboard, uint32_t count);
// Identifies every stored learnt note against the other notes' timbres and
// writes the mean scores for its own and for other instruments, overall and
// per instrument, to "InstSelfTest.txt" in the music pages folder (through
// a temporary file); false when it could not be written.
bool TQSelfTestTimbreDescriptions();
// Learns every stored note again into fresh tables, most trusted first and
// the voice last, and runs the self test.
void TQRegenerateTimbreDescriptions();

void TQResetGroupUsage();
void TQResetGroupFlags();
double TQAngleRange(double angle, double period);
