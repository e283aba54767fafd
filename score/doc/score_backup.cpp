// The automatic backup of the score; see score_backup.h.
#include "score/doc/score_backup.h"

#include <algorithm>

#include "FileExporting/score_playback.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_messages.h"

int64_t g_AutoSaveTime = 0;

namespace {
constexpr int64_t kCentisecondsPerMinute = 6000;
constexpr int64_t kLowDiscSpace = 4 * 1024 * 1024;  // bytes
}  // namespace

// With now set, the period, playback and dragging do not hold the backup back. Otherwise it waits
// at least one minute, even for a period of 0; a period of 5 means 30000 centiseconds.
void makeBackup(bool now, bool skipPageData) {
  if (!now) {
    const int64_t period = std::max<int64_t>(1, g_AutoSavePeriod) * kCentisecondsPerMinute;
    if (Time_Monotonic() - g_AutoSaveTime < period) return;
    if (PlayingMIDI(true) || Score_Calls().scoreIsBeingDragged()) return;
  }
  if (NumPages <= 0) return;
  if (now) {
    const int64_t free = freeDiscSpace(MusicPagesPath);
    // A negative figure is not taken as low space. The message only warns, and the backup is still
    // attempted.
    if (free >= 0 && free < kLowDiscSpace) Msgs_Report(0, kMsgLowDiscSpace);
  }
  if (NotEverSaved && !skipPageData) storePageData(false, true, nullptr);
  char16_t path[kPathMax];
  MakeBackupFileName(path);
  // The time moves on only after a successful save, so after a failure the next periodic call
  // tries again without waiting out a new period.
  if (SaveManscrptFile(path, {.quiet = true, .backup = true}, 0, 0)) g_AutoSaveTime = Time_Monotonic();
}

void loadBackup() {
  char16_t path[kPathMax];
  MakeBackupFileName(path);
  if (!File_Exists(path)) return;
  if (!LoadManscrptFile(path, false, true)) return;
  // Reached only after a successful load. The recovered score is then marked as unsaved under the
  // name "Backup".
  Uni_strncpy(manscrptPath, u"Backup", kPathMax);
  outputSaved = false;
  setSaved(false);
}

void clearUpBackup() {
  char16_t path[kPathMax];
  MakeBackupFileName(path);
  if (File_Exists(path)) File_Delete(path);
}
