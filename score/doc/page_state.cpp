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
bool redobarlinex = false;
int32_t FirstRedraw = 0;
