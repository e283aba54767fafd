// note_storage.h - growing and shrinking a track's note array. The analysis,
// importers, recorders, the edits and the project reader add notes through
// them. Callers that change notes hold TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// Appends one zeroed note; false on a bad track or when the note array
// cannot grow: the track then keeps its notes and the user is told (once
// until a note is added again).
bool TQAddNote(uint32_t track);
// Drops the last note of the track.
bool TQRemoveNote(uint32_t track);
// Sets the note count (new notes are zeroed), leaving 32 spare notes; false
// when the array cannot be sized: the track then keeps its notes and the
// user is told, as by TQAddNote.
bool TQSetNumNotes(uint32_t track, uint32_t count);
