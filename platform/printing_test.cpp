// The printing session over Cairo's PDF surface: a script answers the
// print dialog with a page range and a file, pages drawn into the page's
// port become the pages of the PDF as vectors and embedded fonts, the page
// format gives A4 at the resolution set, a document that cannot be written
// whole keeps the file that was there, and calls outside a document fail
// instead of drawing.
#include "platform/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/music_font.h"
#include "platform/test_tools.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/text.h"
#include "platform/toolbox/window.h"
#include "platform/whole_file_test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

class PrintSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEventLoopForTesting();
    PrintClearAnswers();
    dir_ = fs::temp_directory_path() / ("tw_pm_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_EQ(PMCreateSession(&session_), noErr);
    ASSERT_EQ(PMCreatePageFormat(&format_), noErr);
    ASSERT_EQ(PMCreatePrintSettings(&settings_), noErr);
  }
  void TearDown() override {
    StopScript();
    PrintClearAnswers();
    PMRelease(session_);
    PMRelease(format_);
    PMRelease(settings_);
    ResetEventLoopForTesting();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The PDF file name in the test's folder, holding an older file, chosen
  // as the output of pages at 600 dots per inch.
  fs::path OutputOverAnOlderFile(const std::string& name) {
    const fs::path pdf = dir_ / name;
    std::ofstream(pdf) << "an older file";
    PMSetOutputPath(settings_, pdf.string());
    const PMResolution dpi600{600, 600};
    EXPECT_EQ(PMSetResolution(format_, &dpi600), noErr);
    return pdf;
  }

  fs::path dir_;
  PMPrintSession session_ = nullptr;
  PMPageFormat format_ = nullptr;
  PMPrintSettings settings_ = nullptr;
};

TEST_F(PrintSessionTest, ScriptAnswersTheDialogAndPagesBecomeAPdf) {
  const std::string pdf = (dir_ / "out.pdf").string();
  StartScript("answer-print 0 99 " + pdf + "\nquit\n", "print");
  RunApplicationEventLoop();
  EXPECT_EQ(ScriptError(), "");
  PMSetPageRange(settings_, 1, 3);
  bool accepted = false;
  ASSERT_EQ(PMSessionPrintDialog(session_, settings_, format_, &accepted), noErr);
  ASSERT_TRUE(accepted);
  uint32_t first = 0, last = 0;
  PMGetFirstPage(settings_, &first);
  PMGetLastPage(settings_, &last);
  EXPECT_EQ(first, 0u) << "the dialog gives the range as typed; the caller clamps it";
  EXPECT_EQ(last, 99u);
  EXPECT_EQ(PMGetOutputPath(settings_), pdf);

  const PMResolution dpi600{600, 600};
  ASSERT_EQ(PMSetResolution(format_, &dpi600), noErr);
  PMRect paper, page;
  PMGetAdjustedPaperRect(format_, &paper);
  PMGetAdjustedPageRect(format_, &page);
  EXPECT_NEAR(paper.right - paper.left, 595.276 * 600 / 72, 0.01);
  EXPECT_NEAR(paper.bottom - paper.top, 841.89 * 600 / 72, 0.01);
  EXPECT_DOUBLE_EQ(page.left, 0);
  EXPECT_LT(paper.left, 0) << "the paper reaches beyond the printable area";

  ASSERT_EQ(PMSessionBeginDocument(session_, settings_, format_), noErr);
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(PMSessionBeginPage(session_, format_, nullptr), noErr);
    GrafPtr port = nullptr;
    ASSERT_EQ(PMSessionGetGraphicsContext(session_, kPMGraphicsContextQuickDraw, &port), noErr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(GetPortBounds(port).left, static_cast<int>(paper.left)) << "local 0 is the printable corner";
    PortSaver current(port);
    PaintRect(MakeRect(0, 0, 100, 100));
    ASSERT_EQ(PMSessionEndPage(session_), noErr);
  }
  ASSERT_EQ(PMSessionEndDocument(session_), noErr);
  std::ifstream in(pdf, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
}

// A page of the PDF rendered in colour by poppler at 50 dots per inch.
struct ColourPage {
  int width = 0, height = 0;
  std::string rgb;
  // The colour at a point of the printable area given in 600 dpi pixels.
  uint32_t at(int x600, int y600, double edgeAt50) const {
    const int x = static_cast<int>(x600 / 12.0 + edgeAt50), y = static_cast<int>(y600 / 12.0 + edgeAt50);
    const auto c = [&](int i) { return static_cast<uint8_t>(rgb[3 * (static_cast<size_t>(y) * width + x) + i]); };
    return (uint32_t(c(0)) << 16) | (uint32_t(c(1)) << 8) | c(2);
  }
};

ColourPage RenderColourPage(const std::string& pdf, int page, const std::string& stem) {
  const std::string cmd = "pdftoppm -r 50 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                          " -singlefile '" + pdf + "' '" + stem + "'";
  ColourPage out;
  if (std::system(cmd.c_str()) != 0) return out;
  std::ifstream in(stem + ".ppm", std::ios::binary);
  std::string magic;
  int depth = 0;
  in >> magic >> out.width >> out.height >> depth;
  in.get();
  out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, '\0');
  in.read(out.rgb.data(), static_cast<std::streamsize>(out.rgb.size()));
  return out;
}

TEST_F(PrintSessionTest, BlankGreyAndColourPagesKeepTheirInk) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  const std::string pdf = (dir_ / "inks.pdf").string();
  PMSetOutputPath(settings_, pdf);
  const PMResolution dpi600{600, 600};
  ASSERT_EQ(PMSetResolution(format_, &dpi600), noErr);
  PMRect paper;
  PMGetAdjustedPaperRect(format_, &paper);
  ASSERT_EQ(PMSessionBeginDocument(session_, settings_, format_), noErr);
  const RGBColor black{0, 0, 0}, grey{0x8080, 0x8080, 0x8080}, red{0xFFFF, 0, 0};
  // Page 1 blank, page 2 black and grey, page 3 black and red.
  for (const RGBColor* second : {static_cast<const RGBColor*>(nullptr), &grey, &red}) {
    ASSERT_EQ(PMSessionBeginPage(session_, format_, nullptr), noErr);
    GrafPtr port = nullptr;
    ASSERT_EQ(PMSessionGetGraphicsContext(session_, kPMGraphicsContextQuickDraw, &port), noErr);
    PortSaver current(port);
    if (second) {
      RGBForeColor(black);
      PaintRect(MakeRect(600, 600, 1200, 1200));
      RGBForeColor(*second);
      PaintRect(MakeRect(1800, 1800, 2400, 2400));
    }
    ASSERT_EQ(PMSessionEndPage(session_), noErr);
  }
  ASSERT_EQ(PMSessionEndDocument(session_), noErr);

  // The printable area starts this far in from the paper's corner at 50 dpi.
  const double edge = -paper.left / 12.0;
  const ColourPage blank = RenderColourPage(pdf, 1, (dir_ / "p1").string());
  const ColourPage greys = RenderColourPage(pdf, 2, (dir_ / "p2").string());
  const ColourPage colours = RenderColourPage(pdf, 3, (dir_ / "p3").string());
  ASSERT_GT(blank.width, 0);
  EXPECT_EQ(blank.rgb.find_first_not_of('\xFF'), std::string::npos) << "a blank page is white";
  const auto near = [](uint32_t got, uint32_t want) {
    for (int shift : {16, 8, 0})
      if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8) return false;
    return true;
  };
  EXPECT_TRUE(near(greys.at(900, 900, edge), 0x000000)) << std::hex << greys.at(900, 900, edge);
  EXPECT_TRUE(near(greys.at(2100, 2100, edge), 0x808080)) << std::hex << greys.at(2100, 2100, edge);
  EXPECT_TRUE(near(greys.at(1500, 1500, edge), 0xFFFFFF)) << "paper between the two";
  EXPECT_TRUE(near(colours.at(900, 900, edge), 0x000000)) << std::hex << colours.at(900, 900, edge);
  EXPECT_TRUE(near(colours.at(2100, 2100, edge), 0xFF0000)) << std::hex << colours.at(2100, 2100, edge);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page of a title in Times, a treble clef of the music font and a thick
// diagonal line, drawn into the page's port at 600 dots per inch.
void DrawTitleClefAndLine() {
  TextFont(kFontTimes);
  TextSize(120);
  MoveTo(600, 600);
  DrawString("Allegro moderato");
  TextFont(musicfont::kFamilyNumber);
  TextSize(1200);  // a stave space of 79 dots: the clef is an inch high
  MoveTo(600, 2000);
  DrawString("]");  // code 93, the treble clef
  PenSize(48, 48);
  MoveTo(2400, 1200);
  LineTo(3600, 2400);
}

TEST_F(PrintSessionTest, PagesAreWrittenAsVectorsWithTheirFontsEmbedded) {
  if (std::system("pdffonts -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  if (!musicfont::Load()) GTEST_SKIP() << musicfont::LastError();
  const fs::path pdf = OutputOverAnOlderFile("vectors.pdf");
  PMRect paper;
  PMGetAdjustedPaperRect(format_, &paper);
  ASSERT_EQ(PMSessionBeginDocument(session_, settings_, format_), noErr);
  EXPECT_EQ(ReadFile(pdf), "an older file") << "the file is replaced only when the document ends";
  ASSERT_EQ(PMSessionBeginPage(session_, format_, nullptr), noErr);
  GrafPtr port = nullptr;
  ASSERT_EQ(PMSessionGetGraphicsContext(session_, kPMGraphicsContextQuickDraw, &port), noErr);
  {
    PortSaver current(port);
    DrawTitleClefAndLine();
  }
  ASSERT_EQ(PMSessionEndPage(session_), noErr);
  ASSERT_EQ(PMSessionEndDocument(session_), noErr);

  const std::string fonts = RunTool("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fonts.find("Emmentaler"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Serif"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font is embedded:\n" << fonts;
  EXPECT_NE(RunTool("pdftotext '" + pdf.string() + "' -").find("Allegro moderato"), std::string::npos)
      << "the title is text, not a picture of it";
  const std::string images = RunTool("pdfimages -list '" + pdf.string() + "'");
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << "no images, only the list's heading:\n" << images;
  EXPECT_LT(fs::file_size(pdf), 64u * 1024) << "outlines, not a page of pixels";

  // The clef and the line are where they were drawn (poppler at 50 dpi).
  const double edge = -paper.left / 12.0;
  const ColourPage page = RenderColourPage(pdf.string(), 1, (dir_ / "v1").string());
  ASSERT_GT(page.width, 0);
  EXPECT_LT(page.at(3024, 1824, edge) & 0xFF, 64) << "the middle of the line";
  EXPECT_GT(page.at(3000, 1500, edge) & 0xFF, 224) << "paper beside it";
  int clefInk = 0;
  for (int y = 1000; y < 2600; y += 12)
    for (int x = 600; x < 1400; x += 12) clefInk += (page.at(x, y, edge) & 0xFF) < 128;
  EXPECT_GT(clefInk, 150) << "the clef's ink";
}

// A document that cannot be written whole, because the disc fills up half
// way or the folder takes no new file, keeps the file that was there and
// leaves no temporary file beside it.
TEST_F(PrintSessionTest, ADocumentThatCannotBeWrittenWholeKeepsTheFileThatWasThere) {
  if (!musicfont::Load()) GTEST_SKIP() << musicfont::LastError();
  struct Case {
    const char* name;
    rlim_t sizeLimit;  // bytes a file may grow to; 0: the folder cannot be written instead
    OSStatus begun;    // what beginning the document answers
  };
  const Case cases[] = {
      {"a disc that fills up after 2 KB", 2048, noErr},
      {"a folder that cannot be written", 0, kPMWriteFailed},
  };
  const fs::path folder = dir_ / "out";
  fs::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = OutputOverAnOlderFile("out/kept.pdf");
    OSStatus begun = noErr, ended = noErr;
    {
      std::unique_ptr<ScopedFileSizeLimit> limit;
      std::unique_ptr<ScopedUnwritableFolder> unwritable;
      if (c.sizeLimit) {
        limit = std::make_unique<ScopedFileSizeLimit>(c.sizeLimit);
      } else {
        unwritable = std::make_unique<ScopedUnwritableFolder>(folder);
        if (unwritable->writable()) continue;  // this process writes into any folder
      }
      begun = PMSessionBeginDocument(session_, settings_, format_);
      ended = begun;
      if (begun == noErr) {
        for (int p = 0; p < 3; ++p) {
          PMSessionBeginPage(session_, format_, nullptr);
          GrafPtr port = nullptr;
          PMSessionGetGraphicsContext(session_, kPMGraphicsContextQuickDraw, &port);
          if (!port) continue;
          PortSaver current(port);
          DrawTitleClefAndLine();
          PMSessionEndPage(session_);
        }
        ended = PMSessionEndDocument(session_);
      }
    }
    EXPECT_EQ(begun, c.begun);
    EXPECT_EQ(ended, kPMWriteFailed);
    EXPECT_EQ(PMSessionError(session_), kPMWriteFailed);
    EXPECT_EQ(ReadFile(pdf), "an older file");
    EXPECT_EQ(HiddenFilesIn(folder), std::vector<std::string>{}) << "no partial file is left";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

TEST_F(PrintSessionTest, CancelledOrUnansweredDialogAndPagesOutsideADocumentFail) {
  PrintAnswer cancel;
  cancel.cancel = true;
  PrintQueueAnswer(cancel);
  bool accepted = true;
  PMSessionPrintDialog(session_, settings_, format_, &accepted);
  EXPECT_FALSE(accepted);
  accepted = true;
  PMSessionPrintDialog(session_, settings_, format_, &accepted);  // headless, nobody answers
  EXPECT_FALSE(accepted);

  EXPECT_EQ(PMSessionBeginPage(session_, format_, nullptr), kPMNoDocument);
  GrafPtr port = reinterpret_cast<GrafPtr>(1);
  EXPECT_NE(PMSessionGetGraphicsContext(session_, kPMGraphicsContextQuickDraw, &port), noErr);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PMSessionEndDocument(session_), kPMNoDocument);
  EXPECT_EQ(PMSessionBeginDocument(session_, settings_, format_), kPMWriteFailed) << "no file was chosen";
  PMSetOutputPath(settings_, (dir_ / "no such folder" / "x.pdf").string());
  EXPECT_EQ(PMSessionBeginDocument(session_, settings_, format_), kPMWriteFailed);
  const PMResolution bad{0, 600};
  EXPECT_EQ(PMSetResolution(format_, &bad), kPMInvalidParameter);
}

TEST_F(PrintSessionTest, DialogOnScreenTakesTheTypedRangeAndFile) {
  const std::string pdf = (dir_ / "typed.pdf").string();
  PMSetPageRange(settings_, 1, 4);
  // Types the range 2 to 3 and the file into the dialog, then presses Print.
  StartScript("wait 0.05\n", "idle");
  InstallEventLoopTimer(0.01, 0, [&](EventLoopTimerRef) {
    DialogRef d = FrontDialog();
    ControlRef ok = nullptr;
    if (!d || (GetDialogItemAsControl(d, 1, &ok), !ok)) return;
    EXPECT_EQ(GetDialogItemText(d, 4), "1") << "the range offered";
    EXPECT_EQ(GetDialogItemText(d, 6), "4");
    SetDialogItemText(d, 4, "2");
    SetDialogItemText(d, 6, "3");
    SetDialogItemText(d, 8, pdf);
    PostClick(LocalToGlobal(GetDialogWindow(d), Point{int16_t(ok->bounds.top + 5), int16_t(ok->bounds.left + 5)}));
  });
  bool accepted = false;
  PMSessionPrintDialog(session_, settings_, format_, &accepted);
  DialogRef probe = GetNewDialog(4803);
  if (!probe) GTEST_SKIP() << "the print dialog's resource is not there";
  DisposeDialog(probe);
  ASSERT_TRUE(accepted);
  uint32_t first = 0, last = 0;
  PMGetFirstPage(settings_, &first);
  PMGetLastPage(settings_, &last);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 3u);
  EXPECT_EQ(PMGetOutputPath(settings_), pdf);
}

}  // namespace
}  // namespace tb
