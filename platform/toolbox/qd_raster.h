// The rasteriser's inner layer, shared by the shape, bit-copy, text and
// picture code of the toolbox: a shape becomes rows of pixel spans, and the
// spans are cut to the port's clip and visible regions and painted with a
// pattern and a transfer mode. Not for code outside platform/toolbox.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/toolbox/port.h"

namespace tb::raster {

// Pixel spans by row, in local coordinates; each span is [x0, x1).
class Spans {
 public:
  void Add(int y, int x0, int x1);
  void AddRect(int left, int top, int right, int bottom);
  // Merges overlapping and touching spans of each row.
  void Normalize();
  // Removes other's pixels from this (both normalised first).
  void Subtract(Spans& other);
  bool Empty() const { return rows_.empty(); }
  const std::map<int, std::vector<std::pair<int, int>>>& Rows() const { return rows_; }

 private:
  std::map<int, std::vector<std::pair<int, int>>> rows_;
};

// The rectangles that may be painted: the port's clip and visible regions
// and its buffer, in local coordinates.
std::vector<Rect> DrawableRects(GrafPtr port);

// Paints the spans into the port. With a pattern mode (patCopy ...) a set
// pattern bit takes the fore colour and a clear one the back colour; the
// exclusive-or modes flip the pixel by the fore colour instead (XorPixel).
// Each pixel is painted once.
void PaintSpans(GrafPtr port, Spans& spans, const Pattern& pat, int mode, const RGBColor& fg, const RGBColor& bg);

// The inverse of a pixel value (each channel c -> 255 - c, index i -> 255 - i).
uint32_t InvertPixel(GrafPtr port, uint32_t value);
// A pixel exclusive-ored with the pixel value of a fore colour. On a 32-bit
// port the colour bits flip where the fore colour's are clear, the way an
// indexed port (white 0, black 255) flips by the colour's index: a black
// fore colour inverts, white leaves the pixel alone, and a colour a ^ b
// complemented turns a into b and back. An 8-bit port always inverts.
uint32_t XorPixel(GrafPtr port, uint32_t value, uint32_t fgPix);

}  // namespace tb::raster

#include "platform/toolbox/picture.h"

typedef struct _cairo cairo_t;  // cairo.h's own declaration

namespace tb::raster {

// Rasterises a line or shape operation into the port with the operation's
// own pen, colours and patterns (the direct calls and picture replay both
// come here).
void ExecuteShapeOp(GrafPtr port, const PicOp& op);
// Copies bits as CopyBits does, with the given colours as the port's fore
// and back colours (picture replay).
void ExecuteBitsOp(GrafPtr port, const PicOp& op);
// Draws recorded text (text.cpp).
void ExecuteTextOp(GrafPtr port, const PicOp& op);
// Draws recorded text onto a Cairo context whose units are the port's
// pixels, as glyph outlines in the context's source (text.cpp; the music
// font through platform/music_font.h).
void DrawTextOutline(cairo_t* cr, const PicOp& op);

// A new operation filled from the port's current pen and colours.
PicOp OpFromPort(GrafPtr port, PicOp::Kind kind);

}  // namespace tb::raster
