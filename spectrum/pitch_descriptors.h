// Pitch and attack descriptors of one frequency of the current track's
// frequency table over a run of blocks: the frequency a note is heard at
// once vibrato and glissando are flattened (calcDetectedFrequency), the
// rate, depth and regularity of its tremolo and vibrato on a 0..15 scale,
// the shape of its first 0.2 s compared with an instrument model, and the
// blend of a semitone's two timbre models. The note search uses them; the
// song's pitch functions call calcDetectedFrequency.
#pragma once

#include <cstdint>

#include "song/song_model.h"  // semitoneDivisor and its relatives, TQ_Amplitude
#include "spectrum/instrument_models.h"

// Peak matching divisor of the note search: half a semitone in monophonic
// analysis, a third otherwise.
extern float closeFreqDivisor;

struct TQ_PeakTrough {
  uint32_t value;  // an amplitude sum or a frequency in Hz
  uint32_t block;
};
constexpr uint32_t kTQMaxPeakTroughs = 128;

struct TQ_HarmonicDuration {
  uint32_t first, end;  // equal: the harmonic is absent
};

struct TQ_NoteStrength {
  TQ_Amplitude amplitude;
  float duration;  // s
  float duration2;
  float fit;
  TQ_HarmonicDuration harmonics[32];
};

// start, end: blocks; entry: index into the blocks' detected lists; f: a
// first estimate (0 asks for one). The blocks are restored before it
// returns. When no memory is left for the copy it answers f unchanged.
float calcDetectedFrequency(uint32_t start, uint32_t end, uint8_t entry, float f);

bool getAmplitudeModulation(uint32_t start, uint32_t end, float f, uint8_t* rate, uint8_t* depth, uint8_t* regularity);
bool getFrequencyModulation(uint32_t start, uint32_t end, float f, uint8_t* rate, uint8_t* depth, uint8_t* regularity);
void analysePeaksAndTroughs(const TQ_PeakTrough* points, uint32_t n, double scale, uint8_t* rate, uint8_t* depth,
                            uint8_t* regularity);
void getInitialAttackData(uint32_t block, float f, uint8_t* peakPosition, uint8_t* upSpread, uint8_t* downSpread,
                          uint8_t* energyBelow);
float testInitialAttack(const TQ_NoteStrength& strength, const TQ_Pitch& pitch);

// A new model blending the semitone's two models by v (0: the first, 1: the
// second); null when memory runs out. Free it with freePitchVariation.
TQ_Pitch* makePitchVariation(const TQ_Pitches& pitches, double v);
void freePitchVariation(TQ_Pitch* pitch);
