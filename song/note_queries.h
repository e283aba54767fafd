// note_queries.h - small operations on single notes and on a track's note
// list that the whole audio side shares: whether a note is present at the
// current sensitivity and walks over the present notes, a new note's
// defaults, a note's duration scale, percussion test and harmonic block
// range, pitch statistics and pitch order within a note, the sorting of a
// track's notes, note-duration limits by instrument, the snapping of an
// edited note, the end of a multi-note edit, and track lookups.

#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"  // roundDiv(unsigned, unsigned)
#include "song/song_model.h"

constexpr float kTQMaximumNoteDuration = 18.0f;  // seconds
constexpr float kTQMaxJoinGap = 1.0f;            // seconds

// ---- Presence ----
// Threshold byte of a sensitivity (0 at 0, 64 at 100, 255 at 200).
uint8_t TQSensitivityThreshold(float sensitivity);
// Whether a note counts, judged with the flags and score start of `track`
// (-1: the current track) and a sensitivity (-1: g_TQSensitivity).
bool TQNotePresent(const NotesFound* note, int track, float sensitivity);
// First present note of `track` from `from` on (the note count when none);
// last present note from `from` down (-1 when none). Presence is judged
// with the current track's flags whatever `track` is.
uint32_t TQNextNotePresent(uint32_t track, uint32_t from);
int32_t TQPrevNotePresent(uint32_t track, int32_t from);
uint32_t TQNextNotePresent_CT(uint32_t from);
int32_t TQPrevNotePresent_CT(int32_t from);

// ---- Note properties ----
void setDefaultNoteProperties(NotesFound* note, int nPitches);
// Harmonic span over detected span; exactly 1 within 0.0001, and 1 for a
// note whose detected span is empty.
float TQNoteDurationScale(const NotesFound* note);
bool TQNotePercussion(const NotesFound* note);
void getTQNoteHarmonicStartAndEndBlocks(const NotesFound* note, int pitch, uint32_t* start, uint32_t* end, bool scaled);
void getTQNoteHarmonicStartAndEndBlocks(const NotesFound* note, int pitch, int32_t* start, int32_t* end, bool scaled);
int32_t getRelativeBlockAndHarmonicGroup(const NotesFound* note, int pitch, uint32_t block, HarmonicGroup** group);
uint16_t TQSkeletonInstrumentId(uint32_t kind);

// ---- Pitches of a note (current track unless a track is given) ----
int TQHighestPitchIndex(uint32_t note);
int TQLowestPitchIndex(uint32_t note);
void TQNotePitchRange(uint32_t note, uint8_t* low, uint8_t* high);
uint8_t TQAverageNotePitch(uint32_t track, uint32_t note);
uint8_t TQAverageNotePitch(uint32_t note);
uint32_t TQAverageNoteAmplitude(uint32_t track, uint32_t note);
uint32_t TQAverageNoteAmplitude(uint32_t note);
void TQSortNotePitches(TQPitchInChord** pitches, int count);
void TQSortNotePitches(uint32_t track, uint32_t note, bool leaveSelection);

// ---- Note order ----
// Sorts by purified start, then purified end; with remap the hover and
// selection indices follow their notes.
int quickSortNotes(NotesFound* notes, uint32_t count, bool remap);
void clipTQNotesAfterEdit();

// ---- Durations and blocks ----
double TQMinNoteDuration(int program, int pitch);
double TQMaxNoteDuration(int program, int pitch);
// The whole-number roundDiv is the colour code's (runtime/graphics/colours.h);
// this one rounds a quotient of real numbers the same way.
uint32_t roundDiv(float a, float b);
double TQAmplitudeMultiplierFromDecibels(double dB);
// The current track's FT block nearest a time, (max(0, s) + D / 2) / D (not
// limited to the track's blocks), and the start of a block, block x D.
uint32_t freqBlockFromSecs(double seconds);
double secsFromFreqBlock(uint32_t block);
// Whether peak `entry` of the current track's in-memory FT block `block` is
// live (non-zero amplitude byte; the original amplitude byte for the Orig
// form) and lies within frequency -+ frequency / divisor, ends included.
// False for a block outside the window or an entry beyond the block's count.
bool frequencyInsideBlock(float frequency, uint32_t block, uint32_t entry, float divisor);
bool frequencyInsideOrigBlock(float frequency, uint32_t block, uint32_t entry, float divisor);

// Timing functions of (position, length, value, percent).
double timingFuncSlideTiming(double position, double length, double value, double percent);
double timingFuncSetTiming(double position, double length, double value, double percent);
double timingFuncAdjustTiming(double position, double length, double value, double percent);
double timingFuncHoldMiddle(double position, double length, double value, double percent);

// ---- Operations kept for their callers that have no effect ----
void TQKeepAdjacentNoteJoins(uint32_t note);
void TQShiftNoteFormantForPitchShift(uint32_t note, int pitch, float semitones);
void TQUpdateNumBlocks(uint32_t track);
void TQUpdateNumBlocks_CT();

// ---- Tracks ----
int TQFirstSelectedTrack();
int TQFirstTunewrightTrackSelected();
int TQFirstNotationTrack();
