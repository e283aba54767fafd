// performance_furniture.cpp - what the wave view's performance area draws
// last (see performance_furniture.h): the border right of the end of the
// recording, the fading wake of the playback position between notes, the
// waveform strip under the top border, the recording banner or the
// sensitivity slider and the instrument panel, the window borders, the sub-toolbar's bars 0 and 2, the information box with the
// track number and the outline of the frame. Items said to be pinned keep
// their window x whatever the horizontal scroll; their window x is turned
// into world x here, content x through the paint record. The GFX_
// primitives take y upwards, so their y is passed negated; text and the
// vector layer take y downwards.
#include "waveview/performance_furniture.h"

#include <algorithm>

#include "audio_io/playback.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/vector_brushes.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/mappings.h"
#include "waveview/paint_frame.h"
#include "waveview/performance_geometry.h"
#include "waveview/sub_toolbar.h"

namespace {

constexpr int kThinnestPen = 0;
constexpr int kSensitivitySlider = 0;
constexpr int kSliderHangsDown = 1, kPanelRises = 0;
constexpr int kVScrollBarStrip = 16;     // pixels: the vertical scroll bar right of the right border
constexpr int kWaveEntriesPerBlock = 8;  // wave-strip levels a sample block
constexpr int kWaveFullScale = 510;      // twice the loudest level: full scale spans the strip
constexpr int kStrRecording = 1715, kStrRecordingStopped = 1716, kStrTrack = 3656;
constexpr int kBannerFontSize = 16, kInfoFontSize = 14;
constexpr int kTextLength = 64;
const RGBColor kBannerText = RGB(255, 128, 128);
const RGBColor kFrameOutline = RGB(0, 0, 64);
const RGBColor kWake = RGB(200, 205, 245);
constexpr int32_t kWakeWidth = 32;     // pixels, with gradients and transparencies
constexpr int32_t kWakeMaxAlpha = 192;
constexpr int32_t kWakeAlphaPerPixel = 3;
constexpr double kNoteStartSlack = 0.0001;  // seconds

struct Furniture {
  const TQWaveviewPaint& p;
  int32_t strip = 0;        // the waveform strip's height; 0 when not shown
  int32_t xR = 0;           // window x of the right edge, pinned
  int32_t areaBottom = 0;   // window row below the frequency area, which scrolls
  int32_t clientBottom = 0;
  int32_t fullWidth = 0;    // max(client right, the right edge of waveviewRect)

  int32_t pinnedX(int32_t windowX) const { return windowX - p.rect.left; }
  // World y of a window row: everything drawn here stays put whatever the
  // vertical scroll of the frequency area beneath it.
  int32_t y(int32_t windowY) const { return windowY - p.rect.top; }
  // Fills world columns x .. x + w - 1 over window rows top .. bottom - 1.
  void fill(int32_t worldX, int32_t w, int32_t top, int32_t bottom) const {
    if (w <= 0 || bottom <= top) return;
    GFX_RectangleFill(worldX, -y(top), w, -(bottom - top));
  }
  // A vertical line at world x over window rows from .. to.
  void vertical(int32_t worldX, int32_t from, int32_t to) const {
    GFX_Move(worldX, -y(from));
    GFX_Draw(worldX, -y(to), kThinnestPen);
  }
};

// Step 1: the border colour right of the end of the recording. The column
// of the end itself keeps the dotted line the barlines put there.
void drawBeyondTrackEnd(const Furniture& f) {
  const TQWaveviewPaint& p = f.p;
  const int32_t end = p.timeOrigin + std::max(p.trackWidth, static_cast<int32_t>(waveviewHScroll + 0.5f)) + 1;
  Wimp_SetColour(g_TQColour_Border);
  const int32_t left = p.worldX(end);
  f.fill(left, f.pinnedX(p.client.right) - left, p.rect.top, f.clientBottom);
}

// Step 2: the wake of the playback position when no note showed it.
void drawWake(const Furniture& f) {
  const TQWaveviewPaint& p = f.p;
  if (p.markerDrawn || TQPlayingMultiTrack(true) || TQRecording() || !TQPlaying(true)) return;
  const int32_t centiseconds = TQPlaybackCursorTime();
  if (centiseconds < 0) return;
  const double t = (centiseconds + 1) / 100.0;
  const int32_t c = p.timeOrigin + static_cast<int32_t>(alignTimeToSampleBlock(t) * p.pixelsPerSecond);
  int32_t alpha = TQPlaybackWakeAlpha(c, std::max(p.selectionStartX, p.timeOrigin));
  const TunewrightTrack& track = TQCurrentTrack();
  for (uint32_t i = 0; track.notes && i < track.nNotes; ++i) {
    const NotesFound& note = track.notes[i];
    if (!TQNotePresent(&note, -1, -1.0f)) continue;
    if (note.harmonicStartTime > t + kNoteStartSlack) break;
    alpha = TQPlaybackWakeAlpha(c, p.timeOrigin + static_cast<int32_t>(note.harmonicEndTime * p.pixelsPerSecond));
  }
  const int32_t top = g_TQDisplay_TopBorder + f.strip;
  TQDrawPlaybackWake(p, p.worldX(c), alpha, f.y(top), f.y(std::min(f.areaBottom, p.performanceBottom)));
}

// Step 3: each column's peak level from the wave-redraw entries, centred
// on the strip.
void drawWaveStrip(const Furniture& f) {
  const TQWaveviewPaint& p = f.p;
  const int32_t top = g_TQDisplay_TopBorder, middle = top + f.strip / 2;
  Wimp_SetColour(g_TQColour_Wave_Background);
  f.fill(p.worldX(g_TQDisplay_LeftBorder), f.fullWidth, top, top + f.strip);
  if (p.trackWidth <= 0 || p.pixelsPerSecond <= 0.0) return;
  Wimp_SetColour(g_TQColour_Wave_Foreground);
  const TunewrightTrack& track = TQCurrentTrack();
  const int64_t entryLimit = std::min<int64_t>(g_TQWaveRedrawNEntries,
                                               static_cast<int64_t>(kWaveEntriesPerBlock) * track.nSampleBlocks);
  const int32_t first = std::max(p.client.left, p.timeOrigin), scroll = static_cast<int32_t>(waveviewHScroll);
  const int32_t trackEnd = p.timeOrigin + p.trackWidth;
  for (int32_t i = 0; i < p.trackWidth; ++i) {
    const int32_t x = p.timeOrigin + i;
    if (x >= trackEnd) break;
    const double time = (i + first + scroll - p.timeOrigin) / p.pixelsPerSecond;
    const int64_t e = static_cast<int64_t>(dblSampleBlockFromTime(time) * kWaveEntriesPerBlock);
    if (e >= entryLimit) break;
    if (e < 0) continue;
    const int32_t h = g_TQWaveRedrawEntries[e] * f.strip / kWaveFullScale;
    f.vertical(p.worldX(x), middle - h, middle + h);
  }
  GFX_Move(p.worldX(p.timeOrigin), -f.y(middle - 1));
  GFX_Draw(p.worldX(trackEnd), -f.y(middle - 1), kThinnestPen);
}

// Step 4: the recording banner; the slider and panel hit rectangles are
// cleared first and stay so while recording.
void drawRecordingBanner(const Furniture& f) {
  for (int i = 0; i < kTQSliders; ++i) {
    sliderRect[i] = TQSliderRect{-1, -1, -1, -1};
    sliderBackgroundRect[i] = TQSliderRect{-1, -1, -1, -1};
  }
  TQInstrumentPanelRect = TQSliderRect{-1, -1, -1, -1};
  if (!TQRecording()) return;
  const TQWaveviewPaint& p = f.p;
  Font_SetFont(tb::kFontHelvetica, tb::kStyleBold, kBannerFontSize);
  char16_t text[kTextLength];
  const bool live = g_TQCapturingWave || g_TQCapturingMIDI || g_TQFinishRecordingAt >= 0;
  UniLoadString(hInst, live ? kStrRecording : kStrRecordingStopped, text, kTextLength);
  TextSize16 size;
  UniGetTextExtentPoint32(GlobalDC, text, static_cast<int>(Uni_strlen(text)), &size);
  const int32_t right = f.pinnedX(f.xR), bottom = f.y(p.performanceBottom - 1);
  TQDrawProcessingBarBackground(0, right, bottom, size.cx + 20);
  Wimp_SetColour(kBannerText);
  Font_TextOut(right - size.cx - 12, f.y(p.performanceBottom - 16), text);
}

// Moves a rectangle drawn in the world into window coordinates.
void toWindow(const TQWaveviewPaint& p, TQSliderRect& r) {
  r.left = static_cast<int16_t>(r.left + p.rect.left);
  r.right = static_cast<int16_t>(r.right + p.rect.left);
  r.top = static_cast<int16_t>(r.top + p.rect.top);
  r.bottom = static_cast<int16_t>(r.bottom + p.rect.top);
}

// Step 4 off recording: the sensitivity slider under the bars at the
// right, when the notes carry sensitivities, and always the instrument
// panel rising from the bottom of the performance area.
void drawSliderAndPanel(const Furniture& f) {
  if (TQRecording()) return;
  const TQWaveviewPaint& p = f.p;
  const int32_t x = f.pinnedX(f.xR);
  if (g_TQShowSensitivitySlider) {
    const int32_t y = f.y(g_TQDisplay_TopBorder + std::max(f.strip, g_Display_ButtonBarHeight));
    TQDrawSliderBarBackground(kSensitivitySlider, kSliderHangsDown, x, y, g_TQDisplay_SliderHeight);
    TQDrawSliderBar(kSensitivitySlider, kSliderHangsDown, x, y, g_TQDisplay_SliderHeight,
                    getTQSliderValueFromSensitivity());
    toWindow(p, sliderRect[kSensitivitySlider]);
    toWindow(p, sliderBackgroundRect[kSensitivitySlider]);
  }
  TQDrawInstrumentPanel(kPanelRises, x, f.y(p.performanceBottom));
  toWindow(p, TQInstrumentPanelRect);
}

// Step 5: the pinned borders round the frequency area.
void drawBorders(const Furniture& f) {
  const TQWaveviewPaint& p = f.p;
  Wimp_SetColour(g_TQColour_Border);
  const int32_t windowTop = 0, bottom = f.clientBottom;
  f.fill(f.pinnedX(0), f.fullWidth, 0, g_TQDisplay_TopBorder);
  f.fill(f.pinnedX(0), g_TQDisplay_LeftBorder, windowTop, bottom);
  f.fill(f.pinnedX(p.client.right - g_TQDisplay_RightBorder), g_TQDisplay_RightBorder, windowTop, bottom);
  f.fill(f.pinnedX(0), f.fullWidth, f.areaBottom, bottom);
}

// Steps 6 and 7: bars 0 and 2 of the sub-toolbar and the information box.
void drawBarsAndInformation(const Furniture& f) {
  const int32_t x = f.pinnedX(g_TQDisplay_LeftBorder);
  const int32_t bar0 = f.y(g_TQDisplay_TopBorder + f.strip);
  TQDrawButtonBarBackground(waveviewSubTB, waveviewSubTBn, 0, x, bar0);
  TQDrawButtons(waveviewSubTB, waveviewSubTBn, 0, x, bar0);
  if (f.strip > 0) {
    const int32_t bar2 = f.y(g_TQDisplay_TopBorder);
    TQDrawButtonBarBackground(waveviewSubTB, waveviewSubTBn, 2, x, bar2);
    TQDrawButtons(waveviewSubTB, waveviewSubTBn, 2, x, bar2);
  }
  Font_SetFont(tb::kFontHelvetica, 0, kInfoFontSize);
  char16_t label[kTextLength], text[kTextLength];
  UniLoadString(hInst, kStrTrack, label, kTextLength);
  _Uni_sprintf(text, kTextLength, u"%s%d  ", label, static_cast<int>(g_TQCurrentTrack + 1));
  TextSize16 size;
  UniGetTextExtentPoint32(GlobalDC, text, static_cast<int>(Uni_strlen(text)), &size);
  const int32_t w = size.cx + 4;
  const int32_t xI = f.pinnedX(f.strip > 0 ? f.xR + kVScrollBarStrip : f.xR);
  TQDrawInfoBarBackground(0, xI, f.y(g_TQDisplay_TopBorder), w);
  Wimp_SetColour(RGB(0, 0, 0));
  Font_TextOut(xI - w + 4, f.y(g_TQDisplay_TopBorder + size.cy + 18), text);
}

// Step 8: the frame's outline, pinned.
void drawFrameOutline(const Furniture& f) {
  const TQWaveviewPaint& p = f.p;
  Wimp_SetColour(kFrameOutline);
  const int32_t top = g_TQDisplay_TopBorder, stripBottom = top + f.strip;
  const int32_t left = f.pinnedX(g_TQDisplay_LeftBorder - 1);
  const int32_t right = f.pinnedX(p.client.right - g_TQDisplay_RightBorder);
  f.vertical(left, f.clientBottom, stripBottom - 1);
  f.vertical(right, f.clientBottom, stripBottom - 1);
  f.vertical(left, stripBottom - 1, top - 1);
  GFX_Move(left, -f.y(top - 1));
  GFX_Draw(right, -f.y(top - 1), kThinnestPen);
  f.vertical(right, top - 1, stripBottom - 1);
}

}  // namespace

void drawWaveviewPerformanceFurniture(TQWaveviewPaint& p) {
  TQColourScope colour;
  Furniture f{p};
  f.strip = TQWaveStripHeight();
  f.xR = p.client.right - g_TQDisplay_RightBorder - kVScrollBarStrip;
  f.areaBottom = g_TQDisplay_TopBorder + f.strip + p.H - waveviewVScroll;
  f.clientBottom = p.client.bottom;
  f.fullWidth = std::max(p.client.right, waveviewRect[2]);
  drawBeyondTrackEnd(f);
  drawWake(f);
  if (f.strip > 0 && g_TQDisplay_WaveHeight != 0) drawWaveStrip(f);
  drawRecordingBanner(f);
  drawSliderAndPanel(f);
  drawBorders(f);
  drawBarsAndInformation(f);
  drawFrameOutline(f);
}

int32_t TQPlaybackWakeAlpha(int32_t cursor, int32_t from) {
  return std::max(0, std::min(kWakeMaxAlpha, kWakeAlphaPerPixel * (cursor - from)));
}

void TQDrawPlaybackWake(const TQWaveviewPaint& p, int32_t cursor, int32_t alpha, int32_t top, int32_t bottom) {
  if (bottom <= top) return;
  const bool soft = g_TQDrawGradients && g_TQDrawTransparencies;
  const auto a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
  if (soft && p.graphics) {
    MacGdiplus::LinearGradientBrush brush(Gdiplus::Point(cursor - kWakeWidth, 0), Gdiplus::Point(cursor, 0),
                                          ColorFromRGBPlus(RGB(255, 255, 255), 0), ColorFromRGBPlus(kWake, a));
    TQVectorScope vector(*p.graphics);
    p.graphics->FillRectangle(&brush, cursor - kWakeWidth, top, kWakeWidth, bottom - top);
  }
  const RGBColor line = RGB(2 * GetR(kWake) / 3, 2 * GetG(kWake) / 3, 2 * GetB(kWake) / 3);
  if (p.graphics) {
    MacGdiplus::SolidBrush brush(ColorFromRGBPlus(line, g_TQDrawTransparencies ? a : 255));
    TQVectorScope vector(*p.graphics);
    p.graphics->FillRectangle(&brush, cursor - 1, top, 1, bottom - top);
  }
}
