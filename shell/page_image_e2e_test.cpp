// End to end: the shell, headless, makes a score, and the test stores a
// drawn A4 page of staves as the page image of its first page. The
// pointer over the score finds the page's image; the View command shows it
// in the page-image window at the zoom that fits the window, with its
// title and the staves of its stave file drawn over it; its upside-down
// command turns and stores the page; the strip
// above the score shows the same page. Screenshots are
// read back with libpng and probed where the stave lines must be.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/editor/selection_redraw.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/renderer_state.h"
#include "shell/made_score_song.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kA4Width = 2480, kA4Height = 3508;  // 300 dpi
constexpr int kStaves = 4, kLines = 5;
constexpr int kFirstLine = 600, kStaveStep = 700, kLineGap = 25, kLineThickness = 6;
constexpr int kLineLeft = 250, kLineRight = 2230;

int LineRow(int stave, int line) { return kFirstLine + stave * kStaveStep + line * kLineGap; }

// A screenshot as RGB rows, read with libpng.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool Load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  }
  int Grey(int x, int y) const {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return (p[0] + p[1] + p[2]) / 3;
  }
  // The darkest pixel of column x between rows y0 and y1.
  int DarkestIn(int x, int y0, int y1) const {
    int dark = 255;
    for (int y = std::max(0, y0); y <= std::min(height - 1, y1); ++y) dark = std::min(dark, Grey(x, y));
    return dark;
  }
};

class PageImageRun : public HeadlessShellTest {
 protected:
  // A made score whose first page carries a stored A4 page of staves.
  void MakeScoreWithPageImage() {
    ASSERT_TRUE(ShellStartUp());
    BuildMadeScoreSong();
    RunMakeScoreCommand();
    ASSERT_EQ(NumPages, 1);
    ASSERT_TRUE(WindowExists(outputWin));
    Run("wait-idle 1\n");

    const int64_t rowBytes = Sprite_RowBytes(kA4Width, 1);
    std::strcpy(openScan.imageName, "page");
    char* area = newPageSprite(kA4Width, kA4Height, kSpriteMode1Bit);
    ASSERT_NE(area, nullptr);
    uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
    for (int s = 0; s < kStaves; ++s)
      for (int l = 0; l < kLines; ++l)
        for (int y = LineRow(s, l); y < LineRow(s, l) + kLineThickness; ++y)
          for (int x = kLineLeft; x <= kLineRight; ++x) rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(1 << (x % 8));
    Mem_Free(openScan.image);
    Mem_Free(openScan.altImage);
    openScan.image = reinterpret_cast<sprite_areainfo*>(area);
    std::strcpy(openScan.imageName, "page");
    openScan.imageInfo = {kA4Width, kA4Height, kSpriteMode1Bit};
    openScan.dpi = 300;
    Uni_strncpy(scannedFile, u":scans:Sonata.tif", kPathMax);
    justscanned = false;
    g_ImageNumberInFile = 0;
    storeScanned(true);
    ASSERT_EQ(nScans, 1);
    // The staves found on the page, in its stave file.
    openScan.nstaves = kStaves;
    for (int st = 0; st < kStaves; ++st) {
      StaveData& d = openScan.staves[st];
      d = StaveData{};
      d.x1 = kLineLeft;
      d.x2 = kLineRight;
      d.y1 = static_cast<int16_t>(LineRow(st, 0));
      d.y2 = static_cast<int16_t>(LineRow(st, kLines - 1));
      d.rightY = d.y1;
      d.nlines = kLines;
      d.lineGap = kLineGap;
      d.bendX = (kLineLeft + kLineRight) / 2;
      d.bendY = d.y1;
      d.gapX1 = d.gapX2 = -1;
      openScan.lineTableValid[st] = 0;
    }
    storeStaveData(false);
    pageids[0] = ScanList[0].uid;
    // As when a page is read: the strip above the score makes room for the
    // page's image.
    Score_Calls().ReCalculateOutimageHeight(true);
    // A new scan replaces the shown one: the stored file is all there is.
    Mem_Free(openScan.image);
    openScan.imageName[0] = 0;
    currScan = -1;
  }
  void Run(const std::string& script) { ASSERT_EQ(RunScriptSteps(script, "page-image"), ""); }
  Shot Screenshot(tb::WindowRef w, const std::string& name) {
    const std::string path = root + "/" + name;
    Run("screenshot " + path + " \"" + tb::GetWindowTitle(w) + "\"\n");
    fs::copy_file(path, PictureBesideTestProgram(name), fs::copy_options::overwrite_existing);
    Shot shot;
    EXPECT_TRUE(shot.Load(path)) << path;
    return shot;
  }
  void Quit() {
    tb::StartScript("answer-alert 3\nquit\n", "quit");
    ShellRunLoop();
    ShellShutDown();
  }
};

TEST_F(PageImageRun, TheViewCommandShowsTheStoredPageAtTheFittedZoomAndTheStripFollows) {
  MakeScoreWithPageImage();
  // The pointer over the score's stave: its page has a stored image,
  // which the tracking loads after a short wait, and the strip above the
  // score follows the stave.
  ASSERT_GT(ndstaves, 0);
  setScoreWindowOrigin();
  const tb::Point local{static_cast<int16_t>(-CScoreRenderer::DocYToWindowY(-dstavey[0])),
                        static_cast<int16_t>(CScoreRenderer::DocXToWindowX((dstavexst[0] + dstavexen[0]) / 2))};
  const tb::Point inside = tb::LocalToGlobal(outputWin, local);
  Run("move " + std::to_string(inside.h) + " " + std::to_string(inside.v) + "\nwait 0.5\nwait-idle 1\n");
  Run("move " + std::to_string(inside.h + 3) + " " + std::to_string(inside.v) + "\nwait-idle 1\n");
  EXPECT_EQ(currStave, 0) << "the stave under the pointer";
  EXPECT_TRUE(imageexists);
  ASSERT_EQ(currScan, 0);
  ASSERT_NE(openScan.image, nullptr) << "the stored page was read back";
  EXPECT_EQ(openScan.imageInfo.width, kA4Width);
  EXPECT_EQ(openScan.imageInfo.height, kA4Height);

  // The View command (no menu item carries it in this bar).
  ASSERT_TRUE(WindowExists(outimageWin));
  tb::HICommand view;
  view.commandID = 20101;
  tb::ProcessHICommand(view);
  Run("wait-idle 1\n");
  ASSERT_TRUE(WindowExists(scannedWin));
  tb::Rect content{};
  tb::GetWindowBounds(scannedWin, tb::kWindowContentRgn, &content);
  const int zoom = scannedZoomFor(kA4Width, kA4Height, content.right - content.left, content.bottom - content.top);
  EXPECT_EQ(scannedZoom, zoom);
  EXPECT_EQ(tb::GetWindowTitle(scannedWin), "Sonata.tif - Page image 1 of 1 - Zoom " + std::to_string(zoom) + "%");

  const Shot shot = Screenshot(scannedWin, "page_image_window.png");
  ASSERT_GT(shot.width, 0);
  // The screenshot holds the window's frame and title bar above its
  // content; the image starts 26 units below the content's top.
  const int frameTop = shot.height - (content.bottom - content.top);
  const double z = zoom / 100.0;
  const int x = static_cast<int>((kLineLeft + kLineRight) / 2 * z);
  for (int s = 0; s < kStaves; ++s) {
    SCOPED_TRACE(s);
    const int top = frameTop + 26 + static_cast<int>(LineRow(s, 0) * z);
    EXPECT_LT(shot.DarkestIn(x, top - 2, top + 3), 180) << "the stave's top line, not paper";
    const int between = frameTop + 26 + static_cast<int>((LineRow(s, 4) + LineRow(s + 1, 0)) / 2 * z);
    if (s + 1 < kStaves) {
      EXPECT_GT(shot.Grey(x, between), 200) << "paper between the staves";
    }
  }
  // The staves found on the page are drawn over it in their colour.
  const RGBColor staveColour = PaletteColour[50];
  int staveInk = 0;
  for (int y = frameTop; y < shot.height; ++y) {
    const uint8_t* p = shot.rgb.data() + (static_cast<size_t>(y) * shot.width + x) * 3;
    staveInk += p[0] == staveColour.red >> 8 && p[1] == staveColour.green >> 8 && p[2] == staveColour.blue >> 8;
  }
  EXPECT_GE(staveInk, kStaves * kLines) << "every stave line drawn over the image";
  const int left = static_cast<int>(kLineLeft * z);
  // Each stave's line count is labelled just right of its left end, in
  // black on a light halo, its baseline 14 below the stave's top.
  for (int s = 0; s < kStaves; ++s) {
    SCOPED_TRACE(s);
    const int top = frameTop + 26 + static_cast<int>(LineRow(s, 0) * z);
    int halo = 0, black = 0;
    for (int y = top; y < top + 18 && y < shot.height; ++y)
      for (int lx = left + 8; lx < left + 60 && lx < shot.width; ++lx) {
        const uint8_t* p = shot.rgb.data() + (static_cast<size_t>(y) * shot.width + lx) * 3;
        halo += p[0] == 246 && p[1] == 242 && p[2] == 237;
        black += p[0] < 40 && p[1] < 40 && p[2] < 40;
      }
    EXPECT_GT(halo, 10) << "the label's halo";
    EXPECT_GT(black, 5) << "the label's text";
  }
  EXPECT_GT(shot.DarkestIn(left - 5, frameTop + 30, frameTop + 26 + static_cast<int>(kA4Height * z) - 10), 150)
      << "left of the lines is paper";

  // The window's upside-down command turns the page and stores it back:
  // read from its scan file, the first stave's top line lies as far from
  // the bottom as it lay from the top.
  tb::HICommand turn;
  turn.commandID = 21511;
  tb::ProcessHICommand(turn);
  Run("wait-idle 1\n");
  static readscanattr stored;
  std::memset(&stored, 0, sizeof stored);
  ASSERT_TRUE(loadScanFile(0, &stored));
  {
    const uint8_t* rows = reinterpret_cast<const uint8_t*>(stored.image) + kSpriteImageOffset;
    const int64_t rowBytes = Sprite_RowBytes(kA4Width, 1);
    auto inkAt = [&](int x, int y) { return (rows[y * rowBytes + x / 8] >> (x % 8)) & 1; };
    const int x = kA4Width - 1 - kLineLeft;
    EXPECT_TRUE(inkAt(x, kA4Height - 1 - LineRow(0, 0)));
    EXPECT_FALSE(inkAt(x, LineRow(0, 0))) << "the top line moved";
    EXPECT_FALSE(inkAt(kA4Width - 1 - kLineRight - 2, kA4Height - 1 - LineRow(0, 0))) << "the line's end, not shifted";
  }
  Mem_Free(stored.image);

  // The strip above the score shows the same page: its paper fills the
  // strip's left part (the page's top margin, where no stave is tracked),
  // the surround lies right of the page.
  ASSERT_TRUE(WindowExists(outimageWin));
  const Shot strip = Screenshot(outimageWin, "page_image_strip.png");
  ASSERT_GT(strip.height, 100) << "the strip has room for the image";
  int paper = 0, probes = 0;
  for (int y = 10; y < strip.height - 10; y += 10)
    for (int xx = 20; xx < strip.width / 2; xx += 20, ++probes) paper += strip.Grey(xx, y) > 200;
  EXPECT_EQ(paper, probes) << "the page's paper, not the message of a page without an image";
  EXPECT_LT(strip.Grey(strip.width - 20, strip.height / 2), 150) << "the surround right of the page";

  // The page-image window's zoom commands: 100 %, then three quarters of
  // that, then fitted again; the title and the picture follow.
  const std::string title = "Sonata.tif - Page image 1 of 1 - Zoom ";
  Run("menu 24803\nwait-idle 1\n");
  EXPECT_EQ(scannedZoom, 100);
  EXPECT_FALSE(scannedZoomFit);
  EXPECT_EQ(tb::GetWindowTitle(scannedWin), title + "100%");
  Run("menu 24807\nwait-idle 1\n");
  EXPECT_EQ(scannedZoom, 75);
  EXPECT_EQ(tb::GetWindowTitle(scannedWin), title + "75%");
  const Shot zoomed = Screenshot(scannedWin, "page_image_window_75.png");
  // The page lies upside down now: the last stave's bottom line is the
  // top one, where the new zoom puts it.
  const int topRow = kA4Height - 1 - (LineRow(kStaves - 1, kLines - 1) + kLineThickness - 1);
  const int zoomedTop = zoomed.height - (content.bottom - content.top) + 26 + topRow * 3 / 4;
  const int zoomedX = (kLineLeft + kLineRight) / 2 * 3 / 4;
  EXPECT_LT(zoomed.DarkestIn(zoomedX, zoomedTop - 2, zoomedTop + 3), 180) << "the stave's top line at 75 %";
  EXPECT_GT(zoomed.Grey(zoomedX, zoomedTop - 20), 200) << "paper above it";
  Run("menu 24801\nwait-idle 1\n");
  EXPECT_EQ(scannedZoom, zoom);
  EXPECT_TRUE(scannedZoomFit);
  Quit();
}

}  // namespace
