// Seams of the drawing layer (see graphics_seams.h).
#include "runtime/graphics/graphics_seams.h"

int GFX_ScoreExtraPixel() { return 0; }

bool GFX_PageImageResolution(const void*, double*) { return false; }

bool GFX_PagePreview(tb::Rect*) { return false; }
