// The renderer's window redraw: the score side's content of a window (the
// score page, the page image, its strip, or a tool window) drawn into
// bounds with the document origin at x, y. The shell's window handlers
// call it on every update, under the window-drawing lock and with port
// current. Beside it, settrans builds the colour map that texts carry to
// the symbol primitives. Main thread only.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"

// Clip bounds of the window being redrawn, in window pixels: left and
// right, and bottom and top negated (y growing upward). The page walk
// moves them into its off-screen buffer.
extern int32_t bminx, bmaxx, bminy, bmaxy;

// Scroll-bar allowance at the right and bottom of the scanned-page and
// score windows, pixels.
inline constexpr int kRedrawScrollBarAllowance = 15;
// The score lies below the page-image strip and this further gap, pixels.
inline constexpr int kScoreBelowStrip = 26;

// The document origin's y for the score window scrolled to y: the score is
// drawn below the page-image strip and kScoreBelowStrip.
int ScoreWindowOriginY(int y);

void WindowRedrawRect(tb::WindowRef window, int x, int y, tb::GrafPtr port, const RECT& bounds);

// Fills the eight entries of map from the 64-entry palette map base for
// drawing in palette colour colour: entries 0-2 the background and light
// tones, 3-7 the ink.
void settrans(int colour, char* map, bool firstAsSecond, const char* base);
