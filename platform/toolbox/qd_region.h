// Regions as lists of disjoint rectangles: made, combined, moved and tested.
// Ports keep their clip and visible regions in this form (port.h), and the
// rasteriser (qd_draw.h) cuts every span it paints against them.
#pragma once

#include "platform/toolbox/port.h"

namespace tb {

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, int left, int top, int right, int bottom);
void RectRgn(RgnHandle rgn, const Rect& r);
void OffsetRgn(RgnHandle rgn, int dh, int dv);
// dst = a op b; dst may be a or b.
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
bool PtInRgn(Point pt, RgnHandle rgn);
bool RectInRgn(const Rect& r, RgnHandle rgn);  // true when they overlap
bool EmptyRgn(RgnHandle rgn);
bool EqualRgn(RgnHandle a, RgnHandle b);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);

// Owns a region for a scope.
class RgnOwner {
 public:
  RgnOwner() : rgn_(NewRgn()) {}
  ~RgnOwner() { DisposeRgn(rgn_); }
  RgnOwner(const RgnOwner&) = delete;
  RgnOwner& operator=(const RgnOwner&) = delete;
  RgnHandle get() const { return rgn_; }
  operator RgnHandle() const { return rgn_; }

 private:
  RgnHandle rgn_;
};

}  // namespace tb
