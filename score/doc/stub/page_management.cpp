// Stub of the score window's page management (see
// score/doc/page_management.h). The page management is not built yet: no
// page is shown, the window keeps its size and title, and removing the
// temporary page data is noted as not available. Two parts work already:
// the saved mark, and the question before an unsaved score is discarded,
// so that quitting or closing never drops one without asking (a save that
// does not happen, as none can yet, cancels). The issue that builds the
// page management deletes this file.
#include "score/doc/page_management.h"

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/not_available.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

void setOutputSize(bool) {}

bool DeleteScore(int question, bool) {
  constexpr short kMsgSaveScoreQuestion = 3475;
  constexpr int kAlertSaveQuestion = 131;
  if (NumPages <= 0 || outputSaved || question == -1) return true;
  char16_t text[512] = {};
  Msgs_Lookup(short(question != 0 ? question : kMsgSaveScoreQuestion), text, 512);
  const int answer = Alert_Run(AlertKind::Caution, kAlertSaveQuestion, text);
  if (answer == 2) return false;
  if (answer == 1) {
    if (!FileSave(kCommandFileSave)) FileSaveAs(kCommandFileSave);
    return outputSaved;
  }
  outputSaved = true;
  return true;
}

void NoManscrpt() {}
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
void setPTimeSig() {}
void deleteTempData() { NotAvailable("deleteTempData"); }
void showScoreWindowAfterOpen() {}
