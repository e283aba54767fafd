// Seams into parts of the program that are not built yet; see seams.h. None
// of them pretends to work: each answers "not available".
#include "score/doc/seams.h"

int seamBeamLength(const CQLReader&, int, int) { return 0; }
int seamTupletLength(const CQLReader&, int, int) { return 0; }
CBeatCounter seamNextNoteLogicalDuration(const CQLReader&, int, int) { return CBeatCounter(); }
bool seamSlurDuration(const CQLReader&, int, int, CBeatCounter*) { return false; }
bool seamCanNoteBeTied(const CQLReader&, int, int8_t, int) { return false; }
bool seamSpellPitch(int, int*, int*) { return false; }
int seamNoteDefSemitones(int, int) { return -1; }

void setOutputSize(bool) {}
int64_t freeDiscSpace() { return -1; }

bool seamSpriteSave(sprite_areainfo*, const char16_t*) { return false; }
void Sprite_SaveTIFF(sprite_areainfo*, const char16_t*) {}
void refreshScanListDialog(bool, bool) {}
bool scoreWindowExists() { return false; }
void ReCalculateOutimageHeight(bool) {}
void closePageImageWindow() {}

bool DeleteScore(int, bool) { return true; }
void NoManscrpt() {}
void setSaved(bool) {}
void setOutputWindowTitle(const char16_t*) {}
void fillPageNum() {}
bool DisplayPageInScore(int, bool, bool) { return false; }
void updatePageIcons() {}
void setPTimeSig() {}
void showScoreWindowAfterOpen() {}
void clearDrawnObjects() {}
bool FileSave(int) { return false; }
bool FileSaveAs(int) { return false; }
void resetUndoBuffer() {}
void instAbbr(const char16_t*, char16_t* out, int size) {
  if (size > 0) out[0] = 0;
}
void resetClefMemory() {}
bool PlayingMIDI(bool) { return false; }

bool scoreIsBeingDragged() { return false; }
void scrollPageImageWindow(int32_t, int32_t) {}
void redrawPageImageWindow() {}

const char16_t* fileBeingOpened() { return u""; }
void openImage(bool) {}
