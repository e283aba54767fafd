// save_state.h - what the song's saves remember: whether the project is
// saved, whether exports cover only the selection, and the path each export
// last wrote with the file name its next save dialog offers. The wave
// loader names the exports after a loaded file; the save commands
// (song/song_saves.h) write and read them.
#pragma once

#include <cstdint>

#include "runtime/paths.h"  // kPathMax

// The audio project is saved (1) or changed since (0).
extern uint8_t TQoutputSaved;
// Exports cover only the selected time range.
extern bool g_TQSaveSelection;

// Full paths of the last file each export wrote, and the file names offered
// by each next save dialog (kPathMax units each).
extern char16_t TQTTWFileChecked[kPathMax];
extern char16_t TQttwPath[kPathMax];
extern char16_t TQWaveFileChecked[kPathMax], TQwavePath[kPathMax];
extern char16_t TQMIDINoteFileChecked[kPathMax], TQmidinotePath[kPathMax];
extern char16_t TQMIDIBendFileChecked[kPathMax], TQmidibendPath[kPathMax];
extern char16_t TQMIDIScoreFileChecked[kPathMax], TQmidiscorePath[kPathMax];
extern char16_t TQQTMNoteFileChecked[kPathMax], TQqtmnotePath[kPathMax];
extern char16_t TQQTMBendFileChecked[kPathMax], TQqtmbendPath[kPathMax];
extern char16_t TQQTMScoreFileChecked[kPathMax], TQqtmscorePath[kPathMax];
extern char16_t TQMusicXMLPath[kPathMax], TQManscrptPath[kPathMax], TQNIFFPath[kPathMax];

// Empties every remembered export path, so that the next save asks for a
// name.
void TQForgetExportPaths();
// Sets every export's file name for the next save dialog from a project's
// file name.
void TQSetExportNamesFromProject(const char16_t* projectPath);

// Marks the project saved or unsaved; nothing in MIDI-driver mode.
void setWaveviewSaved(bool saved);

// What replacing the song does with its unsaved changes: ask whether to
// save them first, or let them go (a song the caller has just saved, or an
// undo step that replaces it on purpose).
enum class UnsavedSong { Ask, Discard };
// When the song has tracks and unsaved changes, asks whether to save it
// before it is replaced (IAppCalls::askToSaveSong). False when the user
// cancelled or the save failed; true otherwise, the song then free to go.
bool TQOfferToSaveSong();
