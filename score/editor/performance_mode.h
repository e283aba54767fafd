// Performance mode: the score shown full screen, page by page, while it
// plays. Each page is cut into up to eight sections of whole systems that
// fit the window; one is shown at a time, centred. The shell's menus tick
// it, its window handlers leave it on a click and the keypad is idle while
// it is on; the score window's keys turn its sections and pages. Main
// thread only.
#pragma once

#include <cstdint>

inline constexpr int kMaxPerformanceSections = 8;

extern bool g_PerformanceMode;  // performance mode is on
// The sections of the shown page and the one shown.
extern int32_t g_PerformanceSectionsInPage;
extern int32_t g_PerformanceCurrentSection;
// Per section: first and last drawn stave row, and its top in document
// units less 20.
extern int32_t g_PerformanceStartStave[kMaxPerformanceSections];
extern int32_t g_PerformanceEndStave[kMaxPerformanceSections];
extern int32_t g_PerformanceScrollPosition[kMaxPerformanceSections];

// Enters the mode: saves the page, scroll positions and zoom, shows the
// full-screen window and fits the shown page. Nothing when already on.
void performanceModeOn();
// Leaves performance mode: the score window is made again where it was,
// with the saved page, scroll positions and zoom. Nothing when off.
void performanceModeOff();
// Mode 1 or -1 lays out the sections of the shown page and selects the
// first or last; 2 and -2 select the next or previous section (false when
// there is none). The selected section is then centred in the window.
// True when a section was shown.
bool setUpPerformanceParametersForCurrentPage(int mode);
// Fits the zoom to the shown page and lays out its sections, entered going
// forward (1, first section) or back (-1, last section).
void setupNewPageForPerformance(int direction);
// The menu-state update for the mode: the shell's menus tick it already.
void setPerformanceOnMenu();
