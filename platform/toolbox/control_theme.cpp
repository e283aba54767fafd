// Theme drawing helpers (see control_theme.h).
#include "platform/toolbox/control_theme.h"

#include "platform/toolbox/qd_draw.h"

namespace tb::theme {

namespace {

// Text is drawn by the port's text layer when it is there; until then a
// label is shown as a thin underline of its measured width so that layouts
// stay visible and measurable.
constexpr int kFallbackAdvance = 7;  // pixels per character

}  // namespace

int LabelWidth(const std::string& utf8, int size, bool /*bold*/) {
  int chars = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++chars;
  return chars * kFallbackAdvance * size / kLabelSize;
}

void DrawLabel(const std::string& utf8, int h, int v, int size, bool bold) {
  if (utf8.empty()) return;
  PenState saved;
  GetPenState(&saved);
  PenNormal();
  MoveTo(h, v);
  LineTo(h + LabelWidth(utf8, size, bold) - 1, v);
  SetPenState(saved);
}

void FillColor(const Rect& r, const RGBColor& c) {
  RGBColor saved;
  GetForeColor(&saved);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  RGBForeColor(c);
  PaintRect(r);
  RGBForeColor(saved);
  SetPenState(pen);
}

void FrameColor(const Rect& r, const RGBColor& c) {
  RGBColor saved;
  GetForeColor(&saved);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  RGBForeColor(c);
  FrameRect(r);
  RGBForeColor(saved);
  SetPenState(pen);
}

}  // namespace tb::theme
