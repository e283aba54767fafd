// Grey statistics, threshold and black-and-white conversion (see
// grey_levels.h).
#include "score/doc/grey_levels.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/page_deskew.h"
#include "score/doc/page_progress.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_messages.h"

void* scannedgreyArea = nullptr;
int32_t whitePos = 0;

namespace {

constexpr double kTail = 0.001;  // share of the histogram cut off at either end
constexpr int kWindow = 10;      // half the width of the peak search window
constexpr int kSampleStep = 4;
constexpr double kPaperShare = 0.05;  // a bin holding more than this is a paper tone
constexpr short kMsgPaletteTooLarge = 617;

uint8_t Map[256];

bool firstSearch = true;

bool greyImage(SpriteView* view, int* bits) {
  if (!selectSprite(static_cast<sprite_areainfo*>(scannedgreyArea), openScan.imageName, view)) return false;
  *bits = Sprite_BitsPerPixel(view->mode);
  return *bits != 0;
}

int pixelAt(const SpriteView& v, int bits, int x, int y) {
  const uint8_t* row = v.pixels + static_cast<int64_t>(y) * v.rowBytes;
  if (bits == 1) return (row[x >> 3] >> (x & 7)) & 1;
  if (bits == 4) return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
  return row[x];
}

}  // namespace

double Min(double a, double b) { return a < b ? a : b; }

bool MakeHistogram(double* hist, int bins) {
  std::fill(hist, hist + std::max(0, bins), 0.0);
  if (bins != 2 && bins != 16 && bins != 256) return false;
  SpriteView v{};
  int bits = 0;
  if (!greyImage(&v, &bits)) return false;
  const int width = std::min(v.widthPixels, openScan.imageInfo.width);
  const int height = std::min(v.height, openScan.imageInfo.height);
  for (int y = 0; y < height; y += kSampleStep)
    for (int x = 0; x < width; x += kSampleStep) {
      const int level = pixelAt(v, bits, x, y);
      if (level < bins) hist[level] += 1;
    }
  const double samples = double(width / kSampleStep) * double(height / kSampleStep);
  if (samples > 0)
    for (int i = 0; i < bins; ++i) hist[i] /= samples;
  return true;
}

int GetGreyThreshold(const double* hist, int bins, bool showProgress, bool keepWhite, int* lowest, int* highest) {
  if (showProgress) OpenPageProgress(kMsgProgressThreshold);
  int lo = 0, hi = bins - 1;
  double sum = 0;
  for (lo = 0; lo < bins - 1; ++lo)
    if ((sum += hist[lo]) >= kTail) break;
  sum = 0;
  for (hi = bins - 1; hi > 0; --hi)
    if ((sum += hist[hi]) >= kTail) break;
  if (firstSearch || !keepWhite) whitePos = hi;
  firstSearch = false;
  int dark = lo;
  if (lo + kWindow < hi - kWindow) {
    const int middle = (lo + hi) / 2;
    double bestDark = -1, bestWhite = 0;
    for (int i = lo + kWindow; i <= hi - kWindow - 1; ++i) {
      double s = 0;
      for (int k = i - kWindow; k < i + kWindow; ++k) s += hist[k];
      if (i < middle) {
        if (s > bestDark) {
          bestDark = s;
          dark = i;
        }
      } else if (!keepWhite && s > bestWhite) {
        bestWhite = s;
        whitePos = i;
      }
    }
  }
  if (lowest) *lowest = lo;
  if (highest) *highest = hi;
  if (keepWhite) return (dark + whitePos) / 2 + dark / 20;
  return (dark + whitePos + (whitePos - dark) / 2) / 2;
}

bool AutoInvert(double* hist, int bins) {
  int first = 0, end = bins;
  while (first < bins && hist[first] == 0) ++first;
  while (end > first && hist[end - 1] == 0) --end;
  if (end - first <= 1) return false;
  const int split = first + (end - first) / 2;
  double lower = 0, upper = 0;
  for (int i = first; i < split; ++i) lower += hist[i];
  for (int i = split; i < end; ++i) upper += hist[i];
  // One bit: bin 0 is paper; grey: the low levels are dark.
  const bool invert = bins == 2 ? !(lower > upper) : !(lower < upper);
  if (!invert) return false;
  SpriteView v{};
  int bits = 0;
  if (!greyImage(&v, &bits)) return false;
  const int width = std::min(v.widthPixels, openScan.imageInfo.width);
  const int64_t used = bits == 8 ? width : bits == 4 ? (width + 1) / 2 : (width + 7) / 8;
  OpenPageProgress(kMsgProgressInvert);
  for (int y = 0; y < v.height; ++y) {
    PageProgressEvery64(y, v.height);
    uint8_t* row = v.pixels + static_cast<int64_t>(y) * v.rowBytes;
    for (int64_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  }
  MakeHistogram(hist, bins);
  return true;
}

bool ConvertToBW(int threshold) {
  SpriteView v{};
  int bits = 0;
  if (!greyImage(&v, &bits)) return false;
  const int width = std::min(v.widthPixels, openScan.imageInfo.width);
  const int height = std::min(v.height, openScan.imageInfo.height);
  const int64_t rowBytes = Sprite_RowBytes(width, 1);
  char* area = newPageSprite(width, height, kSpriteMode1Bit);
  if (!area) return false;
  auto* a = reinterpret_cast<sprite_area*>(area);
  uint8_t* out = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  OpenPageProgress(kMsgProgressBlackWhite);
  for (int y = 0; y < height; ++y) {
    PageProgressEvery64(y, height);
    for (int x = 0; x < width; ++x)
      if (pixelAt(v, bits, x, y) < threshold) out[y * rowBytes + (x >> 3)] |= static_cast<uint8_t>(1 << (x & 7));
  }
  Mem_Free(openScan.image);
  Mem_Free(openScan.altImage);
  openScan.image = reinterpret_cast<sprite_areainfo*>(area);
  Mem_Free(scannedgreyArea);
  Sprite_GetName(a, openScan.imageName, 1);
  sprite_info info{};
  Sprite_ReadInfo(a, openScan.imageName, &info);
  openScan.imageInfo.width = info.width;
  openScan.imageInfo.height = info.height;
  openScan.imageInfo.mode = info.mode;
  return true;
}

namespace {

// The highest bin holding more than 5 % of the samples: the paper tone that
// long dark runs are counted as; the highest bin with any weight when none
// holds that much.
int paperBin(const double* hist, int bins) {
  for (int i = bins - 1; i >= 0; --i)
    if (hist[i] > kPaperShare) return i;
  for (int i = bins - 1; i >= 0; --i)
    if (hist[i] > 0) return i;
  return bins - 1;
}

// The grey image's lines four pixels apart (rows, or columns when the page
// lies at a right angle), each as a function from a position along it to
// its grey value.
struct Lines {
  SpriteView v{};
  int bits = 0;
  int width = 0, height = 0;
  bool down = false;
  int count() const { return down ? width : height; }
  int length() const { return down ? height : width; }
  int value(int line, int p) const { return down ? pixelAt(v, bits, line, p) : pixelAt(v, bits, p, line); }
};

bool linesOf(int threshold, bool dotted, Lines* out) {
  if (!greyImage(&out->v, &out->bits) || out->bits != 8) return false;
  out->width = std::min(out->v.widthPixels, openScan.imageInfo.width);
  out->height = std::min(out->v.height, openScan.imageInfo.height);
  out->down = IsAtRightAngle(scannedgreyArea, 256, threshold, dotted);
  return out->width > 0 && out->height > 0;
}

// What both stave-line histograms start from: the paper bin and a new
// threshold of the histogram as it stands, the grey image's lines in the
// page's direction, and the bins cleared. False (the histogram kept) for a
// count other than 256 or no grey image.
bool startLineHistogram(double* hist, int bins, bool dotted, int* paper, int* t, Lines* im) {
  if (bins != 256) return false;
  *paper = paperBin(hist, bins);
  *t = GetGreyThreshold(hist, bins, true, false, nullptr, nullptr);
  if (!linesOf(*t, dotted, im)) return false;
  std::fill(hist, hist + bins, 0.0);
  return true;
}

// Walks the lines of the grey image four pixels apart in steps along them:
// a light sample counts in its own bin; at a dark sample run(line, p,
// length) answers where the walk goes on when a stave line starts there
// (having counted its samples as paper), or -1 when none does and the dark
// sample counts in its own bin.
template <class Run>
void walkLines(const Lines& im, int t, int step, double* hist, Run run) {
  for (int line = 0; line < im.count(); line += kSampleStep) {
    const int length = im.length();
    for (int p = 0; p < length;) {
      const int level = im.value(line, p);
      const int next = level >= t ? -1 : run(line, p, length);
      if (next < 0) {
        hist[level] += 1;
        p += step;
      } else {
        p = next;
      }
    }
  }
}

}  // namespace

void MakeNonStavelineHistogram(double* hist, int bins) {
  int paper = 0, t = 0;
  Lines im;
  if (!startLineHistogram(hist, bins, false, &paper, &t, &im)) return;
  const int reach = openScan.dpi / 8;
  // A dark sample followed by dark samples for an eighth of an inch starts
  // a stave line.
  walkLines(im, t, kSampleStep, hist, [&](int line, int p, int length) {
    const int limit = std::min(length, p + reach);
    if (p + kSampleStep >= limit) return -1;
    int q = p + kSampleStep;
    for (; q < limit; q += kSampleStep)
      if (im.value(line, q) >= t) return -1;
    for (int r = p + kSampleStep; r < limit; r += kSampleStep) hist[paper] += 1;
    return q + kSampleStep;
  });
  const double samples = double(im.width / kSampleStep) * double(im.height / kSampleStep);
  if (samples > 0)
    for (int i = 0; i < bins; ++i) hist[i] /= samples;
}

void MakeNonDottedStavelineHistogram(double* hist, int bins) {
  int paper = 0, t = 0;
  Lines im;
  if (!startLineHistogram(hist, bins, true, &paper, &t, &im)) return;
  const int d = openScan.dpi / 100;
  const int step = d + std::max(1, d / 2);
  const int reach = openScan.dpi / 8;
  // Every stretch of one step after the dark sample, for an eighth of an
  // inch, must hold a dark pixel for a dotted line to start there.
  walkLines(im, t, step, hist, [&](int line, int p, int length) {
    const int limit = std::min(length - 2 * d, p + reach);
    if (p + step >= limit) return -1;
    int q = p + step;
    for (; q < limit; q += step) {
      bool dark = false;
      for (int r = q; r < q + step && r < length && !dark; ++r) dark = im.value(line, r) < t;
      if (!dark) return -1;
    }
    for (int r = p + step; r < limit; r += step) hist[paper] += 1;
    return q;
  });
  const double samples = double(im.length() / step) * double(im.count() / kSampleStep);
  if (samples > 0)
    for (int i = 0; i < bins; ++i) hist[i] /= samples;
}

bool ResampleImageTo256(int bins) {
  SpriteView v{};
  int bits = 0;
  if (bins != 16 || !greyImage(&v, &bits) || bits != 4) return false;
  const int width = std::min(v.widthPixels, openScan.imageInfo.width);
  const int height = std::min(v.height, openScan.imageInfo.height);
  char* area = newPageSprite(width, height, kSpriteMode8Bit);
  if (!area) return false;
  uint8_t* out = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  const int64_t rowBytes = Sprite_RowBytes(width, 8);
  OpenPageProgress(kMsgProgressWiden);
  for (int y = 0; y < height; ++y) {
    PageProgressEvery64(y, height);
    for (int x = 0; x < width; ++x) out[y * rowBytes + x] = static_cast<uint8_t>(pixelAt(v, bits, x, y) * 17);
  }
  Mem_Free(scannedgreyArea);
  scannedgreyArea = area;
  openScan.imageInfo.mode = kSpriteMode8Bit;
  return true;
}

const uint8_t* NormalisePalette(const tb::RGBColor* palette, int bits) {
  if (bits > 8) {
    Msgs_Report(0, kMsgPaletteTooLarge);
    return nullptr;
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return nullptr;
  const int entries = 1 << bits;
  uint8_t level[256] = {};
  for (int i = 0; i < entries; ++i) {
    const uint32_t grey = (uint32_t(palette[i].red) + palette[i].green + palette[i].blue) / 3;
    const int l = static_cast<int>((uint32_t(entries) * grey) >> 16);
    level[i] = static_cast<uint8_t>(bits == 1 ? entries - 1 - l : l);
  }
  const int mask = entries - 1;
  for (int j = 0; j < 256; ++j) {
    int packed = 0;
    for (int shift = 0; shift < 8; shift += bits) packed |= level[(j >> shift) & mask] << shift;
    Map[j] = static_cast<uint8_t>(packed);
  }
  return Map;
}
