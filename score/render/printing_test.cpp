// Printing the score into a PDF file through the printing framework, with
// a test page drawer in place of the page walk that maps the page as the
// walk does and fills a block on page 2: the file has one A4 page per page
// printed, the block's ink lands on page 2 only, a page range is clamped
// to the score's pages, Escape stops after the current page, a cancelled
// dialog prints nothing, and the page shown and the zoom are the same
// afterwards. Also the fitting of the score page onto the paper.
#include "score/render/printing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/key_state.h"
#include "platform/printing.h"
#include "platform/test_tools.h"
#include "runtime/graphics/colours.h"
#include "runtime/text.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/render/render_calls_null.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;
namespace fs = std::filesystem;

constexpr int kPrintedPageWithInk = 2;
constexpr double kBlockX = 100, kBlockY = -100, kBlockSize = 200;  // document units
constexpr double kScreenZoom = 1.5;
constexpr int kProbeDpi = 30;  // resolution of the rendered page images

// What the test drawer saw and where its block landed (buffer pixels of the
// printer's port, which covers the whole paper).
struct PrintDrawerLog {
  std::vector<int> pages;
  double zoom = 0;
  int blockCentreX = 0, blockCentreY = 0;
  int portWidth = 0, portHeight = 0;
};
PrintDrawerLog g_printLog;

// Maps the page as the page walk does when it prints, and fills a block
// on page 2.
void drawPrintTestPage(int x, int y, tb::GrafPtr port, tb::Rect* rect, bool printing, const CPrintSession* session) {
  g_printLog.pages.push_back(CurrentPage);
  R::SetWindowOrigin(x, y);
  R::SetRedrawRegion(*rect);
  R::SetIsPrinting(printing);
  SIZE page, paper, offset;
  CPrintManager::GetPageDimensionsForPrinter(port, page, paper, offset, *session);
  CPrintManager::SetPageMappingMode(port, page, paper);
  const double zoom = R::GetAbsoluteZoomFactor();
  R::SetWindowOrigin(static_cast<int>(offset.cx * zoom + x + 1), static_cast<int>(y + 1 - offset.cy * zoom));
  R::SetRedrawRegion(*rect);
  if (CurrentPage == kPrintedPageWithInk) {
    Wimp_SetColour(kScoreInk);
    R::RectangleFill(kBlockX, kBlockY, kBlockSize, -kBlockSize);
    const tb::Rect bounds = tb::GetPortBounds(port);
    g_printLog.zoom = zoom;
    g_printLog.blockCentreX = R::DocXToWorldX(kBlockX + kBlockSize / 2) - bounds.left;
    g_printLog.blockCentreY = -R::DocYToWorldY(kBlockY - kBlockSize / 2) - bounds.top;
    g_printLog.portWidth = port->width;
    g_printLog.portHeight = port->height;
  }
  CPrintManager::RestorePageMappingMode(port);
  R::SetIsPrinting(false);
}

bool havePoppler() { return std::system("pdfinfo -v >/dev/null 2>&1") == 0; }

int darkCount(const GreyImage& g) {
  int n = 0;
  for (unsigned char v : g.pixels) n += v < 128;
  return n;
}

GreyImage renderPage(const std::string& pdf, int page, const std::string& stem) {
  const std::string cmd = "pdftoppm -gray -r " + std::to_string(kProbeDpi) + " -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " -singlefile '" + pdf + "' '" + stem + "'";
  if (std::system(cmd.c_str()) != 0) return GreyImage{};
  return ReadPgm(stem + ".pgm");
}

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tw_print_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    g_printLog = PrintDrawerLog{};
    CPrintManager::SetPageDrawer(drawPrintTestPage);
    saved_ = {NumPages, CurrentPage, StaveSize, openScan.pageWidth, openScan.pageHeight};
    NumPages = 3;
    CurrentPage = 1;
    StaveSize = 35;
    openScan.pageWidth = 1050;
    openScan.pageHeight = 1485;
    for (PageListEntry& e : PageList) e.scanId = -1;  // no page-data files to load
    std::u16string name = u":Music:Etude.opt";
    std::copy(name.begin(), name.end(), manscrptPath);
    manscrptPath[name.size()] = 0;
    R::SetAbsoluteZoomFactor(kScreenZoom, false);
    tb::PrintClearAnswers();
  }
  void TearDown() override {
    keystate::ReleaseAllKeys();
    tb::PrintClearAnswers();
    CPrintManager::SetPageDrawer(nullptr);
    NumPages = saved_[0];
    CurrentPage = saved_[1];
    StaveSize = saved_[2];
    openScan.pageWidth = saved_[3];
    openScan.pageHeight = saved_[4];
    manscrptPath[0] = 0;
    R::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Prints with the dialog answered by a page range; the PDF's path.
  std::string print(uint32_t first, uint32_t last) {
    const std::string pdf = (dir_ / "score.pdf").string();
    tb::PrintAnswer a;
    a.first = first;
    a.last = last;
    a.path = pdf;
    tb::PrintQueueAnswer(a);
    CPrintSession session(NumPages);
    EXPECT_TRUE(session.IsAccepted());
    if (session.IsAccepted()) CPrintManager::PrintDoc(session);
    return pdf;
  }
  int pdfPages(const std::string& pdf) {
    const std::string info = RunTool("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }

  fs::path dir_;
  std::array<int32_t, 5> saved_{};
};

TEST_F(PrintingTest, ThreePagesPrintAsThreeA4PagesWithTheInkOnPageTwo) {
  if (!havePoppler()) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are not installed";
  const std::string pdf = print(1, 3);
  EXPECT_EQ(g_printLog.pages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(pdfPages(pdf), 3);
  const std::string info = RunTool("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  // The printer's port is the A4 paper at 600 dots per inch.
  EXPECT_NEAR(g_printLog.portWidth, 4961, 1);
  EXPECT_NEAR(g_printLog.portHeight, 7016, 1);

  const GreyImage one = renderPage(pdf, 1, (dir_ / "p1").string());
  const GreyImage two = renderPage(pdf, 2, (dir_ / "p2").string());
  const GreyImage three = renderPage(pdf, 3, (dir_ / "p3").string());
  ASSERT_GT(two.width, 0);
  EXPECT_EQ(darkCount(one), 0);
  EXPECT_EQ(darkCount(three), 0);
  // The block is 200 units wide at the printing zoom: its middle is inked
  // where the drawer put it, scaled from 600 to the probe's resolution.
  const double scale = kProbeDpi / 600.0;
  const int cx = static_cast<int>(g_printLog.blockCentreX * scale);
  const int cy = static_cast<int>(g_printLog.blockCentreY * scale);
  EXPECT_LT(two.at(cx, cy), 64);
  const int side = static_cast<int>(kBlockSize * g_printLog.zoom * scale);
  // Within a probe pixel on every side: the PDF viewer's resampling of the
  // page's ink may darken the row or column at an edge.
  EXPECT_NEAR(darkCount(two), side * side, 4 * side + 4);
  EXPECT_GT(two.at(cx + side, cy), 240);

  // The page shown and the screen zoom are as they were.
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), kScreenZoom);
  EXPECT_FALSE(R::IsPrinting());
  EXPECT_FALSE(CPrintManager::fIsPrinting);
}

TEST_F(PrintingTest, PageRangesAreClampedToTheScoresPages) {
  if (!havePoppler()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  const struct {
    uint32_t first, last;
    std::vector<int> pages;
    const char* shows;
  } cases[] = {
      {0, 99, {1, 2, 3}, "0 to 99 prints every page"},
      {2, 2, {2}, "one page"},
      {3, 7, {3}, "a range past the end stops at the last page"},
      {3, 1, {}, "a reversed range prints nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    g_printLog.pages.clear();
    CurrentPage = 2;
    const std::string pdf = print(c.first, c.last);
    EXPECT_EQ(g_printLog.pages, c.pages);
    if (!c.pages.empty()) {
      EXPECT_EQ(pdfPages(pdf), static_cast<int>(c.pages.size()));
    }
    EXPECT_TRUE(fs::exists(pdf)) << "the document is begun and ended";
    EXPECT_EQ(CurrentPage, 2);
  }
}

TEST_F(PrintingTest, EscapeStopsAfterTheCurrentPage) {
  keystate::SetKeyDown(keystate::kKeyEscape, true);
  print(1, 3);
  EXPECT_EQ(g_printLog.pages, std::vector<int>{1});
  keystate::ReleaseAllKeys();
  g_printLog.pages.clear();
  keystate::SetKeyDown(keystate::kKeyCommand, true);
  keystate::SetKeyDown(keystate::kKeyPeriod, true);
  print(2, 3);
  EXPECT_EQ(g_printLog.pages, std::vector<int>{2});
  EXPECT_EQ(CurrentPage, 1);
}

TEST_F(PrintingTest, APdfThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
  const fs::path folder = dir_ / "Scores";
  fs::create_directories(folder);
  const struct {
    fs::path target;
    std::vector<int> pagesDrawn;
    const char* shows;
  } cases[] = {
      {dir_ / "no such folder" / "score.pdf", {}, "a file in a missing folder: nothing is drawn"},
      {folder, {1, 2, 3}, "a folder in the file's place: the finished document cannot replace it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    g_printLog.pages.clear();
    Alert_ClearHistory();
    tb::PrintAnswer a;
    a.first = 1;
    a.last = 3;
    a.path = c.target.string();
    tb::PrintQueueAnswer(a);
    CPrintSession session(NumPages);
    ASSERT_TRUE(session.IsAccepted());
    CPrintManager::PrintDoc(session);
    EXPECT_EQ(g_printLog.pages, c.pagesDrawn);
    const std::vector<AlertRecord> alerts = Alert_History();
    ASSERT_EQ(alerts.size(), 1u) << "the user is told";
    const std::string said = Uni_ToUTF8(alerts[0].params[0]);
    EXPECT_NE(said.find("could not be printed"), std::string::npos) << said;
    EXPECT_NE(said.find(c.target.string()), std::string::npos) << said;
    EXPECT_FALSE(CPrintManager::fIsPrinting);
    EXPECT_EQ(CurrentPage, 1);
  }
  EXPECT_TRUE(fs::is_directory(folder)) << "what was in the file's place is unchanged";
  EXPECT_TRUE(fs::is_empty(folder));
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path(), folder) << "no temporary file is left behind";
  Alert_ClearHistory();
}

TEST_F(PrintingTest, CancelledOrUnansweredDialogIsNotAccepted) {
  tb::PrintAnswer cancel;
  cancel.cancel = true;
  tb::PrintQueueAnswer(cancel);
  CPrintSession cancelled(NumPages);
  EXPECT_FALSE(cancelled.IsAccepted());
  EXPECT_EQ(std::u16string(cancelled.GetTitle()), u"Quillora - Etude.opt");
  CPrintSession unanswered(NumPages);  // headless: nobody to answer
  EXPECT_FALSE(unanswered.IsAccepted());
}

TEST_F(PrintingTest, ScorePageIsFittedOntoThePrintableArea) {
  tb::PrintAnswer a;
  a.path = (dir_ / "fit.pdf").string();
  tb::PrintQueueAnswer(a);
  CPrintSession session(NumPages);
  ASSERT_TRUE(session.IsAccepted());
  session.StartDoc();
  SIZE paperSize, printable, topLeft, bottomRight;
  session.MacGetPageDimensions(paperSize, printable, topLeft, bottomRight);
  EXPECT_NEAR(paperSize.cx, 4960, 1);
  EXPECT_EQ(topLeft.cx, 150) << "a quarter inch at 600 dots per inch";
  const struct {
    int32_t width, height;
    bool fitsHeight;
    const char* shows;
  } cases[] = {
      {1050, 1485, false, "an A4 page is wider in shape than the printable area inside equal margins"},
      {1050, 2500, true, "a tall page fits the printable height"},
      {2000, 1000, false, "a wide page fits the printable width"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    openScan.pageWidth = c.width;
    openScan.pageHeight = c.height;
    SIZE page, paper, offset;
    CPrintManager::GetPageDimensionsForPrinter(nullptr, page, paper, offset, session);
    ASSERT_GT(page.cx, 0);
    if (c.fitsHeight) {
      EXPECT_EQ(paper.cy, printable.cy);
      // Placed across the paper, clear of its left margin and on the paper.
      const double zoom = static_cast<double>(paper.cy) / page.cy;
      const double left = offset.cx * zoom + topLeft.cx;
      EXPECT_GE(left, topLeft.cx);
      EXPECT_LE(left + paper.cx, paperSize.cx);
      EXPECT_LT(paper.cx, printable.cx);
    } else {
      EXPECT_EQ(paper.cx, printable.cx);
      EXPECT_EQ(offset.cy, 0) << "placed at the top";
    }
  }

  // Page borders that do not fit beside the fitted page shrink it, so that
  // the page with its borders still lies on the paper.
  class BorderCalls : public NullScoreRenderCalls {
   public:
    const int16_t* PageBorder() override { return borders; }
    int16_t borders[4] = {100, 100, 100, 100};  // half millimetres
  } borderCalls;
  ScoreRender_InstallCalls(&borderCalls);
  openScan.pageWidth = 1050;
  openScan.pageHeight = 1485;
  SIZE page, paper, offset;
  CPrintManager::GetPageDimensionsForPrinter(nullptr, page, paper, offset, session);
  ScoreRender_InstallCalls(nullptr);
  ASSERT_GT(page.cy, 0);
  const double zoom = static_cast<double>(paper.cy) / page.cy;
  const int border = static_cast<int>(100 * (24.0 / 35) * 0.5 + 0.5);  // document units
  EXPECT_LT(paper.cy, printable.cy) << "shrunk below the printable height";
  EXPECT_LE(paper.cx + 2 * border * zoom, paperSize.cx + 1);
  EXPECT_LE(paper.cy + 2 * border * zoom, paperSize.cy + 1);
  // Document x 0 is the bordered page's left edge; the score lies inside
  // the borders. Offsets are whole document units: within one of them.
  const double left = offset.cx * zoom + topLeft.cx;
  EXPECT_GE(left, -zoom) << "the left border is on the paper";
  EXPECT_LE(left + paper.cx + 2 * border * zoom, paperSize.cx + zoom) << "and the right border";
  session.EndDoc();
}

}  // namespace
