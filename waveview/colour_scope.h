// colour_scope.h - keeps the wave view's drawing colour for a scope: the
// notation drawing of the wave view (waveview/staves.h,
// waveview/notation_glyphs.h) changes the colour freely and gives the
// caller's back when it returns.
#pragma once

#include "runtime/graphics/colours.h"
#include "runtime/windows.h"

class TQColourScope {
 public:
  TQColourScope() : saved_(CurrColour) {}
  ~TQColourScope() { Wimp_SetColour(saved_); }
  TQColourScope(const TQColourScope&) = delete;
  TQColourScope& operator=(const TQColourScope&) = delete;

 private:
  RGBColor saved_;
};
