// Track edits: adding a track for a new song, a recording or an import,
// making a track current, deleting tracks, naming a track's instrument,
// finding or making the track of an instrument, and transposing a track.
// The track records themselves are added and removed by track storage
// (song/track_storage.h); this decides when, where and with which settings.
// Operations that change notes or tracks take TQNotesGroupsNoiseMutex
// themselves, after any dialog and undo step.
#pragma once

#include <cstdint>

#include "song/new_track_options.h"

// Longest recording in seconds, 0 for none: a recording track is made that long.
extern double g_TQMaxRecordingTime;
// The caller that the new-track dialogs were opened for (2 import, 3
// recording, 4 keyboard), and the number of the next first recording's name.
extern int instDlgCaller;
extern uint32_t g_TQNextFilenameIndex;

bool TQInsertNewTunewrightTrack(uint32_t index, NewTrackOptions options, int caller);
int TQCreateTrackForInstrument(uint16_t instrumentId, uint32_t source);
int TQTrackWithInstrumentId(uint16_t instrumentId);
bool TQSetCurrentTunewrightTrack(uint32_t track, bool anchorAtPointer);
bool TQDeleteTunewrightTrack(uint32_t track, bool storeUndo);
void TQDeleteSelectedTunewrightTracks();
void setTQInstrumentName(const uint16_t* name, int ignored, bool redoRhythm);
void setTQInstrumentNames(const uint16_t* name);
void DoTQTranspose(bool ignored, uint32_t track, float semitones);
// Moves (or copies) the selected notes to the selected tracks, making a
// track after the current one when no other is selected. The originals are
// deleted only when every copy was made. False when a needed track cannot be
// added.
bool moveSelectedNotesToSelectedTracks(bool copy, bool storeUndo);
bool moveSelectedNotesToTrack(uint32_t target, bool copy, bool storeUndo);
// Moves the current track's identified notes to one track per instrument.
void TQSeparateInstruments();
