// The clean-up of notes newly found by note detection. The passes below
// clean up the notes from the first new note on:
// too many simultaneous notes of one instrument, the semitone neighbours a
// bass attack leaves, order, overlaps and notes shorter than a block.
// updateNoteTuning (which the harmonic-group code and the note editors call)
// moves every pitch one semitone when most recent pitches are off the same
// way. All work on the current track's notes; notes move whole in place.
#pragma once

#include <cstdint>

void removeExcessSimultaneousNotes(uint32_t firstNewNote);
void removeNotesFromBassAttacks(uint32_t firstNewNote);
void sortTQNotes(uint32_t firstNewNote);
void clipTQNotes(uint32_t& firstNewNote);
void updateNoteTuning(uint32_t first, int32_t only);

// Removes note i of the current track, moving the later notes down.
bool TQRemoveNoteAt(uint32_t i);
