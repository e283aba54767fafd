// track_storage.h - the operations that change the song's shape: inserting
// and removing tracks (moving whole track records and renaming their work
// files to match), freeing a track's notes with everything they own, and
// freeing the whole song. Importers, recorders, the edits and the project reader build the song
// through them. Callers that change notes hold TQNotesGroupsNoiseMutex.

#pragma once

#include <cstdint>

#include "song/note_storage.h"
#include "song/save_state.h"  // UnsavedSong
#include "song/song_model.h"
#include "song/time_edits.h"  // NewTrackWave

// Inserts an empty track at position (at most nTracks). The project reader
// asks for no wave because the file supplies the analysis fields.
void TQAddTrack(uint32_t position, NewTrackWave wave);
// Removes the track and everything it owns; the current-track index is left
// to the caller.
void TQRemoveTrack(uint32_t track);
// Frees all notes of the track; unless keepGroups, also their harmonic
// groups and the track's noise regions.
void TQClearNotes(uint32_t track, bool keepGroups);
// What freeing the song keeps: the tracks' work files on disk
// (keepTempFiles), and the notes' harmonic groups and the noise regions
// with the undo ring, the clipboard and the selection (keepGroups: an undo
// snapshot's records name them by id, so they are not the song's to free).
struct SongFreeOptions {
  bool keepTempFiles = false;
  bool keepGroups = false;
};
// Clears every track and empties the song.
void TQRemoveAllTracks(SongFreeOptions options);
// Frees the whole song and resets the engine's editing state.
void freeTQSongMemory(SongFreeOptions options);
// Stops playback and frees the song. With UnsavedSong::Ask a song with
// unsaved changes is offered for saving first (TQOfferToSaveSong). False,
// the song kept, when the user cancelled, the save failed or an analysis
// could not be stopped.
bool resetTunewright(UnsavedSong unsaved, bool keepTempFiles);
// Deletes the track's six work files that exist.
void TQRemoveTrackFiles(uint32_t track);
// Renames the track's six work files from one number to another; the result
// of the last rename.
int TQChangeTrackFilesNumber(uint32_t from, uint32_t to);

// Clears the track's window fields (without freeing), sets the window's
// capacity from the current track and prepares the track for recording.
// Returns 1.
int TQOpenFTDataForTunewrightTrack(uint32_t track);
