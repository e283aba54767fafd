// Stave line tables and stave positions; see stave_geometry.h.
#include "score/doc/stave_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"

// Works out where the lines of a stave run across a page image and turns line numbers and note
// positions into pixel rows. CreateStaveYData fills the page's table for one stave with offsets
// from y1, and GetStaveYL reads it, building it first when lineTableValid is 0. The position
// functions add y1 back and step outside the stave in half gaps from calcStaveGapDbl. Nothing here
// clears lineTableValid, so a changed stave keeps its old rows until the flag is 0 again or
// CreateStaveYData is called directly.
int32_t smallstavethreshold[7] = {0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr int kWeakColumns = 128;        // weak columns before a line counts as irregular
constexpr int kWeakColumnsDotted = 640;  // the same on a page printed with dotted lines

double cubic(double p0, double p1, double p2, double p3, double t) {
  const double u = 1.0 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// One bit per pixel, lowest bit leftmost: x = 10 is bit 2 of byte 1. ink() does not check its
// arguments, so callers must keep x and y inside width and height.
struct Image {
  const uint8_t* pixels = nullptr;
  int rowBytes = 0;
  int width = 0;
  int height = 0;
  bool ink(int x, int y) const { return (pixels[int64_t(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1; }
};

// Takes the smallest of the sizes known from the sprite, its row length and imageInfo, so that
// ink() stays within the rows; sizes of 0 or less are ignored.
bool imageOf(readscanattr* page, Image* out) {
  SpriteView view{};
  if (!selectSprite(page->image, page->imageName, &view)) return false;
  out->pixels = view.pixels;
  out->rowBytes = view.rowBytes;
  out->height = view.height;
  out->width = std::min<int>(view.widthPixels > 0 ? view.widthPixels : view.rowBytes * 8, view.rowBytes * 8);
  if (page->imageInfo.width > 0) out->width = std::min<int>(out->width, page->imageInfo.width);
  if (page->imageInfo.height > 0) out->height = std::min<int>(out->height, page->imageInfo.height);
  return true;
}

// Only openScan can count as dotted; another page gets the ordinary weak-column limit.
bool shownPageIsDotted(const readscanattr* page) {
  return page == &openScan && currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanFlagDotted);
}

}  // namespace

// staveNumber has no source here and stays 0, so a round trip through StaveData loses it.
stave staveFromStaveData(const StaveData& s) {
  stave t{};
  t.x1 = s.x1;
  t.x2 = s.x2;
  t.y1 = s.y1;
  t.y2 = s.y2;
  t.nlines = s.nlines;
  t.lineThickness = s.lineThickness;
  t.topSlope = s.topSlope;
  t.group = s.group;
  t.bendX = s.bendX;
  t.bendY = s.bendY;
  t.rightY = s.rightY;
  t.kind = s.kind;
  t.lineGap = s.lineGap;
  t.gapX1 = s.gapX1;
  t.gapX2 = s.gapX2;
  return t;
}

StaveData staveDataFromStave(const stave& t) {
  StaveData s{};
  s.x1 = t.x1;
  s.x2 = t.x2;
  s.y1 = t.y1;
  s.y2 = t.y2;
  s.nlines = t.nlines;
  s.lineThickness = t.lineThickness;
  s.topSlope = t.topSlope;
  s.group = t.group;
  s.bendX = t.bendX;
  s.bendY = t.bendY;
  s.rightY = t.rightY;
  s.kind = t.kind;
  s.lineGap = t.lineGap;
  s.gapX1 = t.gapX1;
  s.gapX2 = t.gapX2;
  return s;
}

// On false the two outputs are left untouched.
bool GetImagePtr(readscanattr* page, uint8_t** pixels, int32_t* rowBytes) {
  SpriteView view{};
  if (!page || !selectSprite(page->image, page->imageName, &view)) return false;
  *pixels = view.pixels;
  *rowBytes = view.rowBytes;
  return true;
}

void CreateStaveYData(const stave* s, int index, readscanattr* page) {
  if (index < 0 || index >= kMaxPageStaves || !page) return;
  int16_t(*table)[kLineColumns] = page->lineY[index];
  const int x1 = s->x1, x2 = s->x2, y1 = s->y1;
  const int lines = std::min<int>(s->nlines, kMaxStaveLines);

  // Model of the top line: a cubic Bézier through the bend point.
  int16_t model[kLineColumns];
  if (x2 > x1) {
    int p1x = static_cast<int>(0.5 * x1 + 0.5 * s->bendX);
    if (p1x <= x1) p1x = x1 + 1;
    int p2x = static_cast<int>(0.5 * s->bendX + 0.5 * x2);
    if (p2x >= x2) p2x = x2 - 1;
    // Both inner control points share this y, pushed a third beyond the bend so that the curve
    // meets bendY at t = 0.5. With y1 = 100, rightY = 110 and bendY = 115, c is 118 and the curve
    // there is 114.75.
    const int c = s->bendY + static_cast<int>((s->bendY - (y1 + s->rightY) / 2) * 0.333333);
    const double step = (x2 - x1) / 1024.0;
    int last = -1;
    // t runs slightly past 1 so that truncation of x cannot leave the last columns without a
    // sample.
    for (int k = 1; k / 1024.0 <= 1.01; ++k) {
      const double t = k / 1024.0;
      const int x = static_cast<int>(cubic(x1, p1x, p2x, x2, t));
      const int16_t y = static_cast<int16_t>(static_cast<int>(cubic(y1, c, c, s->rightY, t)));
      const double column = (x - x1) / step;
      const int upTo = static_cast<int>(std::floor(std::min(column, 1023.0)));
      // One sample fills every column since the previous one, so a step wider than a column leaves
      // no hole.
      for (int col = last + 1; col <= upTo; ++col) model[col] = static_cast<int16_t>(y - y1);
      last = std::max(last, std::min(1023, static_cast<int>(column)));
    }
    if (last < 0) {
      model[0] = 0;
      last = 0;
    }
    for (int col = last + 1; col < kLineColumns; ++col) model[col] = model[last];
  } else {
    std::fill(model, model + kLineColumns, 0);
  }
  std::copy(model, model + kLineColumns, table[0]);

  const double L = lines >= 2 ? double(s->y2 - y1) / (lines - 1) : 10.0 * s->lineThickness;
  // Leaves before lineTableValid is set, though row 0 already holds the model.
  if (lines < 1 || L < 1) return;

  for (int j = 1; j < lines; ++j)
    for (int col = 0; col < kLineColumns; ++col) table[j][col] = static_cast<int16_t>(model[col] + int(j * L));
  page->irregularLines[index] = 0;

  Image image;
  // Without an image the model rows stand as they are and are still marked valid below.
  if (imageOf(page, &image) && x2 > x1) {
    const double R = 2 * L;
    const int V = static_cast<int>(2 * L);
    const int weakLimit = shownPageIsDotted(page) ? kWeakColumnsDotted : kWeakColumns;
    for (int j = 0; j < lines; ++j) {
      int Y = y1 + table[j][0];
      int weak = 0;
      int previousU = 0;
      for (int k = 0; k < kLineColumns; ++k) {
        const int xk = x1 + static_cast<int>(k * double(x2 - x1) / 1024);
        const int U = y1 + table[j][k];
        const int d = std::abs(Y - U);
        // The search reaches as far as the line has strayed from the model, otherwise dpi / 50 in
        // the first column and dpi / 200 after it: 6 and 1 rows at 300 dpi. The cap of a third of
        // the gap keeps it off the neighbouring line.
        int h = d >= 2 ? d : (k == 0 ? page->dpi / 50 : page->dpi / 200);
        if (h > L / 3) h = static_cast<int>(L / 3);
        int best = 0, first = -1, last = -1;
        for (int r = Y - h; r <= Y + h; ++r) {
          if (r < 0 || r >= image.height) continue;
          int run = 0, longest = 0, gaps = 0;
          for (int x = xk - V; x <= xk + V; x += 2) {
            if (x < 0 || x >= image.width) continue;
            if (image.ink(x, r)) {
              run += 2;
              gaps = 0;
              if (run > longest) longest = run;
              // Stopping here gives all rows with a long enough run the same length, 42 when R is
              // 40, so they tie and first to last spans them.
              if (longest > R) break;
            } else if (++gaps >= 2) {
              run = 0;
            }
          }
          if (longest > best) {
            best = longest;
            first = last = r;
          } else if (longest == best && first >= 0) {
            last = r;
          }
        }
        if (best < L / 2) ++weak;
        // A long run counts as the line only if the tied rows are no taller than the line
        // thickness, which rejects thick ink. Otherwise Y moves by the model's own change since
        // the last column.
        if (best > R && (last - first) <= s->lineThickness)
          Y = static_cast<int>(std::ceil((first + last) / 2.0));
        else if (k > 0)
          Y += U - previousU;
        // More than a whole gap from the model means the tracking is lost, so it starts again from
        // the model.
        if (std::abs(Y - U) > L) Y = U;
        table[j][k] = static_cast<int16_t>(Y - y1);
        // The model value has to be kept here because the table entry it came from was just
        // overwritten.
        previousU = U;
      }
      if (weak > weakLimit) page->irregularLines[index] = 1;
    }
  }

  // Spacing check between neighbouring lines.
  for (int j = 1; j < lines; ++j) {
    int64_t sum = 0;
    for (int col = 0; col < kLineColumns; ++col) sum += table[j][col] - table[j - 1][col];
    const int64_t mean = sum / kLineColumns;
    bool discard = false;
    for (int col = 0; col < kLineColumns && !discard; ++col) {
      const int spacing = table[j][col] - table[j - 1][col];
      // With a mean and L of 20, a spacing below 10 or above 30 discards the fit, while one below
      // 13 or above 26 only marks the stave irregular.
      if (spacing < mean / 2 || spacing > 3 * mean / 2 || spacing < L / 3 || spacing > 2 * L) {
        discard = true;
      } else if (spacing < 2 * mean / 3 || spacing > 4 * mean / 3) {
        page->irregularLines[index] = 1;
      }
    }
    // One bad pair sends all lines back to the model, including those that fitted well, so that
    // they stay parallel.
    if (discard) {
      for (int jj = 0; jj < lines; ++jj)
        for (int col = 0; col < kLineColumns; ++col) table[jj][col] = static_cast<int16_t>(model[col] + int(jj * L));
      page->irregularLines[index] = 1;
      break;
    }
  }
  page->lineTableValid[index] = 1;
}

// The result is relative to the stave's y1. With a table, x left or right of the stave takes the
// first or last column, and line is clamped to the table size, not to nlines.
int GetStaveYL(const stave* staves, int index, int line, int x, readscanattr* page) {
  const stave& s = staves[index];
  if (ReadingThread != 0 || currScan != -1) {
    if (index < 0 || index >= kMaxPageStaves) return 0;
    if (!page->lineTableValid[index]) CreateStaveYData(&s, index, page);
    int column = 0;
    if (s.x2 > s.x1) {
      const double c = (x - s.x1) / ((s.x2 - s.x1) / 1024.0);
      column = c < 0 ? 0 : c > 1023 ? 1023 : static_cast<int>(c);
    }
    return page->lineY[index][std::clamp(line, 0, kMaxStaveLines - 1)][column];
  }
  if (s.nlines < 1) return 0;
  return static_cast<int>(static_cast<float>(line) * (s.y2 - s.y1) / static_cast<float>(s.nlines));
}

int GetStaveY(const stave* staves, int index, int x, readscanattr* page) {
  return GetStaveYL(staves, index, 0, x, page);
}

// A stave of kind 2 borrows its gap, in this order: from the first five-line stave that is tall
// enough, the first lineGap of at least 1, the first stave with two or more lines, then dpi / 12.
// Other kinds divide their own height.
double calcStaveGapDbl(const stave* staves, int count, int index, readscanattr* page) {
  const stave& s = staves[index];
  if (s.kind != 2) return double(s.y2 - s.y1) / std::max(1, s.nlines - 1);
  if (count <= 0) return page->dpi / 12.0;
  for (int i = 0; i < count; ++i)
    if (staves[i].nlines == 5 && staves[i].y2 - staves[i].y1 >= smallstavethreshold[5])
      return (staves[i].y2 - staves[i].y1) / 4.0;
  for (int i = 0; i < count; ++i)
    if (staves[i].lineGap >= 1) return staves[i].lineGap;
  for (int i = 0; i < count; ++i) {
    if (staves[i].nlines == 2) return (staves[i].y2 - staves[i].y1) * 0.5;
    if (staves[i].nlines > 2) return double(staves[i].y2 - staves[i].y1) / (staves[i].nlines - 1);
  }
  return page->dpi / 12.0;
}

int calcStaveGapInt(const stave* staves, int count, int index, readscanattr* page) {
  return static_cast<int>(calcStaveGapDbl(staves, count, index, page) + 0.5);
}

namespace {

int clampToImage(int y, readscanattr* page) {
  if (y < 0) y = 0;
  // The bottom limit applies only outside reading, with a current image of known height; the top
  // limit holds regardless.
  if (ReadingThread == 0 && currScan != -1 && page->imageInfo.height > 0 && y >= page->imageInfo.height)
    y = page->imageInfo.height - 1;
  return y;
}

int halfSteps(int n, double half) { return static_cast<int>(static_cast<float>(n) * half); }

// Position on the grid of a five-line stave (kind 2): e counts half gaps
// with 4 the top line of the grid; `top` is the first e of the lines.
int gridPosition(const stave* staves, int index, int x, int e, int top, double half, readscanattr* page) {
  // Lines lie four steps apart here, so with top = 4 and two lines they are at e = 4 and 8, and e
  // = 10 is two half gaps below the last.
  const stave& s = staves[index];
  const int n = std::max<int>(1, s.nlines);
  auto Y = [&](int line) { return GetStaveYL(staves, index, std::clamp(line, 0, n - 1), x, page); };
  if (e <= top - 1) return s.y1 + Y(0) - halfSteps(top - e, half);
  if (e > 4 * n + top - 4) return s.y1 + Y(n - 1) + halfSteps(e - 4 * n - top + 4, half);
  const int q = (e - top) / 4, r = (e - top) % 4;
  if (r == 0) return s.y1 + Y(q);
  // Weights of the line above and the line below: one step under a line takes three quarters of
  // the upper, so offsets 0 and 40 give 10.
  static const double w[4][2] = {{1, 0}, {0.75, 0.25}, {0.5, 0.5}, {0.25, 0.75}};
  return static_cast<int>(s.y1 + w[r][0] * Y(q) + w[r][1] * Y(q + 1) + 0.5);
}

// Position of an ordinary stave: `top` is the position of its top line.
int linePosition(const stave* staves, int index, int x, int p, int top, double half, readscanattr* page) {
  // Lines lie two steps apart: with top = 4 and five lines the last is at 12, and position 14 is
  // two half gaps below it. Odd steps between lines take the midpoint, rounded up.
  const stave& s = staves[index];
  const int n = std::max<int>(1, s.nlines);
  auto Y = [&](int line) { return GetStaveYL(staves, index, std::clamp(line, 0, n - 1), x, page); };
  if (p <= top - 1) return s.y1 + Y(0) - halfSteps(top - p, half);
  if (p > 2 * n + top - 2) return s.y1 + Y(n - 1) + halfSteps(p - 2 * n - top + 2, half);
  const int a = (p - top) / 2;
  if ((p - top) % 2 == 0) return s.y1 + Y(a);
  return s.y1 + static_cast<int>(std::ceil((Y(a) + Y(a + 1)) / 2.0));
}

}  // namespace

int GetBSStaveYL(const stave* staves, int count, int index, int x, int position, readscanattr* page) {
  const stave& s = staves[index];
  const double half = calcStaveGapDbl(staves, count, index, page) / 2;
  int y;
  if (s.kind != 2) {
    y = linePosition(staves, index, x, position, 4, half, page);
  } else {
    // The shift places few lines as on a five-line stave with lines at 4, 6, 8, 10 and 12: a
    // single line falls on 8, two lines on 6 and 10.
    const int e = s.nlines == 1 ? position - 4 : s.nlines == 2 ? position - 2 : position;
    y = gridPosition(staves, index, x, e, 4, half, page);
  }
  return clampToImage(y, page);
}

// Same scheme as GetBSStaveYL with the top line at 11, but without its shift for one and two
// lines.
int GetNHStaveYL(const stave* staves, int count, int index, int x, int position, readscanattr* page) {
  const stave& s = staves[index];
  const double half = calcStaveGapDbl(staves, count, index, page) / 2;
  const int y = s.kind != 2 ? linePosition(staves, index, x, position, 11, half, page)
                            : gridPosition(staves, index, x, position, 11, half, page);
  return clampToImage(y, page);
}

int getStaveInSystemFromAbsoluteStave(const stave* staves, int count, int n) {
  if (count <= 0) return 0;
  int inSystem = 0;
  const int last = std::min(n, count - 1);
  // The count restarts where group changes, so staves of a system must be adjacent. An n past the
  // end is treated as the last stave.
  for (int i = 1; i <= last; ++i) inSystem = staves[i].group == staves[i - 1].group ? inSystem + 1 : 0;
  return inSystem;
}
