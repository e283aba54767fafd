// Drawing ports: the pixel buffers that every toolbox drawing call paints
// into. A port is either 32-bit direct colour (one 0xAARRGGBB word per pixel,
// the layout Cairo calls ARGB32, alpha always 0xFF) or 8-bit indexed with its
// own colour table (the page images). Windows, offscreen worlds and pictures
// being replayed all draw through a port; the QuickDraw-style operations in
// qd_draw.h rasterise into the current port, the vector layer in cg.h wraps
// the same 32-bit buffer in a Cairo surface, and png.h writes a port out.
//
// Coordinates are local: the port's rectangle (portRect) names the pixel at
// the buffer's top-left corner; SetOrigin moves that naming without moving
// pixels. Drawing is cut to the buffer, the clip region and the visible
// region (windows narrow the visible region; offscreen ports leave it whole).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolbox/geometry.h"

namespace tb {

// A colour with 16-bit channels; an 8-bit value v is stored as v * 257.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

// An 8x8 one-bit pattern; row i is pat[i], the leftmost pixel the high bit.
struct Pattern {
  uint8_t pat[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  friend bool operator==(const Pattern&, const Pattern&) = default;
};

// The standard patterns.
inline constexpr Pattern kBlackPattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr Pattern kWhitePattern{{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Pattern kGrayPattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
inline constexpr Pattern kLightGrayPattern{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
inline constexpr Pattern kDarkGrayPattern{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// Transfer modes. The pattern modes apply to shapes and lines, the source
// modes to CopyBits and text. Exclusive-or inverts the destination's colour
// (each channel c becomes 255 - c; an index i becomes 255 - i) wherever the
// pattern or source is set, so drawing the same thing twice restores it. On
// a 32-bit port the pen's exclusive-or modes flip by the fore colour: the
// bits clear in the fore colour flip, so black inverts as above and another
// colour swaps two colours whose exclusive-or is its complement.
enum TransferMode : int16_t {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  notSrcOr = 5,
  notSrcXor = 6,
  notSrcBic = 7,
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  notPatOr = 13,
  notPatXor = 14,
  notPatBic = 15,
  transparent = 36,  // CopyBits: source pixels of the back colour are skipped
};

// A region: a set of pixels kept as disjoint rectangles, with their bounds.
struct Region {
  std::vector<Rect> rects;  // disjoint, none empty
  Rect bounds;              // all zero when the region is empty
};
using RgnHandle = Region*;

// A colour table: entry i is the colour of pixel value i.
struct ColorTable {
  std::vector<RGBColor> entries;
  int16_t id = 0;      // resource or system number it came from, 0 if made
  uint16_t flags = 0;  // ctFlags
  int32_t seed = 0;    // changes whenever an entry changes
};
using CTabHandle = std::shared_ptr<ColorTable>;

struct PenState {
  Point pnLoc;
  Point pnSize{1, 1};
  int16_t pnMode = patCopy;
  Pattern pnPat = kBlackPattern;
};

struct Picture;  // recorded drawing (picture.h)
struct Polygon;  // a polygon being collected or drawn (qd_draw.h)

// Text settings of a port (text.h draws with them).
struct TextState {
  int16_t font = 0;   // font family number (text.h maps numbers to names)
  uint8_t face = 0;   // style bits: 1 bold, 2 italic, 4 underline, ...
  int16_t size = 12;  // points, taken as pixels
  int16_t mode = srcOr;
};

// A drawing port and the pixel buffer it owns.
struct GrafPort {
  int depth = 32;               // 32 (direct) or 8 (indexed)
  int width = 0;                // pixels
  int height = 0;               // pixels
  int rowBytes = 0;             // bytes per row, a multiple of 4
  std::vector<uint32_t> words;  // the pixels, rowBytes / 4 words per row
  CTabHandle ctab;              // colour table of an 8-bit port

  Rect portRect;                // local coordinates of the whole buffer
  RgnHandle clipRgn = nullptr;  // owned; local coordinates
  RgnHandle visRgn = nullptr;   // owned; local coordinates
  PenState pen;
  RGBColor fgColor{0, 0, 0};
  RGBColor bkColor{0xFFFF, 0xFFFF, 0xFFFF};
  Pattern bkPat = kWhitePattern;
  TextState text;

  Picture* recording = nullptr;      // picture being recorded into, if any
  Polygon* polyRecording = nullptr;  // polygon being collected, if any
  void* refCon = nullptr;            // the owner's (a window's) own pointer

  GrafPort() = default;
  GrafPort(const GrafPort&) = delete;
  GrafPort& operator=(const GrafPort&) = delete;
  ~GrafPort();

  // Address of row y (0 = top) of the buffer.
  uint8_t* Row(int y) { return reinterpret_cast<uint8_t*>(words.data()) + static_cast<size_t>(y) * rowBytes; }
  const uint8_t* Row(int y) const {
    return reinterpret_cast<const uint8_t*>(words.data()) + static_cast<size_t>(y) * rowBytes;
  }
};
using GrafPtr = GrafPort*;
using CGrafPtr = GrafPort*;
using GWorldPtr = GrafPort*;

// ---- Making ports -------------------------------------------------------

// A port of width x height pixels at depth 32 or 8 (1 and 4 are made as 8
// with the table's first 2 or 16 entries used), filled with white (32-bit)
// or with pixel value 0 (8-bit); the clip region starts wide open and the
// visible region is the whole port. An 8-bit port without a table gets a grey
// ramp from white (0) to black (255). Returns null for a depth it cannot
// make or a size that is not positive.
GrafPtr NewPort(int width, int height, int depth = 32, CTabHandle ctab = nullptr);
void DisposePort(GrafPtr port);

// Resizes the buffer, keeping the pixels that still fit (clipping, not
// stretching) and filling new pixels as NewPort does. The port rectangle
// keeps its top-left corner; the visible region becomes the whole port and
// the clip region wide open.
bool ResizePort(GrafPtr port, int width, int height);

// ---- The current port ---------------------------------------------------

void SetPort(GrafPtr port);
GrafPtr GetPort();
void GetPort(GrafPtr* port);
// The port stays current for the scope of this object.
class PortSaver {
 public:
  explicit PortSaver(GrafPtr port) : saved_(GetPort()) { SetPort(port); }
  ~PortSaver() { SetPort(saved_); }
  PortSaver(const PortSaver&) = delete;
  PortSaver& operator=(const PortSaver&) = delete;

 private:
  GrafPtr saved_;
};

// ---- Port geometry and clipping (current port) --------------------------

Rect GetPortBounds(GrafPtr port);
Rect* GetPortBounds(GrafPtr port, Rect* r);
void SetOrigin(int h, int v);
void ClipRect(const Rect& r);
void SetClip(RgnHandle rgn);  // copies rgn
void GetClip(RgnHandle rgn);  // copies into rgn
void SetPortVisibleRegion(GrafPtr port, RgnHandle rgn);
void GetPortVisibleRegion(GrafPtr port, RgnHandle rgn);

// ---- Colours and pen (current port) -------------------------------------

void RGBForeColor(const RGBColor& c);
void RGBBackColor(const RGBColor& c);
void GetForeColor(RGBColor* c);
void GetBackColor(RGBColor* c);
void ForeColor(int32_t classic);  // 33 black, 30 white, 205 red, ...
void BackColor(int32_t classic);
void BackPat(const Pattern& pat);

void PenNormal();
void PenSize(int width, int height);
void PenMode(int mode);
void PenPat(const Pattern& pat);
void GetPenState(PenState* state);
void SetPenState(const PenState& state);
void GetPen(Point* pt);
void MoveTo(int h, int v);
void Move(int dh, int dv);

// ---- Pixels ---------------------------------------------------------------

// The colour a pixel value stands for in a port.
RGBColor PixelColor(GrafPtr port, uint32_t value);
// The pixel value of a colour: 0xFFRRGGBB at 32 bits, the nearest table
// entry at 8 bits.
uint32_t ColorPixel(GrafPtr port, const RGBColor& c);
// The pixel value at buffer position (x, y) (0, 0 = top-left), 0 outside.
uint32_t GetBufferPixel(GrafPtr port, int x, int y);
void SetBufferPixel(GrafPtr port, int x, int y, uint32_t value);
// Colour of the pixel at local point (h, v); black outside the buffer.
void GetCPixel(int h, int v, RGBColor* c);
void SetCPixel(int h, int v, const RGBColor* c);

// 8-bit colour helpers.
inline uint16_t Channel16(unsigned v8) { return static_cast<uint16_t>(v8 * 257u); }
inline uint8_t Channel8(uint16_t v16) { return static_cast<uint8_t>(v16 / 257u); }

// ---- Colour tables --------------------------------------------------------

// A system table: 1, 2, 4 and 8 (colour) or 33, 34, 36 and 40 (grey, white
// first) as QuickDraw numbers them; any other number asks the resource
// layer through the loader that SetColorTableLoader installs.
CTabHandle GetCTable(int16_t id);
void DisposeCTable(CTabHandle& ctab);
using ColorTableLoader = CTabHandle (*)(int16_t id);
void SetColorTableLoader(ColorTableLoader loader);
void CTabChanged(CTabHandle ctab);

}  // namespace tb
