// Pens of the vector layer: colour, width, cap, join, miter limit, dashes
// and an owned brush (a pen with a brush fills as well as strokes). The
// drawing surface (vector_graphics.h) applies a pen to its context.
#pragma once

#include "runtime/graphics/vector_brushes.h"

namespace MacGdiplus {

enum LineCap : uint8_t { LineCapFlat = 0, LineCapRound = 1, LineCapSquare = 2 };
enum LineJoin : uint8_t { LineJoinMiter = 0, LineJoinRound = 1, LineJoinBevel = 2 };
enum DrawMode : uint8_t { DrawModeStroke = 2, DrawModeFillStroke = 3 };

class Pen : public GdiplusBase {
 public:
  // Butt caps, miter joins and a miter limit of 10 until set.
  Pen();
  Pen(const Gdiplus::Color& colour, float width);
  Pen(Brush* brush, float width);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;

  void Init();
  void SetWidth(int width);  // above 0, else 1.0
  float GetLineWidth() const { return width_; }
  void SetColor(const Gdiplus::Color& c) { colour_ = c; }
  Gdiplus::Color GetColor() const { return colour_; }
  // A pen that has a brush keeps it and only starts filling; otherwise it
  // takes a copy of a gradient brush, or a new solid brush of the pen's own
  // colour for a solid one.
  void SetBrush(Brush* brush);
  Brush* GetBrush() const { return brush_; }
  void SetLineCap(int startCap, int endCap, int dashCap);
  void SetEndCap(int cap);
  void SetStartCap(int) {}
  uint8_t GetLineCap() const { return cap_; }
  uint8_t GetStartCap() const { return cap_; }
  uint8_t GetEndCap() const { return cap_; }
  void SetDashCap(int) { dashed_ = 1; }
  // No dash cap is kept: always flat.
  int GetDashCap() const { return LineCapFlat; }
  void SetLineJoin(int join);
  uint8_t GetLineJoin() const { return join_; }
  void SetMiterLimit(float limit) { miterLimit_ = limit; }
  float GetMiterLimit() const { return miterLimit_; }
  void SetDashStyle(int style) { dashStyle_ = static_cast<uint8_t>(style); }
  uint8_t GetDashStyle() const { return dashStyle_; }
  // Nothing when count is 0 (or no lengths); else dashed with a copy of the
  // lengths.
  void SetLineDash(float phase, const float* lengths, int count);
  bool IsDashedPen() const { return dashed_ != 0; }
  float GetDashStart() const { return dashPhase_; }
  int GetDashCount() const { return dashCount_; }
  const float* GetDashLengths() const { return dashLengths_; }
  uint8_t GetDrawMode() const { return drawMode_; }

 private:
  Gdiplus::Color colour_;
  Brush* brush_ = nullptr;
  float width_ = 1.0f;
  uint8_t cap_ = LineCapFlat;
  uint8_t join_ = LineJoinMiter;
  float miterLimit_ = 10.0f;
  uint8_t dashStyle_ = 0;
  uint8_t dashed_ = 0;
  int dashCount_ = 0;
  float dashPhase_ = 0;
  float* dashLengths_ = nullptr;
  uint8_t drawMode_ = DrawModeStroke;
};

}  // namespace MacGdiplus
