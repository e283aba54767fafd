// Grey statistics, threshold and black-and-white conversion (see
// grey_levels.h).
#include "score/doc/grey_levels.h"

#include <algorithm>
#include <cstring>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_messages.h"

void* scannedgreyArea = nullptr;
int32_t whitePos = 0;

namespace {

constexpr double kTail = 0.001;  // share of the histogram cut off at either end
constexpr int kWindow = 10;      // half the width of the peak search window
constexpr int kSampleStep = 4;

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

int GetGreyThreshold(const double* hist, int bins, bool keepWhite, int* lowest, int* highest) {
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
  for (int y = 0; y < v.height; ++y) {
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
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixelAt(v, bits, x, y) < threshold) out[y * rowBytes + (x >> 3)] |= static_cast<uint8_t>(1 << (x & 7));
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
