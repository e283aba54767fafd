// notation_margin.cpp - the left margin of a notated track and the arrows
// to the notes outside the shown range (see notation_margin.h). The margin
// is pinned to the window: its glyphs end where time 0 begins, whatever the
// horizontal scroll.
#include "waveview/notation_margin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/generate/clef_choice.h"
#include "score/render/renderer_state.h"
#include "song/bars.h"
#include "song/note_queries.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/notation_glyphs.h"
#include "waveview/paint.h"
#include "waveview/paint_frame.h"
#include "waveview/scrolling.h"
#include "waveview/staves.h"
#include "waveview/track_time.h"
#include "waveview/waveview_size.h"

// Paints the strip left of time 0 for a notated track, and the arrows that tell how far off unseen
// notes lie. The margin goes stave by stave: it takes the clef, measures the glyphs without
// drawing them, counts their widths back from the time origin to find where the stave begins, and
// then draws rightwards from there. Name, brace and selection marker belong to the first stave's
// pass. The stave start and click rectangles are overwritten by each stave painted, while the jump
// targets change only in a call for the current track.
int g_TQScoreStaveLeft = 0;
tb::Rect g_TQKeySigRect{};
tb::Rect g_TQTimeSigRect{};
int g_TQJumpToPrevNote = -1;
int g_TQJumpToNextNote = -1;

namespace {

constexpr uint32_t kDraggingTrack = 9;         // g_TQDraggingObject
constexpr int kThinnestPen = 0;
constexpr int kArrowFontSize = 10;  // points, "Helvetica"
constexpr int kTextLength = 256;
const RGBColor kConnectionGrey = RGB(128, 128, 128);

// The GFX calls take y upwards, so screen y is negated: a line from 40 to 72 runs from -40 to -72.
void vline(int x, int top, int bottom) {
  GFX_Move(x, -top);
  GFX_Draw(x, -bottom, kThinnestPen);
}

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
int16_t clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The vector layer to draw with: the caller's, or one on the current port.
class VectorLayer {
 public:
  // A caller's Graphics leaves own_ null, so the destructor's delete does nothing to it.
  explicit VectorLayer(MacGdiplus::Graphics* g) : own_(g ? nullptr : new MacGdiplus::Graphics(tb::GetPort())) {
    g_ = g ? g : own_;
    g_->EnterQZContext();
    g_->SetSmoothingMode(g_TQDrawSmoothLines ? MacGdiplus::SmoothingModeAntiAlias : MacGdiplus::SmoothingModeNone);
  }
  // The context is left before the delete, because g_ and own_ can be the same object.
  ~VectorLayer() {
    g_->LeaveQZContext();
    delete own_;
  }
  // A copy would leave the context twice and delete own_ twice.
  VectorLayer(const VectorLayer&) = delete;
  VectorLayer& operator=(const VectorLayer&) = delete;
  MacGdiplus::Graphics* operator->() const { return g_; }

 private:
  MacGdiplus::Graphics* own_;
  MacGdiplus::Graphics* g_;
};

void fillTriangle(MacGdiplus::Graphics* g, RGBColor colour, int x0, int y0, int x1, int y1, int x2, int y2) {
  VectorLayer layer(g);
  MacGdiplus::SolidBrush brush(ColorFromRGBPlus(colour, 255));
  const Gdiplus::Point points[3] = {Gdiplus::Point(x0, y0), Gdiplus::Point(x1, y1), Gdiplus::Point(x2, y2)};
  layer->FillPolygon(&brush, points, 3);
}

}  // namespace

// The outline has 16 points: 0 to 3 run along the outer edge from the middle to the upper tip, 4
// to 7 back along the inner edge, 7 to 10 down the inner edge, 11 to 14 back up the outer one, and
// 15 repeats 0. With 50 across, point 0 stands about 7 pixels right of x (18 - 0.21506 * 50).
void drawTQBrace(int x, int y, double height, bool wide, RGBColor colour, MacGdiplus::Graphics* g) {
  // The upper half in unit coordinates, from the middle (y 0) to the tip.
  static const double kUpper[8][2] = {{-0.21506, 0.00485}, {0.13008, 0.31122}, {-0.388, 0.63138}, {0, 1},
                                      {0, 0.98621},        {-0.28144, 0.63772}, {0.07119, 0.26277}, {-0.20164, 0}};
  double unit[16][2];
  for (int i = 0; i < 8; ++i) unit[i][0] = kUpper[i][0], unit[i][1] = kUpper[i][1];
  // Point 8 mirrors kUpper[6] and point 14 kUpper[0]. kUpper[7] has y 0 and serves both halves as
  // point 7, so it is not repeated.
  for (int i = 8; i < 15; ++i) unit[i][0] = kUpper[14 - i][0], unit[i][1] = -kUpper[14 - i][1];
  unit[15][0] = unit[0][0], unit[15][1] = unit[0][1];
  // A tip has unit y 1, so scale is the distance in pixels from the middle to a tip.
  const double across = wide ? 80 : 50, scale = 59 * (height * BRACKET_SCALE_FACTOR / 260);
  Gdiplus::PointF p[16];
  for (int i = 0; i < 16; ++i) {
    p[i] = Gdiplus::PointF(static_cast<float>(unit[i][0] * across + x + 18), static_cast<float>(-unit[i][1] * scale + y));
    // Both edges reach unit x 0 at the tips. Moving the inner edge one pixel right keeps them
    // apart: point 3 is at x + 18, point 4 at x + 19.
    if (i >= 4 && i <= 10) p[i].X += 1;
  }
  VectorLayer layer(g);
  MacGdiplus::GraphicsPath path(MacGdiplus::FillModeWinding);
  path.StartFigure();
  path.AddBeziers(&p[0], 4);
  path.AddLine(p[4].X, p[4].Y);
  path.AddBeziers(&p[4], 4);
  path.AddBeziers(&p[7], 4);
  path.AddLine(p[11].X, p[11].Y);
  path.AddBeziers(&p[11], 4);
  path.AddLine(p[15].X, p[15].Y);
  path.CloseFigure();
  MacGdiplus::SolidBrush brush(ColorFromRGBPlus(colour, 255));
  MacGdiplus::Pen pen(ColorFromRGBPlus(colour, 255), 1.0f);
  layer->FillPath(&brush, &path);
  layer->DrawPath(&pen, &path);
}

void drawTQSelectedTrackMargin(unsigned track, MacGdiplus::Graphics* g, int clipLeft, RGBColor colour) {
  const int S = g_TQDisplay_TrackSpacing;
  // Centres a band of height S in the track: with S 60 and a track 180 high it starts 60 lower,
  // and the corners below stand at t + 24, t + 30 and t + 36.
  const int t = TQTrackY(track) + g_TQDisplay_NotationDividerHeight + (TQTrackHeight(track) - S) / 2 - notationVScroll;
  const int xm = g_TQDisplay_LeftBorder + 2 - clipLeft;
  const Gdiplus::Point corners[3] = {Gdiplus::Point(xm, t + 2 * S / 5), Gdiplus::Point(xm + S / 3, t + S / 2),
                                     Gdiplus::Point(xm, t + 3 * S / 5)};
  {
    // The block ends this layer before fillTriangle opens its own, so the two context pairs do not
    // nest.
    VectorLayer layer(g);
    MacGdiplus::Pen pen(ColorFromRGBPlus(colour, 255), 1.0f);
    for (int i = 0; i < 3; ++i)
      layer->DrawLine(&pen, corners[i].X, corners[i].Y, corners[(i + 1) % 3].X, corners[(i + 1) % 3].Y);
  }
  // Inset so that the outline stays visible: with S 60 the fill spans t + 26 to t + 34.
  fillTriangle(g, g_TQColour_SeqNotation_TrackSelected, xm + 1, t + 2 * S / 5 + 2, xm + S / 3 - 3, t + S / 2, xm + 1,
               t + 3 * S / 5 - 2);
}

void drawTQNotationMargin(unsigned track, int y, RGBColor colour, Clef* clefs, const ClefsForInstrument* instrument,
                          int transposition, int areaTop, int clipLeft, MacGdiplus::Graphics* g) {
  if (track >= std::min(tunewrightTracks.nTracks, kTQMaxTracks)) return;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  TQColourScope keep;
  const int gap = g_TQDisplay_VLineGap, spacing = g_TQDisplay_TrackSpacing;
  const int scroll = static_cast<int>(waveviewHScroll + 0.5f);
  const int x0 = waveviewTimeOrigin();
  // A track with nStaves 0 is drawn as one stave, so a non-null clefs needs at least one entry.
  const int nStaves = std::max<int>(1, t.nStaves);
  const TunewrightTrack& current = TQCurrentTrack();
  for (int s = 0; s < nStaves; ++s) {
    const int bandTop = y + s * spacing - notationVScroll;
    const int top = TQStaveTopLine(bandTop);
    const ClefInfo info = setupClefs(track, static_cast<unsigned>(s), t.keySignature,
                                     static_cast<int8_t>(transposition), instrument);
    const Clef clef = info.current;
    if (clefs) clefs[s] = clef;
    const RGBColor black = RGB(0, 0, 0);
    const int cw = drawClef(&clef, 0, bandTop, black, true);
    const int kw = drawKeySig(&clef, t.keySignature, 0, bandTop, black, true);
    // The time signature is the current track's, while the key is the drawn track's own.
    const int tw = drawTimeSig(current.timeSigNumerator, current.timeSigDenominator, 0, bandTop, black, true);
    // The 16 is the gaps of 4, 3 and 3 used below plus 6 left after the time signature. With x0
    // 200, scroll 1000 and widths 24, 10 and 20, xs is 1130 and sx 130 (clipLeft 0); the time
    // signature ends at 194.
    const int xs = static_cast<int>(x0 + waveviewHScroll - (cw + kw + 16 + tw));
    g_TQScoreStaveLeft = xs - scroll;
    const int sx = xs - scroll - clipLeft;  // on screen

    if (s == 0) {
      if (g_TQSelectedTrack[track]) drawTQSelectedTrackMargin(track, g, clipLeft, colour);
      const int middle = y - notationVScroll + nStaves * spacing / 2;
      const bool brace = nStaves >= 2;
      // The tips lie 18 right of the x given, thus at sx - 3, just left of the line that starts
      // the stave.
      if (brace) drawTQBrace(sx - 21, middle, nStaves * spacing - 11 * gap, false, colour, g);
      // One zeroed element more than the copy can fill, so a name of full length still ends in a
      // zero.
      char16_t name[kTQInstrumentNameLength + 1] = {};
      for (uint32_t i = 0; i < kTQInstrumentNameLength && t.instrumentName[i]; ++i)
        name[i] = static_cast<char16_t>(t.instrumentName[i]);
      // drawInstrumentName ends the name 4 pixels left of the x it is given.
      drawInstrumentName(name, (brace ? sx - 18 : sx - 3) + 4, middle + gap / 2, xs - 7 - scroll, colour);
    }
    Wimp_SetColour(colour);
    vline(sx, top, top + 4 * gap);
    if (s >= 1) {
      // Runs from just under the bottom line of the stave above, joining the staves of one track.
      vline(sx, top - spacing + 4 * gap + 1, top);
    } else if (track > 0 && g_TQDraggingObject != kDraggingTrack &&
               !(tunewrightTracks.track[track - 1].flags & kTQTrackWithoutRhythm)) {
      // The grey line links to the track above; it is left out while a track is dragged or if that
      // track has no rhythm.
      Wimp_SetColour(kConnectionGrey);
      vline(sx, top - spacing + 4 * gap + 1, top);
      Wimp_SetColour(colour);
    }
    if (s == 0 && TQFirstNotationTrack() == static_cast<int>(track))
      drawBarNumber(sx + 2, top - 3 * gap / 2 - 2, colour, g_TQLastDrawnStartTime);
    drawStavelines(sx, bandTop, x0 + scroll - xs, colour);

    const int clefX = sx + 4, keyX = clefX + cw + 3, timeX = keyX + kw + 3;
    drawClef(&clef, clefX, bandTop, colour, false);
    drawKeySig(&clef, t.keySignature, keyX, bandTop, colour, false);
    drawTimeSig(current.timeSigNumerator, current.timeSigDenominator, timeX, bandTop - 2, colour, false);
    const int bottom = areaTop + TQWaveviewNotationHeight();
    // The sides are top, left, bottom, right. The key's area takes in the 3 pixels after it, so it
    // has some width even when kw is 0, and it shares an edge with the time signature's.
    g_TQKeySigRect = {clamp16(areaTop), clamp16(keyX), clamp16(bottom), clamp16(keyX + kw + 3)};
    g_TQTimeSigRect = {clamp16(areaTop - 2), clamp16(keyX + kw + 3), clamp16(bottom), clamp16(timeX + tw + 3)};
  }
}

void drawTQDistanceToPrevNextNotes(unsigned track, int y, RGBColor colour, double shownStart, double shownEnd,
                                   bool inBars, int clientRight, MacGdiplus::Graphics* g) {
  if (track >= std::min(tunewrightTracks.nTracks, kTQMaxTracks)) return;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  const bool isCurrent = track == g_TQCurrentTrack;
  // Reset before the returns below, so a current track without notes keeps no old target.
  if (isCurrent) g_TQJumpToPrevNote = g_TQJumpToNextNote = -1;
  if (!t.notes || t.nNotes == 0) return;
  const double pps = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
  if (pps <= 0) return;
  // 64 pixels as seconds: 0.64 at 100 pixels per second. For a range of 10 to 20 a note then
  // counts as inside if it starts after 10.64 and ends before 19.36.
  const double m = 64.0 / pps;
  TQColourScope keep;
  Font_SetFont(tb::kFontHelvetica, 0, kArrowFontSize);
  Wimp_SetColour(colour);

  // The present notes with their times on the current track's axis.
  struct Shown {
    // The place in t.notes, which the jump targets need; positions in this list differ once a note
    // is left out.
    int index;
    double start, end;
  };
  std::vector<Shown> notes;
  for (uint32_t i = 0; i < t.nNotes; ++i)
    if (TQNotePresent(&t.notes[i], static_cast<int>(track), -1.0f))
      notes.push_back({static_cast<int>(i), scaleTimeForCurrentTrack(t.notes[i].startTime, track),
                       scaleTimeForCurrentTrack(t.notes[i].endTime, track)});
  const int count = static_cast<int>(notes.size());
  int p = -1, n = -1;
  for (int i = 0; i < count; ++i)
    if (notes[i].start > shownStart + m && notes[i].end < shownEnd - m) {
      if (p < 0) p = i;
      n = i;
    }
  if (p < 0) {
    // Nothing inside: the last note well before the range and the first
    // well after it.
    p = count;
    // A note that spans the whole range becomes both notes[p - 1] and notes[n + 1]; its distances
    // are not positive, so no arrow appears.
    for (int i = 0; i < count; ++i) {
      if (notes[i].end <= shownStart - m) n = i;
      if (notes[i].start >= shownEnd + m && p == count) p = i;
    }
  }
  const int gap = g_TQDisplay_VLineGap, yy = y - notationVScroll, x0 = waveviewTimeOrigin();
  // The distance is cut to a whole number, so 1.9 reads as 1 and takes the singular text, matching
  // the test against 2.
  auto label = [&](double d, char16_t* text) {
    short id = inBars ? (d >= 2 ? kTQBarsText : kTQOneBarText) : (d >= 2 ? kTQSecondsText : kTQOneSecondText);
    char16_t unit[kTextLength];
    UniLoadString(hInst, id, unit, kTextLength);
    _Uni_sprintf(text, kTextLength, u"%d%s", static_cast<int>(d), unit);
  };
  auto barAt = [](double time) { return static_cast<double>(TQGetBarAtTime(time, nullptr, nullptr, false)); };
  if (p > 0) {
    const Shown& before = notes[p - 1];
    const double d = inBars ? barAt(shownStart) - barAt(before.end) : shownStart - before.end;
    // Nearer than one bar or second there is no arrow, and the target stays -1.
    if (d >= 1) {
      char16_t text[kTextLength];
      label(d, text);
      Font_TextOut(x0 + gap + 11, yy + 22, text);
      const int tip = x0 + 5;
      fillTriangle(g, colour, tip, yy + 17, tip + gap, yy + 17 - gap, tip + gap, yy + 17 + gap);
      if (isCurrent) g_TQJumpToPrevNote = before.index;
    }
  }
  if (n + 1 < count) {
    const Shown& after = notes[n + 1];
    const double d = inBars ? barAt(after.start) - barAt(shownEnd) : after.start - shownEnd;
    if (d >= 1) {
      char16_t text[kTextLength];
      label(d, text);
      TextSize16 size{};
      int length = 0;
      while (text[length]) ++length;
      UniGetTextExtentPoint32(GlobalDC, text, length, &size);
      // Right-aligned by the measured width, ending 5 pixels before the arrow's base at
      // clientRight - 28 - gap.
      Font_TextOut(clientRight - gap - 33 - size.cx, yy + 22, text);
      const int tip = clientRight - 28;
      fillTriangle(g, colour, tip, yy + 17, tip - gap, yy + 17 - gap, tip - gap, yy + 17 + gap);
      if (isCurrent) g_TQJumpToNextNote = after.index;
    }
  }
}
