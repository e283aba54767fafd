// Stub of the wave view's notation area, not built yet (see
// waveview/notation_area.h): it draws nothing, so a paint shows the white
// notation world. The issue that builds it deletes this file.
#include "waveview/notation_area.h"

void drawWaveviewNotationArea(TQWaveviewPaint&) {}
