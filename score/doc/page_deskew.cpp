// Orientation, skew and rotation of page images (see page_deskew.h).
#include "score/doc/page_deskew.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/grey_levels.h"
#include "score/doc/page_progress.h"
#include "score/doc/page_turning.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_messages.h"

// Decides whether a page image lies on its side, measures its skew and turns its pixels. Both
// searches read pixels through an Image found by imageOf: run lengths choose between 0 and 90
// degrees, then GetSkewAngle narrows the angle by calling FindAngle four times with one shared
// score table. The two rotations share turnedGeometry and walkTurn, which go from each new pixel
// back to its source point. They replace and free the old areas, and readBack then refreshes
// openScan.imageName, by which the next imageOf finds its sprite. This flag makes RotateGreyImage
// keep a grey copy as well.
bool g_StoreGreyScaleImage = true;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// A slot is 1/20 degree wide, so 7296 slots with zero at 3648 cover -182.4 to 182.35 degrees.
constexpr int kAngleSlots = 7296;
constexpr int kAngleZero = 3648;  // slot of angle 0
constexpr int kWalkStep = 16;     // pixels between the samples of a line sum
constexpr int kBorderShare = 30;  // percent of ink that marks a scanner border

// An image as the orientation and skew searches read it.
struct Image {
  const uint8_t* pixels = nullptr;
  int64_t rowBytes = 0;
  int w = 0, h = 0;
  int depth = 2;
  int threshold = 1;
  const uint8_t* row(int y) const { return pixels + static_cast<int64_t>(y) * rowBytes; }
  bool ink(int x, int y) const {
    if (depth == 2) return (row(y)[x >> 3] >> (x & 7)) & 1;
    return row(y)[x] < threshold;
  }
  // The margins look at whole bytes as a one-bit image would.
  bool byteInk(int x, int y) const { return row(y)[x >> 3] != 0; }
};

// Fails when the named sprite isn't in the area, when its bits per pixel don't fit the depth asked
// for, or when it is empty; callers can then divide by width and height.
bool imageOf(const void* area, int depth, int threshold, Image* out) {
  SpriteView v{};
  if (!selectSprite(static_cast<sprite_areainfo*>(const_cast<void*>(area)), openScan.imageName, &v)) return false;
  const int bits = Sprite_BitsPerPixel(v.mode);
  if ((depth == 2 && bits != 1) || (depth == 256 && bits != 8) || (depth != 2 && depth != 256)) return false;
  *out = Image{v.pixels, v.rowBytes, v.widthPixels, v.height, depth, threshold};
  return out->w > 0 && out->h > 0;
}

// All four are positions in the image, not widths: right and bottom are counted from the left and
// top edge too.
struct Margins {
  int left, right, top, bottom;
};

// Margins inside dark scanner borders: the first column (row) from each
// side, within a quarter of the page, where fewer than 30 % of the bytes
// across it hold ink.
Margins marginsOf(const Image& im) {
  const int W = im.w, H = im.h;
  Margins m{};
  // The loop below visits H - 3 rows; the minimum of 1 avoids a division by zero on tiny images.
  const int rows = std::max(1, H - 3);
  auto columnShare = [&](int x) {
    int n = 0;
    for (int y = 1; y <= H - 3; ++y) n += im.byteInk(x, y);
    return n * 100 / rows;
  };
  auto rowShare = [&](int y) {
    int n = 0;
    for (int x = 0; x <= W - 3; x += 8) n += im.byteInk(x, y);
    // Each sampled byte stands for eight pixels, hence the factor 8 against a width in pixels.
    return n * 8 * 100 / std::max(1, W - 3);
  };
  if (W / 4 <= 8) {
    m.left = 8;
  } else {
    int x = 8;
    for (; x < W / 4; x += 8)
      if (columnShare(x) < kBorderShare) break;
    // One more step of 8 beyond the first light column clears the border: found at 16, the margin
    // is 24. If no column is light, x has run past the quarter and the two steps cancel: for W =
    // 100 it ends at 32, and so does the margin.
    m.left = (x < W / 4 ? x : x - 8) + 8;
  }
  {
    int x = W - 8;
    for (; x > 3 * W / 4; x -= 8)
      if (columnShare(x) < kBorderShare) break;
    // The same from the right: with W = 800 a light column at 792 gives 784, and a border that
    // never ends gives 600.
    m.right = x > 3 * W / 4 ? x - 8 : x;
  }
  if (H / 4 <= 8) {
    m.top = 8;
  } else {
    int y = 8;
    for (; y < H / 4; ++y)
      if (rowShare(y) < kBorderShare) break;
    m.top = y < H / 4 ? y + 8 : H / 4;
  }
  {
    int y = H - 8;
    for (; y > 3 * H / 4; --y)
      if (rowShare(y) < kBorderShare) break;
    m.bottom = y > 3 * H / 4 ? y - 8 : y;
  }
  return m;
}

// Ink run lengths along rows (across) or columns (down): chunks of k
// pixels hold ink when any of their pixels, or of the neighbouring row or
// column, is ink; runs of at least minRun chunks count. With progress the
// bar moves over the first half for rows, the second half for columns.
int64_t runCount(const Image& im, const Margins& m, int k, int minRun, bool down, bool progress) {
  int64_t count = 0;
  const int lineFrom = down ? m.left : m.top, lineTo = down ? m.right : m.bottom;
  const int from = down ? m.top : m.left, to = down ? m.bottom : m.right;
  const int lineEnd = down ? im.w : im.h;
  // Every fourth line is sampled; the look at both neighbours below makes up for part of those
  // skipped.
  for (int line = lineFrom; line < lineTo; line += 4) {
    if (progress && ((line - lineFrom) & 63) == 0 && lineEnd > 0)
      UpdateProgressDialog(static_cast<int>((down ? 50 : 0) + int64_t{std::clamp(line, 0, lineEnd)} * 50 / lineEnd));
    // The margins start at 8 even when the image is smaller than that, so lines outside it have to
    // be passed over.
    if (line < 0 || line >= lineEnd) continue;
    int64_t run = 0;
    for (int p = from; p <= to - k; p += k) {
      bool inked = false;
      for (int n = std::max(0, line - 1); n <= std::min(lineEnd - 1, line + 1) && !inked; ++n)
        for (int q = p; q < p + k && !inked; ++q) {
          if (q < 0 || q >= (down ? im.h : im.w)) continue;
          inked = down ? im.ink(n, q) : im.ink(q, n);
        }
      if (inked) {
        ++run;
      } else {
        // The length of the run is added, not 1, so long lines weigh more: with minRun 3, runs of
        // 2 and 5 chunks add 5.
        if (run >= minRun) count += run;
        run = 0;
      }
    }
    // A run that reaches the end of the line met no gap to close it and is counted here.
    if (run >= minRun) count += run;
  }
  return count;
}

bool pageAtRightAngle(const Image& im, int dpi, bool dotted) {
  const int D = dpi / 100;
  // Dotted staves need chunks wide enough to bridge the gaps between dots: 300 dpi gives 3 + 1 = 4
  // pixels. The inner minimum keeps k at 1 or more below 100 dpi, where D is 0 and the loop in
  // runCount would not advance.
  const int k = dotted ? D + std::max(1, D / 2) : 1;
  OpenPageProgress(kMsgProgressRightAngle);
  const Margins m = marginsOf(im);
  // The bar follows the first pass only; the second, run on a tie, leaves
  // it where it stands rather than moving it back.
  bool progress = true;
  // Long runs decide first, at 300 dpi 75 chunks; runs from 9 chunks are tried only when that pass
  // ends in a tie.
  for (const int minRun : {dpi / 4, dpi / 32}) {
    const int64_t across = runCount(im, m, k, std::max(1, minRun), false, progress);
    const int64_t down = runCount(im, m, k, std::max(1, minRun), true, progress);
    progress = false;
    // Compares across / w with down / h without dividing, so the page's shape doesn't tip the
    // result. On 2000 by 3000 pixels, 400 across beats 500 down, because 1200000 is more than
    // 1000000.
    if (across * im.h != down * im.w) return across * im.h < down * im.w;
  }
  return false;
}

struct Turned {
  int width, height;
  double x0, y0;  // source point of new pixel (0, 0)
  double cosine, sine;
};

// Computes the box that holds the turned page and the source point its top left pixel reads. At 90
// degrees an 800 by 1000 page becomes 1001 by 800 and starts at source point (800, 0); moving
// right in the new image then moves down the old one, and moving down moves left.
Turned turnedGeometry(double angle, int W, int H) {
  const double t = angle * kDegree;
  const double c = std::cos(t), s = std::sin(t);
  Turned g{};
  g.width = std::abs(static_cast<int>(W * c)) + std::abs(static_cast<int>((H + 1) * s));
  g.height = std::abs(static_cast<int>(W * s)) + std::abs(static_cast<int>((H + 1) * c));
  // The starting corner depends on the direction. A small positive angle starts above the source
  // (y0 negative), a small negative one to its left (x0 negative).
  if (t > 0) {
    const double a = std::numbers::pi / 2 - t;
    g.x0 = W * std::cos(a) * std::cos(a);
    g.y0 = -W * std::cos(a) * std::sin(a);
  } else {
    g.x0 = -H * c * std::sin(std::abs(t));
    g.y0 = H * std::sin(std::abs(t)) * std::sin(std::abs(t));
  }
  g.cosine = c;
  g.sine = s;
  return g;
}

// The new one-bit area of a turn; null when the turn has no pixels or the
// area cannot be had (message 446).
char* turnedArea(const Turned& g) {
  if (g.width <= 0 || g.height <= 0) return nullptr;
  return newPageSprite(g.width, g.height, kSpriteMode1Bit);
}

// Walks every new pixel of a turn: visit(x, y, X, Y, dx, dy) with the
// source point's whole and fractional parts (negative parts taken as 0),
// under the progress dialog.
template <class Visit>
void walkTurn(const Turned& g, Visit visit) {
  OpenPageProgress(kMsgProgressRotate);
  for (int y = 0; y < g.height; ++y) {
    PageProgressEvery64(y, g.height);
    // Each row starts from the geometry again, so the rounding errors of the repeated additions
    // below don't build up from row to row.
    double sx = g.x0 - y * g.sine, sy = g.y0 + y * g.cosine;
    for (int x = 0; x < g.width; ++x, sx += g.cosine, sy += g.sine) {
      const int X = sx < 0 ? 0 : static_cast<int>(sx), Y = sy < 0 ? 0 : static_cast<int>(sy);
      const double dx = sx < 0 ? 0 : sx - X, dy = sy < 0 ? 0 : sy - Y;
      visit(x, y, X, Y, dx, dy);
    }
  }
}

// The mix of the four source values around a point.
double mix(double a, double b, double c, double d, double dx, double dy) {
  // The corners go round the square: (X, Y), (X, Y + 1), (X + 1, Y + 1), (X + 1, Y). The weights
  // add up to 1: dx = 0.25 and dy = 0.5 give 0.375, 0.375, 0.125 and 0.125.
  return a * (1 - dx) * (1 - dy) + b * (1 - dx) * dy + c * dx * dy + d * dx * (1 - dy);
}

// It can only set bits, so the rows have to start out as paper.
void setInk(uint8_t* rows, int64_t rowBytes, int x, int y) {
  rows[y * rowBytes + (x >> 3)] |= static_cast<uint8_t>(1 << (x & 7));
}

// Must run after a new area is put in place: imageOf looks sprites up by this name, and the stored
// size and mode would otherwise still describe the old image. The name is cut to 12 characters.
void readBack(sprite_areainfo* image, readscanattr& page) {
  Sprite_GetName(reinterpret_cast<sprite_area*>(image), page.imageName, 1);
  page.imageName[12] = 0;
  sprite_info info{};
  Sprite_ReadInfo(reinterpret_cast<sprite_area*>(image), page.imageName, &info);
  page.imageInfo.width = info.width;
  page.imageInfo.height = info.height;
  page.imageInfo.mode = info.mode;
}

}  // namespace

double& SkewScores::at(double angle) {
  const long slot = std::lround(angle * 20.0) + kAngleZero;
  return score[static_cast<size_t>(std::clamp<long>(slot, 0, kAngleSlots - 1))];
}

bool IsAtRightAngle(const void* area, int depth, int threshold, bool dotted) {
  Image im;
  if (!imageOf(area, depth, threshold, &im)) return false;
  return pageAtRightAngle(im, openScan.dpi, dotted);
}

// False means either that the page already stands upright, that its image could not be read, or
// that the turn failed.
bool AutoRotate90() {
  if (!IsAtRightAngle(openScan.image, 2, 1, g_DottedStaves)) return false;
  return Rotate90();
}

// Sums the pixels along one slanted line at distance across from the origin, sampling every 16
// pixels from the point along outwards in both directions. The backward walk begins one step away,
// so the middle sample isn't counted twice.
double GetH(double cosine, double sine, double across, bool* out, const uint8_t* pixels, int64_t rowBytes,
            int width, int height, double along, bool vertical, int depth) {
  int64_t sum = 0;
  auto walk = [&](double from, double step) {
    for (double t = from;; t += step) {
      const int x = static_cast<int>(t * cosine - across * sine);
      const int y = static_cast<int>(t * sine + across * cosine);
      // The sign has to be tested on the unrounded value: the cast turns -0.5 into 0, which would
      // look like a point inside the image.
      const double fx = t * cosine - across * sine, fy = t * sine + across * cosine;
      const bool outX = fx < 0 || x >= width, outY = fy < 0 || y >= height;
      if (outX || outY) {
        // Leaving through the edges the line runs along means the line
        // itself lies beyond the image.
        if (vertical ? outX : outY) *out = true;
        return;
      }
      const uint8_t* row = pixels + static_cast<int64_t>(y) * rowBytes;
      sum += depth == 2 ? (row[x >> 3] >> (x & 7)) & 1 : row[x];
    }
  };
  walk(along - kWalkStep, -kWalkStep);
  walk(along, kWalkStep);
  // The factor scales all sums alike; squared in GetA it multiplies each score by 16 and leaves
  // their order unchanged.
  return static_cast<double>(sum) * 4.0;
}

// Scores an angle by the squared differences between lines one pixel apart. When the lines run
// parallel to the staves, one lies on ink and its neighbour on paper, and the differences are
// large; a slanted line crosses both and evens them out. A difference of 10 ink samples counts as
// 40 * 40 = 1600.
double GetA(double cosine, double sine, const uint8_t* pixels, int64_t rowBytes, int width, int height,
            double along, double across, bool vertical, int depth, int dpi) {
  // Pairs are 1 to 4 pixels apart depending on resolution, for example 3 at 300 dpi.
  const int g = std::min(4, std::max(1, dpi / 100));
  double total = 0;
  auto side = [&](double from, double step) {
    bool out = false;
    for (double c = from; !out; c += step) {
      const double a = GetH(cosine, sine, c, &out, pixels, rowBytes, width, height, along, vertical, depth);
      const double b = GetH(cosine, sine, c + 1, &out, pixels, rowBytes, width, height, along, vertical, depth);
      total += (a - b) * (a - b);
    }
  };
  side(across - 4, -g);
  side(across, g);
  return total;
}

double FindAngle(double centre, double range, double step, SkewScores& scores, const uint8_t* pixels,
                 int64_t rowBytes, int width, int height, int depth, int dpi) {
  if (range < 0) {
    scores.at(0) = -1;
    return 0;
  }
  // Rounding keeps the last angle in when the quotient falls just short of a whole number. A range
  // of 8 in steps of 0.4 gives 40 steps, so 41 angles with both ends.
  const int steps = static_cast<int>(std::lround(2 * range / step));
  double best = centre - range, bestScore = -1;
  for (int i = 0; i <= steps; ++i) {
    const double a = centre - range + i * step;
    double score = scores.at(a);
    // A stored -1 means the angle has no score yet.
    if (score == -1) {
      const double c = std::cos(-a * kDegree), s = std::sin(-a * kDegree);
      // Turns the image centre into line coordinates, so that both walks and both sides start in
      // the middle of the page. At angle 0 an 800 by 1000 image gives along 400 and across 500.
      const double along = c * (width / 2) - s * (height / 2);
      const double across = s * (width / 2) + c * (height / 2);
      score = GetA(std::cos(a * kDegree), std::sin(a * kDegree), pixels, rowBytes, width, height, along, across,
                   a > 45 || a < -45, depth, dpi);
    }
    // Any real score beats the starting -1, and on equal scores the lower angle stays.
    if (score > bestScore) {
      bestScore = score;
      best = a;
    }
  }
  // Just the winner is recorded. The next, finer search is centred on it and takes its score from
  // the table instead of summing the lines again.
  scores.at(best) = bestScore;
  return best;
}

// Returns 0 for an unreadable image too, so a caller can't tell that from a straight page. The
// image is scannedgreyArea at either depth.
double GetSkewAngle(int depth, int threshold, bool) {
  Image im;
  if (!imageOf(scannedgreyArea, depth, threshold, &im)) return 0;
  SkewScores scores;
  double angle = pageAtRightAngle(im, openScan.dpi, g_DottedStaves) ? 90 : 0;
  // Pairs of range and step, each search centred on the last result. A skew of 1.35 may be reached
  // as 1.2, 1.4, 1.3 and 1.35; the final step equals one slot of the score table.
  const double stages[4][2] = {{8, 0.4}, {0.2, 0.2}, {0.1, 0.1}, {0.05, 0.05}};
  // The bar moves before and after each of the four searches.
  const int steps[8] = {0, 14, 29, 43, 57, 71, 86, 100};
  OpenPageProgress(kMsgProgressSkew);
  for (int i = 0; i < 4; ++i) {
    UpdateProgressDialog(steps[2 * i]);
    angle = FindAngle(angle, stages[i][0], stages[i][1], scores, im.pixels, im.rowBytes, im.w, im.h, depth,
                      openScan.dpi);
    UpdateProgressDialog(steps[2 * i + 1]);
  }
  return angle;
}

// Takes over the source on success: the pointer becomes null and the result belongs to
// destination. The failing returns come before anything is freed, so both areas stay with the
// caller.
bool RotateBWImage(double angle, void*& source, sprite_areainfo*& destination) {
  Image im;
  if (!imageOf(source, 2, 1, &im)) return false;
  // Without a turn the area just changes hands. The old destination is freed unless it is that
  // same area, which would destroy the image being handed over.
  if (angle == 0) {
    if (destination != source) Mem_Free(destination);
    destination = static_cast<sprite_areainfo*>(source);
    source = nullptr;
    // Compares the address of the pointer variable, so the page's name and size are refreshed only
    // when the caller passed openScan.image itself.
    if (&destination == &openScan.image) readBack(openScan.image, openScan);
    return true;
  }
  const Turned g = turnedGeometry(angle, im.w, im.h);
  char* area = turnedArea(g);
  if (!area) return false;
  uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  const int64_t rowBytes = Sprite_RowBytes(g.width, 1);
  // Points past the right or bottom edge count as paper. Negative coordinates don't occur, since
  // walkTurn raises them to 0.
  auto px = [&](int x, int y) -> double { return x < im.w && y < im.h && im.ink(x, y) ? 1.0 : 0.0; };
  walkTurn(g, [&](int x, int y, int X, int Y, double dx, double dy) {
    if (X >= im.w || Y >= im.h) return;
    if (mix(px(X, Y), px(X, Y + 1), px(X + 1, Y + 1), px(X + 1, Y), dx, dy) >= 0.5) setInk(rows, rowBytes, x, y);
  });
  Mem_Free(source);
  source = nullptr;
  Mem_Free(destination);
  destination = reinterpret_cast<sprite_areainfo*>(area);
  if (&destination == &openScan.image) readBack(openScan.image, openScan);
  return true;
}

// Makes the one-bit page image from the grey scan, which is used up. A grey copy that can't be
// allocated doesn't fail the turn; openScan.altImage is then null.
bool RotateGreyImage(double angle, int threshold, int dark, int light) {
  Image im;
  if (!imageOf(scannedgreyArea, 256, threshold, &im)) return false;
  const Turned g = turnedGeometry(angle, im.w, im.h);
  char* area = turnedArea(g);
  if (!area) return false;
  uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  const int64_t rowBytes = Sprite_RowBytes(g.width, 1);
  // The grey copy: ink stored light, paper dark.
  char* copy = nullptr;
  uint8_t* copyRows = nullptr;
  int64_t copyRowBytes = 0;
  if (g_StoreGreyScaleImage) {
    // The copy's width is rounded up to a multiple of 4, for example 801 to 804.
    const int copyWidth = (g.width + 3) / 4 * 4;
    copy = newPageSprite(copyWidth, g.height, kSpriteMode8Bit);
    if (copy) {
      copyRowBytes = Sprite_RowBytes(copyWidth, 8);
      copyRows = reinterpret_cast<uint8_t*>(copy) + kSpriteImageOffset;
      std::memset(copyRows, 255, static_cast<size_t>(copyRowBytes * g.height));
    }
  }
  auto px = [&](int x, int y) -> double { return x < im.w && y < im.h ? im.row(y)[x] : 255.0; };
  walkTurn(g, [&](int x, int y, int X, int Y, double dx, double dy) {
    const double mixed =
        X >= im.w || Y >= im.h ? 255.0 : mix(px(X, Y), px(X, Y + 1), px(X + 1, Y + 1), px(X + 1, Y), dx, dy);
    const int v = static_cast<uint8_t>(mixed);
    if (v < threshold) setInk(rows, rowBytes, x, y);
    if (copyRows) {
      // Ink from dark up to the threshold is spread over 255 to 128, paper over 127 down to 0.
      // With dark 40, threshold 140 and light 220: 40 gives 255, 90 gives 191, 140 gives 127 and
      // 220 gives 1. The minimum divisors of 1 cover levels that coincide.
      int stored;
      if (v < threshold)
        stored = 255 - std::max(0, v - dark) * 128 / std::max(1, threshold - dark);
      else
        stored = 255 - (128 + std::min(127, (v - threshold) * 128 / std::max(1, light - threshold + 1)));
      copyRows[y * copyRowBytes + x] = static_cast<uint8_t>(std::clamp(stored, 0, 255));
    }
  });
  // The scan is released after its last pixel has been read. GetSkewAngle reads the same area, so
  // the skew has to be measured before this call.
  Mem_Free(scannedgreyArea);
  Mem_Free(openScan.image);
  Mem_Free(openScan.altImage);
  openScan.image = reinterpret_cast<sprite_areainfo*>(area);
  openScan.altImage = reinterpret_cast<sprite_areainfo*>(copy);
  readBack(openScan.image, openScan);
  return true;
}
