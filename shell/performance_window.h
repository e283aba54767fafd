// Performance mode's full-screen window. It stands in for the score window
// while the mode is on (outputWin names it), stretched over the whole
// screen in front of everything, with the menu bar, the pointer and the
// score's companion windows hidden. Leaving hides it again; the score
// window is then made anew where it was, scrolled as it was.
#pragma once

#include "runtime/windows.h"

extern WindowRef performanceWin;  // made on first use, hidden while the mode is off

// Shows the full-screen window and makes it the score's output window.
void ShowPerformanceWindow();
// Hides the full-screen window and shows the menu bar, the pointer, the
// main window (when its toolbar is on) and the page list again.
void HidePerformanceWindow();
// The size of the full-screen window's content, in pixels.
void PerformanceWindowSize(int* width, int* height);
// Redraws the full-screen window whole.
void RedrawPerformanceWindow();
// Makes the score window outputWin names again at the same place, with
// its companions, its scroll bars at (h, v) and its title; nothing when
// that window no longer exists.
void RemakeScoreWindow(int h, int v);
