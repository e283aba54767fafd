// performance_area.cpp - the ground of the wave view's performance area (see
// performance_area.h): the background of the frequency area with the region
// an insert capture replaces and the time-selection band, the beat lines,
// the score-start line, the barlines with their bar numbers, the frequency
// guide lines or the diatonic stave lines and the edges or caret of the
// time selection. Positions are worked out in content coordinates and
// turned into world coordinates by the paint record (waveview/paint_frame.h);
// the GFX_ primitives take y upwards, so every y is passed negated. The note blocks (performance_notes)
// are drawn over this ground.
#include "waveview/performance_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_io/wave_loader.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/vector_brushes.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/graphics/vector_pens.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "spectrum/amplitude_histogram.h"
#include "spectrum/display_spectrum.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/paint_frame.h"
#include "waveview/performance_geometry.h"
#include "waveview/selection.h"
#include "waveview/stave_line_pitches.h"
#include "waveview/staves.h"
#include "waveview/track_time.h"
#include "waveview/waveview_editing.h"

namespace {

constexpr int kThinnestPen = 0;
constexpr int kInsertCapturePaletteEntry = 1;
constexpr int32_t kBandReach = 100;  // pixels: a band further off the rectangle is not filled
constexpr uint8_t kGuideAlpha = 64;
constexpr uint32_t kDraggingScoreStart = 5;  // g_TQDraggingObject
constexpr int kBarNumberRise = 3;            // pixels above the performance bottom
constexpr int kCaretSmallHalfWidth = 3, kCaretSmallHeight = 4;
constexpr int kCaretHalfWidth = 5, kCaretHeight = 6;
constexpr uint8_t kOpaque = 255;
constexpr uint8_t kStaveLinePenAlpha = 40, kStaveLineTransitionPenAlpha = 20;
constexpr uint8_t kStaveLineTransitionBrushAlpha = 127;

RGBColor pick(bool dark, const RGBColor& light, const RGBColor& ultra) { return dark ? ultra : light; }

constexpr int32_t kBarNumberReach = 64;  // pixels a bar number may take right of its barline

// A vertical line of the thinnest pen over content rows top .. bottom.
void verticalLine(const TQWaveviewPaint& p, int32_t x, int32_t top, int32_t bottom, bool dotted = false) {
  const int32_t wx = p.worldX(x), wt = p.performanceWorldY(top), wb = p.performanceWorldY(bottom);
  GFX_Move(wx, -wt);
  if (dotted)
    GFX_DrawDottedBy(0, -(wb - wt), kThinnestPen);
  else
    GFX_Draw(wx, -wb, kThinnestPen);
}

// Whether content column x, with what is drawn up to `reach` pixels either
// side of it (a bar number), falls in the repainted rectangle: the lines
// of a long song are drawn only where they show.
bool columnShows(const TQWaveviewPaint& p, int32_t x, int32_t reach) {
  const int32_t wx = p.worldX(x);
  return wx + reach >= 0 && wx - reach <= p.rect.right - p.rect.left;
}

// The x of a time on the current track's axis, content coordinates.
int32_t contentX(const TQWaveviewPaint& p, double t) {
  return p.timeOrigin + static_cast<int32_t>(t * p.pixelsPerSecond);
}

// The band of a time selection in light colour: each channel of the base
// colour taken halfway to white.
RGBColor bandColour() {
  auto lighten = [](unsigned c) { return c + (255 - c) * 127 / 255; };
  return RGB(lighten(GetR(g_TQBlockBaseColour)), lighten(GetG(g_TQBlockBaseColour)),
             lighten(GetB(g_TQBlockBaseColour)));
}

// The vertical lines of the semitones on screen in the frequency scale.
bool semitoneOnScreen(const TQWaveviewPaint& p, int j, int32_t y) {
  const TQFrequencyArea area = TQPerformanceFrequencyArea(p);
  return y > area.top && y < area.bottom && TQSemitoneFrequency(j) > p.FL;
}

// The stave lines of the current track's clefs in the diatonic scale, from
// the left margin across the clef column to the end of the recording (or
// of its last bar) and on past the wave's end on the stave.
void drawDiatonicStaveLines(TQWaveviewPaint& p) {
  const TunewrightTrack& track = TQCurrentTrack();
  double endTime = p.trackDuration;
  const uint32_t nBarlines = std::min(track.nBarlines, kTQMaxBarlines);
  if (nBarlines > 0 && p.trackDuration > track.barlineTime[nBarlines - 1] && !(TQRecording() && g_TQInsertCapture))
    endTime = track.barlineTime[nBarlines - 1];
  const int32_t width = g_TQDisplay_WaveEndXOnStave + p.clefColumn + static_cast<int32_t>(endTime * p.pixelsPerSecond);
  if (width > 0) TQDrawStaveLines(p, p.worldX(p.leftMargin), width);
}

}  // namespace

TQFrequencyArea TQPerformanceFrequencyArea(const TQWaveviewPaint& p) {
  TQFrequencyArea area;
  area.top = waveviewBaseY();
  area.bottom = area.top + p.H;
  return area;
}

void TQForEachStaveLine(const TQWaveviewPaint& p, const std::function<void(int semitone, int32_t y)>& visit) {
  if (!p.clefTypes || !DrawLogFFT) return;
  const ClefsForInstrument* clefs = &p.clefTypes[g_TQCurrentTrack];
  const int key = p.keySignatures[g_TQCurrentTrack];
  const int transposition = p.transpose ? p.transpose[g_TQCurrentTrack] : 0;
  for (int j = 0; j < 128; ++j) {
    int line = 0, accidental = 0;
    float deviation = 0;
    convertFrequencyToDiatonic(TQSemitoneFrequency(j), key, transposition, line, accidental, deviation);
    const int32_t y = convertDiatonicLineToY(line, p.H, p.DL, p.DH);
    if (semitoneOnScreen(p, j, y) && noteIsOnStaveLine(clefs, static_cast<signed char>(transposition), j)) visit(j, y);
  }
}

void TQDrawStaveLines(TQWaveviewPaint& p, int32_t worldLeft, int32_t width) {
  if (!p.graphics) return;
  const bool transition = (g_TQScaleMode & kTQScaleFrequency) != 0;
  TQColourScope keep;
  Wimp_SetColour(transition ? RGB(128, 128, 128) : RGB(0, 0, 0));
  MacGdiplus::Graphics& g = *p.graphics;
  TQVectorScope vector(g);
  const uint8_t penAlpha = transition ? kStaveLineTransitionPenAlpha : kStaveLinePenAlpha;
  const uint8_t brushAlpha = transition ? kStaveLineTransitionBrushAlpha : kOpaque;
  MacGdiplus::Pen pen(ColorFromRGBPlus(0, 0, 0, penAlpha), 1.0f);
  MacGdiplus::SolidBrush brush(ColorFromRGBPlus(0, 0, 0, brushAlpha));
  TQForEachStaveLine(p, [&](int, int32_t y) {
    const int32_t wy = p.performanceWorldY(y);
    {
      TQAlphaScope alpha(penAlpha);
      TQOutlinePixels(g, &pen, worldLeft, wy - 2, width, p.staveLineHeight);
    }
    TQAlphaScope alpha(brushAlpha);
    g.FillRectangle(&brush, worldLeft, wy - 1, width + 1, p.staveLineHeight - 1);
  });
}

float TQSemitoneFrequency(int j) { return 13.75f * std::pow(2.0f, (j - 9) / 12.0f); }

bool TQPerformanceDarkScheme() { return (TQCurrentTrack().flags & kTQTrackWithoutRhythm) != 0; }

RGBColor TQPerformanceGround() {
  return pick(TQPerformanceDarkScheme(), g_TQColour_Performance_Background, g_TQColour_Performance_UltraSoundBackground);
}

void TQFillWorldRows(const TQWaveviewPaint& p, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  if (right <= left || bottom < top) return;
  GFX_RectangleFill(p.worldX(left), -p.performanceWorldY(top), right - left, -(bottom - top + 1));
}

void drawPerformanceBackground(TQWaveviewPaint& p) {
  TQColourScope keep;
  const TQFrequencyArea area = TQPerformanceFrequencyArea(p);
  const bool dark = TQPerformanceDarkScheme();
  if (!g_TQDrawHiresInLoresDisplay) {
    Wimp_SetColour(pick(dark, g_TQColour_Performance_Background, g_TQColour_Performance_UltraSoundBackground));
    // Pinned to the window: from the left border over the client width.
    const int32_t left = g_TQDisplay_LeftBorder - p.rect.left;
    GFX_RectangleFill(left, -p.performanceWorldY(area.top), p.client.right - p.client.left,
                      -(area.bottom - area.top + 1));
  }
  if (TQRecording() && g_TQInsertCapture) {
    Wimp_SetColour(PaletteColour[kInsertCapturePaletteEntry]);
    TQFillWorldRows(p, contentX(p, p.trackDuration - g_TQInsertCaptureCutDuration), contentX(p, p.trackDuration),
                    area.top, area.bottom);
  }

  p.selectionStartX = p.selectionEndX = p.selectionTopY = p.selectionBottomY = p.selectionThird1 = p.selectionThird2 =
      -1;
  if (g_TQSelectedTimeStart < 0.0f || g_TQSelectedTimeEnd < 0.0f || !Waveview_Calls().TQDisplayingTimeSelection())
    return;
  const int32_t x1 =
      p.timeOrigin + static_cast<int32_t>(alignTimeToSampleBlock(g_TQSelectedTimeStart) * p.pixelsPerSecond);
  const int32_t x2 =
      p.timeOrigin + static_cast<int32_t>(alignTimeToSampleBlock(g_TQSelectedTimeEnd) * p.pixelsPerSecond);
  const int32_t bottom = p.performanceBottom + waveviewVScroll;
  const int32_t top = area.top + waveviewVScroll - 1;
  if (g_TQSelectedTimeStart == g_TQSelectedTimeEnd) {
    p.selectionStartX = x1;
    p.selectionBottomY = bottom;
    p.selectionTopY = top;
    return;
  }
  if (g_TQMultitrackTimeSelection) return;
  if (p.rect.right < x1 - kBandReach - p.scrollX || x2 + kBandReach - p.scrollX < p.rect.left) return;
  // The gradient fades the band out at both ends of its height; without
  // gradients it is one flat colour.
  const RGBColor light = bandColour();
  if (g_TQDrawGradients && p.graphics) {
    const int32_t wt = p.performanceWorldY(area.top), wb = p.performanceWorldY(area.bottom);
    MacGdiplus::LinearGradientBrush brush(Gdiplus::Point(0, wb), Gdiplus::Point(0, wt),
                                          ColorFromRGBPlus(g_TQColour_Performance_Background, 255),
                                          ColorFromRGBPlus(light, 255));
    const float factors[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float positions[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    brush.SetBlend(factors, positions, 4);
    TQVectorScope vector(*p.graphics);
    p.graphics->FillRectangle(&brush, p.worldX(x1), wt, x2 - x1, wb - wt + 1);
  } else {
    Wimp_SetColour(light);
    TQFillWorldRows(p, x1, x2, area.top, area.bottom);
  }
  p.selectionStartX = x1;
  p.selectionEndX = x2;
  p.selectionBottomY = bottom;
  p.selectionTopY = top;
  p.selectionThird1 = bottom + (top - bottom) / 3;
  p.selectionThird2 = bottom + 2 * (top - bottom) / 3;
}

// The spectrum of the display record (a debugging display, off unless
// DrawBasicFFT is set): one filled bar per column and loud enough bin,
// grey on the logarithmic scale, a heat colour on the linear one.
void drawPerformanceSpectrum(TQWaveviewPaint& p) {
  if (!DrawBasicFFT || g_TQDrawHiresInLoresDisplay) return;
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  if (!s.columns || s.height == 0 || s.binWidth <= 0.0f) return;
  const TunewrightTrack& track = TQCurrentTrack();
  const uint32_t rate = track.waveFormat.samplesPerSec;
  const uint16_t bits = std::max<uint16_t>(8, track.waveFormat.bitsPerSample);
  const double width = std::max(track.sampleBlockDuration, rate ? static_cast<double>(s.step) / rate : 0.0);
  const double divisor = 16.0 * std::ldexp(1.0, bits - 8);
  const TQFrequencyArea area = TQPerformanceFrequencyArea(p);
  const double span = p.FH - p.FL, h = s.binWidth / 2.0;
  TQColourScope keep;
  for (uint32_t j = 0; j < s.nColumns; ++j) {
    const double t = secsFromFFTBlock(j);
    const int32_t x1 = p.timeOrigin + static_cast<int32_t>(t * p.pixelsPerSecond);
    const int32_t x2 = p.timeOrigin + static_cast<int32_t>((t + width) * p.pixelsPerSecond);
    if (x2 - p.scrollX < p.rect.left || x1 - p.scrollX > p.rect.right) continue;
    const uint32_t* column = s.columns + static_cast<size_t>(j) * s.height;
    for (uint32_t k = 0; k < s.height; ++k) {
      const double f = (k + 1) * static_cast<double>(s.binWidth);
      const uint32_t m = static_cast<uint32_t>(std::min(255.0, column[k] / divisor));
      if (f < p.FL || f > p.FH || m < 16) continue;
      const uint32_t g = 255 - m;
      int32_t lower, upper;
      if (DrawLogFFT) {
        Wimp_SetColour(RGB(g, g, g));
        lower = area.bottom - static_cast<int32_t>(p.S * (std::log(std::max(f - h, 1e-6)) - p.L0) + 1);
        upper = area.bottom - static_cast<int32_t>(p.S * (std::log(f + h) - p.L0));
      } else {
        const uint32_t red = g <= 84 ? 255 : 255 - (g * 255 - 21675) / 170;
        const uint32_t green = g <= 169 ? 255 : 255 - (g * 255 - 43350) / 85;
        Wimp_SetColour(RGB(red, green, m));
        const double y = p.H * (f - p.FL) / span, half = 0.5 * p.H / span;
        lower = area.bottom - static_cast<int32_t>(y - half);
        upper = area.bottom - static_cast<int32_t>(y + half);
      }
      TQFillWorldRows(p, x1, x2, upper, lower + 2);
    }
  }
}

TQClefCoords g_TQClefY;

void drawPerformanceBarlines(TQWaveviewPaint& p) {
  TQColourScope keep;
  const TQFrequencyArea area = TQPerformanceFrequencyArea(p);
  const TunewrightTrack& track = TQCurrentTrack();
  const bool dark = TQPerformanceDarkScheme();

  // Stave coordinates: in the frequency scale the lines of this Part run
  // over the whole frequency area. The diatonic stave lines come from the
  // clefs' line pitches.
  // The six values in order: top, second from bottom, bottom, bass top,
  // bass fourth, bass bottom; the first stands for the lowest line shown
  // and the sixth (else the third) for the line top.
  g_TQClefY = TQClefCoords{};
  if (g_TQScaleMode & kTQScaleDiatonic) {
    // The y of each marked stave line of the current track's clefs, from
    // the semitones on those lines that are on screen.
    const signed char transposition = static_cast<signed char>(p.transpose ? p.transpose[g_TQCurrentTrack] : 0);
    TQForEachStaveLine(p, [&](int j, int32_t y) {
      setStaveYValueForNote(&p.clefTypes[g_TQCurrentTrack], transposition, j, y, &g_TQClefY);
    });
  } else {
    g_TQClefY.top = area.bottom;
    g_TQClefY.bassBottom = area.top - 1;
  }
  const int32_t lineBottom = g_TQClefY.top - p.staveLineHeight / 2;
  const int32_t lineTop = g_TQClefY.bassBottom >= 0 ? g_TQClefY.bassBottom : g_TQClefY.bottom;

  const uint32_t nBarlines = std::min(track.nBarlines, kTQMaxBarlines);
  if (g_TQDrawBeatLines && track.timeSigNumerator > 0) {
    std::vector<TQBarDivision> divisions(TQMaxBarDivisions(track.timeSigNumerator) + 1);
    const int n = getTQBarDivisions(divisions.data());
    for (uint32_t b = 0; b < nBarlines; ++b) {
      const double start = b == 0 ? track.scoreStart : track.barlineTime[b - 1];
      const double end = track.barlineTime[b];
      for (int d = 0; d < n; ++d) {
        const double t = alignTimeToSampleBlock(start + (end - start) * divisions[d].position);
        if (t > p.trackDuration) break;
        if (!columnShows(p, contentX(p, t), 1)) continue;
        switch (divisions[d].kind) {
          case 0: Wimp_SetColour(dark ? RGB(96, 96, 96) : RGB(160, 160, 160)); break;
          case 2: Wimp_SetColour(dark ? RGB(32, 32, 32) : RGB(224, 224, 224)); break;
          case -1: Wimp_SetColour(RGB(192, 224, 192)); break;
          default: Wimp_SetColour(dark ? RGB(64, 64, 64) : RGB(192, 192, 192)); break;
        }
        verticalLine(p, contentX(p, t), lineBottom, lineTop);
      }
    }
  }

  const bool overStart = g_TQOverScoreStart && g_TQDraggingObject != kDraggingScoreStart;
  const int32_t startX = contentX(p, track.scoreStart);
  Wimp_SetColour(overStart
                     ? pick(dark, g_TQColour_Performance_BarlineOver, g_TQColour_Performance_UltraSoundBarlineOver)
                     : pick(dark, g_TQColour_Performance_Barline, g_TQColour_Performance_UltraSoundBarline));
  verticalLine(p, startX, lineBottom, lineTop, true);
  if (overStart) {
    Wimp_SetColour(pick(dark, g_TQColour_Performance_BarlineOver2, g_TQColour_Performance_UltraSoundBarlineOver2));
    verticalLine(p, startX - 1, lineBottom, lineTop, true);
    verticalLine(p, startX + 1, lineBottom, lineTop, true);
  }

  for (uint32_t l = 0; l < nBarlines; ++l) {
    const bool selected = TQIsSelectedBarline(static_cast<int>(l), nullptr);
    const bool over = static_cast<int32_t>(l) == g_TQOverBarline;
    if (selected)
      Wimp_SetColour(g_TQColour_Highlight);
    else if (over)
      Wimp_SetColour(pick(dark, g_TQColour_Performance_BarlineOver, g_TQColour_Performance_UltraSoundBarlineOver));
    else
      Wimp_SetColour(pick(dark, g_TQColour_Performance_Barline, g_TQColour_Performance_UltraSoundBarline));
    if (track.barlineTime[l] > p.trackDuration) {
      verticalLine(p, p.timeOrigin + p.trackWidth, lineBottom, lineTop, true);
      break;
    }
    if (l + 1 == nBarlines) break;  // the last barline closes the song and is not drawn
    const int32_t x = contentX(p, track.barlineTime[l]);
    if (!columnShows(p, x, kBarNumberReach)) continue;
    verticalLine(p, x, lineBottom, lineTop);
    const int32_t numberY = p.performanceBottom - kBarNumberRise - p.rect.top;  // pinned to the window
    drawBarNumber(p.worldX(x + 2), numberY,
                  pick(dark, g_TQColour_Performance_BarNumber, g_TQColour_Performance_UltraSoundBarNumber),
                  static_cast<int>(l) + 1);
    if (over && !selected) {
      Wimp_SetColour(pick(dark, g_TQColour_Performance_BarlineOver2, g_TQColour_Performance_UltraSoundBarlineOver2));
      verticalLine(p, x - 1, lineBottom, lineTop);
      verticalLine(p, x + 1, lineBottom, lineTop);
    }
  }
}

void drawPerformanceGuides(TQWaveviewPaint& p) {
  if (g_TQDrawHiresInLoresDisplay || !p.graphics) return;
  if (g_TQScaleMode & kTQScaleDiatonic) drawDiatonicStaveLines(p);
  if (!(g_TQScaleMode & kTQScaleFrequency)) return;
  const bool dark = TQPerformanceDarkScheme();
  const int32_t from = std::max<int32_t>(p.timeOrigin, p.scrollX + p.rect.left);
  const int32_t to =
      std::min<int32_t>(p.timeOrigin + p.trackWidth + g_TQDisplay_WaveEndXOnStave + 1, p.scrollX + p.rect.right);
  if (to <= from) return;
  MacGdiplus::Graphics& g = *p.graphics;
  TQVectorScope vector(g);
  TQAlphaScope alpha(kGuideAlpha);
  g.SetSmoothingMode(MacGdiplus::SmoothingModeNone);
  MacGdiplus::Pen lightPen(ColorFromRGBPlus(pick(dark, g_TQColour_Performance_LightGuidelines,
                                                 g_TQColour_Performance_UltraSoundLightGuidelines),
                                            kGuideAlpha),
                           1.0f);
  MacGdiplus::Pen darkPen(ColorFromRGBPlus(pick(dark, g_TQColour_Performance_DarkGuidelines,
                                                g_TQColour_Performance_UltraSoundDarkGuidelines),
                                           kGuideAlpha),
                          1.0f);
  for (int j = 0; j < 128; ++j) {
    const int32_t y = convertSemitoneToLogY(j, p.H, p.S, p.L0);
    if (!semitoneOnScreen(p, j, y)) continue;
    const int32_t wy = p.performanceWorldY(y);
    // Through the middle of the row, so the line lies on exactly that row.
    const float middle = static_cast<float>(wy) + 0.5f;
    g.DrawLine(j % 12 == 0 ? &darkPen : &lightPen, static_cast<float>(p.worldX(from)), middle,
               static_cast<float>(p.worldX(to)), middle);
  }
}

void drawPerformanceSelectionEdges(TQWaveviewPaint& p) {
  if (p.selectionStartX < 0) return;
  TQColourScope keep;
  const int32_t bottom = p.selectionBottomY, top = p.selectionTopY;  // content y
  auto edge = [&](int32_t x) {
    if (g_TQDrawGradients && g_TQDrawTransparencies && p.graphics && p.selectionEndX >= 0) {
      MacGdiplus::LinearGradientBrush brush(
          Gdiplus::Point(0, p.performanceWorldY(bottom)), Gdiplus::Point(0, p.performanceWorldY(top)),
          ColorFromRGBPlus(g_TQBlockBaseColour, 0), ColorFromRGBPlus(g_TQBlockBaseColour, 255));
      const float factors[4] = {0.0f, 1.0f, 1.0f, 0.0f};
      const float positions[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
      brush.SetBlend(factors, positions, 4);
      MacGdiplus::Pen pen(&brush, 1.0f);
      TQVectorScope vector(*p.graphics);
      const float column = static_cast<float>(p.worldX(x)) + 0.5f;  // through the pixels' middle
      p.graphics->DrawLine(&pen, column, static_cast<float>(p.performanceWorldY(bottom)), column,
                           static_cast<float>(p.performanceWorldY(top)));
      return;
    }
    Wimp_SetColour(g_TQBlockBaseColour);
    verticalLine(p, x, bottom, top);
  };
  if (p.selectionEndX < 0) {
    edge(p.selectionStartX);
    if (!g_TQDrawSmoothLines || !p.graphics) return;
    MacGdiplus::SolidBrush brush(ColorFromRGBPlus(GetR(g_TQBlockBaseColour) / 2, GetG(g_TQBlockBaseColour) / 2,
                                                  GetB(g_TQBlockBaseColour) / 2, 255));
    TQVectorScope vector(*p.graphics);
    p.graphics->SetSmoothingMode(MacGdiplus::SmoothingModeAntiAlias);
    const bool small = g_TQDisplay_NotationDividerHeight < p.notationHeight;
    const int hw = small ? kCaretSmallHalfWidth : kCaretHalfWidth, h = small ? kCaretSmallHeight : kCaretHeight;
    const int32_t x = p.worldX(p.selectionStartX), wb = p.performanceWorldY(bottom), wt = p.performanceWorldY(top);
    const Gdiplus::Point up[3] = {{x - hw, wb}, {x + hw, wb}, {x, wb - h}};
    const Gdiplus::Point down[3] = {{x - kCaretHalfWidth, wt}, {x + kCaretHalfWidth, wt}, {x, wt + kCaretHeight}};
    p.graphics->FillPolygon(&brush, up, 3);
    p.graphics->FillPolygon(&brush, down, 3);
    return;
  }
  if (g_TQMultitrackTimeSelection) return;
  edge(p.selectionStartX);
  edge(p.selectionEndX - 1);
}
