// Stub of performance mode (see score/editor/performance_mode.h). The mode
// cannot be entered while the editor is not built; leaving it only clears
// the flag, and a page has no sections to move between. The issue that
// builds performance mode deletes this file.
#include "score/editor/performance_mode.h"

bool g_PerformanceMode = false;

void performanceModeOff() { g_PerformanceMode = false; }
bool setUpPerformanceParametersForCurrentPage(int) { return false; }
void setupNewPageForPerformance(int) {}
