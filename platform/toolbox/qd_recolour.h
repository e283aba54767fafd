// Recolouring drawn pixels by mix: inside a rectangle of a 32-bit port, the
// pixels drawn in one colour over the paper, antialiased edges included,
// take another colour in the same proportions. The score window and the
// page-image strip mark the object and stave under the pointer this way
// (runtime/graphics/recolour.h gives it palette entries and the drawing
// layer's upward y).
#pragma once

#include "platform/toolbox/port.h"

namespace tb {

// Within r (the port's local coordinates), cut to the port's buffer and its
// clip and visible regions: a pixel that is a mix of paper and from (paper
// + t x (from - paper), 0 <= t <= 1, give or take the rounding of an 8-bit
// channel) becomes the same mix of paper and to. Pixels off that line keep
// their colour, so other inks and their edges are untouched; the paper
// itself (t = 0) stays paper. When from is the paper, its pixels become to.
// An empty rectangle, an 8-bit port or no port changes nothing. Returns the
// number of pixels changed.
int RecolourByMix(GrafPtr port, const Rect& r, const RGBColor& paper, const RGBColor& from, const RGBColor& to);

}  // namespace tb
