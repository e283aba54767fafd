// Offscreen graphics worlds: ports that belong to no window, made at a
// depth with an optional colour table, made current with SetGWorld, resized
// with UpdateGWorld, and copied from with CopyBits. Pixels are always in
// memory, so locking always succeeds.
#pragma once

#include "platform/toolbox/port.h"

namespace tb {

using QDErr = int16_t;
inline constexpr QDErr kNoErr = 0;
inline constexpr QDErr kParamErr = -50;
inline constexpr QDErr kMemFullErr = -108;

// Flags of UpdateGWorld: keep the pixels (clipped to the new size) or
// stretch them to it.
inline constexpr uint32_t kClipPix = 1u << 0;
inline constexpr uint32_t kStretchPix = 1u << 1;

struct GDevice;  // screens are not modelled; always null here
using GDHandle = GDevice*;
using PixMapHandle = GrafPort*;  // a world's pixels are its port

// depth 0 means the deepest screen's (32). The world's port rectangle is
// bounds; its pixels start white (32-bit) or value 0 (indexed).
QDErr NewGWorld(GWorldPtr* world, int depth, const Rect* bounds, CTabHandle ctab = nullptr, GDHandle device = nullptr,
                uint32_t flags = 0);
void DisposeGWorld(GWorldPtr world);
// Gives the world a new size; with kClipPix the pixels that fit are kept,
// with kStretchPix they are scaled. The world pointer stays the same.
QDErr UpdateGWorld(GWorldPtr* world, int depth, const Rect* bounds, CTabHandle ctab = nullptr,
                   GDHandle device = nullptr, uint32_t flags = kClipPix);
void GetGWorld(CGrafPtr* port, GDHandle* device);
void SetGWorld(CGrafPtr port, GDHandle device);
PixMapHandle GetGWorldPixMap(GWorldPtr world);
bool LockPixels(PixMapHandle pixels);
void UnlockPixels(PixMapHandle pixels);
GrafPtr GetPortBitMapForCopyBits(GrafPtr port);

}  // namespace tb
