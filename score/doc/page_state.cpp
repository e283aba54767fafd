// The page states and per-page tables of the score; see page_state.h.
#include "score/doc/page_state.h"

readscanattr openScan;
readscanattr readScan;
StaveData pagestaves[kMaxPageStaves];
int32_t pagenstaves = 0;

PageListEntry PageList[kMaxPages];
int32_t pageids[kPageIdSlots];
int32_t ScoreId[kPageIdSlots];

ScanListEntry ScanList[kMaxScans];
int32_t nScans = 0;
int32_t currScan = -1;
int32_t topId = 0;

bool uneditable = true;
bool imageexists = false;
int32_t selrectn = -1;
int32_t dispWinSizeY = -1;
double outimageZoom = 100.0;
int32_t outimageDispx = 0, outimageDispy = 0;
int32_t readPage = 0;
int32_t ReadingPage = 0;
int32_t currStave = -1;
int32_t crectx1 = -1, crectx2 = -1, crecty1 = -1, crecty2 = -1;
int32_t irectx1 = -1, irectx2 = -1, irecty1 = -1, irecty2 = -1;
bool inoutput = false;
// The page image is drawn in black ink (palette 7). The object box fills
// the white band behind an object and also recolours the image's ink, so
// it needs a colour that reads both as a background behind black and as
// ink on white: sky blue (25). The caret is a line two pixels wide across
// the band and must stand out from the black stave lines and the blue
// box: red (11).
int16_t spritecol = 7, cursor_colour = 25, cursor_colour2 = 11;
bool redobarlinex = false;
int32_t FirstRedraw = 0;
