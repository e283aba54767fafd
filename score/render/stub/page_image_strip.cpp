// Stub of the page-image strip (see score/render/page_image_strip.h). The
// renderer is not built yet: the strip has no height, and there is nothing
// to recompute. The issue that builds the page-image strip deletes this
// file.
#include "score/render/page_image_strip.h"

int ScoreRenderer_GetScanWinHeight() { return 0; }
void ReCalculateOutimageHeight(bool) {}
