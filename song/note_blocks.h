// Note harmonic blocks: the block accessors of a harmonic group (fundamental,
// harmonic frequency, centre, stereo position, amplitude and phase codes,
// wave-frequency bins), the same addressed through a note pitch and an
// absolute sample block, the block range a pitch covers with its noise
// regions, the bend edits that set or shift a note's frequencies and
// amplitudes, and the copy of a section of one pitch's group into another's
// that joining, splitting and pasting use. Callers hold
// TQNotesGroupsNoiseMutex around every write.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"
#include "song/song_model.h"

constexpr double kTQMaxHarmonicGroupAmplitude = 1048576.0;  // full scale of a group
constexpr double kTQNoPhaseValue = -999999.0;               // radians: no phase
constexpr double kTQPhaseEncode = 10430.219;                // 65535 / 2 pi
constexpr double kTQPhaseDecode = 9.5875264e-05;            // 2 pi / 65535
constexpr double kTQTwoPi = 6.2831854820251465;             // 2 pi in single precision

// Bounds of every edited frequency (whole hertz; 33 and 2217 at start), set
// with the analysis's recognition parameters.
extern int32_t g_TQEditor_MinFrequency;
extern int32_t g_TQEditor_MaxFrequency;
// A frequency held within those bounds.
float clampToEditorFrequency(float f);

// Group accessors; b is a group-relative block.
float harmonicBlockFreq(const HarmonicGroup* group, int harmonic, int32_t b);
void setHarmonicBlockFreq(HarmonicGroup* group, int harmonic, int32_t b, float f);
float harmonicBlockCentre(const HarmonicGroup* group, int32_t b);
void setHarmonicBlockCentre(HarmonicGroup* group, int32_t b, float value);
void setHarmonicBlockStereoPosition(HarmonicGroup* group, int32_t b, int8_t position);
double harmonicBlockAmp(const HarmonicGroup* group, int harmonic, int32_t b, int layer, int track = -1);
void setHarmonicBlockAmp(HarmonicGroup* group, int harmonic, int32_t b, double amplitude, int layer, int track = -1);
double harmonicBlockPhase(const HarmonicGroup* group, int harmonic, int32_t b, int layer);
void setHarmonicBlockPhase(HarmonicGroup* group, int harmonic, int32_t b, double phase, int layer);
uint16_t harmonicBlockStartwfreq(const HarmonicGroup* group, int harmonic, int32_t b);
uint16_t harmonicBlockEndwfreq(const HarmonicGroup* group, int harmonic, int32_t b);
void setHarmonicBlockStartwfreq(HarmonicGroup* group, int harmonic, int32_t b, uint16_t value);
void setHarmonicBlockEndwfreq(HarmonicGroup* group, int harmonic, int32_t b, uint16_t value);
double TQ2PIAngleRange(double angle);

// Note-pitch accessors; block is an absolute sample block of the current track.
float TQNoteHarmonicBlockFreq(const NotesFound* note, int pitch, int harmonic, uint32_t block);
void setTQNoteHarmonicBlockFreq(NotesFound* note, int pitch, int harmonic, uint32_t block, float f);
double TQNoteHarmonicBlockAmp(const NotesFound* note, int pitch, int harmonic, uint32_t block);
void setTQNoteHarmonicBlockAmp(NotesFound* note, int pitch, int harmonic, uint32_t block, double amplitude);
float TQNoteHarmonicBlockCentre(const NotesFound* note, int pitch, uint32_t block);
void setTQNoteHarmonicBlockCentre(NotesFound* note, int pitch, uint32_t block, float value);
double TQNoteHarmonicBlockTotalAmp(const NotesFound* note, int pitch, uint32_t block);
int TQNoteHarmonicBlockAmpSliceIndex(const NotesFound* note, int pitch, uint32_t block);
void setTQNoteHarmonicBlockAmpSliceIndex(NotesFound* note, int pitch, uint32_t block, int index);
uint16_t TQNoteHarmonicBlockStartwfreq(const NotesFound* note, int pitch, int harmonic, uint32_t block);
void setTQNoteHarmonicBlockStartwfreq(NotesFound* note, int pitch, int harmonic, uint32_t block, uint16_t v);
uint16_t TQNoteHarmonicBlockEndwfreq(const NotesFound* note, int pitch, int harmonic, uint32_t block);
void setTQNoteHarmonicBlockEndwfreq(NotesFound* note, int pitch, int harmonic, uint32_t block, uint16_t v);

// Block ranges of a pitch with its noise regions.
void getTQNoteHarmonicAndNoiseStartAndEndBlocks(const NotesFound* note, int pitch, uint32_t* start, uint32_t* end,
                                                uint32_t* noiseStart, uint32_t* noiseEnd, bool scaled);
void getTQNoteHarmonicAndNoiseStartAndEndBlocks(const NotesFound* note, int pitch, uint32_t* start, uint32_t* end,
                                                bool scaled);

// Moves a frequency-table note's original peaks by the bend its detected
// frequencies took since they were remembered; grouped notes keep theirs.
void adjustBlockFrequenciesByBend(NotesFound* note, float endTime);
