// The page-image strip: the part of the page image around the stave under
// the pointer, shown above the score. The shell (and, through the calls it
// installs, the window layer) sizes the score window and places the strip
// by its height, and has it recomputed when a page is turned (as has the
// score document, through the calls the shell installs, when the shown
// page image goes). The window redraw hands the strip's window to
// RedrawOutImage. Main thread only.
#pragma once

#include "platform/toolbox/port.h"

// CScoreRenderer::GetScanWinHeight: the strip's height in pixels: 0
// without a strip, otherwise its height at the zoom, at most half of the
// score window.
int ScoreRenderer_GetScanWinHeight();
// Recomputes the strip's height (document units, 65536 for none) after the
// page or its image changed, re-applies the zoom and redraws the score
// window; returns the new height. The argument is not used.
int ReCalculateOutimageHeight(bool force);
// Paints the strip's update area rect (window pixels) with the window
// origin x, y, through an off-screen buffer copied onto port.
void RedrawOutImage(int x, int y, tb::GrafPtr port, const tb::Rect* rect);
// The strip's frame and the area right of the page.
void drawoutimageBorder(int x, int y);
