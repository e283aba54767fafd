// notation_area.cpp - the last drawing stage of the wave view's paint (see
// notation_area.h): into the notation world, y = 0 at the top of the
// notation area, x as in the performance world. Each track is a band below
// the divider: a notated track through the stave walk
// (waveview/notation_walk.h) and its margin (notation_margin.h), a track
// without rhythm as a sequence (sequence_view.h). The bands come before
// the margins so that each margin finds the starting clefs its band left.
#include "waveview/notation_area.h"

#include <algorithm>
#include <cmath>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "platform/music_font.h"
#include "runtime/events.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/windows.h"
#include "score/generate/clef_choice.h"
#include "song/bars.h"
#include "song/engine_settings.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/notation_walk.h"
#include "waveview/paint_frame.h"
#include "waveview/performance_furniture.h"
#include "waveview/performance_geometry.h"
#include "waveview/scrolling.h"
#include "waveview/sequence_view.h"
#include "waveview/sub_toolbar.h"
#include "waveview/track_time.h"
#include "waveview/wave_drags.h"

namespace {

constexpr int kMaxStaves = 256;                // a track's stave count is a byte
constexpr int kSoftEdge = 4;                   // pixels of the current band's shaded edge
constexpr int kSubToolbarBar = 1;
constexpr int kSmallestNoteSlider = 1;
constexpr int kSliderHangsDown = 1;
constexpr int32_t kVScrollBarStrip = 16;  // pixels right of the slider
constexpr int32_t kBandReach = 100;       // a selection band this far outside the rectangle is not drawn
constexpr int32_t kJumpGrowth = 4;        // pixels a hovered jump button grows by
constexpr int32_t kCaretHalfWidth = 5, kCaretHeight = 6;
constexpr int32_t kCaretSmallHalfWidth = 3, kCaretSmallHeight = 4;
constexpr uint32_t kNoteModeBlocks = 4;
const RGBColor kJumpOutline = RGB(64, 64, 64);

// The time selection across the tracks, world x, as the band leaves it for
// its edges: -1 when none; end -1 for a caret.
struct SelectionEdges {
  int32_t x1 = -1, x2 = -1;
};

// Each stave's starting clef, per track, as the band drawer leaves them
// for the margin drawer of the same paint.
Clef g_clefEntries[kTQMaxTracks][kMaxStaves];

uint32_t trackCount() { return std::min(tunewrightTracks.nTracks, kTQMaxTracks); }

bool withoutRhythm(uint32_t track) { return (tunewrightTracks.track[track].flags & kTQTrackWithoutRhythm) != 0; }

// A mix of two colours: (3 - k) parts of a to k parts of b, per channel.
RGBColor softEdgeColour(RGBColor a, RGBColor b, int k) {
  auto mix = [k](uint16_t x, uint16_t y) { return static_cast<uint16_t>((3 - k) * x / 3 + k * y / 3); };
  return RGBColor{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

// Rows top .. bottom - 1 of the world from world x over width pixels.
void fillRows(int32_t x, int32_t width, int32_t top, int32_t bottom) {
  if (width <= 0 || bottom <= top) return;
  GFX_RectangleFill(x, -top, width, -(bottom - top));
}

// The current track's band in the foreground colour with a four-pixel
// edge shading into the background above and below it, from world x over
// width pixels.
void currentTrackBand(int32_t x, int32_t width) {
  const int32_t D = g_TQDisplay_NotationDividerHeight;
  const uint32_t current = g_TQCurrentTrack;
  if (current >= trackCount()) return;
  const int32_t top = TQTrackY(current) + D - notationVScroll;
  const int32_t bottom = top + TQTrackHeight(current);
  for (int k = 0; k < kSoftEdge; ++k) {
    Wimp_SetColour(softEdgeColour(g_TQColour_SeqNotation_Foreground, g_TQColour_SeqNotation_Background, k));
    fillRows(x, width, top - 1 - k, top - k);
    fillRows(x, width, bottom + k, bottom + k + 1);
  }
  Wimp_SetColour(g_TQColour_SeqNotation_Foreground);
  fillRows(x, width, top, bottom);
}

// The largest pitch span of the tracks without rhythm, so that all
// sequence bands share one vertical scale.
unsigned char sequencePitchSpan() {
  int span = 0;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    const TunewrightTrack& track = tunewrightTracks.track[t];
    if (!withoutRhythm(t) || !track.notes) continue;
    int low = 255, high = -1;
    for (uint32_t i = 0; i < track.nNotes; ++i) {
      const NotesFound& n = track.notes[i];
      if (!TQNotePresent(&n, static_cast<int>(t), -1.0f)) continue;
      for (int k = 0; k < std::min<int>(n.nPitches, kTQMaxPitchesInChord); ++k) {
        low = std::min<int>(low, n.pitch[k].midiPitch);
        high = std::max<int>(high, n.pitch[k].midiPitch);
      }
    }
    if (high >= low) span = std::max(span, high - low);
  }
  return static_cast<unsigned char>(std::min(span, 255));
}

// Whether track j's band lies wholly outside the area's NH rows.
bool bandHidden(uint32_t j, int32_t NH) {
  const int32_t above = TQTrackY(j + 1) - notationVScroll;
  const int32_t below = TQTrackY(j == 0 ? 0 : j - 1) + 4 * g_TQDisplay_VLineGap - notationVScroll;
  return above < 0 || below > NH;
}

RGBColor trackColour(uint32_t j) {
  const bool lit = j == g_TQCurrentTrack || g_TQSelectedTrack[j];
  return lit ? g_TQColour_SeqNotation_Track : g_TQColour_SeqNotation_TrackGrey;
}

// The end of the music on the current track's axis: the last barline of
// the longest track, or the track's duration when it has none.
double musicEnd(const TQWaveviewPaint& p) {
  const uint32_t longest = calcLongestTrack();
  const TunewrightTrack& t = tunewrightTracks.track[longest];
  const uint32_t n = std::min(t.nBarlines, kTQMaxBarlines);
  return n > 0 ? scaleTimeForCurrentTrack(t.barlineTime[n - 1], longest) : p.trackDuration;
}

bool draggingTrack() {
  return g_TQDraggingObject == kTQDragTrack && g_TQDragTrack >= 0 && static_cast<uint32_t>(g_TQDragTrack) < trackCount();
}

// Walks the bands from the divider down: a dragged track opens its gap at
// the track it will drop before and is left out of its place; a band wholly
// outside the area is not visited (unless `always`) but keeps its room.
// Then the dragged track is visited once more, centred on the pointer.
template <typename Visit>
void walkBands(const TQWaveviewPaint& p, bool always, Visit visit) {
  const int32_t NH = p.notationHeight;
  const bool dragging = draggingTrack();
  int32_t y = g_TQDisplay_NotationDividerHeight;
  for (uint32_t j = 0; j < trackCount(); ++j) {
    const auto signedJ = static_cast<int32_t>(j);
    if (dragging && signedJ == g_TQDragToTrack) y += TQTrackHeight(static_cast<uint32_t>(g_TQDragTrack));
    if (!always && bandHidden(j, NH)) {
      y += TQTrackHeight(j);
      continue;
    }
    if (dragging && signedJ == g_TQDragTrack) continue;
    visit(j, y);
    y += TQTrackHeight(j);
  }
  if (!dragging) return;
  const auto dragged = static_cast<uint32_t>(g_TQDragTrack);
  visit(dragged, GMousePosY - p.performanceBottom - TQTrackHeight(dragged) / 2);
}

void drawBands(TQWaveviewPaint& p) {
  const int32_t xFrom = p.worldX(std::max(p.timeOrigin, p.scrollX + p.rect.left));
  const int32_t xTo = p.worldX(std::min<int32_t>(
      p.timeOrigin + g_TQDisplay_WaveEndXOnStave + 1 + static_cast<int32_t>(musicEnd(p) * p.pixelsPerSecond),
      p.scrollX + p.rect.right));
  const unsigned char span = sequencePitchSpan();
  const uint32_t reference = calcLongestTrack();
  walkBands(p, g_TQSetupNotationInRedraw, [&](uint32_t j, int32_t y) {
    const RGBColor colour = trackColour(j);
    if (withoutRhythm(j)) {
      drawTQSequence(j, xFrom, y, colour, xTo - xFrom, span, p.timeOrigin, p.rect.left, p.startTime, p.endTime,
                     p.client.right, p.graphics);
    } else {
      // The stave walk places notes from the screen x of time 0, which
      // moves with the horizontal scroll as the barlines do.
      drawTQNotation(j, xFrom, xTo, y, colour, g_clefEntries[j], &p.clefTypes[j], p.transpose[j],
                     6 * g_TQDisplay_VLineGap, p.worldX(p.timeOrigin), p.rect.left, p.trackDuration, p.startTime,
                     p.endTime, reference, p.graphics);
    }
  });
}

void drawMargins(TQWaveviewPaint& p) {
  const int32_t NH = p.notationHeight, D = g_TQDisplay_NotationDividerHeight;
  const int32_t x = g_TQDisplay_LeftBorder - p.rect.left;  // pinned to the window
  const int32_t width = g_TQDrawHiresInLoresDisplay ? 0 : p.timeOrigin - g_TQDisplay_LeftBorder;
  Wimp_SetColour(g_TQColour_SeqNotation_Background);
  fillRows(x, width, D, NH - g_TQDisplay_GeneralBorder + 1);
  currentTrackBand(x, width);
  walkBands(p, false, [&](uint32_t j, int32_t y) {
    const RGBColor colour = trackColour(j);
    if (withoutRhythm(j))
      drawTQSequenceMargin(j, y, colour, p.rect.left, p.graphics);
    else
      drawTQNotationMargin(j, y, colour, g_clefEntries[j], &p.clefTypes[j], p.transpose[j], p.performanceBottom,
                           p.rect.left, p.graphics);
  });
}

// An empty current track still shows its music: as wide as the longest
// track's last barline, or one bar of its own time signature.
void timeRangeForEmptyTrack(TQWaveviewPaint& p) {
  if (p.trackDuration != 0.0) return;
  const uint32_t longest = calcLongestTrack();
  const TunewrightTrack& reference = tunewrightTracks.track[longest];
  const uint32_t n = std::min(reference.nBarlines, kTQMaxBarlines);
  double duration = 0.0;
  if (n > 0) {
    duration = reference.barlineTime[n - 1];
  } else {
    const TunewrightTrack& t = TQCurrentTrack();
    if (t.timeSigDenominator > 0 && g_TQTempo > 0)
      duration = static_cast<double>(t.timeSigNumerator) * 4.0 / t.timeSigDenominator * 60.0 / g_TQTempo;
  }
  if (longest == g_TQCurrentTrack && TQRecording() && g_TQInsertCapture) duration += g_TQInsertCaptureCutDuration;
  p.trackDuration = duration;
  p.trackWidth = static_cast<int32_t>(duration * p.pixelsPerSecond);
  if (p.pixelsPerSecond <= 0.0) return;
  p.startTime = (std::max(p.client.left, p.timeOrigin) + std::trunc(waveviewHScroll) - p.timeOrigin) /
                p.pixelsPerSecond;
  p.endTime = (waveviewHScroll + p.client.right - p.timeOrigin) / p.pixelsPerSecond;
}

int32_t timeX(const TQWaveviewPaint& p, double t) {
  return p.worldX(p.timeOrigin + static_cast<int32_t>(t * p.pixelsPerSecond));
}

// The time selection over every band: its bars become the score's, and a
// selection across tracks is shaded from x1 to x2.
SelectionEdges drawSelectionBand(TQWaveviewPaint& p) {
  SelectionEdges e;
  if (g_TQSelectedTimeStart < 0.0f || g_TQSelectedTimeEnd < 0.0f || !TQDisplayingTimeSelection()) return e;
  g_TQSelectedScoreBarStart = calcFloatBarFromTime(g_TQSelectedTimeStart);
  g_TQSelectedScoreBarEnd = calcFloatBarFromTime(g_TQSelectedTimeEnd);
  const int32_t x1 = timeX(p, calcTimeFromFloatBar(g_TQSelectedScoreBarStart));
  const int32_t x2 = timeX(p, calcTimeFromFloatBar(g_TQSelectedScoreBarEnd));
  if (g_TQSelectedTimeStart == g_TQSelectedTimeEnd) {
    e.x1 = g_TQTrackTransitionPos == 0 ? timeX(p, alignTimeToSampleBlock(g_TQSelectedTimeStart)) : x1;
    return e;
  }
  if (!g_TQMultitrackTimeSelection || x1 > p.worldWidth + kBandReach || x2 < -kBandReach) return e;
  const int32_t top = g_TQDisplay_NotationDividerHeight - 1, bottom = p.notationHeight - g_TQDisplay_GeneralBorder;
  auto lighten = [](unsigned c) { return c + (255 - c) * 127 / 255; };
  const RGBColor base = g_TQColour_SeqNotation_BlockBaseColour;
  const RGBColor light = RGB(lighten(GetR(base)), lighten(GetG(base)), lighten(GetB(base)));
  if (g_TQDrawGradients && p.graphics) {
    MacGdiplus::LinearGradientBrush brush(Gdiplus::Point(0, top), Gdiplus::Point(0, bottom),
                                          ColorFromRGBPlus(g_TQColour_SeqNotation_Background, 255),
                                          ColorFromRGBPlus(light, 255));
    const float factors[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float positions[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    brush.SetBlend(factors, positions, 4);
    TQVectorScope vector(*p.graphics);
    p.graphics->FillRectangle(&brush, x1, top, x2 - x1, bottom - top + 1);
  } else {
    Wimp_SetColour(light);
    fillRows(x1, x2 - x1, top, bottom + 1);
  }
  e.x1 = x1;
  e.x2 = x2;
  return e;
}

// The selection's edges over the bands: a caret with its two triangles, or
// the two edges of a selection across tracks.
void drawSelectionEdges(const TQWaveviewPaint& p, const SelectionEdges& e) {
  if (e.x1 < 0 && e.x2 < 0) return;
  const int32_t top = g_TQDisplay_NotationDividerHeight - 1, bottom = p.notationHeight - g_TQDisplay_GeneralBorder;
  const RGBColor base = g_TQColour_SeqNotation_BlockBaseColour;
  auto edge = [&](int32_t x) {
    if (g_TQDrawGradients && g_TQDrawTransparencies && p.graphics && e.x2 >= 0) {
      MacGdiplus::LinearGradientBrush brush(Gdiplus::Point(0, bottom), Gdiplus::Point(0, top),
                                            ColorFromRGBPlus(base, 0), ColorFromRGBPlus(base, 255));
      MacGdiplus::Pen pen(&brush, 1.0f);
      TQVectorScope vector(*p.graphics);
      const float column = static_cast<float>(x) + 0.5f;
      p.graphics->DrawLine(&pen, column, static_cast<float>(top), column, static_cast<float>(bottom));
      return;
    }
    Wimp_SetColour(base);
    GFX_Move(x, -top);
    GFX_Draw(x, -bottom, 0);
  };
  if (e.x2 >= 0) {
    edge(e.x1);
    edge(e.x2 - 1);
    return;
  }
  edge(e.x1);
  if (!p.graphics) return;
  MacGdiplus::SolidBrush brush(ColorFromRGBPlus(GetR(base) / 2, GetG(base) / 2, GetB(base) / 2, 255));
  TQVectorScope vector(*p.graphics);
  if (g_TQDrawSmoothLines) p.graphics->SetSmoothingMode(MacGdiplus::SmoothingModeAntiAlias);
  const bool small = p.notationHeight < p.client.bottom - g_TQDisplay_BottomBorder;
  const int32_t hw = small ? kCaretSmallHalfWidth : kCaretHalfWidth, h = small ? kCaretSmallHeight : kCaretHeight;
  const Gdiplus::Point up[3] = {{e.x1 - hw, bottom}, {e.x1 + hw, bottom}, {e.x1, bottom - h}};
  const Gdiplus::Point down[3] = {
      {e.x1 - kCaretHalfWidth, top}, {e.x1 + kCaretHalfWidth, top}, {e.x1, top + kCaretHeight}};
  p.graphics->FillPolygon(&brush, up, 3);
  p.graphics->FillPolygon(&brush, down, 3);
}

// The wake of multi-track playback over the bands; with score timing the
// playback clock counts bars of the current track's duration.
void drawMultiTrackWake(const TQWaveviewPaint& p) {
  if (!TQPlaying(true) || !TQPlayingMultiTrack(true) || TQRecording()) return;
  const int32_t centiseconds = TQPlaybackCursorTime();
  if (centiseconds < 0) return;
  double t = (centiseconds + 1) / 100.0;
  if (TQPlayingScoreTiming(true)) {
    const double bar = TQCalcBarDuration(false);
    if (bar <= 0.0) return;
    t = calcTimeFromFloatBar(static_cast<float>(t / bar));
  }
  const int32_t c = p.timeOrigin + static_cast<int32_t>(t * p.pixelsPerSecond);
  int32_t from = p.timeOrigin;
  if (g_TQSelectedTimeStart >= 0.0f && TQDisplayingTimeSelection())
    from = std::max(from, p.timeOrigin + static_cast<int32_t>(g_TQSelectedTimeStart * p.pixelsPerSecond));
  TQDrawPlaybackWake(p, p.worldX(c), TQPlaybackWakeAlpha(c, from), g_TQDisplay_NotationDividerHeight,
                     p.notationHeight - g_TQDisplay_GeneralBorder);
}

// Triangles that jump to the nearest selected tracks scrolled out above
// and below the area; the targets are left for the click.
void drawJumpButtons(const TQWaveviewPaint& p) {
  const int32_t NH = p.notationHeight, D = g_TQDisplay_NotationDividerHeight, B = g_TQDisplay_GeneralBorder;
  g_TQJumpToPrevTrack = g_TQJumpToNextTrack = -1;
  int32_t previous = -1, next = -1;
  for (uint32_t k = 0; k < trackCount(); ++k) {
    if (!g_TQSelectedTrack[k]) continue;
    const int32_t m = TQTrackY(k) + D + g_TQDisplay_TrackSpacing / 2 - notationVScroll;
    if (m < D) previous = static_cast<int32_t>(k);
    if (m > NH) next = static_cast<int32_t>(k);
  }
  if (previous < 0 && next < 0) return;
  const int32_t g = g_TQDisplay_VLineGap, x = g_TQDisplay_LeftBorder + 2 * g - p.rect.left;
  if (!p.graphics) return;
  auto triangle = [&](int32_t apexY, int32_t baseY, int32_t h) {
    const Gdiplus::Point pts[3] = {{x, apexY}, {x - g - h, baseY}, {x + g + h, baseY}};
    TQVectorScope vector(*p.graphics);
    MacGdiplus::SolidBrush brush(ColorFromRGBPlus(g_TQColour_SeqNotation_TrackSelected, 255));
    p.graphics->FillPolygon(&brush, pts, 3);
    MacGdiplus::Pen pen(ColorFromRGBPlus(kJumpOutline, 255), 1.0f);
    for (int i = 0; i < 3; ++i)
      p.graphics->DrawLine(&pen, pts[i].X, pts[i].Y, pts[(i + 1) % 3].X, pts[(i + 1) % 3].Y);
  };
  if (previous >= 0) {
    const int32_t h = g_TQOverJumpButton == 1 ? kJumpGrowth : 0;
    triangle(g + D + g_Display_ButtonBarHeight - h, 2 * g + D + g_Display_ButtonBarHeight, h);
    g_TQJumpToPrevTrack = previous;
  }
  if (next >= 0) {
    const int32_t h = g_TQOverJumpButton == 2 ? kJumpGrowth : 0;
    triangle(NH - B - g + h, NH - B - 2 * g, h);
    g_TQJumpToNextTrack = next;
  }
}

// The smallest-note slider hanging from the divider at the right, while
// notes are shown as blocks; its hit rectangles move to window coordinates.
void drawSmallestNoteSlider(const TQWaveviewPaint& p) {
  sliderRect[kSmallestNoteSlider] = TQSliderRect{-1, -1, -1, -1};
  sliderBackgroundRect[kSmallestNoteSlider] = TQSliderRect{-1, -1, -1, -1};
  if (!g_TQShowMinNoteDurationSlider || TQRecording() || g_TQNoteMode != kNoteModeBlocks) return;
  const int32_t xR = p.client.right - g_TQDisplay_RightBorder - kVScrollBarStrip - p.rect.left;
  const int32_t D = g_TQDisplay_NotationDividerHeight;
  TQDrawSliderBarBackground(kSmallestNoteSlider, kSliderHangsDown, xR, D, g_TQDisplay_SliderHeight);
  TQDrawSliderBar(kSmallestNoteSlider, kSliderHangsDown, xR, D, g_TQDisplay_SliderHeight,
                  getTQSliderValueFromSmallestNote());
  const int16_t dx = static_cast<int16_t>(p.rect.left), dy = static_cast<int16_t>(p.performanceBottom);
  for (TQSliderRect* r : {&sliderRect[kSmallestNoteSlider], &sliderBackgroundRect[kSmallestNoteSlider]}) {
    r->left = static_cast<int16_t>(r->left + dx);
    r->right = static_cast<int16_t>(r->right + dx);
    r->top = static_cast<int16_t>(r->top + dy);
    r->bottom = static_cast<int16_t>(r->bottom + dy);
  }
}

// The borders round the area in the border colour, its outline, and the
// part right of the song's end.
void drawBorders(const TQWaveviewPaint& p) {
  const int32_t NH = p.notationHeight, D = g_TQDisplay_NotationDividerHeight, B = g_TQDisplay_GeneralBorder;
  const int32_t left = -p.rect.left;  // window x 0 in the world
  const int32_t right = std::max<int32_t>(p.client.right, waveviewRect[2]);
  Wimp_SetColour(g_TQColour_Border);
  const int32_t endX = p.worldX(p.songEndX - g_TQDisplay_RightBorder - 1);
  fillRows(endX, p.worldWidth - endX, 0, NH);
  fillRows(left, right, 0, D);
  fillRows(left, right, NH - B, NH);
  fillRows(left, g_TQDisplay_LeftBorder, 0, NH);
  fillRows(left + p.client.right - g_TQDisplay_RightBorder, g_TQDisplay_RightBorder, 0, NH);

  Wimp_SetColour(g_TQColour_BorderOutline);
  const int32_t x1 = left + g_TQDisplay_LeftBorder - 1, x2 = left + p.client.right - g_TQDisplay_RightBorder;
  if (D < NH) GFX_Rectangle(x1, -(D - 1), x2 - x1, -(NH - B - (D - 1)), 1);
  if (NH < p.client.bottom - g_TQDisplay_BottomBorder) {
    GFX_Move(x1, 0);
    GFX_Draw(x2, 0, 1);
  }
}

}  // namespace

void drawWaveviewNotationArea(TQWaveviewPaint& p) {
  if (p.notationHeight <= 0) return;
  TQColourScope keep;
  Font_SetFont(musicfont::kFamilyNumber, 0, g_TQDisplay_VLineGap * 108 / 10);
  const int32_t NH = p.notationHeight, D = g_TQDisplay_NotationDividerHeight;
  const int32_t pinnedLeft = g_TQDisplay_LeftBorder - p.rect.left;
  const int32_t clientWidth = p.client.right - p.client.left;

  timeRangeForEmptyTrack(p);
  Wimp_SetColour(g_TQColour_SeqNotation_Background);
  fillRows(pinnedLeft, clientWidth, D - 1, NH - g_TQDisplay_GeneralBorder + 1);
  currentTrackBand(pinnedLeft, clientWidth);
  const SelectionEdges edges = drawSelectionBand(p);
  drawBands(p);
  drawSelectionEdges(p, edges);
  drawMultiTrackWake(p);
  drawMargins(p);
  drawJumpButtons(p);
  drawBorders(p);
  TQDrawButtonBarBackground(waveviewSubTB, waveviewSubTBn, kSubToolbarBar, pinnedLeft, D);
  TQDrawButtons(waveviewSubTB, waveviewSubTBn, kSubToolbarBar, pinnedLeft, D);
  drawSmallestNoteSlider(p);
}
