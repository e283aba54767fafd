// Brushes of the vector layer: the plain brush (fills white), the solid
// brush (one colour) and the linear gradient brush, which is drawn as
// axial shadings of a stop table built from its blend, repeated to cover a
// box longer than its axis. Pens (vector_pens.h) own copies of brushes;
// the drawing surface (vector_graphics.h) fills and strokes with them.
#pragma once

#include "runtime/graphics/vector_types.h"

namespace MacGdiplus {

enum BrushType : uint8_t { BrushTypePlain = 255, BrushTypeSolidColor = 0, BrushTypeLinearGradient = 4 };

class Brush : public GdiplusBase {
 public:
  Brush() = default;
  virtual ~Brush() = default;
  // Sets the context's fill colour: opaque white for the plain brush.
  virtual void Draw(CGContext* context);
  // The plain brush's colour is all zero (transparent black).
  virtual Gdiplus::Color GetColor();
  uint8_t GetBrushType() const { return type_; }

 protected:
  explicit Brush(uint8_t type) : type_(type) {}
  uint8_t type_ = BrushTypePlain;
};

class SolidBrush : public Brush {
 public:
  SolidBrush() : Brush(BrushTypeSolidColor) {}
  explicit SolidBrush(const Gdiplus::Color& c) : Brush(BrushTypeSolidColor), colour_(c) {}
  ~SolidBrush() override = default;
  void Draw(CGContext* context) override;
  Gdiplus::Color GetColor() override { return colour_; }
  void SetColor(const Gdiplus::Color& c) { colour_ = c; }

 private:
  Gdiplus::Color colour_;
};

// The stop table of one shading function: five floats per stop (position,
// red, green, blue, alpha).
class CLinearGColor : public GdiplusBase {
 public:
  CLinearGColor(int count);
  ~CLinearGColor();
  CLinearGColor(const CLinearGColor&) = delete;
  CLinearGColor& operator=(const CLinearGColor&) = delete;
  float* Stop(int i) { return values_ + 5 * i; }
  int Count() const { return count_; }
  // The colour at t: stop 0's colour up to its position, linear between
  // neighbouring stops, the last stop's colour beyond every position.
  void CalculateShadingValues(float t, float out[4]) const;

 private:
  float* values_ = nullptr;
  int count_ = 0;
};

class LinearGradientBrush : public Brush {
 public:
  static constexpr int kMaxBlend = 256;

  LinearGradientBrush();
  LinearGradientBrush(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2, const Gdiplus::Color& c1,
                      const Gdiplus::Color& c2);
  LinearGradientBrush(const Gdiplus::Point& p1, const Gdiplus::Point& p2, const Gdiplus::Color& c1,
                      const Gdiplus::Color& c2);
  LinearGradientBrush(const Gdiplus::RectF& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2, float angle,
                      bool isAngleScalable);
  LinearGradientBrush(const Gdiplus::Rect& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2, float angle,
                      bool isAngleScalable);
  LinearGradientBrush(const Gdiplus::RectF& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                      LinearGradientMode mode);
  LinearGradientBrush(const Gdiplus::Rect& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                      LinearGradientMode mode);
  LinearGradientBrush(const LinearGradientBrush& other);
  LinearGradientBrush& operator=(const LinearGradientBrush& other);
  ~LinearGradientBrush() override;

  // Keeps copies of both arrays; a count of 0 or above 256, or a factor or
  // position outside 0-1, leaves the blend unchanged (returns false).
  bool SetBlend(const float* factors, const float* positions, int count);
  int GetBlendCount() const { return blendCount_; }
  const float* GetBlendFactors() const { return factors_; }
  const float* GetBlendPositions() const { return positions_; }
  // 0 horizontal, 1 vertical, 2 and 3 diagonal (and sets the angle).
  uint8_t GetShadingMode();
  uint8_t ShadingMode() const { return mode_; }
  float GetAngle() const { return angle_; }
  Gdiplus::PointF StartPoint() const { return start_; }
  Gdiplus::PointF EndPoint() const { return end_; }
  // The colour the shading function gives at t (0-1) along the axis.
  void ColourAt(float t, float out[4]) const;
  // Fills the box (x0, y0)-(x1, y1) with the shading, repeated along the
  // axis when the box is longer than the axis.
  void DrawShading(CGContext* context, float x0, float y0, float x1, float y1);
  // Releases the shading, colour space and function.
  void Release();

 private:
  void InitInst();
  void CopyFrom(const LinearGradientBrush& other);
  void SetShadingFunction();
  CLinearGColor* MakeStops() const;
  void DrawOne(CGContext* context, float dx, float dy);

  Gdiplus::PointF start_, end_;
  float colour2_[4] = {0, 0, 0, 0};
  float colour1_[4] = {0, 0, 0, 0};
  tb::CGColorSpaceRef space_ = nullptr;
  tb::CGFunctionRef function_ = nullptr;
  tb::CGShadingRef shading_ = nullptr;
  float angle_ = 0;
  uint8_t angleScaling_ = 0;
  uint8_t mode_ = 0;
  int blendCount_ = 0;
  float* factors_ = nullptr;
  float* positions_ = nullptr;
};

}  // namespace MacGdiplus
