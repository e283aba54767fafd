// The preparation of a page image for reading (see page_preprocessing.h).
#include "score/doc/page_preprocessing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/grey_levels.h"
#include "score/doc/page_cleanup.h"
#include "score/doc/page_deskew.h"
#include "score/doc/page_loading.h"
#include "score/doc/page_progress.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_calls.h"

bool AutoRotate = false;

namespace {

constexpr short kMsgDepthNotPrepared = 445;
constexpr double kSmallestSkew = 0.12;  // degrees; a smaller skew is left alone
constexpr int kInkedShare = 5;          // percent of a row's or column's samples that mark the inked area

// The page's one-bit image as rows of bits.
struct Page {
  SpriteView v{};
  int w = 0, h = 0;
  bool ink(int x, int y) const { return (v.pixels[int64_t(y) * v.rowBytes + (x >> 3)] >> (x & 7)) & 1; }
};

bool pageOf(Page* p) {
  if (!selectSprite(openScan.image, openScan.imageName, &p->v) || Sprite_BitsPerPixel(p->v.mode) != 1) return false;
  p->w = std::min(p->v.widthPixels, openScan.imageInfo.width);
  p->h = std::min(p->v.height, openScan.imageInfo.height);
  return p->w > 0 && p->h > 0;
}

bool endsWith(const std::u16string& s, const std::u16string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The threshold of a grey page printed with dotted stave lines, from the
// plain threshold c and the one d taken without the dotted lines.
int dottedPaperThreshold(int c, int d) {
  const int e = (d - c) / 3;
  int f;
  if (c > 180)
    f = d + e - c + 180;
  else if (c >= 150)
    f = d + e;
  else
    f = d + e - c + 150;
  const int t = (f - 200) / 2 + 200;
  return static_cast<unsigned>(t) > 220u ? 220 : t;
}

// One pixel of a page image: ink, paper, or neither for a depth that has
// no pixels.
enum class Pixel { kInk, kPaper, kNone };
Pixel pixelOf(const uint8_t* pixels, int64_t rowBytes, int x, int y, int threshold, int depth) {
  const uint8_t* row = pixels + int64_t(y) * rowBytes;
  if (depth == 2) return (row[x >> 3] >> (x & 7)) & 1 ? Pixel::kInk : Pixel::kPaper;
  if (depth == 256) return row[x] < threshold ? Pixel::kInk : Pixel::kPaper;
  return Pixel::kNone;
}

// Eight dots along a line from (x, y): at a dot one of three pixels is ink,
// between dots not all of them are ink in any row (column) of the line's
// thickness. across picks rows (the line runs along x) or columns.
bool dottedLineAt(const uint8_t* pixels, int64_t rowBytes, int x, int y, int threshold, int depth, bool across) {
  const int W = openScan.imageInfo.width, H = openScan.imageInfo.height;
  const double f = openScan.dpi / 100.0;
  const int t = openScan.dpi / 200;
  const int along = across ? x : y, at = across ? y : x;
  const int alongSize = across ? W : H, atSize = across ? H : W;
  auto pixel = [&](int a, int b) {
    return across ? pixelOf(pixels, rowBytes, a, b, threshold, depth) : pixelOf(pixels, rowBytes, b, a, threshold, depth);
  };
  if (at < f || at >= atSize - f) return false;
  for (int i = 0; i < 8; ++i) {
    const int h = static_cast<int>(std::lround(along + 2 * f * i));
    if (h < t || h >= alongSize - t) return false;
    bool anyInk = false;
    for (const int a : {h - t, h, h + t}) {
      const Pixel p = pixel(a, at);
      if (p == Pixel::kNone) return false;
      anyInk = anyInk || p == Pixel::kInk;
    }
    if (!anyInk) return false;
    const int g = static_cast<int>(std::lround(along + 2 * f * i + f));
    if (g < t || g >= alongSize - t) return false;
    for (int b = static_cast<int>(at - f); b < at + f; ++b) {
      if (b < 0 || b >= atSize) continue;
      if (pixel(g - t, b) == Pixel::kInk && pixel(g, b) == Pixel::kInk && pixel(g + t, b) == Pixel::kInk) return false;
    }
  }
  return true;
}

}  // namespace

bool DottedLineExistsAt(const uint8_t* pixels, int64_t rowBytes, int x, int y, int threshold, int depth) {
  return dottedLineAt(pixels, rowBytes, x, y, threshold, depth, true);
}

bool DottedVLineExistsAt(const uint8_t* pixels, int64_t rowBytes, int x, int y, int threshold, int depth) {
  return dottedLineAt(pixels, rowBytes, x, y, threshold, depth, false);
}

bool IsDottedStavePaper(int, int) { return false; }

bool SetBoundary(tb::Rect* r) {
  Page p;
  if (!r || !pageOf(&p)) return false;
  const int M = openScan.dpi / 2;
  const int W = p.w, H = p.h;
  auto rowInked = [&](int y) {
    int n = 0;
    for (int x = 0; x < W; x += 8) n += p.ink(x, y);
    return W / 8 > 0 && n * 100 / (W / 8) > kInkedShare;
  };
  auto columnInked = [&](int x) {
    int n = 0;
    for (int y = 0; y < H; y += 8) n += p.ink(x, y);
    return H / 8 > 0 && n * 100 / (H / 8) > kInkedShare;
  };
  int top = -1, bottom = -1, left = -1, right = -1;
  OpenPageProgress(kMsgProgressInkedArea);
  for (int y = M; y <= H - 2 && top < 0; ++y)
    if (rowInked(y)) top = y;
  if (top < 0) return false;
  UpdateProgressDialog(25);
  for (int y = H - M; y >= 1 && bottom < 0; --y)
    if (y < H && rowInked(y)) bottom = y;
  if (bottom < 0) return false;
  UpdateProgressDialog(50);
  for (int x = M; x <= W - 2 && left < 0; ++x)
    if (columnInked(x)) left = x;
  if (left < 0) return false;
  UpdateProgressDialog(75);
  for (int x = W - M; x >= 1 && right < 0; --x)
    if (x < W && columnInked(x)) right = x;
  if (right < 0) return false;
  r->top = static_cast<int16_t>(std::max(0, top - M));
  r->left = static_cast<int16_t>(std::max(0, left - M));
  r->bottom = static_cast<int16_t>(std::min(H - 1, bottom + M));
  r->right = static_cast<int16_t>(std::min(W - 1, right + M));
  return true;
}

bool autoCropImage() {
  tb::Rect r{};
  if (!SetBoundary(&r)) return false;
  return Crop(r);
}

namespace {

// The pipeline's end, whatever its answer: the busy cursor off and the
// progress dialog its operations left open closed.
bool finishPreparation(bool ready) {
  Hourglass_Off();
  CloseProgressDialog();
  return ready;
}

}  // namespace

bool PreProcessImage(int depth, bool crop, tb::Rect* preview) {
  if (depth < 2 || depth > 256) {
    Msgs_Report(0, kMsgDepthNotPrepared);
    return false;
  }
  g_DottedStaves = false;
  std::u16string file = scannedFile;
  const bool hasStaves = !PreviewMode && File_Exists((file + u".stv").c_str());
  // A page converted from a document: its temporary image goes.
  bool converted = false;
  if (endsWith(file, u".pdf.bmp") || endsWith(file, u".pdf.tif")) {
    File_Delete(file.c_str());
    file.resize(file.size() - 4);
    Uni_strncpy(scannedFile, file.c_str(), kPathMax);
    converted = true;
  }
  const bool adjust = !PreviewMode && !hasStaves;  // inversion, turns, crop and clean-up
  if (depth == 2 && adjust) Score_Calls().showBlackAndWhiteWarning();

  std::vector<double> hist(256, 0.0);
  MakeHistogram(hist.data(), depth);
  if (!hasStaves) AutoInvert(hist.data(), depth);
  MakeNonStavelineHistogram(hist.data(), depth);

  if (depth == 2) {
    if (!converted && !hasStaves) g_DottedStaves = IsDottedStavePaper(1, 2);
    double angle = 0;
    if (AutoRotate && adjust) {
      angle = GetSkewAngle(2, 1, g_DottedStaves);
      if (std::abs(angle) < kSmallestSkew) angle = 0;
    }
    RotateBWImage(angle, scannedgreyArea, openScan.image);
    if (angle == 0 && adjust) AutoRotate90();
  } else {
    int lowest = 0, highest = 0;
    int c = GetGreyThreshold(hist.data(), depth, true, true, &lowest, &highest);
    if (depth == 16) {
      if (!ResampleImageTo256(16)) return finishPreparation(false);
      c *= 17;
      depth = 256;
    }
    if (!converted && !hasStaves) g_DottedStaves = IsDottedStavePaper(c, depth);
    if (g_DottedStaves) {
      MakeNonDottedStavelineHistogram(hist.data(), 256);
      const int d = GetGreyThreshold(hist.data(), 256, true, true, &lowest, &highest);
      c = dottedPaperThreshold(c, d);
    } else {
      c = plainPaperThreshold(c);
    }
    if (AutoRotate && adjust) {
      RotateGreyImage(GetSkewAngle(256, c, g_DottedStaves), c, lowest, highest);
    } else {
      ConvertToBW(c);
      if (adjust) AutoRotate90();
    }
  }
  currRotation = 0;
  if (adjust && crop) autoCropImage();
  if (!hasStaves) cleanUpImage();
  if (!PreviewMode) {
    makewhiteborder(&openScan);
  } else {
    tb::Rect inked{};
    if (!SetBoundary(&inked)) return finishPreparation(false);
    if (preview) *preview = inked;
  }
  return finishPreparation(true);
}
