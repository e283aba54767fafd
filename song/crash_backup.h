// crash_backup.h - the crash backup of the song: the whole song written as a
// "Backup" project file (no embedded waves: the work files stay in the data
// folder) to "_TQBackupFile_" in the shared data folder, every few minutes
// while idle and after each recording, import or analysis, read back when
// the user recovers it at start-up, and deleted at a normal quit.

#pragma once

#include <cstdint>

// Centiseconds of Time_Monotonic at the last backup (0 at start).
extern int64_t g_TQAutoSaveTime;
// The minutes between backups, g_AutoSavePeriod, are the settings'
// (runtime/settings.h).

// Writes the backup now (force) or when the period has passed and the song
// is idle. Nothing is written while the current track has no sample blocks.
void makeTQBackup(bool force);
// Reads the backup, when it exists, as an unsaved song named "Backup".
void loadTQBackup();
// Deletes the backup when it exists.
void clearUpTQBackup();
