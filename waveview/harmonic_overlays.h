// harmonic_overlays.h - overlays written straight into the 32-bit pixels of
// the performance area's off-screen world: the harmonic group of one pitch
// of a note as a band that follows its frequency over time, its opacity
// following the group's loudness (the note-block stage,
// waveview/performance_notes.h, calls it in the bend display), and a noise
// group as a grid of shaded band cells with a frame, and the candidate
// slices of the analysis window as dots (two available operations that
// nothing in the wave view calls yet).
//
// Every pixel goes through TQWorldPixels, which knows the world's real
// stride and pixel layout and writes nothing outside its width and height.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"
#include "runtime/graphics/colours.h"

struct HarmonicGroup;
struct NoiseGroup;
struct NotesFound;

namespace MacGdiplus {
class Graphics;
}

// The pixels of a locked 32-bit world: rows of rowBytes bytes, each pixel
// one 0xFFRRGGBB word. Writes outside [0, width) x [0, height) are ignored.
class TQWorldPixels {
 public:
  explicit TQWorldPixels(tb::GrafPtr world);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  RGBColor get(int32_t x, int32_t y) const;
  void set(int32_t x, int32_t y, const RGBColor& colour);
  // Lightens the pixel towards white by e / 255, then blends colour over
  // it with opacity a (0 to 255): each channel trunc(c a / 255) +
  // trunc(old (255 - a) / 255).
  void blend(int32_t x, int32_t y, const RGBColor& colour, unsigned a, unsigned e = 0);

 private:
  uint32_t* word(int32_t x, int32_t y) const;
  uint8_t* base_ = nullptr;
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0;
};

// What an overlay needs of the paint: the world, the blocks drawn
// [firstBlock, endBlock), where the world lies in content coordinates, the
// time axis and the frequency layout of the scale mode.
struct TQOverlayFrame {
  TQWorldPixels* pixels = nullptr;
  uint32_t firstBlock = 0, endBlock = 0;
  int32_t contentLeft = 0;  // content x of world column 0
  int32_t contentTop = 0;   // content y of world row 0
  int32_t originX = 0;      // content x of time 0
  double pixelsPerSecond = 1.0;
  int keySignature = 0, transposition = 0;
  int32_t H = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0;
  uint8_t DL = 0, DH = 0;
};

// Draws the harmonic group of pitch `pitch` of note (or `group` in its
// place: fainter and without outline) as a band over the frame's columns.
// highlight: the pitch is selected or hovered; faint: halve the opacity
// unless highlighted; times before fadeBefore (seconds) are drawn at a
// quarter. The band follows the group prepared for playback at the note's
// duration scale, or the group itself when no playback copy can be made.
void overlayTQNoteHarmonicGroup(const NotesFound* note, unsigned pitch, bool highlight, bool faint, float fadeBefore,
                                const TQOverlayFrame& frame, HarmonicGroup* group);

// Results of overlayNoiseGroup.
constexpr int kTQNoiseNoGroup = 0;
constexpr int kTQNoiseOutside = 1;  // no block of the group is in [firstBlock, endBlock)
constexpr int kTQNoiseDrawn = 2;

// Draws a noise group whose blocks start at blockOffset + its start block:
// each band of each block as a cell shaded by its loudness (green for a
// group attached to a note, grey at half the opacity otherwise; stronger
// when selected), then a frame around the whole group drawn with g (grey,
// or two pixels of blue when selected) when g is given.
int overlayNoiseGroup(const NoiseGroup* group, int blockOffset, bool selected, const TQOverlayFrame& frame,
                      MacGdiplus::Graphics* g);

// Draws, for each column whose block lies in the frame's blocks and in the
// current track's slice window, the block's slices that reach half of its
// loudest slice's total amplitude as one pixel at their fundamental: on the
// intensity scale (g_TQHiresDataToDraw 0 or 1, against the displayed
// dynamic range) or as the opacity of the opening bend colour. Returns 0
// and draws nothing unless depth is 32, else 1.
int overlayHarmonicGroupSlices(int depth, const TQOverlayFrame& frame);
