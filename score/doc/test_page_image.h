// Tests that prepare the shown page's image: the page's images are set
// aside for the test (100 dpi, named "page", no dotted staves) and every
// image the test leaves in the page or in scannedgreyArea is freed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/memory.h"
#include "score/doc/grey_levels.h"
#include "score/doc/scan_store.h"

class PageImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = openScan.image;
    savedAlt_ = openScan.altImage;
    openScan.image = nullptr;
    openScan.altImage = nullptr;
    openScan.dpi = 100;
    std::strcpy(openScan.imageName, "page");
    g_DottedStaves = false;
  }
  void TearDown() override {
    Mem_Free(scannedgreyArea);
    Mem_Free(openScan.image);
    Mem_Free(openScan.altImage);
    openScan.image = saved_;
    openScan.altImage = savedAlt_;
  }
  sprite_areainfo* saved_ = nullptr;
  sprite_areainfo* savedAlt_ = nullptr;
};
