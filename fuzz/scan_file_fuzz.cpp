// Fuzz target of the stored page images (loadScanFile): any bytes are the
// scan file of the scan list's one entry, run-length coded or BMP. A
// refused file must leave the page it is read into as it was; a loaded one
// is one sprite whose rows lie inside its area.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_page.h"
#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "runtime/memory.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace {

readscanattr g_page;
std::string g_before;

void buildPage() {
  g_page.image = reinterpret_cast<sprite_areainfo*>(fuzz::MakePageImage(90, 40, kSpriteMode1Bit));
  g_page.altImage = nullptr;
  g_page.imageInfo = {90, 40, kSpriteMode1Bit};
  std::memcpy(g_page.imageName, openScan.imageName, sizeof g_page.imageName);
  g_before = fuzz::PageImageState(g_page);
}

// The POSIX path of the scan file of id 0 in the music-pages folder.
std::string scanPath() {
  char16_t colon[kPathMax];
  MakeMusicPagesFileName(colon, u"Dir0000:Scan0000");
  return Filename_SemiPosixToPosix(colon);
}

// Stores the shown page's image as the scan list's entry 0 (the folder and
// index made as the program makes them); the scan file's POSIX path.
std::string storeImage(int width, int height, int mode) {
  nScans = 0;
  currScan = -1;
  openScan.image = reinterpret_cast<sprite_areainfo*>(fuzz::MakePageImage(width, height, mode));
  openScan.dpi = 300;
  Uni_strncpy(scannedFile, u":tmp:page.tif", kPathMax);
  storeScanned(true);
  Mem_Free(openScan.image);
  openScan.image = nullptr;
  return scanPath();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    // The program's own writers: run-length coded 1-bit and 8-bit pages,
    // and a page kept as BMP.
    fuzz::WriteSeed("coded-1bit", fuzz::ReadFile(storeImage(300, 60, kSpriteMode1Bit)));
    fuzz::WriteSeed("coded-8bit", fuzz::ReadFile(storeImage(70, 30, kSpriteMode8Bit)));
    auto* area = reinterpret_cast<sprite_area*>(fuzz::MakePageImage(150, 20, kSpriteMode1Bit));
    const std::u16string bmp = fuzz::ColonPathOf("seed.bmp");
    if (area && !Sprite_Save(area, bmp.c_str())) fuzz::WriteSeed("bmp", fuzz::ReadFile(fuzz::PathOf("seed.bmp")));
    std::exit(0);
  }
  storeImage(16, 16, kSpriteMode1Bit);
  buildPage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = scanPath();
  fuzz::WriteFile(posix, data, size);
  const bool loaded = loadScanFile(0, &g_page);
  Alert_ClearHistory();
  if (!loaded) {
    fuzz::Check(fuzz::PageImageState(g_page) == g_before, "a refused scan file changed the page");
    return 0;
  }
  fuzz::Check(fuzz::PageImageWhole(g_page), "a loaded scan is not one whole sprite");
  Mem_Free(g_page.image);
  buildPage();
  return 0;
}
