// The shell's calls into subsystems that are not built yet: the score side
// (documents, pages, the score editor and renderer, its backup), the wave
// view, the dialogs and audio capture. Each does the least that is honest:
// nothing is opened, saved or shown, saves answer "not saved", and every
// call is noted as not available (on the standard error and in a log the
// tests read). The subsystem that builds an entry point removes it here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/events.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_backup.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/seams.h"
#include "platform/toolbox/window.h"

// Every seam call so far, by entry-point name, oldest first.
std::vector<std::string> Seam_Calls();
void Seam_ClearCalls();

// ---- Score side ----
// The score document's own state and entry points (its saved mark, pages,
// page image, backup, save commands) are the score document's; these are
// the calls into the parts of the score side that are not built yet.
void deleteTempData();
void OpenNextFile();       // the queue waits: nothing can open it yet
void FileOpen(int id);
bool outputClicked(event_pollblock* block);
bool outputKey(int key);
bool scannedKey(int key);
bool editStaves(event_pollblock* block);
void enterOutput(), leaveOutput(), enterScanned(), leaveScanned();
std::u16string makeRecentFileMenuItem(int i);
// The extension a file without one is read as, from its contents.
std::u16string GetFileExtensionFromContents(const std::string& posixPath);

// ---- Wave view ----
bool waveviewKey(int key);
bool editWaveview(event_pollblock* block);
void enterWaveview(), leaveWaveview();

// ---- Dialogs ----
void OpenPreferencesDlg();
void OpenQuickPrefs(int page, bool recording);
void OpenAboutDlg();

// ---- Audio capture ----
void TQCaptureWave(bool ask);

// A command whose owner is not built: noted by id.
void SeamCommand(uint32_t id);
