// The vector drawing layer's value types (namespace Gdiplus) and the base
// of its heap objects (MacGdiplus::GdiplusBase): colours with float and
// byte channels, integer and float points and rectangles, and fonts by
// name. Pens, brushes and paths (vector_pens.h, vector_brushes.h,
// vector_paths.h) and the drawing surface (vector_graphics.h) use them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/toolbox/cg.h"

using CGContext = tb::CGContext;

namespace Gdiplus {

using BYTE = uint8_t;
using REAL = float;

struct Color {
  // Float channels 0-1, then byte channels 0-255.
  float r = 0, g = 0, b = 0, a = 0;
  BYTE R = 0, G = 0, B = 0, A = 0;

  Color() = default;  // nothing set: all channels 0
  // Alpha first, as the classic four-byte form takes them.
  Color(BYTE alpha, BYTE red, BYTE green, BYTE blue)
      : r(red / 255.0f), g(green / 255.0f), b(blue / 255.0f), a(alpha / 255.0f), R(red), G(green), B(blue), A(alpha) {}
  BYTE GetA() const { return A; }
  BYTE GetR() const { return R; }
  BYTE GetG() const { return G; }
  BYTE GetB() const { return B; }
};

struct PointF {
  float X = 0, Y = 0;
  PointF() = default;
  PointF(float x, float y) : X(x), Y(y) {}
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct Point {
  int32_t X = 0, Y = 0;
  Point() = default;
  Point(int32_t x, int32_t y) : X(x), Y(y) {}
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(int32_t x, int32_t y, int32_t w, int32_t h) : X(x), Y(y), Width(w), Height(h) {}
};

struct RectF {
  float X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(float x, float y, float w, float h) : X(x), Y(y), Width(w), Height(h) {}
};

// A font by name (8-bit, may be null) and size in points.
struct Font {
  const char* name = nullptr;
  int32_t size = 12;
  Font() = default;
  Font(const char* n, int32_t s) : name(n), size(s) {}
  // Selects the font on the context; with no name nothing changes.
  void Draw(CGContext* context) const;
};

}  // namespace Gdiplus

namespace MacGdiplus {

// Objects of the layer made with new live on the C heap.
class GdiplusBase {
 public:
  static void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void operator delete(void* p) { std::free(p); }  // null is ignored
};

enum SmoothingMode { SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum TextRenderingHint { TextRenderingHintAntiAlias = 4 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum LinearGradientMode {
  LinearGradientModeHorizontal = 0,
  LinearGradientModeVertical = 1,
  LinearGradientModeForwardDiagonal = 2,
  LinearGradientModeBackwardDiagonal = 3
};

// 3.141592653589793 / 180 per degree.
double radians(double degrees);

}  // namespace MacGdiplus
