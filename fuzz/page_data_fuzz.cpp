// Fuzz target of the page-data reader: any bytes are the page-data file of
// the page shown (its working copy), read as the score reads it, then as a
// stored page image's stave data; the page state must keep its counts to
// its tables.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "runtime/paths.h"
#include "score/doc/page_data.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"

namespace {

constexpr int kPageId = 4096;

// The page shown: two staves of five lines, three object boxes.
void buildPage() {
  nScans = 0;
  currScan = -1;
  CurrentPage = 1;
  PageList[0] = {kPageId, 300, 1111};
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  openScan.nstaves = 2;
  for (int s = 0; s < 2; ++s) {
    StaveData& sd = openScan.staves[s];
    sd = StaveData{};
    sd.x1 = 40;
    sd.x2 = 1000;
    sd.y1 = static_cast<int16_t>(100 + 200 * s);
    sd.y2 = static_cast<int16_t>(sd.y1 + 40);
    sd.nlines = 5;
    sd.lineThickness = 2;
    sd.group = 0;
  }
  openScan.nBoxes = 3;
  for (int b = 0; b < 3; ++b) {
    openScan.boxes[b][0] = static_cast<int16_t>(50 + 100 * b);
    openScan.boxes[b][1] = static_cast<int16_t>(90 + 100 * b);
    openScan.boxes[b][2] = 100;
    openScan.boxes[b][3] = 140;
    openScan.boxSeconds[b] = 0.5f * b;
  }
}

std::string workingPath() {
  char16_t colon[kPathMax];
  makePageDataPath(colon, kPageId, true);
  return Filename_SemiPosixToPosix(colon);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  buildPage();
  char16_t folder[kPathMax];
  makePageDataFolder(folder, kPageId, true);
  std::filesystem::create_directories(Filename_SemiPosixToPosix(folder));
  if (!fuzz::SeedFolder().empty()) {
    // The program's own writers: the page's data, then its stave data.
    storePageData(true, true);
    fuzz::WriteSeed("page.dat", fuzz::ReadFile(workingPath()));
    storeStaveData(true);
    fuzz::WriteSeed("staves.dat", fuzz::ReadFile(workingPath()));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = workingPath();
  fuzz::WriteFile(path, data, size);
  buildPage();
  loadPageData(false, false);
  fuzz::Check(openScan.nstaves >= 0 && openScan.nstaves <= kMaxPageStaves, "a page of more staves than it holds");
  fuzz::Check(openScan.nBoxes >= 0 && openScan.nBoxes <= kBoxSlots, "a page of more boxes than it holds");
  for (int s = 0; s < openScan.nstaves; ++s)
    fuzz::Check(openScan.staves[s].nlines <= kMaxStaveLines, "a stave of more lines than its table");
  loadStaveData();
  fuzz::Check(openScan.nstaves >= 0 && openScan.nstaves <= kMaxPageStaves, "stave data of more staves than it holds");
  Alert_ClearHistory();
  return 0;
}
