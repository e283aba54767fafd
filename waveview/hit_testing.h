// hit_testing.h - what the pointer is over in the wave view: every pointer
// movement in the window is hit-tested here and the status bar follows it.
// The window's event handler calls updateTimeFreqDisplay; the click, drag
// and key handling read what it found.
#pragma once

#include <cstdint>

#include "runtime/windows.h"

// The noise region under the pointer (-1 none), and whether the pointer is
// over the part of the view where notes can be edited.
extern int32_t g_TQOverNoiseId;
extern bool g_TQOverEditableRegion;

// Hit-tests the pointer at x (work-area coordinates, the horizontal scroll
// included) and y (window rows) of window.
void updateTimeFreqDisplay(WindowRef window, int32_t x, int32_t y);
