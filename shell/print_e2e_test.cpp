// End to end, the road a musician takes to print: the program, headless,
// opens a MIDI file named by its script, makes a score of it (Make Score in
// the wave view's File menu) and prints it with File > Print… of the score
// window, the print dialog answered with every page and a PDF file. The PDF
// is read by poppler's tools, not by the program: it has the score's page,
// its fonts (the music font's glyphs among them) are embedded, its text is
// text, and the page rendered at 100 dots per inch shows the staves: runs
// of five evenly spaced long horizontal lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/test_tools.h"
#include "song/midi_test_support.h"
#include "shell/shell.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

// A flute's tune of four 4/4 bars of quarter notes at 120 a minute, 480
// ticks a quarter.
std::vector<uint8_t> FluteTune() {
  Events conductor, flute;
  conductor.tempo(0, 500000).timeSignature(0, 4, 2).end();
  flute.program(0, 73);
  const uint8_t keys[] = {72, 74, 76, 77, 79, 77, 76, 74};
  for (int bar = 0; bar < 2; ++bar)
    for (uint8_t k : keys) flute.on(0, k, 96).off(480, k);
  flute.end();
  return SMF(1, 2, 480).chunk(conductor.b).chunk(flute.b).bytes;
}

// Staves on a page: groups of five rows, each dark over more than a third
// of the page's width, evenly spaced (a row and its neighbour may both be
// dark where a line falls between them).
int Staves(const GreyImage& page) {
  std::vector<int> lines;
  for (int y = 0; y < page.height; ++y) {
    int dark = 0;
    for (int x = 0; x < page.width; ++x) dark += page.at(x, y) < 128;
    if (dark * 3 > page.width && (lines.empty() || lines.back() < y - 1)) lines.push_back(y);
  }
  int staves = 0;
  for (size_t i = 0; i + 4 < lines.size(); ++i) {
    const int gap = lines[i + 1] - lines[i];
    bool even = gap >= 3 && gap <= 12;
    for (size_t k = 1; k < 4 && even; ++k) even = std::abs(lines[i + k + 1] - lines[i + k] - gap) <= 1;
    if (even) {
      ++staves;
      i += 4;
    }
  }
  return staves;
}

class PrintRun : public HeadlessShellTest {};

TEST_F(PrintRun, AScoreMadeFromAMIDIFileIsPrintedFromTheFileMenu) {
  if (std::system("pdffonts -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string midi = root + "/flute.mid", pdf = root + "/flute.pdf";
  const std::vector<uint8_t> tune = FluteTune();
  std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(tune.data()), tune.size());
  const std::string scriptPath = root + "/script.txt";
  std::ofstream(scriptPath) << "open " << midi << "\nwait-idle 5\nmenu 25313\nwait-idle 10\n"
                            << "answer-print 1 99 " << pdf << "\nmenu 25215\nwait-idle 2\n"
                            << "answer-alert 3\nanswer-alert 3\nquit\n";
  setenv("TW_SCRIPT", scriptPath.c_str(), 1);
  char name[] = "tunewright";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(TunewrightMain(1, argv), 0) << "the script ran to its end";
  unsetenv("TW_SCRIPT");
  ASSERT_TRUE(fs::exists(pdf)) << "the PDF file was written";
  EXPECT_FALSE(fs::exists(pdf + ".~tmp")) << "no temporary file is left";

  const std::string info = RunTool("pdfinfo '" + pdf + "'");
  const size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << "the score's one page";
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string fonts = RunTool("pdffonts '" + pdf + "'");
  EXPECT_NE(fonts.find("Emmentaler"), std::string::npos) << "the music font:\n" << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font is embedded:\n" << fonts;
  EXPECT_NE(RunTool("pdftotext '" + pdf + "' -").find("Flute"), std::string::npos)
      << "the stave's instrument name is text";

  ASSERT_EQ(std::system(("pdftoppm -gray -r 100 -singlefile '" + pdf + "' '" + root + "/page'").c_str()), 0);
  const GreyImage page = ReadPgm(root + "/page.pgm");
  ASSERT_GT(page.width, 0);
  EXPECT_GE(Staves(page), 1) << "the printed page shows the score's staves";
  if (const char* keep = std::getenv("TW_KEEP_SCREENSHOTS"))
    fs::copy_file(pdf, std::string(keep) + "/printed-score.pdf", fs::copy_options::overwrite_existing);
}

}  // namespace
