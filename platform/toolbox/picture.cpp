// Picture recording and replay. Recording keeps each drawing call with the
// pen, colours and patterns it would have used; replay maps the picture's
// frame onto the destination rectangle (coordinates, pen size and text size
// scale with it) and draws each operation with the rasteriser.
#include "platform/toolbox/picture.h"

#include <algorithm>

#include "platform/toolbox/qd_raster.h"

namespace tb {
namespace {

// Maps positions by their offset from the frame: with a frame 0 to 100 wide and a destination 50
// to 250, h = 30 gives 50 + 30 * 200 / 100 = 110. A frame of no width or height would divide by
// zero, so its positions fall on the destination's left or top edge.
struct Mapper {
  Rect from, to;
  int MapH(int h) const {
    int fw = Width(from);
    return fw == 0 ? to.left : to.left + static_cast<int>((int64_t(h) - from.left) * Width(to) / fw);
  }
  int MapV(int v) const {
    int fh = Height(from);
    return fh == 0 ? to.top : to.top + static_cast<int>((int64_t(v) - from.top) * Height(to) / fh);
  }
  // Lengths scale without an offset, and a length other than zero stays at least 1: a pen 1 wide
  // at half size would round to 0 and vanish. Zero stays zero.
  int ScaleH(int d) const {
    int fw = Width(from);
    return fw == 0 ? d : std::max(d == 0 ? 0 : 1, static_cast<int>(int64_t(d) * Width(to) / fw));
  }
  int ScaleV(int d) const {
    int fh = Height(from);
    return fh == 0 ? d : std::max(d == 0 ? 0 : 1, static_cast<int>(int64_t(d) * Height(to) / fh));
  }
  Point Map(Point p) const { return Point{static_cast<int16_t>(MapV(p.v)), static_cast<int16_t>(MapH(p.h))}; }
  Rect Map(const Rect& r) const { return MakeRect(MapH(r.left), MapV(r.top), MapH(r.right), MapV(r.bottom)); }
};

}  // namespace

// The caller owns the picture and frees it with KillPicture; the port only borrows the pointer
// while recording.
PicHandle OpenPicture(const Rect& picFrame) {
  GrafPtr port = GetPort();
  auto* pic = new Picture();
  pic->picFrame = picFrame;
  if (port) port->recording = pic;
  return pic;
}

void ClosePicture() {
  GrafPtr port = GetPort();
  if (port) port->recording = nullptr;
}

void KillPicture(PicHandle pic) {
  GrafPtr port = GetPort();
  // Otherwise the port's next drawing call would append to a deleted picture.
  if (port && port->recording == pic) port->recording = nullptr;
  delete pic;
}

Rect PictureFrame(PicHandle pic) { return pic ? pic->picFrame : Rect{}; }

// The operations are copied, but copied bits stay shared between both pictures through their
// shared_ptr.
PicHandle CopyPicture(PicHandle pic) { return pic ? new Picture(*pic) : nullptr; }

void RecordOp(GrafPtr port, PicOp op) {
  if (port && port->recording) port->recording->ops.push_back(std::move(op));
}

void DrawPicture(PicHandle pic, const Rect& dst) {
  GrafPtr port = GetPort();
  if (!pic || !port) return;
  Mapper m{pic->picFrame, dst};
  for (const PicOp& original : pic->ops) {
    // Mapping works on a copy, so the picture can be replayed again at another size.
    PicOp op = original;
    op.r = m.Map(op.r);
    for (Point& p : op.points) p = m.Map(p);
    for (Rect& r : op.rects) r = m.Map(r);
    op.pen.pnSize =
        Point{static_cast<int16_t>(m.ScaleV(op.pen.pnSize.v)), static_cast<int16_t>(m.ScaleH(op.pen.pnSize.h))};
    // Only here are a and b lengths; an arc keeps angles in them, which must not scale.
    if (op.kind == PicOp::Kind::kShape && op.shape == PicOp::Shape::kRoundRect) {
      op.a = m.ScaleH(op.a);
      op.b = m.ScaleV(op.b);
    }
    if (op.kind == PicOp::Kind::kText)
      op.textState.size = static_cast<int16_t>(std::max(1, m.ScaleV(op.textState.size)));
    // Replaying into a recording port adds the mapped operations to its picture instead of drawing
    // them.
    if (port->recording) {
      RecordOp(port, std::move(op));
      continue;
    }
    switch (op.kind) {
      case PicOp::Kind::kLine:
      case PicOp::Kind::kShape: raster::ExecuteShapeOp(port, op); break;
      case PicOp::Kind::kBits: raster::ExecuteBitsOp(port, op); break;
      case PicOp::Kind::kText: raster::ExecuteTextOp(port, op); break;
    }
  }
}

}  // namespace tb
