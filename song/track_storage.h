// track_storage.h - the operations that change the song's shape: inserting
// and removing tracks (moving whole track records and renaming their work
// files to match), growing and shrinking a track's note array, freeing a
// track's notes with everything they own, and freeing the whole song.
// Importers, recorders, the edits and the project reader build the song
// through them. Callers that change notes hold TQNotesGroupsNoiseMutex.

#pragma once

#include <cstdint>

#include "song/song_model.h"

// Inserts an empty track at position (at most nTracks). The project reader
// passes initialise false because the file supplies the analysis fields.
void TQAddTrack(uint32_t position, bool initialise, bool keepFiles);
// Removes the track and everything it owns; the current-track index is left
// to the caller.
void TQRemoveTrack(uint32_t track);
// Appends one zeroed note; false on a bad track or when the note array
// cannot grow: the track then keeps its notes and the user is told (once
// until a note is added again).
bool TQAddNote(uint32_t track);
// Drops the last note of the track.
bool TQRemoveNote(uint32_t track);
// Sets the note count (new notes are not cleared), leaving 32 spare notes.
bool TQSetNumNotes(uint32_t track, uint32_t count);
// Frees all notes of the track; unless keepGroups, also their harmonic
// groups and the track's noise regions.
void TQClearNotes(uint32_t track, bool keepGroups);
// Clears every track and empties the song.
void TQRemoveAllTracks(bool keepTempFiles, bool keepGroups);
// Frees the whole song and resets the engine's editing state.
void freeTQSongMemory(bool keepTempFiles, bool keepGroups);
// Stops playback and frees the song; true.
bool resetTunewright(bool flag, bool keepTempFiles);
// Deletes the track's six work files that exist.
void TQRemoveTrackFiles(uint32_t track);
// Renames the track's six work files from one number to another; the result
// of the last rename.
int TQChangeTrackFilesNumber(uint32_t from, uint32_t to);
