// Fuzz target of the page-image files a page is opened from (LoadMainSprite:
// grey TIFF through libtiff, uncompressed BMP through the sprite loader):
// any bytes are the image file. A refused file must leave the shown page's
// image as it was; a loaded one is one sprite whose rows lie inside its
// area.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_page.h"
#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "runtime/memory.h"

namespace {

std::string g_before;

void buildPage() {
  openScan.image = reinterpret_cast<sprite_areainfo*>(fuzz::MakePageImage(120, 50, kSpriteMode1Bit));
  openScan.altImage = nullptr;
  openScan.imageInfo = {120, 50, kSpriteMode1Bit};
  openScan.dpi = 300;
  g_before = fuzz::PageImageState(openScan);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    // The program's own writers: TIFF (fax group 4 and PackBits) and BMP,
    // of 1-bit and 8-bit pages.
    const std::u16string path = fuzz::ColonPathOf("seed.img");
    const std::string posix = fuzz::PathOf("seed.img");
    for (const int mode : {kSpriteMode1Bit, kSpriteMode8Bit}) {
      auto* area = reinterpret_cast<sprite_area*>(fuzz::MakePageImage(mode == kSpriteMode1Bit ? 203 : 61, 37, mode));
      if (!area) continue;
      const std::string depth = mode == kSpriteMode1Bit ? "1bit" : "8bit";
      if (!Sprite_SaveTIFF(area, path.c_str())) fuzz::WriteSeed(depth + ".tif", fuzz::ReadFile(posix));
      if (!Sprite_Save(area, path.c_str())) fuzz::WriteSeed(depth + ".bmp", fuzz::ReadFile(posix));
      Mem_Free(area);
    }
    std::exit(0);
  }
  buildPage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = fuzz::PathOf("input.img");
  static const std::u16string path = fuzz::ColonPathOf("input.img");
  fuzz::WriteFile(posix, data, size);
  const bool loaded = LoadMainSprite(path.c_str());
  Alert_ClearHistory();
  if (!loaded) {
    fuzz::Check(fuzz::PageImageState(openScan) == g_before, "a refused page image changed the page");
    return 0;
  }
  fuzz::Check(fuzz::PageImageWhole(openScan), "a loaded page image is not one whole sprite");
  // The image was taken: the page gets its own image back.
  Mem_Free(openScan.image);
  buildPage();
  return 0;
}
