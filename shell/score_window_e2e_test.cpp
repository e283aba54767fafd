// End to end: the shell, headless, makes a score from a song and shows it
// in the score window; the event loop draws the window, a scripted
// screenshot of it matches a reference picture, and the zoom commands
// change the size the page is drawn at and the window's title. A saved
// score named on the command line opens in the score window on its first
// page, titled with its name. The screenshots are read back with
// libpng, apart from the toolbox's writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/toolbox/test_picture.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "shell/made_score_song.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

// The drawn stave's height: from the first to the last row of the window's
// inside that holds a long dark run, as stave lines do (the window's frame
// and toolbar band kept out).
int StaveSpread(const Picture& p) {
  constexpr int kLineRun = 100, kInsideTop = 55, kFrame = 8;
  int first = -1, last = -1;
  for (int y = kInsideTop; y < p.height - kFrame; ++y) {
    int run = 0, longest = 0;
    for (int x = kFrame; x < p.width - kFrame; ++x) {
      run = p.dark(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= kLineRun) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return first < 0 ? 0 : last - first;
}

// The share of pixels whose colour differs clearly between two pictures
// of the same size.
double DifferingShare(const Picture& a, const Picture& b) {
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t *p = a.at(x, y), *q = b.at(x, y);
      if (std::abs(p[0] - q[0]) > 64 || std::abs(p[1] - q[1]) > 64 || std::abs(p[2] - q[2]) > 64) ++differing;
    }
  return static_cast<double>(differing) / (a.width * a.height);
}

std::string SourcePath(const std::string& relative) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  return (fs::path(source && *source ? source : ".") / relative).string();
}

class ScoreWindowRun : public HeadlessShellTest {};

TEST_F(ScoreWindowRun, AMadeScoreIsDrawnInTheScoreWindowAndTheZoomCommandsResizeIt) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);

  // Making the score opened the score window with its toolbar and strip.
  ASSERT_TRUE(WindowExists(outputWin));
  ASSERT_TRUE(tb::IsWindowVisible(outputWin));
  const std::string normal = root + "/normal.png", half = root + "/half.png", twice = root + "/twice.png";
  // Each zoom command retitles the window; each screenshot finds it by the
  // title it has then.
  auto shoot = [&](int command, const std::string& path) {
    ASSERT_EQ(RunScriptSteps("wait-idle 1\nmenu " + std::to_string(command) + "\nwait-idle 1\n", "zoom"), "");
    ASSERT_EQ(RunScriptSteps("screenshot " + path + " \"" + tb::GetWindowTitle(outputWin) + "\"\n", "shoot"), "");
  };
  shoot(24703, normal);
  EXPECT_EQ(tb::GetWindowTitle(outputWin), "Score  - Zoom 100% (not saved)");
  shoot(24702, half);
  shoot(24704, twice);
  EXPECT_EQ(tb::GetWindowTitle(outputWin), "Score  - Zoom 200% (not saved)");

  Picture atNormal, atHalf, atTwice;
  ASSERT_TRUE(ReadPicture(normal, &atNormal));
  ASSERT_TRUE(ReadPicture(half, &atHalf));
  ASSERT_TRUE(ReadPicture(twice, &atTwice));
  // Kept beside the test program for a person to look at.
  fs::copy_file(normal, PictureBesideTestProgram("score_window_normal.png"), fs::copy_options::overwrite_existing);
  fs::copy_file(half, PictureBesideTestProgram("score_window_half.png"), fs::copy_options::overwrite_existing);
  fs::copy_file(twice, PictureBesideTestProgram("score_window_twice.png"), fs::copy_options::overwrite_existing);

  // At normal size the window shows what the reference shows.
  Picture reference;
  ASSERT_TRUE(ReadPicture(SourcePath("shell/testdata/score_window_normal.png"), &reference));
  ASSERT_EQ(reference.width, atNormal.width);
  ASSERT_EQ(reference.height, atNormal.height);
  EXPECT_LT(DifferingShare(reference, atNormal), 0.01) << "compare " << normal << " with the reference";

  // Half size draws the stave half as high, double size twice as high.
  const int normalSpread = StaveSpread(atNormal);
  ASSERT_GT(normalSpread, 20) << "the stave lines are drawn";
  EXPECT_NEAR(StaveSpread(atHalf), normalSpread / 2, 2) << "half size";
  EXPECT_NEAR(StaveSpread(atTwice), normalSpread * 2, 3) << "double size";

  // Back to normal size, the zoom the next run starts with; quitting asks
  // about the unsaved score: it is not kept.
  tb::StartScript("menu 24703\nwait-idle 1\nanswer-alert 3\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(ScoreWindowRun, AScoreDocumentNamedOnTheCommandLineOpensOnItsFirstPageWithItsNameInTheTitle) {
  // A saved score: made from the song, written as A.opt, then forgotten.
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  const std::string opt = root + "/A.opt";
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
  NoManscrpt();
  ShellShutDown();
  ShellResetForTesting();
  ASSERT_EQ(NumPages, 0);

  // tunewright A.opt: the score window is found by the title it must have
  // (the document's name without its extension, as Save proposes it).
  const std::string png = root + "/opened.png", scriptPath = root + "/script.txt";
  std::ofstream(scriptPath) << "wait-idle 5\nwait 1\nscreenshot " << png << " \"Score A - Zoom 100%\"\nquit\n";
  setenv("TW_SCRIPT", scriptPath.c_str(), 1);
  char name[] = "tunewright";
  std::string file = opt;
  char* argv[] = {name, file.data(), nullptr};
  EXPECT_EQ(TunewrightMain(2, argv), 0) << "the script found the score window titled with the file's name";
  unsetenv("TW_SCRIPT");

  Picture opened;
  ASSERT_TRUE(ReadPicture(png, &opened));
  fs::copy_file(png, PictureBesideTestProgram("score_window_opened.png"), fs::copy_options::overwrite_existing);
  EXPECT_GT(StaveSpread(opened), 20) << "the first page's stave is drawn";
  // Its last bar and final barline too, well right of the first bar:
  // columns there hold stems and barlines, not only the five stave lines.
  int upright = 0;
  for (int x = 650; x < 830 && x < opened.width; ++x) {
    int dark = 0;
    for (int y = 140; y < 240 && y < opened.height; ++y) dark += opened.dark(x, y);
    upright += dark > 8;
  }
  EXPECT_GE(upright, 5) << "the stems of the last bar and the final barline";
}

}  // namespace
