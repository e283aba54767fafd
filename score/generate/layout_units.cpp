// Units of the system layout (see layout_units.h).
#include "score/generate/layout_units.h"

#include "score/doc/page_state.h"
#include "score/generate/layout_state.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kDefaultDpi = 300;       // a generated page
constexpr double kNominalStave = 6.0;  // mm, the stave the layout widths are stated for
constexpr double kStaveScale = 0.75;

}  // namespace

// Falls back to 300 dpi while the scan has no resolution, giving about 11.81 pixels per mm.
double layoutPixelsPerMm() { return (readScan.dpi > 0 ? readScan.dpi : kDefaultDpi) / kMmPerInch; }

// Rounding to float first can lift a product a hair under a whole pixel onto it before truncation.
int mmToPixels(double mm) { return static_cast<int>(static_cast<float>(mm * layoutPixelsPerMm())); }

double layoutLengthToPixels(double mm) {
  return mm * layoutPixelsPerMm() * kStaveScale * g_staveHeight / kNominalStave;
}

int16_t layoutXToPixels(const QuilloraObjects* objects, double x) {
  const double left = objects && objects->staves ? objects->staves[0].x1 : 0.0;
  const double pixels = x * layoutPixelsPerMm();
  // Only the distance from the left edge is scaled, so that edge maps to itself: at 300 dpi and a
  // 6 mm stave, left 295 and x 35 mm give 295 + 118.4 * 0.75, truncated to 383.
  return static_cast<int16_t>(left + (pixels - left) * kStaveScale * g_staveHeight / kNominalStave);
}

bool addAttachment(appenditure* attached, int16_t* nAttached, int kind, int32_t ref) {
  // Refuses before writing, so a full list stays unchanged.
  if (!attached || !nAttached || *nAttached < 0 || *nAttached >= kMaxAttached) return false;
  appenditure& a = attached[(*nAttached)++];
  a = appenditure{};
  a.kind = static_cast<int16_t>(kind);
  a.ref = ref;
  return true;
}
