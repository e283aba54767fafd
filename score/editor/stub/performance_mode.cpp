// Stub of performance mode (see score/editor/performance_mode.h). The mode
// cannot be entered while the editor is not built; leaving it only clears
// the flag. The issue that builds performance mode deletes this file.
#include "score/editor/performance_mode.h"

bool g_PerformanceMode = false;

void performanceModeOff() { g_PerformanceMode = false; }
