// The automatic backup of the score: "_BackupFile_" in the music-pages
// folder, a score document in backup form, written after every larger
// change and every few minutes while the user works, offered for recovery at
// start-up and deleted at a normal end.
#pragma once

#include <cstdint>

// g_AutoSavePeriod, the minutes between periodic backups, is one setting for
// both halves of the program (runtime/settings.h).
#include "runtime/settings.h"

extern int64_t g_AutoSaveTime;  // Time_Monotonic (centiseconds) of the last backup

void makeBackup(bool now, bool skipPageData);
void loadBackup();
void clearUpBackup();
