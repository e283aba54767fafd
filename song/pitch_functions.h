// Pitch and phase functions: shifting a note pitch by semitones, applying a
// pitch function (vibrato, slides) over time, quantising to semitones and
// flattening bends, stereo positions and formants, keeping a harmonic
// group's phases consistent after its frequencies or timing changed (and
// carrying a phase jump on into the notes that follow without a gap), and
// the total-amplitude table the barline search scores bars with. The
// multi-note commands run in the frame of TQSetUpForMultiNoteEdit; the
// single-note operations expect the caller to hold TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"
#include "song/song_model.h"

// A pitch function: the frequency at t seconds into a range of T seconds,
// from the frequency f there and two parameters.
using TQPitchFunction = double (*)(double t, double T, double f, double p1, double p2);
double freqFuncAddVibrato(double t, double T, double f, double depth, double rate);
double freqFuncSlideUp(double t, double T, double f, double slope, double unused);
double freqFuncSlideDown(double t, double T, double f, double slope, double unused);

void TQRecalcNotePhases(HarmonicGroup* group, const HarmonicGroup* source, int32_t note, const NotesFound* noteAsItWas);
// The phases of an edited note and, carried on by the phase jump at its
// end, of the selected notes that follow it without a gap. With a table of
// phase offsets (a note drag of several notes) the notes are judged as they
// were before the drag, each follower's jump is added to its entries, and
// the edited note takes the offsets its own entries hold.
void TQRecalcNotePhases(int32_t note, const HarmonicGroup* source, const NotesFound* noteAsItWas, float* offsets);

// The table holds, per selection entry, kTQPhaseOffsetLayers layers of 48
// multiples: the offset of multiple m (1 to 48) of layer l of entry n.
constexpr int kTQPhaseOffsetLayers = 8;
constexpr int kTQPhaseOffsetMultiples = 48;
inline int phaseOffsetIndex(int32_t entry, int layer, int multiple) {
  return (entry * kTQPhaseOffsetLayers + layer) * kTQPhaseOffsetMultiples + multiple - 1;
}
// The notes of a drag as they were before it and copies of their groups,
// per selection entry (the wave view's editing keeps them; null when none).
extern NotesFound* g_TQOriginalNotes;
extern HarmonicGroup** g_TQHarmonicGroupCopies;

void TQApplyFunctionToNotePitch(uint32_t note, uint8_t pitch, TQPitchFunction function);
// Adds a vibrato to each selected note, an undo step first.
void TQAddVibratoToPitch();
void TQSlideUpPitch();
void TQSlideDownPitch();
void TQQuantizeNotePitch(uint32_t note, uint8_t pitch, bool toNominal, bool keepContour);
void TQFlattenPitch();
void TQQuantizeAllPitches(bool keepContour);
// Quantises each selected note's pitch, an undo step first; mode is the
// quantise effect's form (1 when set) for a note with a harmonic group.
void TQQuantizePitch(bool mode);
// What the wave view's pitch keys ask of a shift (option held: the note's
// start or end at the selection's edge, a fine shift). The shift moves the
// whole pitch whatever they say.
struct PitchShiftOptions {
  bool keepStart = false;
  bool keepEnd = false;
  bool fine = false;
};
void TQShiftNotePitch(uint32_t note, int pitch, float semitones, PitchShiftOptions options);
void TQShiftNoteFormant(uint32_t note, int pitch, float semitones);
void TQSetStereoPositions(int8_t position);
void TQAdjustStereoPositions(int8_t change);
