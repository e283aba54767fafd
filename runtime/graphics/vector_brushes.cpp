// Brushes: colours set on a context, and the gradient brush's blend, stop
// table, shading function and repeated axial shadings.
#include "runtime/graphics/vector_brushes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MacGdiplus {

using namespace tb;

// Turns brush colours into calls on a drawing context. A plain brush sets a fill colour, while the
// gradient brush keeps two end points, two colours and a blend of factors and positions. MakeStops
// combines colours and blend into a stop table, which CLinearGColor interpolates for the shading
// function. DrawShading rebuilds function and shading from the current fields at each call, then
// draws the shading once, or in shifted copies when the box reaches past the axis.
double radians(double degrees) { return degrees * 3.141592653589793 / 180.0; }

void Brush::Draw(CGContext* context) { CGContextSetRGBFillColor(context, 1, 1, 1, 1); }
Gdiplus::Color Brush::GetColor() { return Gdiplus::Color(); }

void SolidBrush::Draw(CGContext* context) {
  CGContextSetRGBFillColor(context, colour_.r, colour_.g, colour_.b, colour_.a);
}

// Each stop takes five floats, its position and then four channels. The extra float keeps the
// request above zero bytes, so a null result always means failure; the count then drops to 0 and
// the table reads as empty.
CLinearGColor::CLinearGColor(int count) : count_(std::max(count, 0)) {
  values_ = static_cast<float*>(std::calloc(static_cast<size_t>(count_) * 5 + 1, sizeof(float)));
  if (!values_) count_ = 0;
}
CLinearGColor::~CLinearGColor() { std::free(values_); }

// Values before the first stop or after the last take that stop's colour, and an empty table gives
// zeros in all channels. The search expects positions in rising order.
void CLinearGColor::CalculateShadingValues(float t, float out[4]) const {
  if (count_ == 0) {
    std::fill(out, out + 4, 0.0f);
    return;
  }
  const float* v = values_;
  if (t <= v[0]) {
    std::copy(v + 1, v + 5, out);
    return;
  }
  for (int k = 1; k < count_; ++k) {
    const float* a = v + 5 * (k - 1);
    const float* b = v + 5 * k;
    // The first stop at or past t ends the search. Between a channel of 0.2 at position 0 and 0.6
    // at position 1, t = 0.25 gives 0.2 + 0.4 * 0.25 = 0.3.
    if (b[0] >= t) {
      float span = b[0] - a[0];
      float f = span > 0 ? (t - a[0]) / span : 1.0f;  // equal positions: take the later stop
      for (int c = 0; c < 4; ++c) out[c] = a[1 + c] + (b[1 + c] - a[1 + c]) * f;
      return;
    }
  }
  std::copy(v + 5 * (count_ - 1) + 1, v + 5 * count_, out);
}

// The pointers are overwritten without being freed, so this may run only once, on a new object.
// The starting blend of factors 0 and 1 at positions 0 and 1 runs plainly from the first colour to
// the second.
void LinearGradientBrush::InitInst() {
  space_ = CGColorSpaceCreateDeviceRGB();
  function_ = nullptr;
  shading_ = nullptr;
  blendCount_ = 2;
  factors_ = static_cast<float*>(std::malloc(2 * sizeof(float)));
  positions_ = static_cast<float*>(std::malloc(2 * sizeof(float)));
  factors_[0] = positions_[0] = 0;
  factors_[1] = positions_[1] = 1;
  type_ = BrushTypeLinearGradient;
  angle_ = 0;
  angleScaling_ = 0;
}

static void Channels(const Gdiplus::Color& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

LinearGradientBrush::LinearGradientBrush() : Brush(BrushTypeLinearGradient) { InitInst(); }

LinearGradientBrush::LinearGradientBrush(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2, const Gdiplus::Color& c1,
                                         const Gdiplus::Color& c2)
    : Brush(BrushTypeLinearGradient) {
  InitInst();
  start_ = p1;
  end_ = p2;
  Channels(c1, colour1_);
  Channels(c2, colour2_);
  // This comes last because it reads the end points and may replace the angle that InitInst set to
  // 0.
  mode_ = GetShadingMode();
}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::Point& p1, const Gdiplus::Point& p2, const Gdiplus::Color& c1,
                                         const Gdiplus::Color& c2)
    : LinearGradientBrush(Gdiplus::PointF(float(p1.X), float(p1.Y)), Gdiplus::PointF(float(p2.X), float(p2.Y)), c1,
                          c2) {}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::RectF& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         float angle, bool isAngleScalable)
    : Brush(BrushTypeLinearGradient) {
  InitInst();
  start_ = Gdiplus::PointF(r.X, r.Y);
  end_ = Gdiplus::PointF(r.X + r.Width, r.Y);
  Channels(c1, colour1_);
  Channels(c2, colour2_);
  mode_ = angle <= 90 ? 3 : 2;
  angle_ = static_cast<float>(radians(angle));
  angleScaling_ = isAngleScalable ? 1 : 0;
}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::Rect& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         float angle, bool isAngleScalable)
    : LinearGradientBrush(Gdiplus::RectF(float(r.X), float(r.Y), float(r.Width), float(r.Height)), c1, c2, angle,
                          isAngleScalable) {}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::RectF& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         LinearGradientMode mode)
    : Brush(BrushTypeLinearGradient) {
  InitInst();
  Channels(c1, colour1_);
  Channels(c2, colour2_);
  // DrawShading switches on this number: 0 repeats along x, 1 along y, and other values take the
  // diagonal branch.
  mode_ = static_cast<uint8_t>(mode);
  switch (mode) {
    case LinearGradientModeVertical:
      start_ = Gdiplus::PointF(r.X, r.Y);
      end_ = Gdiplus::PointF(r.X, r.Y + r.Height);
      break;
    case LinearGradientModeForwardDiagonal:
      start_ = Gdiplus::PointF(r.X + r.Width, r.Y);
      end_ = Gdiplus::PointF(r.X, r.Y + r.Height);
      break;
    case LinearGradientModeBackwardDiagonal:
      start_ = Gdiplus::PointF(r.X, r.Y);
      end_ = Gdiplus::PointF(r.X + r.Width, r.Y + r.Height);
      break;
    default:
      start_ = Gdiplus::PointF(r.X, r.Y);
      end_ = Gdiplus::PointF(r.X + r.Width, r.Y);
      break;
  }
}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::Rect& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         LinearGradientMode mode)
    : LinearGradientBrush(Gdiplus::RectF(float(r.X), float(r.Y), float(r.Width), float(r.Height)), c1, c2, mode) {}

// The function and shading are not copied, since DrawShading builds them anew from these fields.
// SetBlend gives this brush its own arrays, so the two brushes never free the same memory.
void LinearGradientBrush::CopyFrom(const LinearGradientBrush& other) {
  start_ = other.start_;
  end_ = other.end_;
  std::copy(other.colour1_, other.colour1_ + 4, colour1_);
  std::copy(other.colour2_, other.colour2_ + 4, colour2_);
  angle_ = other.angle_;
  angleScaling_ = other.angleScaling_;
  mode_ = other.mode_;
  type_ = other.type_;
  SetBlend(other.factors_, other.positions_, other.blendCount_);
}

LinearGradientBrush::LinearGradientBrush(const LinearGradientBrush& other) : Brush(BrushTypeLinearGradient) {
  // SetBlend frees the arrays it replaces, so they must be valid before CopyFrom runs.
  InitInst();
  CopyFrom(other);
}

LinearGradientBrush& LinearGradientBrush::operator=(const LinearGradientBrush& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

LinearGradientBrush::~LinearGradientBrush() {
  Release();
  std::free(factors_);
  std::free(positions_);
}

// Each pointer is cleared after its release, so a second call does nothing. The blend arrays are
// not touched here.
void LinearGradientBrush::Release() {
  if (shading_) CGShadingRelease(shading_);
  shading_ = nullptr;
  if (space_) CGColorSpaceRelease(space_);
  space_ = nullptr;
  if (function_) CGFunctionRelease(function_);
  function_ = nullptr;
}

// All input is checked and copied before the old arrays are freed, so a refusal or failed
// allocation leaves the brush as it was.
bool LinearGradientBrush::SetBlend(const float* factors, const float* positions, int count) {
  if (!factors || !positions || count <= 0 || count > kMaxBlend) return false;
  for (int i = 0; i < count; ++i) {
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    if (!(factors[i] >= 0 && factors[i] <= 1)) return false;
    if (!(positions[i] >= 0 && positions[i] <= 1)) return false;
  }
  auto* f = static_cast<float*>(std::malloc(count * sizeof(float)));
  auto* p = static_cast<float*>(std::malloc(count * sizeof(float)));
  if (!f || !p) {
    std::free(f);
    std::free(p);
    return false;
  }
  std::memcpy(f, factors, count * sizeof(float));
  std::memcpy(p, positions, count * sizeof(float));
  std::free(factors_);
  std::free(positions_);
  factors_ = f;
  positions_ = p;
  blendCount_ = count;
  return true;
}

// Gives 1 for a vertical axis, also when both points coincide, and 0 for a horizontal one. Testing
// x first keeps the division below from dividing by zero. A slanted axis also sets angle_: (0,0)
// to (10,5) gives 2 and atan(0.5), while (10,0) to (0,5) gives 3.
uint8_t LinearGradientBrush::GetShadingMode() {
  float x1 = start_.X, y1 = start_.Y, x2 = end_.X, y2 = end_.Y;
  if (x2 == x1) return 1;
  if (y2 == y1) return 0;
  angle_ = std::atan((y1 - y2) / (x1 - x2));
  return ((x2 - x1) > 0) == ((y2 - y1) > 0) ? 2 : 3;
}

namespace {
void Evaluate(void* info, const CGFloat* in, CGFloat* out) {
  float v[4];
  static_cast<CLinearGColor*>(info)->CalculateShadingValues(static_cast<float>(in[0]), v);
  for (int i = 0; i < 4; ++i) out[i] = v[i];
}
// Runs when the shading function is released, which makes that function the owner of its stop
// table.
void ReleaseStops(void* info) { delete static_cast<CLinearGColor*>(info); }
}  // namespace

CLinearGColor* LinearGradientBrush::MakeStops() const {
  // Stop i: colour 1 where the factor is 0, else colour 2 scaled by the
  // factor (all four channels), at the blend position.
  auto* stops = new CLinearGColor(blendCount_);
  // The loop uses the table's own count, which is 0 if its allocation failed, and not blendCount_.
  for (int i = 0; i < stops->Count(); ++i) {
    float* s = stops->Stop(i);
    s[0] = positions_[i];
    // A factor of 0.5 turns a second colour's channel of 0.8 into 0.4, and alpha is scaled in the
    // same way.
    for (int c = 0; c < 4; ++c) s[1 + c] = factors_[i] == 0 ? colour1_[c] : colour2_[c] * factors_[i];
  }
  return stops;
}

void LinearGradientBrush::SetShadingFunction() {
  if (shading_) CGShadingRelease(shading_);
  shading_ = nullptr;
  if (function_) CGFunctionRelease(function_);
  function_ = nullptr;
  CLinearGColor* stops = MakeStops();
  CGFloat domain[2] = {0, 1};
  CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  CGFunctionCallbacks callbacks{0, Evaluate, ReleaseStops};
  function_ = CGFunctionCreate(stops, 1, domain, 4, range, &callbacks);
  // Without a function the release callback will never run, so the table has to be deleted here.
  if (!function_) {
    delete stops;
    return;
  }
  if (!space_) space_ = CGColorSpaceCreateDeviceRGB();
  // The two false flags stop the shading at its end points. Nothing is painted beyond them, which
  // is why DrawShading has to repeat it.
  shading_ = CGShadingCreateAxial(space_, CGPointMake(start_.X, start_.Y), CGPointMake(end_.X, end_.Y), function_,
                                  false, false);
}

// Uses a table built like the one for drawing, but needs no context. The table is made and freed
// at each call.
void LinearGradientBrush::ColourAt(float t, float out[4]) const {
  CLinearGColor* stops = MakeStops();
  stops->CalculateShadingValues(t, out);
  delete stops;
}

// Saving and restoring the state keeps the shifts of successive copies from adding up.
void LinearGradientBrush::DrawOne(CGContext* context, float dx, float dy) {
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, dx, dy);
  CGContextDrawShading(context, shading_);
  CGContextRestoreGState(context);
}

// Halves away from zero.
static double RoundHalfAway(double v) { return std::round(v); }

void LinearGradientBrush::DrawShading(CGContext* context, float x0, float y0, float x1, float y1) {
  if (!context) return;
  SetShadingFunction();
  if (!shading_) return;
  float sx = start_.X, sy = start_.Y, ex = end_.X, ey = end_.Y;
  switch (mode_) {
    case 0:
    case 1: {
      bool vertical = mode_ == 1;
      float a0 = vertical ? y0 : x0, a1 = vertical ? y1 : x1;
      float s = vertical ? sy : sx, e = vertical ? ey : ex;
      if ((a0 >= s && a1 <= e) || (a0 >= e && a1 <= s)) {
        DrawOne(context, 0, 0);
        return;
      }
      // The length is cut to whole units, so an axis shorter than 1 counts as having no length.
      int L = static_cast<int>(std::fabs(e - s));
      if (L == 0) return;  // no axis to repeat
      // For an axis from 0 to 10 and a box from 0 to 25, count is round(2.5 + 0.5) = 3 and k is
      // round(0.5) = 1. The shifts are -10, 0, 10 and 20, so the copies span -10 to 30. Adding 0.5
      // before rounding makes k large enough for the first copy to begin at or before the box.
      long count = static_cast<long>(RoundHalfAway((a1 - a0) / L + 0.5));
      long k = static_cast<long>(RoundHalfAway((std::min(s, e) - a0) / L + 0.5));
      for (long i = 0; i <= count; ++i) {
        float shift = static_cast<float>(i * L - k * L);
        DrawOne(context, vertical ? 0 : shift, vertical ? shift : 0);
      }
      return;
    }
    default: {
      // One shading when the box lies within the axis's extent on both axes.
      if (x0 >= std::min(sx, ex) && x1 <= std::max(sx, ex) && y0 >= std::min(sy, ey) && y1 <= std::max(sy, ey)) {
        DrawOne(context, 0, 0);
        return;
      }
      double axis = std::hypot(ex - sx, ey - sy);
      if (axis == 0) return;  // a diagonal of no length: nothing to repeat
      double diagonal = std::hypot(x1 - x0, y1 - y0);
      // For an axis from (0,0) to (30,40) and a box of 60 by 80, the lengths are 50 and 100, so
      // count is round(2.5) = 3. With kx and ky both 1, the copies are shifted by (-30,-40),
      // (0,0), (30,40) and (60,80).
      long count = static_cast<long>(RoundHalfAway(diagonal / axis + 0.5));
      int Dx = static_cast<int>(std::fabs(ex - sx)), Dy = static_cast<int>(std::fabs(ey - sy));
      // A direction in which the axis spans less than one unit gets no shift, which also avoids a
      // division by zero.
      long kx = Dx ? static_cast<long>(RoundHalfAway((std::min(sx, ex) - x0) / Dx + 0.5)) : 0;
      long ky = Dy ? static_cast<long>(RoundHalfAway((std::min(sy, ey) - y0) / Dy + 0.5)) : 0;
      for (long i = 0; i <= count; ++i)
        DrawOne(context, static_cast<float>(i * Dx - kx * Dx), static_cast<float>(i * Dy - ky * Dy));
      return;
    }
  }
}

}  // namespace MacGdiplus

namespace Gdiplus {
void Font::Draw(CGContext* context) const {
  // Only selects the font for later text and draws nothing. Without a name the context keeps the
  // font it had.
  if (name) tb::CGContextSelectFont(context, name, static_cast<tb::CGFloat>(size), tb::kCGEncodingMacRoman);
}
}  // namespace Gdiplus
