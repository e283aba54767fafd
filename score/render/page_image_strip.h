// The page-image strip: the part of the page image around the stave under
// the pointer, shown above the score. The shell (and, through the calls it
// installs, the window layer) sizes the score window and places the strip
// by its height.
#pragma once

// CScoreRenderer::GetScanWinHeight: the strip's height in pixels.
int ScoreRenderer_GetScanWinHeight();
