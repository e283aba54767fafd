// Stub of the wave view's drawing stages that are not built yet (see
// waveview/performance_furniture.h, notation_area.h and paint_status.h):
// each draws nothing, so a paint shows the white worlds and whatever the
// built stages draw; the end of a paint draws only the status bar. The
// issues that build these stages delete this file.
#include "waveview/notation_area.h"
#include "waveview/paint_status.h"
#include "waveview/performance_furniture.h"
#include "waveview/status_bar.h"

void drawWaveviewPerformanceFurniture(TQWaveviewPaint&) {}
// Of what follows the copy to the window, only the status bar is drawn.
void finishWaveviewPaint(TQWaveviewPaint&) { drawWaveviewStatusBar(0, 0); }
