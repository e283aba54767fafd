// The page-image strip: the part of the page image around the stave under
// the pointer, shown above the score. The shell (and, through the calls it
// installs, the window layer) sizes the score window and places the strip
// by its height, and has it recomputed when a page is turned (as has the
// score document, through the calls the shell installs, when the shown
// page image goes).
#pragma once

// CScoreRenderer::GetScanWinHeight: the strip's height in pixels.
int ScoreRenderer_GetScanWinHeight();
// Recomputes the strip's height after the page or its image changed, and
// redraws what depends on it; with force even when the height stays.
void ReCalculateOutimageHeight(bool force);
