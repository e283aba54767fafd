// Stub of the score window's page management (see
// score/doc/page_management.h). The page management is not built yet: no
// page is shown, the window keeps its size and title, and removing the
// temporary page data is noted as not available. Four parts work already:
// the saved mark; the question before an unsaved score is discarded, so
// that quitting or closing never drops one without asking (a save that
// does not happen, as none can yet, cancels); the discarding itself,
// which empties the score in memory (score generation relies on it between
// its attempts); and the document scale mm0_1topix that sizing the window
// sets, which the renderer's fit-to-window zoom reads. The issue that
// builds the page management deletes this file.
#include "score/doc/page_management.h"

#include "FileExporting/score_playback.h"

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/not_available.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

namespace {

// Empties the score in memory: its channels, pages and page ids, and the
// page and stave sizes, so that no page is shown.
void emptyScore() {
  StopMIDI();
  uneditable = true;
  imageexists = false;
  for (int c = 0; c < kUsedChannels; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  for (int p = 0; p < NumPages && p < kPageIdSlots; ++p) pageids[p] = -1;
  NumPages = 0;
  CurrentPage = 0;
  openScan.numStaves = 0;
  redobarlinex = true;
  DocPageSizeX = DocPageSizeY = 0;
  openScan.pageWidth = openScan.pageHeight = 0;
  openScan.originX = openScan.originY = 0;
  FirstRedraw = true;
  StaveSize = StaveWidth = 1;
  dispWinSizeY = 0;
}

}  // namespace

double mm0_1topix = 24.0 / 30, mm0_5topix = 5 * 24.0 / 30;

// Of the window's sizing only the document scale is kept up to date.
void setOutputSize(bool) {
  if (StaveSize <= 0) return;
  mm0_1topix = 24.0 / StaveSize;
  mm0_5topix = 5 * mm0_1topix;
}

bool DeleteScore(int question, bool resetUndo) {
  constexpr short kMsgSaveScoreQuestion = 3475;
  constexpr int kAlertSaveQuestion = 131;
  if (NumPages <= 0) return true;
  if (!outputSaved && question != -1) {
    char16_t text[512] = {};
    Msgs_Lookup(short(question != 0 ? question : kMsgSaveScoreQuestion), text, 512);
    const int answer = Alert_Run(AlertKind::Caution, kAlertSaveQuestion, text);
    if (answer == 2) return false;
    if (answer == 1) {
      if (!FileSave(kCommandFileSave)) FileSaveAs(kCommandFileSave);
      if (!outputSaved) return false;
    }
  }
  emptyScore();
  setSaved(true);
  ManFileChecked[0] = 0;
  if (resetUndo) Score_Calls().resetUndoBuffer();
  return true;
}

void NoManscrpt() {
  emptyScore();
  outputSaved = true;
  ManFileChecked[0] = 0;
  Score_Calls().resetUndoBuffer();
}

void openOutput() {}
void setSaved(bool saved) { outputSaved = saved; }
void setOutputWindowTitle(const char16_t*) {}
void fillPageNum() {}

void fillPageNum2() {
  imageexists = false;
  updateOutImage(true, false);
  fillPageNum();
}

bool DisplayPageInScore(int, bool, bool) { return false; }
void updatePageIcons() {}
void deleteTempData() { NotAvailable("deleteTempData"); }
void showScoreWindowAfterOpen() {}
