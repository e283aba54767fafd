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
#include "platform/toolbox/window.h"

// Every seam call so far, by entry-point name, oldest first.
std::vector<std::string> Seam_Calls();
void Seam_ClearCalls();

// ---- Score side ----
extern bool outputSaved;   // nothing unsaved while no score exists
extern bool imageexists;
extern bool PreviewMode;
extern int NumPages, CurrentPage;
void VizodedEV_Initialise();
void VizodedEV_ClearUp();
void clearUpBackup();      // deletes the score backup file
void loadBackup();         // cannot load: the backup file is kept
void deleteTempData();
void setSaved(bool saved);
bool DeleteScore(int page, bool all);  // true: nothing left to save
void OpenNextFile();       // the queue waits: nothing can open it yet
void FileOpen(int id);
bool FileSave(int id);     // false: not saved
bool FileSaveAs(int id);   // false: not saved
void updatePageIcons();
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
