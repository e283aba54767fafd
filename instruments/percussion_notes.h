// percussion_notes.h - percussion found in a track's skeleton wave as
// ordinary notes: one pitch whose group is marked percussive, with the
// Percussion kit as its instrument.
#pragma once

#include <cstdint>

// Inserts a percussion note into the current track at its place in time
// (before a note of the same start); reorder restores the start-time order
// afterwards. Takes TQNotesGroupsNoiseMutex.
void TQInsertPercussionNoteAt(float start, float end, float frequency, bool reorder);
// Whether a selected note of the current track overlapping (start, end)
// has an instrument of that skeleton instrument.
bool TQSkeletonInstrumentIdSelectedBetween(uint16_t skeletonId, float start, float end);
// Adds every percussion note of the current track to the note selection
// and spans the skeleton selection over the track's analysed time, from 0
// to 2000 Hz.
void TQSelectAllPercussion();
constexpr float kTQSkeletonSelectionTopFrequency = 2000.0f;  // Hz
void TQClearSkeletonSelection();
