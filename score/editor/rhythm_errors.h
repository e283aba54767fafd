// The rhythm-error list: the bars of the shown page whose timing is bad
// (entries as reportBadTiming lists them, score/render/bar_timing.h), how
// many of them the list shows, and which one is picked. The timing marks
// frame the picked bar solid (currentBadBar). Main thread only.
#pragma once

#include <cstdint>

#include "score/render/bar_timing.h"

extern BadTimingPos g_BadBarList[kMaxBadBars];
extern int32_t g_NBadBars;       // entries of g_BadBarList
extern int32_t g_NBadBarsDrawn;  // entries the list shows
extern int32_t g_CurrentBadBar;  // the entry picked, -1 for none

// Empties the list and drops the picked entry; for a deleted score.
void ResetBadBars();
// The picked entry (one of those shown) is the bar closed by the barline
// at offset of stave channel stave.
bool currentBadBar(int stave, int offset);
// Picks entry of the list: the score window scrolls to the bar's closing
// barline (when it is drawn) and is redrawn so that the bar's frame shows
// solid. An entry outside those shown drops the pick.
void pickBadBar(int entry);
