// The window redraw dispatch and the text colour map (see window_redraw.h).
// The score window goes to the page walk (page_walk.h); the windows whose
// owners sit above the renderer are drawn through render_calls.h.
#include "score/render/window_redraw.h"

#include "score/doc/page_image_window.h"

#include <algorithm>

#include "score/render/page_image_strip.h"
#include "score/render/page_walk.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"

int32_t bminx = 0, bmaxx = 0, bminy = 0, bmaxy = 0;

namespace {

// RECT's wider coordinates are narrowed to 16 bits, so they must fit that range to survive the
// cast.
tb::Rect ToRect(const RECT& r) {
  return tb::Rect{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left), static_cast<int16_t>(r.bottom),
                  static_cast<int16_t>(r.right)};
}

// The test on known keeps a null window from matching a window variable that is still null.
bool IsWindow(tb::WindowRef window, tb::WindowRef known) { return known && window == known && !IsNoWindow(window); }

}  // namespace

// With a strip 100 high and y at 40, the result is 40 - 100 - 26 = -86.
int ScoreWindowOriginY(int y) { return y - ScoreRenderer_GetScanWinHeight() - kScoreBelowStrip; }

void WindowRedrawRect(tb::WindowRef window, int x, int y, tb::GrafPtr port, const RECT& bounds) {
  // Kept unshrunk so that the clip can be set back to the caller's full bounds after drawing.
  const RECT given = bounds;
  RECT area = bounds;
  const bool clipped = IsWindow(window, scannedWin) || IsWindow(window, outputWin);
  if (clipped) {
    // The scroll bars are never painted over.
    RECT client{};
    GetClientRect(window, &client);
    area.right = std::min(area.right, client.right - kRedrawScrollBarAllowance);
    area.bottom = std::min(area.bottom, client.bottom - kRedrawScrollBarAllowance);
    tb::ClipRect(ToRect(area));
  }
  bminx = area.left;
  bmaxx = area.right;
  // Negating swaps the ends: top 10 and bottom 200 give bminy -200 and bmaxy -10, so the minimum
  // stays below the maximum.
  bminy = -area.bottom;
  bmaxy = -area.top;
  paint_rect = area;

  IScoreRenderCalls& calls = ScoreRender_Calls();
  if (IsWindow(window, scannedWin)) {
    RedrawScanned(x, y, port, area);
  } else if (IsWindow(window, outimageWin)) {
    const tb::Rect r = ToRect(area);
    RedrawOutImage(x, y, port, &r);
  } else if (IsWindow(window, outputWin)) {
    tb::Rect r = ToRect(area);
    RedrawOutput(x, ScoreWindowOriginY(y), port, &r, false, nullptr);
  } else if (IsWindow(window, detailWin)) {
    calls.RedrawDetail(x, y);
  } else if (IsWindow(window, rhythmerrorWin)) {
    calls.RedrawRhythmError(x, y);
  }
  // Undoes the narrowed clip, which would otherwise still cut off later drawing at the scroll
  // bars.
  if (clipped) tb::ClipRect(ToRect(given));
  if (IsWindow(window, TQMeterWin)) calls.RedrawTQMeter(x, y);
  // The instrument training window draws nothing in this program.
}

void settrans(int colour, char* map, bool firstAsSecond, const char* base) {
  map[0] = base[0];
  map[2] = base[2];
  map[1] = firstAsSecond ? base[0] : base[1];
  if (colour == HLightCol) {
    // An index outside the palette falls back to the score ink, so base is not read past its
    // entries.
    const int highlight = HLightCol >= 0 && HLightCol < kPaletteColourCount ? HLightCol : kScoreInk;
    for (int i = 3; i < 8; ++i) map[i] = base[highlight];
  } else if (colour == kScoreInk || !ViewShadeUnhighlightedObjects() ||
             ScoreRender_Calls().PerformanceMode()) {
    for (int i = 3; i < 8; ++i) map[i] = base[i];
  } else {
    // Shading overrides firstAsSecond: entry 1 gets its own tone back, and the five ink entries
    // collapse to base[3].
    map[1] = base[1];
    for (int i = 3; i < 8; ++i) map[i] = base[3];
  }
}
