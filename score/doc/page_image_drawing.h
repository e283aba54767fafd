// Drawing of page images with grey levels: each screen pixel shows the
// share of ink in the part of the image under it, so that thin stave lines
// and stems stay visible when a page is shown reduced. The page-image
// window, the strip above the score and the detail window draw through it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/toolbox/port.h"
#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"

// Offscreen indices of the grey drawing: paper, and full ink.
inline constexpr uint8_t kAAPaper = 0x20;
inline constexpr uint8_t kAAInk = 0xFF;

// The grey levels of the image rows [r0, r1) and columns [c0, c1) of the
// scaled image (its top-left at 0, 0), row by row, from the sprite rows
// (1 or 8 bits per pixel, rowBytes apart, width x height pixels); with
// whiten the lightest grey of an 8-bit image becomes paper, with fade the
// whole drawing is lightened. Pixels whose box lies wholly outside the
// image keep the value out already holds (paper for a fresh one).
struct SpriteAASource {
  const uint8_t* rows;
  int64_t rowBytes;
  int32_t width, height;
  int bits;
};
// With a preview rectangle (source pixels), a 1-bit box whose first source
// pixel lies outside it is faded: its level kept to 2..4, full ink 0xA0.
void spriteAALevels(const SpriteAASource& src, const sprite_scalefactors& sf, int c0, int r0, int c1, int r1,
                    bool whiten, bool fade, std::vector<uint8_t>* out, const tb::Rect* preview = nullptr);

// Draws the page's image (altImage at 8 bits when there is one, else
// image at 1 bit) scaled by sf with the bottom-left corner of the scaled
// image at pos (window coordinates, y upward) into GlobalDC, cut to clip
// (downward coordinates of the port; the whole image when null). pos->y
// becomes the image's top in downward coordinates and a given clip the part
// of it drawn. surround also paints the area around the image, its outline
// and shadow; whiten and fade are spriteAALevels'. While the page-image
// window previews a scan (the runtime's PagePreview), the page outside the
// preview's rectangle is faded. Nothing is drawn for an inverted clip or a
// missing sprite.
struct SpriteDrawOptions {
  bool surround = false;
  bool whiten = false;
  bool fade = false;
};
void drawSpriteAA(readscanattr* page, wimp_point* pos, sprite_scalefactors* sf, tb::GrafPtr port, tb::Rect* clip,
                  SpriteDrawOptions options);

unsigned Max(unsigned a, unsigned b);
unsigned Min(unsigned a, unsigned b);
