// Performance mode: the score shown full screen, page by page, while it
// plays. The shell's menus tick it, its window handlers leave it on a click
// and the keypad is idle while it is on; the score window's keys turn its
// pages.
#pragma once

extern bool g_PerformanceMode;  // performance mode is on

// Leaves performance mode.
void performanceModeOff();
// Moves to the next (2) or previous (-2) section of the shown page; false
// when there is no such section.
bool setUpPerformanceParametersForCurrentPage(int step);
// Sets up the page just made current, entered going forward (1) or back
// (-1).
void setupNewPageForPerformance(int direction);
