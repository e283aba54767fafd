// Offscreen worlds on plain ports (port.cpp). UpdateGWorld with stretching
// copies the old pixels through CopyBits onto the resized buffer.
#include "platform/toolbox/qd_gworld.h"

#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_region.h"

namespace tb {

// Once both pointers are known to be present, the result is cleared first, so a later failure
// leaves the caller with null and not a stale world.
QDErr NewGWorld(GWorldPtr* world, int depth, const Rect* bounds, CTabHandle ctab, GDHandle, uint32_t) {
  if (!world || !bounds) return kParamErr;
  *world = nullptr;
  if (EmptyRect(*bounds)) return kParamErr;
  GrafPtr port = NewPort(Width(*bounds), Height(*bounds), depth == 0 ? 32 : depth, ctab);
  // NewPort gives no reason for failing: a listed depth is taken to mean memory ran out, and any
  // other, such as 16, is a bad parameter.
  if (!port) return depth == 0 || depth == 1 || depth == 4 || depth == 8 || depth == 32 ? kMemFullErr : kParamErr;
  // The rectangle's corner is the local position of buffer pixel (0, 0). visRgn has to follow it,
  // because drawing is cut to the overlap of the two.
  port->portRect = *bounds;
  RectRgn(port->visRgn, *bounds);
  *world = port;
  return kNoErr;
}

void DisposeGWorld(GWorldPtr world) { DisposePort(world); }

QDErr UpdateGWorld(GWorldPtr* world, int, const Rect* bounds, CTabHandle ctab, GDHandle, uint32_t flags) {
  if (!world || !*world || !bounds || EmptyRect(*bounds)) return kParamErr;
  GrafPtr port = *world;
  if (flags & kStretchPix) {
    GWorldPtr old = nullptr;
    Rect oldBounds = port->portRect;
    if (NewGWorld(&old, port->depth, &oldBounds, port->ctab) != kNoErr) return kMemFullErr;
    // The pixels must be saved before ResizePort changes the buffer they are in.
    old->words = port->words;
    if (!ResizePort(port, Width(*bounds), Height(*bounds))) {
      DisposeGWorld(old);
      return kMemFullErr;
    }
    // The new rectangle and visible region must be in place before CopyBits, which draws in the
    // port's new coordinates.
    port->portRect = *bounds;
    RectRgn(port->visRgn, *bounds);
    CopyBits(old, port, oldBounds, *bounds, srcCopy);
    DisposeGWorld(old);
  } else {
    if (!ResizePort(port, Width(*bounds), Height(*bounds))) return kMemFullErr;
    port->portRect = *bounds;
    RectRgn(port->visRgn, *bounds);
  }
  // Stored indices are not converted, so the same values now show the new table's colours.
  if (ctab && port->depth == 8) port->ctab = ctab;
  return kNoErr;
}

void GetGWorld(CGrafPtr* port, GDHandle* device) {
  if (port) *port = GetPort();
  if (device) *device = nullptr;
}

void SetGWorld(CGrafPtr port, GDHandle) { SetPort(port); }
PixMapHandle GetGWorldPixMap(GWorldPtr world) { return world; }
bool LockPixels(PixMapHandle pixels) { return pixels != nullptr; }
void UnlockPixels(PixMapHandle) {}
GrafPtr GetPortBitMapForCopyBits(GrafPtr port) { return port; }

}  // namespace tb
