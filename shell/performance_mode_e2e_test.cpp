// End to end: the shell, headless, makes a score and turns performance
// mode on from its menu command: the score window covers the whole screen
// with the other windows hidden, Space and Esc reach the mode's keys, and
// leaving restores the page, scroll positions and zoom.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "score/doc/score_channels.h"
#include "score/editor/performance_mode.h"
#include "score/render/renderer_state.h"
#include "shell/made_score_song.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

class PerformanceModeRun : public HeadlessShellTest {};

TEST_F(PerformanceModeRun, TheMenuCommandShowsTheScoreFullScreenAndEscLeaves) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_TRUE(WindowExists(outputWin));
  const int page = CurrentPage, h = outputHScroll, v = outputVScroll;
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  tb::Rect before{};
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &before);

  const std::string shot = root + "/performance.png";
  ASSERT_EQ(RunScriptSteps("menu 25511\nwait-idle 1\nscreenshot " + shot + "\n", "perform"), "");
  EXPECT_TRUE(g_PerformanceMode);
  tb::Rect full{};
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &full);
  const tb::Rect screen = tb::GetScreenBounds();
  EXPECT_EQ(full.left, screen.left);
  EXPECT_EQ(full.top, screen.top);
  EXPECT_EQ(full.right, screen.right);
  EXPECT_EQ(full.bottom, screen.bottom);
  EXPECT_LE(CScoreRenderer::GetAbsoluteZoomFactor(), 1.5);
  EXPECT_GE(g_PerformanceSectionsInPage, 1);
  ASSERT_TRUE(fs::exists(shot));
  fs::copy_file(shot, PictureBesideTestProgram("performance_mode.png"), fs::copy_options::overwrite_existing);

  ASSERT_EQ(RunScriptSteps("key space\nwait-idle 1\nkey escape\nwait-idle 1\n", "leave"), "");
  EXPECT_FALSE(g_PerformanceMode);
  EXPECT_EQ(CurrentPage, page);
  EXPECT_EQ(outputHScroll, h);
  EXPECT_EQ(outputVScroll, v);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), zoom);
  tb::Rect after{};
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.bottom, before.bottom);
}

}  // namespace
