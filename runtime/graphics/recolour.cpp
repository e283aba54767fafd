// Palette swaps and exclusive-or drawing in window coordinates (see
// recolour.h).
#include "runtime/graphics/recolour.h"

#include <algorithm>

#include "platform/toolbox/qd_recolour.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/draw_lock.h"
#include "runtime/windows.h"

namespace {

constexpr int kPaperEntry = 0;  // the page colour the inks are mixed with

bool InPalette(int n) { return n >= 0 && n < kPaletteColourCount; }

int16_t Cut(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

void changeBlockColour(int x0, int y0, int x1, int y1, int from, int to, tb::GrafPtr port) {
  if (!InPalette(from) || !InPalette(to) || x0 == x1 || y0 == y1) return;
  if (!port) port = GlobalDC ? GlobalDC : tb::GetPort();
  if (!port) return;
  GFX_DrawLock lock;
  const tb::Rect r{Cut(-std::max(y0, y1)), Cut(std::min(x0, x1)), Cut(-std::min(y0, y1)), Cut(std::max(x0, x1))};
  tb::RecolourByMix(port, r, PaletteColour[kPaperEntry], PaletteColour[from], PaletteColour[to]);
}

void setEORCol(int colour, int mode) {
  if (!InPalette(colour) || !InPalette(mode) || !tb::GetPort()) return;
  const RGBColor a = PaletteColour[colour], b = PaletteColour[mode];
  // The pen's exclusive-or flips the bits that are clear in the fore
  // colour: the complement of a ^ b turns b into a and a into b.
  const RGBColor flip{static_cast<uint16_t>(~(a.red ^ b.red)), static_cast<uint16_t>(~(a.green ^ b.green)),
                      static_cast<uint16_t>(~(a.blue ^ b.blue))};
  CurrColour = a;
  tb::RGBForeColor(flip);
  tb::PenMode(tb::patXor);
}
