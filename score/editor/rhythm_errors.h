// The rhythm-error list: the bars of the shown page whose timing is bad
// (entries as reportBadTiming lists them, score/render/bar_timing.h), how
// many of them the list shows, and which one is picked. The timing marks
// frame the picked bar solid (currentBadBar). The rhythm-error window
// shows one row per listed bar (RedrawRhythmError, asked by the window
// redraw dispatch); a click on a row (rhythmErrorClicked,
// score_window_input.h) picks the bar, selects its first object and
// scrolls the score to it. Main thread only.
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

// Rows of the rhythm-error window, window pixels from its top.
inline constexpr int kBadBarRowTop = 4;
inline constexpr int kBadBarRowHeight = 16;

// Fills the list again from the bar timing check of the shown page
// (measured without drawing); the list stays empty while "Show bad timing"
// is off.
void refreshBadBars();
// The row of the rhythm-error window at window y (pixels, downward); -1
// above the first row.
int badBarRowAt(int y);
// The first drawn object of the bar that entry closes: the first record of
// its stave drawn after the barline before it, or the closing barline of an
// empty bar; -1 when the bar is not drawn.
int firstObjectOfBadBar(int entry);
// Draws the rhythm-error window: its rows, as many as its height shows
// (g_NBadBarsDrawn), the picked one highlighted.
void RedrawRhythmError(int x, int y);
