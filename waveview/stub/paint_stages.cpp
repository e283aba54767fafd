// Stub of the wave view's drawing stages that are not built yet (see
// waveview/performance_furniture.h and notation_area.h): each draws
// nothing, so a paint shows the white worlds and whatever the built stages
// draw. The issues that build these stages delete this file.
#include "waveview/notation_area.h"
#include "waveview/performance_furniture.h"

void drawWaveviewPerformanceFurniture(TQWaveviewPaint&) {}
void drawWaveviewNotationArea(TQWaveviewPaint&) {}
