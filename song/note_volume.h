// Note volume and the multi-note edit frame: the loudness edits of single
// notes and of the selection, and TQSetUpForMultiNoteEdit, which takes
// TQNotesGroupsNoiseMutex for a command over many notes until
// TQFinishOffMultiNoteEdit releases it. A pitch's frequency, MIDI pitch and
// amplitude from its sound are measured in audio_io/detected_pitch.h.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// The copy of the note being edited, as it was before the edit.
extern NotesFound g_TQOriginalNote;

void TQSetNoteAmplitude(uint32_t note);
// Copies the note to g_TQOriginalNote, releases the group copies, detaches
// the note and remembers its blocks; false while loading or capturing.
bool TQPrepareSingleNoteEdit(uint32_t note);
void TQAdjustNoteVolumeBydB(uint32_t note, uint8_t pitch, float dB);
void TQSetNoteVolumeToPerc(uint32_t note, uint8_t pitch, float percentage);
// Which notes an edit of several notes covers (every note of the track, or
// the selection) and whether it stores an undo step first.
struct MultiNoteEditOptions {
  bool allNotes = false;
  bool storeUndo = false;
};
// Opens the progress dialog (message's text) when more than one note is to
// be edited and message is not 0.
bool TQSetUpForMultiNoteEdit(uint16_t message, MultiNoteEditOptions options);
// After note `done` (from 0) of `count`: the progress dialog shows
// (done + 1) x 100 / count per cent, when the frame opened it.
void TQMultiNoteEditProgress(uint32_t done, uint32_t count);
// Whether the running multi-note edit opened the progress dialog.
extern bool g_TQMultiNoteEditProgressOpen;
// A timing function applied to a current-track note (nothing calls it with
// effect: the function is not applied). Refused while loading or capturing;
// otherwise the note is prepared as for any single-note edit, its current
// end made its start plus its harmonic span, the notes re-sorted and, with
// scoring on, the rhythm redone over its span and fixed barlines spread.
void TQApplyFunctionToNoteTiming(uint32_t note, double (*timing)(double, double, double, double), double value);
void TQAdjustVolumeBydB(float dB);
void TQSetVolumeToPerc(float percentage);
// Timing commands over the selection (nothing in the program calls them).
void TQHoldMiddleOfTiming(double value);
void TQSlideTimingByPerc(double value);
void TQAdjustTiming(double value);
void TQSetTimingToPerc(double value);
