// Calls from the drawing layer into subsystems that are not built yet.
// Each does the least that is honest until its subsystem arrives.
#pragma once

#include "platform/toolbox/geometry.h"

// The score renderer's extra pixel for filled curves
// (CScoreRenderer::GetMacExtraPixel): 0 until the score renderer exists.
int GFX_ScoreExtraPixel();

// Whether the open page image of the score side is this sprite area, and
// its resolution in dots per inch: false until the score document exists.
bool GFX_PageImageResolution(const void* area, double* dpi);

// The score side's preview of a page image (PreviewMode and Preview): false
// (no preview) until the score document exists.
bool GFX_PagePreview(tb::Rect* preview);
