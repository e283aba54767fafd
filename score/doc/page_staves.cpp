// The staves drawn over the page image (see page_staves.h).
#include "score/doc/page_staves.h"

#include <algorithm>
#include <cmath>

#include "runtime/graphics/primitives.h"
#include "runtime/windows.h"
#include "score/doc/page_image_window.h"
#include "score/doc/stave_geometry.h"

namespace {

constexpr int kFirstColour = 15;
constexpr int kColumnStep = 16;
constexpr int kThinPen = 1, kThickPen = 3;

void ensureLineTable(const StaveData* s, int i) {
  if (i < 0 || i >= kMaxPageStaves || openScan.lineTableValid[i]) return;
  const stave st = staveFromStaveData(s[i]);
  CreateStaveYData(&st, i, &openScan);
}

// The line-table column of x: 1024 columns over the stave's length.
int columnOf(const StaveData& s, int x) {
  const int length = s.x2 - s.x1;
  if (length == 0) return 0;
  const double column = (x - s.x1) / (length / double(kLineColumns));
  return std::clamp(static_cast<int>(std::trunc(column)), 0, kLineColumns - 1);
}

}  // namespace

int GetStaveY2L(const StaveData* s, int i, int line, int x) {
  if (!s || i < 0 || i >= kMaxPageStaves) return 0;
  ensureLineTable(s, i);
  line = std::clamp(line, 0, kMaxStaveLines - 1);
  return s[i].y1 + openScan.lineY[i][line][columnOf(s[i], x)];
}

int GetStaveY2(const StaveData* s, int i, int x) { return GetStaveY2L(s, i, 0, x); }

bool withinStaffVertically(int x, int y, const StaveData* s, int i, float z, bool flat) {
  const StaveData& t = s[i];
  double top, bottom;
  if (flat) {
    const int offset = (x - t.x1) * t.topSlope / 4096;
    top = t.y1 + offset;
    bottom = t.y2 + offset;
  } else {
    top = GetStaveY2(s, i, x);
    bottom = top + t.y2 - t.y1;
  }
  if ((bottom - top) * z < 4) {
    const double middle = (top + bottom) / 2;
    top = std::trunc(middle - 4 / z);
    bottom = std::trunc(middle + 4 / z);
  }
  return top - 1 / z <= y && y <= bottom - 1 / z;
}

int getStaveColour(int, bool selected) {
  if (currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanFlagFromStaveFile))
    return g_UneditableStaveColour;
  return selected ? g_NormalStaveSelectedColour : g_NormalStaveColour;
}

void drawStave(const StaveData* s, int i, int ox, int oy, float sx, float sy, int pen) {
  ensureLineTable(s, i);
  const StaveData& t = s[i];
  auto X = [&](int x) { return ox + static_cast<int>(x * sx); };
  auto Y = [&](int y) { return oy - static_cast<int>(y * sy); };
  const int lines = std::clamp<int>(t.nlines, 0, kMaxStaveLines);
  for (int l = 0; l < lines; ++l) {
    const int16_t* row = openScan.lineY[i][l];
    GFX_Move(X(t.x1), Y(t.y1 + row[0]));
    for (int column = 1; column < kLineColumns; column += kColumnStep) {
      const int x = t.x1 + column * (t.x2 - t.x1) / kLineColumns;
      GFX_Draw(X(x), Y(t.y1 + row[column]), pen);
    }
    GFX_Draw(static_cast<int>(t.x2 * sx - 1) + ox, Y(t.y1 + row[kLineColumns - 1]), pen);
  }
  GFX_ThickLine(X(t.x1), Y(t.y1), X(t.x1), Y(t.y2), pen);
  GFX_ThickLine(X(t.x2), Y(t.rightY), X(t.x2), Y(t.rightY + t.y2 - t.y1), pen);
}

void drawStaves(int ox, int oy, const sprite_scalefactors* factors) {
  const float sx = factors ? float(factors->xmul) / float(std::max(1, factors->xdiv)) : scannedZoom / 100.0f;
  const float sy = factors ? float(factors->ymul) / float(std::max(1, factors->ydiv)) : scannedZoom / 100.0f;
  Wimp_SetColour(kFirstColour);
  const int n = std::clamp<int>(openScan.nstaves, 0, kMaxPageStaves);
  for (int i = 0; i < n; ++i) {
    Wimp_SetColour(getStaveColour(0, false));
    ensureLineTable(openScan.staves, i);
    const bool thin = factors || openScan.irregularLines[i];
    drawStave(openScan.staves, i, ox, oy, sx, sy, thin ? kThinPen : kThickPen);
  }
  Wimp_SetColour(kFirstColour);
}
