// Seams into parts of the program that are not built yet; see seams.h. None
// of them pretends to work: each answers "not available".
#include "score/doc/seams.h"

#include <string>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

void setOutputSize(bool) {}
int64_t freeDiscSpace() { return -1; }

bool seamSpriteSave(sprite_areainfo*, const char16_t*) { return false; }
void Sprite_SaveTIFF(sprite_areainfo*, const char16_t*) {}
void closePageImageWindow() {}

// Emptying the score and closing its window belong to the page management,
// which is not built; the save question is asked for real, so that quitting
// or closing never drops an unsaved score without asking. A save that does
// not happen (Save is not built either) cancels.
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
// The saved mark; the window title that follows it is the page management's.
void setSaved(bool saved) { outputSaved = saved; }
void setOutputWindowTitle(const char16_t*) {}
void fillPageNum() {}
bool DisplayPageInScore(int, bool, bool) { return false; }
void updatePageIcons() {}
void setPTimeSig() {}
void showScoreWindowAfterOpen() {}
bool FileSave(int) { return false; }
bool FileSaveAs(int) { return false; }

void scrollPageImageWindow(int32_t, int32_t) {}
void redrawPageImageWindow() {}

const char16_t* fileBeingOpened() { return u""; }
void openImage(bool) {}
