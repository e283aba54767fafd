// Performance mode: the score shown full screen, page by page, while it
// plays. The shell's menus tick it, its window handlers leave it on a click
// and the keypad is idle while it is on.
#pragma once

extern bool g_PerformanceMode;  // performance mode is on

// Leaves performance mode.
void performanceModeOff();
