// The bit copier. Every destination pixel inside the drawable area and the
// destination rectangle looks up its source pixel by proportion (nearest
// pixel), converts it to a colour and combines it by the transfer mode.
#include "platform/toolbox/qd_copybits.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/toolbox/qd_raster.h"
#include "platform/toolbox/qd_region.h"

namespace tb {
namespace {

// Copies pixels between ports by walking the destination and looking back into the source. The
// public calls and ExecuteBitsOp each fill a CopyJob, and RunCopy clips it and does the work.
// Copies between 32-bit ports at equal size, without a mask and in mode srcCopy, leave through
// CopyUnscaledRuns; the others go pixel by pixel. When CopyBits meets a recording destination,
// RecordCopy stores an image of the source instead and nothing is drawn.
bool IsWhite(const RGBColor& c) {
  return Channel8(c.red) == 255 && Channel8(c.green) == 255 && Channel8(c.blue) == 255;
}

// Compares at 8 bits a channel, so 16-bit colours that differ only below that precision still
// match.
bool SameColor8(const RGBColor& a, const RGBColor& b) {
  return Channel8(a.red) == Channel8(b.red) && Channel8(a.green) == Channel8(b.green) &&
         Channel8(a.blue) == Channel8(b.blue);
}

RGBColor Invert(const RGBColor& c) {
  return RGBColor{static_cast<uint16_t>(65535 - c.red), static_cast<uint16_t>(65535 - c.green),
                  static_cast<uint16_t>(65535 - c.blue)};
}

// One copy's whole input. The pointers are borrowed, so the ports and the region must outlive the
// RunCopy call.
struct CopyJob {
  GrafPtr src = nullptr;
  Rect srcRect = {};
  GrafPtr dst = nullptr;
  Rect dstRect = {};
  int mode = srcCopy;
  RgnHandle maskRgn = nullptr;
  GrafPtr mask = nullptr;  // deep mask (blend) or plain mask
  Rect maskRect = {};
  // True blends by the mask's value; false uses the mask as on or off, with white as off.
  bool deep = false;
  RGBColor bk = {};
};

// A plain copy between 32-bit buffers at the same size: each row of each
// drawable rectangle copied as one run, pixels outside either buffer left
// alone, and every pixel made opaque as SetBufferPixel makes it.
void CopyUnscaledRuns(const CopyJob& job, GrafPtr src, const std::vector<Rect>& rects) {
  GrafPtr dst = job.dst;
  // With srcRect.left 10, dstRect.left 100 and a source port starting at 0, sx is -90, so
  // destination x 100 reads source column 10.
  const int sx = job.srcRect.left - job.dstRect.left - src->portRect.left;  // source column of port x 0
  const int sy = job.srcRect.top - job.dstRect.top - src->portRect.top;
  const int dx = -dst->portRect.left, dy = -dst->portRect.top;
  for (const Rect& r : rects) {
    // Keeps both x + sx and x + dx inside their rows; with sx at -90 no x below 90 is touched.
    const int x0 = std::max({static_cast<int>(r.left), -sx, -dx});
    const int x1 = std::min({static_cast<int>(r.right), src->width - sx, dst->width - dx});
    if (x0 >= x1) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      if (y + sy < 0 || y + sy >= src->height || y + dy < 0 || y + dy >= dst->height) continue;
      const uint32_t* from = reinterpret_cast<const uint32_t*>(src->Row(y + sy)) + sx;
      uint32_t* to = reinterpret_cast<uint32_t*>(dst->Row(y + dy)) + dx;
      for (int x = x0; x < x1; ++x) to[x] = from[x] | 0xFF000000u;
    }
  }
}

void RunCopy(const CopyJob& job) {
  GrafPtr src = job.src, dst = job.dst;
  if (!src || !dst || src->words.empty()) return;
  int dw = Width(job.dstRect), dh = Height(job.dstRect);
  int sw = Width(job.srcRect), sh = Height(job.srcRect);
  // Besides skipping empty copies, this keeps dw and dh from being zero in the divisions below.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  RgnOwner area;
  Region drawable;
  drawable.rects = raster::DrawableRects(dst);
  for (const Rect& r : drawable.rects) drawable.bounds = UnionRect(drawable.bounds, r);
  RgnOwner dstArea;
  RectRgn(dstArea, job.dstRect);
  // From here on area is the drawable part within the destination rectangle, narrowed by the mask
  // region if there is one. The loops write only inside it.
  SectRgn(&drawable, dstArea, area);
  if (job.maskRgn) SectRgn(area, job.maskRgn, area);

  // Snapshot the source when it is the destination, so overlapping copies
  // read unchanged pixels.
  std::unique_ptr<GrafPort> copy;
  if (src == dst) {
    copy = std::make_unique<GrafPort>();
    copy->depth = src->depth;
    copy->width = src->width;
    copy->height = src->height;
    copy->rowBytes = src->rowBytes;
    copy->words = src->words;
    copy->ctab = src->ctab;
    copy->portRect = src->portRect;
    src = copy.get();
  }
  // The low two bits pick the operation and bit 4 inverts the source: mode 6 gives base 2 with an
  // inverted source. transparent is kept out because it is a mode of its own, not a set of these
  // bits.
  int base = job.mode & 3;
  bool invertSrc = job.mode != transparent && (job.mode & 4) != 0;
  // Raw pixel values can move unconverted only when they mean the same colour on both sides: both
  // ports 32-bit, or both indexed through the same colour table.
  bool plainCopy =
      job.mode == srcCopy && !job.mask && src->depth == dst->depth && (src->depth == 32 || src->ctab == dst->ctab);
  // Neighbouring pixels mostly share a colour: remember the last lookup
  // (an indexed destination searches its table for each new colour).
  RGBColor lastColour{1, 2, 3};
  // The starting pixel is computed from the starting colour, so the remembered pair is valid
  // before the first lookup.
  uint32_t lastPixel = ColorPixel(dst, lastColour);
  auto toDst = [&](const RGBColor& c) {
    if (!(c == lastColour)) {
      lastColour = c;
      lastPixel = ColorPixel(dst, c);
    }
    return lastPixel;
  };
  if (plainCopy && src->depth == 32 && sw == dw && sh == dh) {
    CopyUnscaledRuns(job, src, area.get()->rects);
    return;
  }
  for (const Rect& r : area.get()->rects) {
    for (int y = r.top; y < r.bottom; ++y) {
      // Stretching 10 rows onto 20 maps offset 5 to 5 * 10 / 20 = 2, so each source row serves two
      // destination rows; shrinking 20 onto 10 maps it to 10 and skips every other row. The 64-bit
      // product keeps large offsets from overflowing.
      int sy = job.srcRect.top + static_cast<int>(int64_t(y - job.dstRect.top) * sh / dh);
      int by = sy - src->portRect.top;
      int my = 0;
      // The mask is scaled by its own rectangle, so it need not have the size of the source.
      if (job.mask)
        my = job.maskRect.top + static_cast<int>(int64_t(y - job.dstRect.top) * Height(job.maskRect) / dh) -
             job.mask->portRect.top;
      for (int x = r.left; x < r.right; ++x) {
        int sx = job.srcRect.left + static_cast<int>(int64_t(x - job.dstRect.left) * sw / dw);
        int bx = sx - src->portRect.left;
        // Where the source rectangle reaches past the source's buffer, the destination pixel stays
        // as it was.
        if (bx < 0 || by < 0 || bx >= src->width || by >= src->height) continue;
        int dx = x - dst->portRect.left, dy = y - dst->portRect.top;
        uint32_t raw = GetBufferPixel(src, bx, by);
        if (plainCopy) {
          SetBufferPixel(dst, dx, dy, raw);
          continue;
        }
        RGBColor c = PixelColor(src, raw);
        // Tested before the mask, so a pixel of the back colour is skipped even where a deep mask
        // would blend it.
        if (job.mode == transparent) {
          if (SameColor8(c, job.bk)) continue;
        }
        if (job.mask) {
          int mx = job.maskRect.left + static_cast<int>(int64_t(x - job.dstRect.left) * Width(job.maskRect) / dw) -
                   job.mask->portRect.left;
          RGBColor m = PixelColor(job.mask, GetBufferPixel(job.mask, mx, my));
          if (!job.deep) {
            if (IsWhite(m)) continue;
          } else {
            RGBColor d = PixelColor(dst, GetBufferPixel(dst, dx, dy));
            auto mix = [](uint16_t s, uint16_t dd, uint16_t mk) {
              // A mask value of 16384 gives k = 49151, about three quarters source: source 65535
              // over destination 0 becomes 49151.
              uint32_t k = 65535u - mk;  // weight of the source
              return static_cast<uint16_t>((uint64_t(s) * k + uint64_t(dd) * (65535u - k)) / 65535u);
            };
            c = RGBColor{mix(c.red, d.red, m.red), mix(c.green, d.green, m.green), mix(c.blue, d.blue, m.blue)};
            // The blend is written at once, so the operation and inversion taken from the mode
            // play no part with a deep mask. ColorPixel is called directly, leaving the remembered
            // pair alone.
            SetBufferPixel(dst, dx, dy, ColorPixel(dst, c));
            continue;
          }
        }
        if (job.mode == transparent) {
          SetBufferPixel(dst, dx, dy, toDst(c));
          continue;
        }
        if (invertSrc) c = Invert(c);
        switch (base) {
          case 0: SetBufferPixel(dst, dx, dy, toDst(c)); break;
          case 1:
            if (!IsWhite(c)) SetBufferPixel(dst, dx, dy, toDst(c));
            break;
          case 2:
            // The source only selects pixels here; the new value comes from the destination
            // itself.
            if (!IsWhite(c)) SetBufferPixel(dst, dx, dy, raster::InvertPixel(dst, GetBufferPixel(dst, dx, dy)));
            break;
          case 3:
            if (!IsWhite(c)) SetBufferPixel(dst, dx, dy, ColorPixel(dst, job.bk));
            break;
        }
      }
    }
  }
}

// Records a copy into the picture the destination records: the source
// rectangle's pixels are kept as a 32-bit image.
void RecordCopy(GrafPtr src, GrafPtr dst, const Rect& srcRect, const Rect& dstRect, int mode) {
  int w = Width(srcRect), h = Height(srcRect);
  if (w <= 0 || h <= 0) return;
  PicOp op = raster::OpFromPort(dst, PicOp::Kind::kBits);
  // The recorded operation shares ownership of this image, so later changes to the source port do
  // not alter the picture. DisposePort runs when the last holder lets go.
  std::shared_ptr<GrafPort> bits(NewPort(w, h, 32), DisposePort);
  if (!bits) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int bx = srcRect.left + x - src->portRect.left, by = srcRect.top + y - src->portRect.top;
      if (bx < 0 || by < 0 || bx >= src->width || by >= src->height) continue;
      // Converting to direct colour now frees playback from the source's colour table.
      SetBufferPixel(bits.get(), x, y, ColorPixel(bits.get(), PixelColor(src, GetBufferPixel(src, bx, by))));
    }
  op.bits = bits;
  // The image holds just the copied rectangle, so its source rectangle starts at 0: columns 10 to
  // 50 become 0 to 40.
  op.srcRect = MakeRect(0, 0, w, h);
  op.r = dstRect;
  op.mode = mode;
  RecordOp(dst, std::move(op));
}

}  // namespace

namespace raster {
void ExecuteBitsOp(GrafPtr port, const PicOp& op) {
  if (!op.bits) return;
  CopyJob job{op.bits.get(), op.srcRect, port, op.r, op.mode, nullptr};
  // The back colour comes from the operation, not from the port being drawn into.
  job.bk = op.bg;
  RunCopy(job);
}
}  // namespace raster

void CopyBits(GrafPtr src, GrafPtr dst, const Rect& srcRect, const Rect& dstRect, int mode, RgnHandle maskRgn) {
  if (!src || !dst) return;
  if (dst->recording) {
    RecordCopy(src, dst, srcRect, dstRect, mode);
    return;
  }
  CopyJob job{src, srcRect, dst, dstRect, mode, maskRgn};
  job.bk = dst->bkColor;
  RunCopy(job);
}

void CopyMask(GrafPtr src, GrafPtr mask, GrafPtr dst, const Rect& srcRect, const Rect& maskRect, const Rect& dstRect) {
  if (!src || !mask || !dst) return;
  CopyJob job{src, srcRect, dst, dstRect, srcCopy, nullptr, mask, maskRect, false};
  job.bk = dst->bkColor;
  RunCopy(job);
}

void CopyDeepMask(GrafPtr src, GrafPtr mask, GrafPtr dst, const Rect& srcRect, const Rect& maskRect,
                  const Rect& dstRect, int mode, RgnHandle maskRgn) {
  if (!src || !mask || !dst) return;
  CopyJob job{src, srcRect, dst, dstRect, mode, maskRgn, mask, maskRect, true};
  job.bk = dst->bkColor;
  RunCopy(job);
}

}  // namespace tb
