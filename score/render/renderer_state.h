// The score renderer's state, coordinate mapping and mapped drawing
// (CScoreRenderer): so far only what the music font uses, the zoom, the
// point size of a symbol and mapped text; the renderer fills in the rest.
#pragma once

#include "platform/toolbox/port.h"

class CScoreRenderer {
 public:
  // Absolute zoom: window pixels per document unit.
  static double m_ZoomFactor;

  static double GetAbsoluteZoomFactor();
  // The point size handed to the platform's font selection: size x 24 / 19
  // when fixed (a size that does not follow the zoom), else zoom x size x
  // 24 / 19.
  static double GetMacFontSize(double size, bool fixed);
  // Draws a text in the current font at document (x, -y) through the
  // mapping; port and length are not used.
  static void UniTextOut(tb::GrafPtr port, double x, double y, const char16_t* text, int length);
};
