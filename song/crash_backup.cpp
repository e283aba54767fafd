// crash_backup.cpp - the song's crash backup (see song/crash_backup.h).

#include "song/crash_backup.h"

#include <algorithm>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/settings.h"
#include "runtime/threads/threads.h"
#include "song/project_file.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"

// Keeps one backup file, found again each time through MakeTQBackupFileName, and writes, reads or
// deletes it. This time stamp is what makeTQBackup measures its period from, and it moves on after
// a save attempt.
int64_t g_TQAutoSaveTime = 0;

namespace {
constexpr int64_t kCentisecondsPerMinute = 6000;
constexpr int64_t kLowDiscBytes = 4194303;  // at most this free: warn before a forced backup
constexpr short kMsgLowDisc = 451;
}  // namespace

void makeTQBackup(bool force) {
  if (!force) {
    // A setting of 0 or less counts as one minute; 8 minutes are 48,000 centiseconds.
    const int64_t period = std::max<int32_t>(1, g_AutoSavePeriod) * kCentisecondsPerMinute;
    if (Time_Monotonic() - g_TQAutoSaveTime < period) return;
    if (TQPlaying(true) || TQRecording() || g_TQDraggingObject != 0) return;
  }
  // Applies to forced backups too, and leaves the time stamp alone.
  if (tunewrightTracks.nTracks == 0 || TQCurrentTrack().nSampleBlocks == 0) return;
  // The warning does not hold the save back.
  if (force && freeDiscSpace(nullptr) <= kLowDiscBytes) Msgs_Report(0, kMsgLowDisc);
  char16_t path[kPathMax];
  MakeTQBackupFileName(path);
  SaveTQTTWFile(path, {.quiet = true, .backupMagic = true}, -1);
  g_TQAutoSaveTime = Time_Monotonic();
}

void loadTQBackup() {
  char16_t path[kPathMax];
  MakeTQBackupFileName(path);
  if (!File_Exists(path)) return;
  LoadTTWFile(path, {.expectBackup = true, .keepTempFiles = true});
  const char16_t name[] = u"Backup";
  // The count includes the closing zero, so the name ends properly.
  for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i) TQttwPath[i] = name[i];
  setWaveviewSaved(false);
}

void clearUpTQBackup() {
  char16_t path[kPathMax];
  MakeTQBackupFileName(path);
  if (File_Exists(path)) File_Delete(path);
}
