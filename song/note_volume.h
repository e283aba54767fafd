// Note volume and the multi-note edit frame: a note pitch's frequency, MIDI
// pitch and amplitude from its sound, the loudness edits of single notes and
// of the selection, and TQSetUpForMultiNoteEdit, which takes
// TQNotesGroupsNoiseMutex for a command over many notes until
// TQFinishOffMultiNoteEdit releases it.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// The copy of the note being edited, as it was before the edit.
extern NotesFound g_TQOriginalNote;

float calcDetectedAmplitude(const NotesFound* note, int pitch);
void setTQNoteFreqPitchAndAmp(NotesFound* note, int pitch);
void TQSetNoteAmplitude(uint32_t note);
// Copies the note to g_TQOriginalNote, releases the group copies, detaches
// the note and remembers its blocks; false while loading or capturing.
bool TQPrepareSingleNoteEdit(uint32_t note);
void TQAdjustNoteVolumeBydB(uint32_t note, uint8_t pitch, float dB);
void TQSetNoteVolumeToPerc(uint32_t note, uint8_t pitch, float percentage);
bool TQSetUpForMultiNoteEdit(uint16_t message, bool allNotes, bool wholeTrackUndo, bool storeUndo);
void TQAdjustVolumeBydB(float dB);
void TQSetVolumeToPerc(float percentage);
// Timing commands over the selection (nothing in the program calls them).
void TQHoldMiddleOfTiming(double value);
void TQSlideTimingByPerc(double value);
void TQAdjustTiming(double value);
void TQSetTimingToPerc(double value);
