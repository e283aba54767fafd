// Tests of performance mode: the sections a page of drawn staves is cut
// into, stepping between them, the zoom fitted to the page, and entering
// and leaving the mode with the editing view saved and restored.
#include "score/editor/performance_mode.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/editor/editor_calls_null.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

namespace {

// Stand-ins for the score window and the full-screen window: only
// compared, never drawn in.
WindowRef const kScoreWindow = reinterpret_cast<WindowRef>(0x5c0);
WindowRef const kFullScreen = reinterpret_cast<WindowRef>(0xf5c);

struct FakeShell : NullEditorCalls {
  int width = 1000, height = 800;
  int shown = 0, hidden = 0, redraws = 0;
  int scrolledH = -1, scrolledV = -1;
  WindowRef remade = nullptr;  // the window made again on leaving
  void showPerformanceWindow() override {
    ++shown;
    outputWin = kFullScreen;
  }
  void hidePerformanceWindow() override { ++hidden; }
  // The window is made again with its bars scrolled to (h, v).
  void remakeScoreWindow(int h, int v) override {
    remade = outputWin;
    scrolledH = outputHScroll = h;
    scrolledV = outputVScroll = v;
  }
  void performanceWindowSize(int* w, int* h) override {
    *w = width;
    *h = height;
  }
  void redrawPerformanceWindow() override { ++redraws; }
  void scrollScoreWindow(int h, int v) override {
    scrolledH = h;
    scrolledV = v;
  }
};

class PerformanceModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Editor_InstallCalls(&shell);
    CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
    CScoreRenderer::SetWindowOrigin(0, 0);
    ndrawndata = 0;
    g_PerformanceMode = false;
  }
  void TearDown() override {
    g_PerformanceMode = false;
    Editor_InstallCalls(nullptr);
    pagenstaves = 0;
    ndstaves = 0;
  }
  // Rows of 100 units every 150 from y 100, rowsPerSystem rows a system.
  static void layRows(int rows, int rowsPerSystem) {
    ndstaves = rows;
    pagenstaves = rows;
    for (int r = 0; r < rows; ++r) {
      dstavey1[r] = 100 + 150 * r;
      dstavey2[r] = 200 + 150 * r;
      dstavexst[r] = 50;
      dstavexen[r] = 850;
      pagestaves[r] = StaveData{};
      pagestaves[r].group = static_cast<int16_t>(r / rowsPerSystem);
    }
  }
  static std::vector<std::pair<int, int>> sections() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < g_PerformanceSectionsInPage; ++i)
      out.emplace_back(g_PerformanceStartStave[i], g_PerformanceEndStave[i]);
    return out;
  }
  FakeShell shell;
};

// A window 800 high at zoom 1 holds five of the twelve rows: the page is cut
// in three (12 / 3 <= 5), every section ending where a system ends.
TEST_F(PerformanceModeTest, SectionsEndAtSystems) {
  struct Case {
    int rowsPerSystem;
    std::vector<std::pair<int, int>> want;
  };
  const Case cases[] = {
      {2, {{0, 3}, {4, 7}, {8, 11}}},
      {3, {{0, 2}, {3, 5}, {6, 8}, {9, 11}}},
      {1, {{0, 3}, {4, 7}, {8, 11}}},
  };
  for (const Case& c : cases) {
    layRows(12, c.rowsPerSystem);
    EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(1));
    EXPECT_EQ(sections(), c.want) << c.rowsPerSystem << " rows a system";
    for (const auto& [first, last] : sections()) {
      if (last + 1 < 12) {
        EXPECT_NE(pagestaves[last].group, pagestaves[last + 1].group);
      }
    }
    EXPECT_EQ(g_PerformanceCurrentSection, 0);
    EXPECT_EQ(g_PerformanceScrollPosition[0], 80);
  }
}

// A system taller than the window is still shown whole, as one section.
TEST_F(PerformanceModeTest, OneSystemTallerThanTheWindowIsOneSection) {
  layRows(12, 12);
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  EXPECT_EQ(sections(), (std::vector<std::pair<int, int>>{{0, 11}}));
}

TEST_F(PerformanceModeTest, AllRowsFittingMakeOneSection) {
  layRows(12, 2);
  shell.height = 3000;
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(-1));
  EXPECT_EQ(sections(), (std::vector<std::pair<int, int>>{{0, 11}}));
  EXPECT_FALSE(setUpPerformanceParametersForCurrentPage(2));
  EXPECT_FALSE(setUpPerformanceParametersForCurrentPage(-2));
}

// Stepping past either end answers false and leaves the section, so the
// key turns the page instead; the shown section is centred.
TEST_F(PerformanceModeTest, SteppingStopsAtTheEnds) {
  layRows(12, 2);
  ASSERT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  // Rows 0..3 span 100..650: 590 pixels with the margin, centred in 800.
  EXPECT_EQ(outputVScroll, 100 - 105);
  EXPECT_EQ(outputHScroll, 50 - 100);
  EXPECT_FALSE(setUpPerformanceParametersForCurrentPage(-2));
  EXPECT_EQ(g_PerformanceCurrentSection, 0);
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(2));
  EXPECT_EQ(outputVScroll, 700 - 105);
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(2));
  EXPECT_FALSE(setUpPerformanceParametersForCurrentPage(2));
  EXPECT_EQ(g_PerformanceCurrentSection, 2);
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(-2));
  EXPECT_EQ(g_PerformanceCurrentSection, 1);
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  EXPECT_EQ(g_PerformanceCurrentSection, 0);
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(-1));
  EXPECT_EQ(g_PerformanceCurrentSection, 2);
}

// A page without stave rows is one section of every drawn row, shown only
// when laid out anew.
TEST_F(PerformanceModeTest, PageWithoutStaveRows) {
  layRows(4, 1);
  pagenstaves = 0;
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  EXPECT_EQ(sections(), (std::vector<std::pair<int, int>>{{0, 3}}));
  EXPECT_FALSE(setUpPerformanceParametersForCurrentPage(2));
}

// However small the page, the zoom stays at most 1.5; a page wider than
// the window is fitted to its width.
TEST_F(PerformanceModeTest, ZoomFitsThePageAndStopsAtOneAndAHalf) {
  screen_delta = {1, 1};
  StaveSize = 24;  // one document unit a page unit
  layRows(2, 2);
  openScan.pageWidth = 10;
  setupNewPageForPerformance(1);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 1.5);
  openScan.pageWidth = 1999;
  setupNewPageForPerformance(1);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 0.5);
  EXPECT_EQ(g_PerformanceCurrentSection, 0);
}

// Entering twice saves the view once; leaving restores exactly it.
TEST_F(PerformanceModeTest, LeavingRestoresPageScrollAndZoom) {
  screen_delta = {1, 1};
  StaveSize = 24;
  layRows(12, 2);
  openScan.pageWidth = 900;
  CurrentPage = 2;
  outputHScroll = 40;
  outputVScroll = 30;
  CScoreRenderer::SetAbsoluteZoomFactor(1.2, false);
  editrectn = 3;
  outputWin = kScoreWindow;
  performanceModeOn();
  EXPECT_TRUE(g_PerformanceMode);
  EXPECT_EQ(editrectn, -1);
  EXPECT_EQ(shell.shown, 1);
  EXPECT_EQ(outputWin, kFullScreen) << "the score is drawn full screen";
  CurrentPage = 3;
  performanceModeOn();
  EXPECT_EQ(shell.shown, 1);
  performanceModeOff();
  EXPECT_FALSE(g_PerformanceMode);
  EXPECT_EQ(shell.hidden, 1);
  EXPECT_EQ(shell.remade, kScoreWindow) << "the score window is made again";
  EXPECT_EQ(outputWin, kScoreWindow);
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_EQ(outputHScroll, 40);
  EXPECT_EQ(outputVScroll, 30);
  EXPECT_EQ(shell.scrolledH, 40);
  EXPECT_EQ(shell.scrolledV, 30);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 1.2);
  performanceModeOff();
  EXPECT_EQ(shell.hidden, 1);
  outputWin = PlaceholderOf(WindowKind::Score);
}

}  // namespace
