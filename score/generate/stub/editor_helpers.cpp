// Stand-in for the editor's stave-group helpers (see editor_helpers.h),
// kept until the editor's record-level layer lands.
#include "score/generate/stub/editor_helpers.h"

#include "score/doc/page_state.h"

int SlightShift = 1;
int smSlightShift = 1;
float flSlightShift = 1.0f;

namespace {

// A distance made even (odd values grow by one), halved, at least 1.
int evenHalf(int v) {
  if (v % 2 != 0) ++v;
  v /= 2;
  return v < 1 ? 1 : v;
}

}  // namespace

int getStavefromGroup(const stave* staves, int count, int first, int number) {
  if (!staves || first < 0 || first >= count) return -1;
  const int16_t group = staves[first].group;
  for (int i = first; i < count && staves[i].group == group; ++i)
    if (staves[i].staveNumber == number + 1) return i;
  return -1;
}

void setSlightShift(const stave* staves, int index) {
  const stave& s = staves[index];
  if (s.kind == 2) {
    // A stave whose gap is not given by its own lines: scale by the page.
    const int r = readScan.dpi;
    SlightShift = evenHalf(r / 100);
    smSlightShift = evenHalf(r / 200);
    flSlightShift = static_cast<float>(r) / 100.0f;
    return;
  }
  const int h = s.y2 - s.y1;
  const int percent = (s.kind == 1 && s.nlines == 6) ? 3 : 4;
  SlightShift = evenHalf(h * percent / 50);
  smSlightShift = evenHalf(h * percent / 100);
  flSlightShift = static_cast<float>(h * percent) / 100.0f;
}
