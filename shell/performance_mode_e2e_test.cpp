// End to end: the shell, headless, makes a score and turns performance
// mode on from its menu command: the page is drawn in a window of its own
// over the whole screen, menu bar, pointer and the score's companions
// hidden, Space steps through the page's sections, Esc leaves, and leaving
// makes the score window again with the page, scroll positions and zoom it
// had, menu bar and pointer back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "score/doc/score_channels.h"
#include "score/editor/performance_mode.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"
#include "song/note_storage.h"
#include "song/song_model.h"
#include "shell/made_score_song.h"
#include "shell/performance_window.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

class PerformanceModeRun : public HeadlessShellTest {
 protected:
  // The shell started with a made score shown in the score window.
  static void ShowMadeScore() {
    ASSERT_TRUE(ShellStartUp());
    BuildMadeScoreSong();
    RunMakeScoreCommand();
    ASSERT_TRUE(WindowExists(outputWin));
  }
};

TEST_F(PerformanceModeRun, TheMenuCommandShowsTheScoreFullScreenAndEscLeaves) {
  ASSERT_NO_FATAL_FAILURE(ShowMadeScore());
  const WindowRef scoreWindow = outputWin;
  const int page = CurrentPage, h = outputHScroll, v = outputVScroll;
  ASSERT_TRUE(outputWinData[0] && outputWinData[1]);
  const int vBar = tb::GetControl32BitValue(outputWinData[0]), hBar = tb::GetControl32BitValue(outputWinData[1]);
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  tb::Rect before{};
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &before);

  const std::string shot = root + "/performance.png";
  ASSERT_EQ(RunScriptSteps("menu 25511\nwait-idle 1\nscreenshot " + shot + "\n", "perform"), "");
  EXPECT_TRUE(g_PerformanceMode);
  // A window of its own, without frame or controls, over the whole screen
  // and in front of every other; the score window stays as it was.
  ASSERT_TRUE(WindowExists(performanceWin));
  EXPECT_EQ(outputWin, performanceWin);
  EXPECT_NE(performanceWin, scoreWindow);
  EXPECT_EQ(tb::FrontWindow(), performanceWin);
  EXPECT_EQ(tb::GetWindowClass(performanceWin), tb::kPlainWindowClass);
  tb::Rect full{}, frame{}, scoreNow{};
  tb::GetWindowBounds(performanceWin, tb::kWindowContentRgn, &full);
  tb::GetWindowBounds(performanceWin, tb::kWindowStructureRgn, &frame);
  const tb::Rect screen = tb::GetScreenBounds();
  EXPECT_EQ(full.left, screen.left);
  EXPECT_EQ(full.top, screen.top);
  EXPECT_EQ(full.right, screen.right);
  EXPECT_EQ(full.bottom, screen.bottom);
  EXPECT_EQ(frame.top, full.top) << "no title bar";
  tb::GetWindowBounds(scoreWindow, tb::kWindowStructureRgn, &scoreNow);
  EXPECT_EQ(scoreNow.top, before.top);
  EXPECT_EQ(scoreNow.right, before.right);
  EXPECT_EQ(tb::GetMBarHeight(), 0);
  EXPECT_FALSE(tb::CursorVisible());
  for (WindowRef w : {outputBar, outimageWin}) {
    if (w) {
      EXPECT_FALSE(tb::IsWindowVisible(w));
    }
  }
  EXPECT_LE(CScoreRenderer::GetAbsoluteZoomFactor(), 1.5);
  EXPECT_GE(g_PerformanceSectionsInPage, 1);
  ASSERT_TRUE(fs::exists(shot));
  fs::copy_file(shot, PictureBesideTestProgram("performance_mode.png"), fs::copy_options::overwrite_existing);

  ASSERT_EQ(RunScriptSteps("key space\nwait-idle 1\nkey escape\nwait-idle 1\n", "leave"), "");
  EXPECT_FALSE(g_PerformanceMode);
  EXPECT_FALSE(tb::IsWindowVisible(performanceWin));
  // The score window made again where it was, scrolled as it was.
  ASSERT_TRUE(WindowExists(outputWin));
  EXPECT_NE(outputWin, performanceWin);
  EXPECT_TRUE(tb::IsWindowVisible(outputWin));
  EXPECT_EQ(CurrentPage, page);
  EXPECT_EQ(outputHScroll, h);
  EXPECT_EQ(outputVScroll, v);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), zoom);
  tb::Rect after{};
  tb::GetWindowBounds(outputWin, tb::kWindowStructureRgn, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_GT(tb::GetMBarHeight(), 0);
  EXPECT_TRUE(tb::CursorVisible());
  ASSERT_TRUE(outputWinData[0] && outputWinData[1]);
  EXPECT_EQ(tb::GetControl32BitValue(outputWinData[0]), vBar) << "the vertical bar";
  EXPECT_EQ(tb::GetControl32BitValue(outputWinData[1]), hBar) << "the horizontal bar";
  for (ControlRef bar : outputWinData) EXPECT_TRUE(tb::IsControlVisible(bar));
  for (WindowRef w : {outputBar, outimageWin}) EXPECT_TRUE(WindowExists(w) && tb::IsWindowVisible(w));
  const std::string back = root + "/after_performance.png";
  ASSERT_EQ(RunScriptSteps("screenshot " + back + "\n", "back"), "");
  fs::copy_file(back, PictureBesideTestProgram("performance_left.png"), fs::copy_options::overwrite_existing);
}

// The score window gone while the mode is on: leaving puts the screen back
// and makes no window for a score that is no longer shown.
TEST_F(PerformanceModeRun, LeavingAfterTheScoreWindowWentTouchesNoScoreWindow) {
  ASSERT_NO_FATAL_FAILURE(ShowMadeScore());
  const WindowRef scoreWindow = outputWin;
  ASSERT_EQ(RunScriptSteps("menu 25511\nwait-idle 1\n", "perform"), "");
  ASSERT_TRUE(g_PerformanceMode);
  tb::KillControls(scoreWindow);
  outputWinData[0] = outputWinData[1] = nullptr;
  tb::DisposeWindow(scoreWindow);
  ASSERT_EQ(RunScriptSteps("key escape\nwait-idle 1\n", "leave"), "");
  EXPECT_FALSE(g_PerformanceMode);
  EXPECT_FALSE(WindowExists(outputWin));
  EXPECT_FALSE(tb::IsWindowVisible(performanceWin));
  EXPECT_GT(tb::GetMBarHeight(), 0);
  EXPECT_TRUE(tb::CursorVisible());
}

// A page of many one-stave systems is cut into sections: Space shows the
// next one lower down the page, and Space on the last turns no further
// than the page holds.
TEST_F(PerformanceModeRun, SpaceStepsThroughTheSectionsOfALongPage) {
  ASSERT_TRUE(ShellStartUp());
  StartMadeScoreTrack();
  constexpr uint8_t kScale[8] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (unsigned i = 0; i < 320; ++i)
    ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, static_cast<uint8_t>(kScale[(i * 3) % 8])), nullptr);
  g_TQCurrentTrack = 0;
  g_TQTempo = 120;
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  RunMakeScoreCommand();
  ASSERT_TRUE(WindowExists(outputWin));

  // Every record the page walk visits finds its own box: each system's clef
  // the box of a clef at the stave's start, each note a box on the page.
  ASSERT_GT(ndrawndata, 300);
  int clefs = 0, notes = 0;
  for (int i = 0; i < ndrawndata && i < openScan.nBoxes; ++i) {
    const DrawnEntry& e = drawndata[i];
    if (e.channel != 1) continue;
    const int kind = manuscriptArea[1][e.offset] & 7;
    if (kind == 1) {
      EXPECT_EQ(openScan.boxes[i][0], openScan.boxes[dstaveptr[0]][0]) << "clef at position " << i;
      ++clefs;
    } else if (kind == 4) {
      EXPECT_GT(openScan.boxes[i][0], openScan.boxes[dstaveptr[0]][0]) << "note at position " << i;
      ++notes;
    }
  }
  EXPECT_GE(clefs, 5);
  EXPECT_GE(notes, 160);
  ASSERT_EQ(RunScriptSteps("screenshot " + root + "/long_page.png\nmenu 25511\nwait-idle 1\n", "perform"), "");
  fs::copy_file(root + "/long_page.png", PictureBesideTestProgram("performance_long_page.png"), fs::copy_options::overwrite_existing);
  ASSERT_TRUE(g_PerformanceMode);
  ASSERT_GE(g_PerformanceSectionsInPage, 2) << "the page's systems should not all fit the screen";
  EXPECT_EQ(g_PerformanceCurrentSection, 0);
  for (int s = 0; s + 1 < g_PerformanceSectionsInPage; ++s) {
    EXPECT_LT(g_PerformanceEndStave[s], g_PerformanceStartStave[s + 1]);
    EXPECT_EQ(g_PerformanceEndStave[s] + 1, g_PerformanceStartStave[s + 1]);
  }
  const int firstScroll = outputVScroll;
  const std::string shot = root + "/section2.png";
  ASSERT_EQ(RunScriptSteps("key space\nwait-idle 1\nscreenshot " + shot + "\n", "next"), "");
  EXPECT_EQ(g_PerformanceCurrentSection, 1);
  EXPECT_GT(outputVScroll, firstScroll);
  fs::copy_file(shot, PictureBesideTestProgram("performance_section2.png"), fs::copy_options::overwrite_existing);

  ASSERT_EQ(RunScriptSteps("key escape\nwait-idle 1\n", "leave"), "");
  EXPECT_FALSE(g_PerformanceMode);
}

}  // namespace
