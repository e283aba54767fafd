// Bit copies between ports: CopyBits with its copy, or, exclusive-or, bit
// clear, inverted and transparent modes, stretching or shrinking the source
// rectangle onto the destination rectangle (nearest pixel); CopyMask and
// CopyDeepMask draw through a mask port. Colours are converted between
// direct and indexed ports. The destination's clip and visible regions
// apply, and an optional mask region (destination coordinates) narrows
// them. A destination that records a picture records the copy.
#pragma once

#include "platform/toolbox/port.h"

namespace tb {

// Rectangles are in each port's local coordinates. The source modes treat
// white source pixels as "clear": srcOr copies the other pixels, srcXor
// inverts the destination under them, srcBic paints the back colour under
// them; the not- modes invert the source first. transparent copies every
// source pixel except those of the destination port's back colour.
void CopyBits(GrafPtr src, GrafPtr dst, const Rect& srcRect, const Rect& dstRect, int mode,
              RgnHandle maskRgn = nullptr);

// Copies the source where the mask pixel is not white.
void CopyMask(GrafPtr src, GrafPtr mask, GrafPtr dst, const Rect& srcRect, const Rect& maskRect, const Rect& dstRect);

// Blends source and destination by the mask's darkness per channel: black
// takes the source, white keeps the destination, greys mix. With mode
// transparent, source pixels of the back colour are skipped as well.
void CopyDeepMask(GrafPtr src, GrafPtr mask, GrafPtr dst, const Rect& srcRect, const Rect& maskRect,
                  const Rect& dstRect, int mode, RgnHandle maskRgn = nullptr);

}  // namespace tb
