// song_saves.h - the engine's entry points behind the audio side's save and
// export commands: the project's saved mark, the wave export and the MIDI
// exports, and the paths each export remembers for its next save dialog.
// Each checks that the engine is idle, decides the time range and calls the
// writer of the subsystem that owns the format.

#pragma once

#include <cstdint>

// The saved mark and the exports' remembered paths are the song's
// (song/save_state.h).
#include "song/save_state.h"

// The whole song (-1, -1) or, with g_TQSaveSelection, the selection's range.
void TQExportTimeRange(float* start, float* end);

// The song resynthesised from its notes as a wave file; a null path writes
// "TEMP.fw" in the shared data folder and remembers nothing.
bool SaveTQWaveFile(const char16_t* path);
bool SaveTQMIDINoteFile(const char16_t* path);
bool SaveTQMIDIBendFile(const char16_t* path);
bool SaveTQMIDIScoreFile(const char16_t* path);
// Movie exports cannot be made on this system: false.
// The three MIDI exports converted into movies through "MIDI_QTM" (611:
// that file is missing, 612: the movie file cannot be made, 613: the
// conversion failed, which it always does on a system without movies).
bool SaveTQQTMNoteFile(const char16_t* path);
bool SaveTQQTMBendFile(const char16_t* path);
bool SaveTQQTMScoreFile(const char16_t* path);

// The exports of a score built from the audio for the one call: refused
// with message 3817 while the score side has pages; false also when the
// writer failed.
bool TQSetupDirectScoreSave();
bool TQClearUpAfterDirectScoreSave();
bool SaveTQMusicXMLFile(const char16_t* path);
bool SaveTQNIFFFile(const char16_t* path);
bool SaveTQManscrptFile(const char16_t* path);
void TQSendToOrvandel();
void TQSendToV4();
