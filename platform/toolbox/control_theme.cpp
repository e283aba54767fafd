// Theme drawing helpers (see control_theme.h).
#include "platform/toolbox/control_theme.h"

#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/text.h"

namespace tb::theme {

namespace {

// Labels are set in the sans-serif face the text layer maps Helvetica to.
constexpr int kLabelFamily = kFontHelvetica;

// A port to measure in when no port is current.
GrafPtr MeasurePort() {
  static GrafPtr port = NewPort(8, 8);
  return port;
}

}  // namespace

int LabelWidth(const std::string& utf8, int size, bool bold) {
  if (utf8.empty()) return 0;
  GrafPtr port = GetPort() ? GetPort() : MeasurePort();
  PortSaver saver(port);
  TextState saved = port->text;
  TextFont(kLabelFamily);
  TextSize(size);
  TextFace(bold ? kStyleBold : 0);
  int w = TextWidth(utf8);
  port->text = saved;
  return w;
}

void DrawLabel(const std::string& utf8, int h, int v, int size, bool bold) {
  GrafPtr port = GetPort();
  if (utf8.empty() || !port) return;
  TextState saved = port->text;
  PenState pen;
  GetPenState(&pen);
  TextFont(kLabelFamily);
  TextSize(size);
  TextFace(bold ? kStyleBold : 0);
  TextMode(srcOr);
  MoveTo(h, v);
  DrawString(utf8);
  port->text = saved;
  SetPenState(pen);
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
