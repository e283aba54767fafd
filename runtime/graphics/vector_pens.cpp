// Pen state and the brush a pen owns.
#include "runtime/graphics/vector_pens.h"

#include <cstring>

namespace MacGdiplus {

// Keeps what a drawing surface reads from a pen, and owns two heap blocks: the dash lengths and
// the brush. The width, cap and join setters replace values they do not accept, so a width not
// above 0 becomes 1 and an unlisted cap or join becomes flat or miter. SetBrush stores a brush of
// the pen's own, and the destructor frees it together with the dashes.
Pen::Pen() = default;

Pen::Pen(const Gdiplus::Color& colour, float width) : colour_(colour) { SetWidth(static_cast<int>(width)); }

Pen::Pen(Brush* brush, float width) {
  SetWidth(static_cast<int>(width));
  if (brush) SetBrush(brush);
}

Pen::~Pen() {
  std::free(dashLengths_);
  delete brush_;
}

// Colour, cap, join, miter limit and dash style keep their values here.
void Pen::Init() {
  delete brush_;
  brush_ = nullptr;
  width_ = 1.0f;
  dashed_ = 0;
  dashPhase_ = 0;
  dashCount_ = 0;
  std::free(dashLengths_);
  dashLengths_ = nullptr;
  drawMode_ = DrawModeStroke;
}

void Pen::SetWidth(int width) { width_ = width > 0 ? static_cast<float>(width) : 1.0f; }

void Pen::SetBrush(Brush* brush) {
  if (brush_) {
    drawMode_ = DrawModeFillStroke;
    return;
  }
  if (!brush) return;
  if (brush->GetBrushType() == BrushTypeLinearGradient)
    brush_ = new LinearGradientBrush(*static_cast<LinearGradientBrush*>(brush));
  else if (brush->GetBrushType() == BrushTypeSolidColor)
    brush_ = new SolidBrush(colour_);
  if (brush_) drawMode_ = DrawModeFillStroke;
}

static uint8_t CapOf(int cap) {
  return cap == 1 || cap == 2 ? static_cast<uint8_t>(cap) : static_cast<uint8_t>(LineCapFlat);
}

void Pen::SetLineCap(int, int endCap, int) { cap_ = CapOf(endCap); }
void Pen::SetEndCap(int cap) { cap_ = CapOf(cap); }
void Pen::SetLineJoin(int join) {
  join_ = join == 1 || join == 2 ? static_cast<uint8_t>(join) : static_cast<uint8_t>(LineJoinMiter);
}

void Pen::SetLineDash(float phase, const float* lengths, int count) {
  if (count <= 0 || !lengths) return;
  auto* copy = static_cast<float*>(std::malloc(count * sizeof(float)));
  if (!copy) return;
  std::memcpy(copy, lengths, count * sizeof(float));
  // The old lengths go only after the copy, so the pen's own array may be passed in.
  std::free(dashLengths_);
  dashLengths_ = copy;
  dashed_ = 1;
  dashCount_ = count;
  dashPhase_ = phase;
}

}  // namespace MacGdiplus
