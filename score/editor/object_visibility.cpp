// Scrolling the score window to a drawn object (see object_visibility.h).
#include "score/editor/object_visibility.h"

#include <algorithm>
#include <cmath>

#include "runtime/windows.h"
#include "score/editor/editor_calls.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/renderer_state.h"

namespace {

// The scroll that centres lo-hi in a visible span, within 0 and max.
int centred(int lo, int hi, int span, int max) { return std::clamp((lo + hi) / 2 - span / 2, 0, std::max(max, 0)); }

// A plain cast would wrap a far-off edge to the other side of the screen: 40000 would become
// -25536, where the clamp gives 32767.
int16_t clamp16(long v) { return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// Each axis is judged by itself, so a box hidden only sideways leaves the vertical scroll alone.
// With hScroll 0, width 800 and hMax 500, a box from 900 to 1000 asks for 950 - 400 = 550 and gets
// 500. The moved flag says that centring was chosen, even if the clamp gives back the old scroll.
ObjectScroll scrollToShow(int x1, int y1, int x2, int y2, bool force, int hScroll, int vScroll, int visibleWidth,
                          int visibleHeight, int hMax, int vMax) {
  ObjectScroll s{hScroll, vScroll, false};
  if (force || x1 < hScroll || x2 >= hScroll + visibleWidth) {
    s.h = centred(x1, x2, visibleWidth, hMax);
    s.moved = true;
  }
  if (force || y1 < vScroll || y2 >= vScroll + visibleHeight) {
    s.v = centred(y1, y2, visibleHeight, vMax);
    s.moved = true;
  }
  return s;
}

void ensureObjectVisible(int index, bool force, tb::Rect* out) {
  // A bad index returns before out is written, so the caller's rectangle keeps its old contents.
  if (index < 0 || index >= ndrawndata) return;
  const DrawnEntry& e = drawndata[index];
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  const int x1 = static_cast<int>(std::lround(e.x1 * zoom)), x2 = static_cast<int>(std::lround(e.x2 * zoom));
  const int y1 = static_cast<int>(std::lround(e.y1 * zoom));
  int y2 = static_cast<int>(std::lround(e.y2 * zoom));
  const int strip = CScoreRenderer::OutImageHeight() != kNoOutimageStrip ? ScoreRenderer_GetScanWinHeight() : 0;
  // The strip lengthens the box and the vertical limit alike: a strip of 60 puts the centre 30
  // lower and allows 60 more scroll.
  y2 += strip;
  double width = 0, height = 0;
  CScoreRenderer::GetOutputMWinDimensions(&width, &height);
  const ObjectScroll s = scrollToShow(x1, y1, x2, y2, force, outputHScroll, outputVScroll, static_cast<int>(width),
                                      static_cast<int>(height), outputHMax, outputVMax + strip);
  if (s.moved) {
    Editor_Calls().scrollScoreWindow(s.h, s.v);
    Window_ForceWholeRedraw(outputWin);
    UpdateWindow(outputWin);
  }
  if (!out) return;
  RECT window{};
  GetWindowRect(outputWin, &window);
  // The scroll globals are read here, after the scroll call, rather than taken from s.
  const long left = window.left - outputHScroll, top = window.top - outputVScroll;
  *out = tb::Rect{clamp16(top + y1), clamp16(left + x1), clamp16(top + y2), clamp16(left + x2)};
}
