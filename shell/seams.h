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
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"

// ---- Score side ----
// The score document's own state and entry points (its saved mark, pages,
// page image, backup, save commands) are the score document's; these are
// the calls into the parts of the score side that are not built yet.
void deleteTempData();
void OpenNextFile();       // the queue waits: nothing can open it yet
void FileOpen(int id);
bool scannedKey(int key);
bool editStaves(event_pollblock* block);
void enterOutput(), leaveOutput(), enterScanned(), leaveScanned();
std::u16string makeRecentFileMenuItem(int i);
// The extension a file without one is read as, from its contents.
std::u16string GetFileExtensionFromContents(const std::string& posixPath);

// The score page buttons' bookkeeping (score side): the barline positions
// are to be recomputed, the page handler is claimed, it was claimed by the
// press just made, when the last press was (centiseconds), and the next
// redraw is the first after a page turn.
extern bool redobarlinex, PageHOn, firstclick;
extern int PageTime, FirstRedraw;
// The counter after a page button: the page image counts as not loaded,
// the page is loaded again and the counter written.
void fillPageNum2();
// The idle handler the page buttons claim: once the buttons have been left
// alone for a moment, the page turned to is shown in full and the handler
// releases itself. Always true.
bool PageHandler(event_pollblock* block, void*);

// ---- Score window, page-image window and score editor ----
// Pointer-movement hook of the score window (page-image strip hover).
bool OutputHandler(event_pollblock* block, void*);
void PreviewOff(bool);
// The scanned-page window's extent and title for scannedZoom.
void ScaleScanned(int* width, int* height);
int scannedZoomToFit();
// The page being read on the score side: the stave under work (-1 none),
// the page image's state for the score page (updateOutImage), and a click
// on a bar of the rhythm-error window.
extern int currStave;
void updateOutImage(bool reload, bool track);

// The detail and rhythm-error tool windows show the score renderer's
// views; until it exists they are not made.
tb::WindowRef CreateDetailWin();
tb::WindowRef CreateRhythmErrorWin();

// ---- Wave view ----
// The wave view's own scrolling (its bars, page sizes and tooltips).
int HandleWaveviewScroll(tb::WindowRef window, ControlRef control, int part);

// ---- Audio capture ----
void TQCaptureWave(bool ask);

// A command whose owner is not built: noted by id.
void SeamCommand(uint32_t id);
