// Stub of the drawing of the bar timing marks (see score/render/
// bar_timing.h). The renderer's drawing primitives and music font are not
// built yet: the check counts and lists bad bars but draws nothing. The
// issue that builds the drawing of the marks deletes this file.
#include "score/render/bar_timing.h"

void drawBarTimingMarks(const BarTimingMarks&) {}
void drawMissingBarlineMark(int, int, int) {}
