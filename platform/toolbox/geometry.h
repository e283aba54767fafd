// The toolbox's plain geometry: points and rectangles in 16-bit screen
// pixels, y growing downwards, as every toolbox call takes them. The window,
// event, control and menu managers and the drawing ports all share these.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tb {

// A point: vertical first, then horizontal, as the toolbox lays it out.
struct Point {
  int16_t v = 0;
  int16_t h = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle: top and left inclusive, bottom and right exclusive.
struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect MakeRect(int left, int top, int right, int bottom) {
  return Rect{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
              static_cast<int16_t>(right)};
}
inline int Width(const Rect& r) { return r.right - r.left; }
inline int Height(const Rect& r) { return r.bottom - r.top; }
inline bool EmptyRect(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }
inline bool PtInRect(Point p, const Rect& r) {
  return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}
inline void OffsetRect(Rect& r, int dh, int dv) {
  r.left = static_cast<int16_t>(r.left + dh);
  r.right = static_cast<int16_t>(r.right + dh);
  r.top = static_cast<int16_t>(r.top + dv);
  r.bottom = static_cast<int16_t>(r.bottom + dv);
}
inline void InsetRect(Rect& r, int dh, int dv) {
  r.left = static_cast<int16_t>(r.left + dh);
  r.right = static_cast<int16_t>(r.right - dh);
  r.top = static_cast<int16_t>(r.top + dv);
  r.bottom = static_cast<int16_t>(r.bottom - dv);
}
// The smallest rectangle holding both; an empty one adds nothing.
inline Rect UnionRect(const Rect& a, const Rect& b) {
  if (EmptyRect(a)) return b;
  if (EmptyRect(b)) return a;
  return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
              std::max(a.right, b.right)};
}
// The overlap of both, empty (all zero) when they do not meet.
inline Rect SectRect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
  return EmptyRect(r) ? Rect{} : r;
}

}  // namespace tb
