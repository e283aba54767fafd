// project_file.h - the audio project file ".ttw": the whole song (tracks,
// notes, pitches with their harmonic groups, notation, barlines, analysis
// parameters, embedded work wave, percussion sections, instrument states)
// followed by song-wide values, the wave view's position and the noise
// regions. One writer and one reader serve a user's project (magic
// "TTWProject"), the crash backup (song/crash_backup.h) and the undo ring's
// snapshots (magic "Backup", no embedded waves; an undo snapshot stores the
// undo ids of groups and regions instead of their records).
//
// All numbers are little-endian. The writer writes version 40; the reader
// accepts versions 4 to 40. The reader treats the file as outside input: it
// checks every count and text against its limit and the bytes left, and
// builds the new song beside the old one, so that a damaged file is refused
// with message 3484 and the song in memory is left as it was. The writer
// saves the file whole or not at all (runtime/save_file.h); a failed user's
// save shows message 3483 with the path and the system's reason, and 3482
// only when the folder could be written but the disc lacks room.

#pragma once

#include <cstdint>

#include "song/song_model.h"

inline constexpr char kTQProjectMagic[] = "TTWProject";
inline constexpr char kTQBackupMagic[] = "Backup";
inline constexpr char kTQEditionText[] = "Tamberlyn Tunewright Lite";
inline constexpr int kTQOldestProjectVersion = 4;     // older: message 4021
inline constexpr int kTQNewestOldProjectVersion = 8;  // 4 to 8: message 4022, then read
inline constexpr int kTQBackupFillerBytes = 13;
inline constexpr uint32_t g_TQTTWSaveMode = 1;

// Message numbers of the project file.
inline constexpr short kMsgLoadNoDiscSpace = 3352;
inline constexpr short kMsgSaveNoDiscSpace = 3482;
inline constexpr short kMsgSaveFailed = 3483;
inline constexpr short kMsgProjectDamaged = 3484;
inline constexpr short kMsgProjectTooNew = 3493;
inline constexpr short kMsgProjectTooOld = 4021;
inline constexpr short kMsgProjectOld = 4022;

// How the song is written. quiet: no alerts but the disc-space one, backup
// record flags; backupMagic: "Backup" and the filler; undoMode: ids instead
// of group and region records, no embedded wave, no lock taken (the caller
// holds it).
struct SongSaveOptions {
  bool quiet = false;
  bool backupMagic = false;
  bool undoMode = false;
};
// Writes the song; track: -1 for all tracks, else that track alone. True
// when the file was written; false when the song is busy or anything
// failed, and then an existing file of that name is left as it was.
bool SaveTQTTWFile(const char16_t* path, SongSaveOptions options, int track);

// How a song is read. expectBackup: the file must carry "Backup";
// keepTempFiles is handed to the song reset; undoMode: ids are read into
// the group and region fields for the undo ring to relink, and the caller
// holds the lock.
struct SongLoadOptions {
  bool expectBackup = false;
  bool keepTempFiles = false;
  bool undoMode = false;
};
// Reads a song. A user's open (neither expectBackup nor undoMode) first
// offers the song's unsaved changes for saving (TQOfferToSaveSong). False
// when the song is busy, the user cancelled that question or the file
// cannot be opened; true once the file was opened, also after a failure it
// reported (the song is then the one in memory before the call).
bool LoadTTWFile(const char16_t* path, SongLoadOptions options);

// The message of the last LoadTTWFile or SaveTQTTWFile failure, 0 when the
// last one succeeded.
extern short g_TQLastProjectMessage;

// In a song read from an undo snapshot a pitch's group field carries the
// group's undo id (until the undo ring relinks it) in this form; no id reads
// back as null.
inline HarmonicGroup* TQGroupFieldFromUndoId(uint32_t id) {
  return id == 0xFFFFFFFFu ? nullptr : reinterpret_cast<HarmonicGroup*>(static_cast<uintptr_t>(id) + 1);
}
inline uint32_t TQUndoIdFromGroupField(const HarmonicGroup* field) {
  return field ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(field) - 1) : 0xFFFFFFFFu;
}
