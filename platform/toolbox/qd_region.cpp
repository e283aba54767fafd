// Region arithmetic on rectangle lists. Every combination lays a grid over
// the edges of both operands, keeps the cells the operation selects, joins
// neighbouring cells of a row into spans and stacks rows with equal spans,
// so a region stays a short list of disjoint rectangles.
#include "platform/toolbox/qd_region.h"

#include <algorithm>
#include <functional>

namespace tb {
namespace {

// The right and bottom edges lie outside, so a point on the edge shared by two touching rectangles
// belongs to just one of them.
bool Contains(const Region& r, int h, int v) {
  for (const Rect& x : r.rects)
    if (h >= x.left && h < x.right && v >= x.top && v < x.bottom) return true;
  return false;
}

// Starts again from the zero rectangle, so a region left without rectangles does not keep its old
// bounds.
void UpdateBounds(Region& r) {
  r.bounds = Rect{};
  for (const Rect& x : r.rects) r.bounds = UnionRect(r.bounds, x);
}

// The result is built apart from both operands, which is what lets callers assign it over either
// one. Uniting a square from 0 to 10 both ways with one from 5 to 15 gives cuts at 0, 5, 10 and 15
// on each axis, and three rows: 0 to 10, 0 to 15 and 5 to 15.
Region Combine(const Region& a, const Region& b, const std::function<bool(bool, bool)>& keep) {
  std::vector<int> xs, ys;
  for (const Region* r : {&a, &b})
    for (const Rect& x : r->rects) {
      xs.push_back(x.left);
      xs.push_back(x.right);
      ys.push_back(x.top);
      ys.push_back(x.bottom);
    }
  // Neighbouring cuts must be ascending and distinct, or the grid would hold cells of no width or
  // height.
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  Region out;
  std::vector<std::pair<int, int>> prevSpans;
  std::vector<size_t> prevIndex;  // rects of the previous band, one per span
  int prevBottom = -100000;
  for (size_t yi = 0; yi + 1 < ys.size(); ++yi) {
    int top = ys[yi], bottom = ys[yi + 1];
    std::vector<std::pair<int, int>> spans;
    for (size_t xi = 0; xi + 1 < xs.size(); ++xi) {
      int left = xs[xi], right = xs[xi + 1];
      // No edge of either operand runs through the inside of a cell, so its top-left corner
      // answers for the whole cell.
      if (!keep(Contains(a, left, top), Contains(b, left, top))) continue;
      if (!spans.empty() && spans.back().second == left)
        spans.back().second = right;
      else
        spans.emplace_back(left, right);
    }
    if (!spans.empty() && spans == prevSpans && prevBottom == top) {
      // Rectangles are found by index because push_back may move the list's storage.
      for (size_t i : prevIndex) out.rects[i].bottom = static_cast<int16_t>(bottom);
    } else {
      prevIndex.clear();
      for (auto [l, r] : spans) {
        prevIndex.push_back(out.rects.size());
        out.rects.push_back(MakeRect(l, top, r, bottom));
      }
    }
    // Stored even when the row is empty: two rectangles of equal columns at rows 0 to 10 and 20 to
    // 30 then stay apart instead of stretching over the gap.
    prevSpans = spans;
    prevBottom = bottom;
  }
  UpdateBounds(out);
  return out;
}

}  // namespace

RgnHandle NewRgn() { return new Region(); }
void DisposeRgn(RgnHandle rgn) { delete rgn; }

void CopyRgn(RgnHandle src, RgnHandle dst) {
  if (src && dst && src != dst) *dst = *src;
}

void SetEmptyRgn(RgnHandle rgn) {
  if (rgn) *rgn = Region{};
}

void SetRectRgn(RgnHandle rgn, int left, int top, int right, int bottom) {
  if (!rgn) return;
  *rgn = Region{};
  Rect r = MakeRect(left, top, right, bottom);
  // The old content is already gone here, so an empty rectangle leaves an empty region.
  if (EmptyRect(r)) return;
  rgn->rects.push_back(r);
  rgn->bounds = r;
}

// The edges go by value, so r may be the region's own bounds, which SetRectRgn clears first.
void RectRgn(RgnHandle rgn, const Rect& r) { SetRectRgn(rgn, r.left, r.top, r.right, r.bottom); }

void OffsetRgn(RgnHandle rgn, int dh, int dv) {
  if (!rgn) return;
  for (Rect& r : rgn->rects) OffsetRect(r, dh, dv);
  // An empty region keeps its zero bounds instead of carrying an offset.
  if (!rgn->rects.empty()) OffsetRect(rgn->bounds, dh, dv);
}

// As in the three operations below, a null argument leaves dst as it was.
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) *dst = Combine(*a, *b, [](bool x, bool y) { return x && y; });
}
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) *dst = Combine(*a, *b, [](bool x, bool y) { return x || y; });
}
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) *dst = Combine(*a, *b, [](bool x, bool y) { return x && !y; });
}
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) *dst = Combine(*a, *b, [](bool x, bool y) { return x != y; });
}

bool PtInRgn(Point pt, RgnHandle rgn) { return rgn && Contains(*rgn, pt.h, pt.v); }

bool RectInRgn(const Rect& r, RgnHandle rgn) {
  if (!rgn) return false;
  for (const Rect& x : rgn->rects)
    if (!EmptyRect(SectRect(x, r))) return true;
  return false;
}

bool EmptyRgn(RgnHandle rgn) { return !rgn || rgn->rects.empty(); }

// Compares the area covered, not the lists, since one area can be cut into rectangles in several
// ways. A null handle equals only another null, although EmptyRgn treats null and empty alike.
bool EqualRgn(RgnHandle a, RgnHandle b) {
  if (!a || !b) return a == b;
  Region d = Combine(*a, *b, [](bool x, bool y) { return x != y; });
  return d.rects.empty();
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
  if (bounds) *bounds = rgn ? rgn->bounds : Rect{};
  return bounds;
}

}  // namespace tb
