// Ports and their state: making and resizing pixel buffers, the current
// port, origin and clipping, colours, pen state, single pixels and colour
// tables. The rasteriser (qd_draw.cpp) reads the state kept here.
#include "platform/toolbox/port.h"

#include <algorithm>

#include "platform/toolbox/qd_region.h"

namespace tb {
namespace {

// Keeps drawing ports and the state that drawing reads from them. Most setters and getters act on
// one shared current port and do nothing, or give a default, when there is none. Pixel access
// works in two layers: local points are shifted by the port rectangle's corner into buffer
// positions, and pixel values are turned into colours and back through the port's depth and colour
// table. A second shared pointer holds the loader that GetCTable asks for tables it cannot build
// itself.
GrafPtr g_currentPort = nullptr;
ColorTableLoader g_tableLoader = nullptr;

CTabHandle GreyRamp(int count, int16_t id) {
  auto t = std::make_shared<ColorTable>();
  t->id = id;
  for (int i = 0; i < count; ++i) {
    // Entries fall evenly from white to black: a count of 4 gives 65535, 43690, 21845 and 0. The
    // test on count keeps a single-entry ramp from dividing by zero and makes it white.
    uint16_t v = static_cast<uint16_t>(65535 - (count == 1 ? 0 : i * 65535 / (count - 1)));
    t->entries.push_back(RGBColor{v, v, v});
  }
  return t;
}

// The 8-bit colour table: a 6x6x6 cube from white down to black, then a
// grey ramp, black last.
CTabHandle ColourCube(int16_t id) {
  auto t = std::make_shared<ColorTable>();
  t->id = id;
  // Stops at 215 because entry 215 of the cube would be black, which is kept for the last index.
  for (int i = 0; i < 215; ++i) {
    // Blue changes fastest and red slowest, in steps of 0x33. Index 0 gives 5, 5, 5 (white), index
    // 1 lowers blue to 4, and index 214 gives 0, 0, 1, the darkest blue.
    int r = 5 - i / 36, g = 5 - (i / 6) % 6, b = 5 - i % 6;
    t->entries.push_back(RGBColor{Channel16(r * 0x33), Channel16(g * 0x33), Channel16(b * 0x33)});
  }
  for (int i = 215; i < 255; ++i) {
    // Divides the range into 41 steps and leaves out both ends, as white is index 0 and black is
    // index 255. Index 215 gives 249 and index 254 gives 7.
    unsigned v = 255 - (i - 214) * 255 / 41;
    t->entries.push_back(RGBColor{Channel16(v), Channel16(v), Channel16(v)});
  }
  t->entries.push_back(RGBColor{0, 0, 0});
  return t;
}

// The pixel words a new buffer starts with: white at 32 bits, index 0 at 8.
uint32_t NewFill(int depth) { return depth == 32 ? 0xFFFFFFFFu : 0u; }

}  // namespace

GrafPort::~GrafPort() {
  delete clipRgn;
  delete visRgn;
}

GrafPtr NewPort(int width, int height, int depth, CTabHandle ctab) {
  // The upper limit keeps both sizes within a signed 16-bit coordinate, the width that points are
  // cast to in this code.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  if (depth != 32 && depth != 8 && depth != 4 && depth != 1) return nullptr;
  auto* port = new GrafPort();
  // Depths 1 and 4 are stored one byte per pixel too; the requested depth matters afterwards only
  // for the size of the default grey ramp.
  port->depth = depth == 32 ? 32 : 8;
  port->width = width;
  port->height = height;
  // Rows are padded to whole 32-bit words, since the buffer is a vector of words: an 8-bit port 5
  // pixels wide uses 8 bytes per row.
  port->rowBytes = port->depth == 32 ? width * 4 : (width + 3) / 4 * 4;
  port->words.assign(static_cast<size_t>(port->rowBytes / 4) * height, NewFill(port->depth));
  if (port->depth == 8) {
    // A table passed in is shared with the caller rather than copied, so later changes to its
    // entries show in this port as well.
    port->ctab = ctab ? ctab : GreyRamp(depth == 8 ? 256 : (1 << depth), 0);
  }
  port->portRect = MakeRect(0, 0, width, height);
  port->clipRgn = NewRgn();
  port->visRgn = NewRgn();
  SetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);  // wide open
  RectRgn(port->visRgn, port->portRect);
  return port;
}

void DisposePort(GrafPtr port) {
  if (!port) return;
  // Clears the current port if it is the one being deleted, so that later calls on the current
  // port find null instead of a dangling pointer.
  if (g_currentPort == port) g_currentPort = nullptr;
  delete port;
}

// Builds the new buffer beside the old one and swaps it in at the end. Bad arguments return false
// with the port untouched. A clip region set earlier is lost and must be set again by the caller.
bool ResizePort(GrafPtr port, int width, int height) {
  if (!port || width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
  int rowBytes = port->depth == 32 ? width * 4 : (width + 3) / 4 * 4;
  std::vector<uint32_t> words(static_cast<size_t>(rowBytes / 4) * height, port->depth == 32 ? 0xFFFFFFFFu : 0u);
  int copyRows = std::min(height, port->height);
  int copyBytes = std::min(rowBytes, port->rowBytes);
  if (port->depth == 32)
    copyBytes = std::min(width, port->width) * 4;
  else
    copyBytes = std::min(width, port->width);
  // Copies row by row because the two buffers may have different row lengths. Widening an 8-bit
  // port from 5 to 10 pixels changes rows from 8 to 12 bytes, and 5 bytes of each kept row are
  // copied.
  for (int y = 0; y < copyRows; ++y)
    std::copy_n(port->Row(y), copyBytes, reinterpret_cast<uint8_t*>(words.data()) + static_cast<size_t>(y) * rowBytes);
  // Replaces the storage, so addresses obtained earlier from Row or words no longer point into
  // this port.
  port->words = std::move(words);
  port->width = width;
  port->height = height;
  port->rowBytes = rowBytes;
  port->portRect =
      MakeRect(port->portRect.left, port->portRect.top, port->portRect.left + width, port->portRect.top + height);
  SetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);
  RectRgn(port->visRgn, port->portRect);
  return true;
}

void SetPort(GrafPtr port) { g_currentPort = port; }
GrafPtr GetPort() { return g_currentPort; }
void GetPort(GrafPtr* port) {
  if (port) *port = g_currentPort;
}

Rect GetPortBounds(GrafPtr port) { return port ? port->portRect : Rect{}; }
Rect* GetPortBounds(GrafPtr port, Rect* r) {
  if (r) *r = GetPortBounds(port);
  return r;
}

// Takes the new local coordinates of the buffer's top-left pixel. The clip region is not shifted:
// it keeps its numbers and therefore covers different pixels afterwards. After SetOrigin(10, 20)
// on a port at 0, 0, a clip corner at 10, 20 names the first buffer pixel.
void SetOrigin(int h, int v) {
  GrafPtr p = g_currentPort;
  if (!p) return;
  int dh = h - p->portRect.left, dv = v - p->portRect.top;
  OffsetRect(p->portRect, dh, dv);
  OffsetRgn(p->visRgn, dh, dv);  // the visible pixels stay the same pixels
}

void ClipRect(const Rect& r) {
  // Replaces the clip region outright; it is not intersected with the previous one.
  if (g_currentPort) RectRgn(g_currentPort->clipRgn, r);
}
void SetClip(RgnHandle rgn) {
  if (g_currentPort && rgn) CopyRgn(rgn, g_currentPort->clipRgn);
}
void GetClip(RgnHandle rgn) {
  if (g_currentPort && rgn) CopyRgn(g_currentPort->clipRgn, rgn);
}
void SetPortVisibleRegion(GrafPtr port, RgnHandle rgn) {
  if (port && rgn) CopyRgn(rgn, port->visRgn);
}
void GetPortVisibleRegion(GrafPtr port, RgnHandle rgn) {
  if (port && rgn) CopyRgn(port->visRgn, rgn);
}

void RGBForeColor(const RGBColor& c) {
  if (g_currentPort) g_currentPort->fgColor = c;
}
void RGBBackColor(const RGBColor& c) {
  if (g_currentPort) g_currentPort->bkColor = c;
}
void GetForeColor(RGBColor* c) {
  // Without a current port this gives black and GetBackColor gives white, the same colours a new
  // port starts with.
  if (c) *c = g_currentPort ? g_currentPort->fgColor : RGBColor{};
}
void GetBackColor(RGBColor* c) {
  if (c) *c = g_currentPort ? g_currentPort->bkColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

static RGBColor ClassicColor(int32_t classic) {
  switch (classic) {
    case 30: return {0xFFFF, 0xFFFF, 0xFFFF};  // white
    case 69: return {0xFFFF, 0xFFFF, 0};       // yellow
    case 137: return {0xFFFF, 0, 0xFFFF};      // magenta
    case 205: return {0xFFFF, 0, 0};           // red
    case 273: return {0, 0xFFFF, 0xFFFF};      // cyan
    case 341: return {0, 0xFFFF, 0};           // green
    case 409: return {0, 0, 0xFFFF};           // blue
    default: return {0, 0, 0};                 // 33 black and anything else
  }
}
void ForeColor(int32_t classic) { RGBForeColor(ClassicColor(classic)); }
void BackColor(int32_t classic) { RGBBackColor(ClassicColor(classic)); }
void BackPat(const Pattern& pat) {
  if (g_currentPort) g_currentPort->bkPat = pat;
}

// Resets size, mode and pattern but leaves the pen location where it was.
void PenNormal() {
  if (!g_currentPort) return;
  PenState& s = g_currentPort->pen;
  s.pnSize = Point{1, 1};
  s.pnMode = patCopy;
  s.pnPat = kBlackPattern;
}
void PenSize(int width, int height) {
  // Point holds the vertical value first, so height comes before width here, as v comes before h
  // in MoveTo.
  if (g_currentPort) g_currentPort->pen.pnSize = Point{static_cast<int16_t>(height), static_cast<int16_t>(width)};
}
void PenMode(int mode) {
  if (g_currentPort) g_currentPort->pen.pnMode = static_cast<int16_t>(mode);
}
void PenPat(const Pattern& pat) {
  if (g_currentPort) g_currentPort->pen.pnPat = pat;
}
void GetPenState(PenState* state) {
  // Leaves *state unchanged when there is no current port, whereas GetPen writes a default point
  // in that case.
  if (state && g_currentPort) *state = g_currentPort->pen;
}
void SetPenState(const PenState& state) {
  if (g_currentPort) g_currentPort->pen = state;
}
void GetPen(Point* pt) {
  if (pt) *pt = g_currentPort ? g_currentPort->pen.pnLoc : Point{};
}
void MoveTo(int h, int v) {
  if (g_currentPort) g_currentPort->pen.pnLoc = Point{static_cast<int16_t>(v), static_cast<int16_t>(h)};
}
void Move(int dh, int dv) {
  if (g_currentPort) {
    Point& p = g_currentPort->pen.pnLoc;
    MoveTo(p.h + dh, p.v + dv);
  }
}

RGBColor PixelColor(GrafPtr port, uint32_t value) {
  if (!port) return {};
  if (port->depth == 32)
    return RGBColor{Channel16((value >> 16) & 0xFF), Channel16((value >> 8) & 0xFF), Channel16(value & 0xFF)};
  // An index beyond the end of the table, or a port without a table, gives black.
  if (port->ctab && value < port->ctab->entries.size()) return port->ctab->entries[value];
  return {};
}

uint32_t ColorPixel(GrafPtr port, const RGBColor& c) {
  if (!port) return 0;
  if (port->depth == 32)
    return 0xFF000000u | (uint32_t(Channel8(c.red)) << 16) | (uint32_t(Channel8(c.green)) << 8) | Channel8(c.blue);
  if (!port->ctab || port->ctab->entries.empty()) return 0;
  uint32_t best = 0;
  // Differences reach 65535 and their squares exceed 32 bits, so the distance is summed in 64
  // bits.
  int64_t bestDist = INT64_MAX;
  for (size_t i = 0; i < port->ctab->entries.size(); ++i) {
    const RGBColor& e = port->ctab->entries[i];
    int64_t dr = int64_t(e.red) - c.red, dg = int64_t(e.green) - c.green, db = int64_t(e.blue) - c.blue;
    int64_t d = dr * dr + dg * dg + db * db;
    // The strict comparison makes the lowest index win among equally near entries, so duplicate
    // colours map to the first of them.
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<uint32_t>(i);
      if (d == 0) break;
    }
  }
  return best;
}

uint32_t GetBufferPixel(GrafPtr port, int x, int y) {
  // Outside the buffer the result is 0, which is also a valid index at 8 bits; callers that must
  // tell them apart check the bounds first, as GetCPixel does.
  if (!port || x < 0 || y < 0 || x >= port->width || y >= port->height) return 0;
  if (port->depth == 32) return reinterpret_cast<const uint32_t*>(port->Row(y))[x];
  return port->Row(y)[x];
}

void SetBufferPixel(GrafPtr port, int x, int y, uint32_t value) {
  if (!port || x < 0 || y < 0 || x >= port->width || y >= port->height) return;
  // At 32 bits the alpha byte is forced to 0xFF whatever the caller passes, keeping the buffer
  // opaque; at 8 bits only the low byte is stored.
  if (port->depth == 32)
    reinterpret_cast<uint32_t*>(port->Row(y))[x] = value | 0xFF000000u;
  else
    port->Row(y)[x] = static_cast<uint8_t>(value);
}

void GetCPixel(int h, int v, RGBColor* c) {
  GrafPtr p = g_currentPort;
  if (!c) return;
  if (!p) {
    *c = {};
    return;
  }
  int x = h - p->portRect.left, y = v - p->portRect.top;
  // Checked here because GetBufferPixel's 0 would be looked up as entry 0 on an indexed port,
  // which is white in the built-in tables, not black.
  if (x < 0 || y < 0 || x >= p->width || y >= p->height) {
    *c = {};
    return;
  }
  *c = PixelColor(p, GetBufferPixel(p, x, y));
}

void SetCPixel(int h, int v, const RGBColor* c) {
  GrafPtr p = g_currentPort;
  if (!p || !c) return;
  Point pt{static_cast<int16_t>(v), static_cast<int16_t>(h)};
  // The point must lie in both regions, tested in local coordinates; SetBufferPixel then drops
  // anything outside the buffer. The pen's mode and pattern play no part.
  if (!PtInRgn(pt, p->clipRgn) || !PtInRgn(pt, p->visRgn)) return;
  SetBufferPixel(p, h - p->portRect.left, v - p->portRect.top, ColorPixel(p, *c));
}

CTabHandle GetCTable(int16_t id) {
  // Built-in numbers produce a fresh table on each call, so changing one result does not affect
  // another. Other numbers give null when no loader is installed.
  switch (id) {
    case 1:
    case 33: return GreyRamp(2, id);
    case 2:
    case 34: return GreyRamp(4, id);
    case 4:
    case 36: return GreyRamp(16, id);
    case 40: return GreyRamp(256, id);
    case 8: return ColourCube(id);
    default: return g_tableLoader ? g_tableLoader(id) : nullptr;
  }
}

// Drops just this reference; a port still holding the table keeps it alive.
void DisposeCTable(CTabHandle& ctab) { ctab.reset(); }
void SetColorTableLoader(ColorTableLoader loader) { g_tableLoader = loader; }
void CTabChanged(CTabHandle ctab) {
  if (ctab) ++ctab->seed;
}

}  // namespace tb
