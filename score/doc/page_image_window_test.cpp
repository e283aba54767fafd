// The page-image window's small helpers: the zoom that fits an image into
// the window, decimal digits, and the names made from file names.
#include "score/doc/page_image_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PageImageWindow, TheFittedZoomFillsTheTighterSide) {
  const struct {
    int imageW, imageH, windowW, windowH, zoom;
    const char* shows;
  } cases[] = {
      {1000, 1400, 600, 800, 53, "relatively wider window: the height fits, 48 units to spare"},
      {1400, 1000, 600, 800, 41, "relatively taller window: the width fits, 26 units to spare"},
      {2480, 3508, 1024, 768, 20, "an A4 page at 300 dpi on a small screen"},
      {10, 10, 4000, 4000, 999, "never above 999"},
      {100000, 100000, 100, 100, 1, "never below 1"},
      {0, 100, 600, 800, 1, "no image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(scannedZoomFor(c.imageW, c.imageH, c.windowW, c.windowH), c.zoom);
  }
}

TEST(PageImageWindow, NumbersAndNames) {
  char16_t digits[16];
  for (auto [n, text] : {std::pair{0, u"0"}, {7, u"7"}, {1000000000, u"1000000000"}, {2147483647, u"2147483647"}}) {
    IntToString(digits, n);
    EXPECT_EQ(std::u16string(digits), text);
  }
  const struct {
    const char16_t* in;
    const char16_t* endNumbers;
    const char16_t* endPage;
  } names[] = {
      {u"Sonata: 12", u"Sonata_", u"Sonata"},
      {u"Minuet page 3.tif", u"Minuet page 3.tif", u"Minuet"},
      {u"Air_p2.bmp", u"Air_p2.bmp", u"Air"},
      {u"Song 1, 2", u"Song 1,", u"Song 1"},
      {u"1234", u"", u"1"},
      {u"a/b\\c'd\"e 9", u"a_b_c_d_e", u"a/b\\c'd\"e"},
      {u"page 4", u"page", u"page"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(std::string(n.in, n.in + std::char_traits<char16_t>::length(n.in)));
    EXPECT_EQ(std::u16string(LoseEndNumbers(n.in)), n.endNumbers);
    EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(n.in)), n.endPage);
  }
}

}  // namespace
