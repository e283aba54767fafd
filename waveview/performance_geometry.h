// performance_geometry.h - small shared pieces of the performance area's
// stages (waveview/performance_area.h, performance_notes.h): where the
// frequency area lies in content coordinates, the frequency of a MIDI
// semitone, the dark scheme of a track without rhythm, and a fill of
// content rows in the performance world.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/graphics/colours.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/graphics/vector_pens.h"
#include "waveview/display_modes.h"  // kTQScaleDiatonic, kTQScaleFrequency
#include "waveview/mappings.h"

struct TQWaveviewPaint;

// The frequency area in content y: top (higher pitches) to bottom.
struct TQFrequencyArea {
  int32_t top = 0, bottom = 0;
};
TQFrequencyArea TQPerformanceFrequencyArea(const TQWaveviewPaint& p);

// 13.75 x 2^((j - 9) / 12) Hz: A 440 at j = 69.
float TQSemitoneFrequency(int j);

// Calls visit(semitone, y) for each semitone 0 .. 127 on a stave line of
// the current track's clefs whose diatonic y (content) lies on screen, in
// rising semitone order; nothing without clefs or without DrawLogFFT.
void TQForEachStaveLine(const TQWaveviewPaint& p, const std::function<void(int semitone, int32_t y)>& visit);

// The stave lines of TQForEachStaveLine in the performance world from world
// x worldLeft: each a faint outline width pixels wide with a solid row one
// pixel wider inside it, both fainter during a scale transition.
void TQDrawStaveLines(TQWaveviewPaint& p, int32_t worldLeft, int32_t width);

// The current track has no rhythm: its performance area is drawn dark.
bool TQPerformanceDarkScheme();
// The performance area's background colour in the scheme in use.
RGBColor TQPerformanceGround();

// Fills content columns left .. right - 1 over content rows top .. bottom
// (inclusive) of the performance world in the current colour.
void TQFillWorldRows(const TQWaveviewPaint& p, int32_t left, int32_t right, int32_t top, int32_t bottom);

// Vector drawing on the paint's world for a scope: the world switches to
// the vector layer and back (toolbox drawing waits until it has).
class TQVectorScope {
 public:
  explicit TQVectorScope(MacGdiplus::Graphics& g) : g_(g) { g_.EnterQZContext(); }
  ~TQVectorScope() { g_.LeaveQZContext(); }
  TQVectorScope(const TQVectorScope&) = delete;
  TQVectorScope& operator=(const TQVectorScope&) = delete;

 private:
  MacGdiplus::Graphics& g_;
};

// The drawing alpha for a scope: with transparencies on, the vector layer
// gives every colour the alpha CurrTransparency.
class TQAlphaScope {
 public:
  explicit TQAlphaScope(unsigned alpha) : saved_(CurrTransparency) {
    CurrTransparency = static_cast<uint8_t>(alpha < 255 ? alpha : 255);
  }
  ~TQAlphaScope() { CurrTransparency = saved_; }
  TQAlphaScope(const TQAlphaScope&) = delete;
  TQAlphaScope& operator=(const TQAlphaScope&) = delete;

 private:
  uint8_t saved_;
};

// Outlines the rectangle x .. x + w, y .. y + h through the middle of its
// edge pixels, so a one-pixel pen covers exactly the columns x and x + w
// and the rows y and y + h (the vector layer centres strokes on the
// coordinates given).
inline void TQOutlinePixels(MacGdiplus::Graphics& g, const MacGdiplus::Pen* pen, int x, int y, int w, int h) {
  g.DrawRectangle(pen, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, static_cast<float>(w),
                  static_cast<float>(h));
}
