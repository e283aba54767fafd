// The page images of the page-image fuzz targets: a page image made as the
// program makes one, and what of a page a refused image must leave alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/tiff_image.h"
#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"

namespace fuzz {

// A new image area of width x height pixels in a sprite mode, named as the
// shown page's image, with a few lines of ink; null when it could not be had.
inline char* MakePageImage(int width, int height, int mode) {
  std::memcpy(openScan.imageName, "page", 5);
  char* area = newPageSprite(width, height, mode);
  if (!area) return nullptr;
  SpriteView view{};
  if (!selectSprite(reinterpret_cast<sprite_areainfo*>(area), openScan.imageName, &view)) return area;
  for (int y = 4; y < view.height; y += 9) {
    uint8_t* row = view.pixels + int64_t(y) * view.rowBytes;
    for (int x = 3; x < view.widthPixels - 3; ++x) {
      if (mode == kSpriteMode1Bit)
        row[x / 8] |= static_cast<uint8_t>(1 << (x % 8));
      else
        row[x] = static_cast<uint8_t>(40 + (x * 7 + y) % 200);
    }
  }
  return area;
}

// What a refused image leaves of a page: its image areas and their size.
inline std::string PageImageState(const readscanattr& page) {
  std::string s(reinterpret_cast<const char*>(&page.image), sizeof page.image);
  s.append(reinterpret_cast<const char*>(&page.altImage), sizeof page.altImage);
  s.append(reinterpret_cast<const char*>(&page.imageInfo), sizeof page.imageInfo);
  s.append(page.imageName, sizeof page.imageName);
  return s;
}

// Whether the page's image is one sprite whose rows lie inside its area.
inline bool PageImageWhole(const readscanattr& page) {
  SpriteView view{};
  return selectSprite(page.image, page.imageName, &view) && view.widthPixels > 0 &&
         view.widthPixels <= kTiffMaxWidth && view.height <= kTiffMaxHeight;
}

}  // namespace fuzz
