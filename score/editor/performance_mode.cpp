// Performance mode: the shown page cut into sections of whole systems that
// fit the full-screen window, one section centred at a time. The window
// itself, hiding the other windows, the menu bar and the pointer, and
// rebuilding the score window on leaving are the shell's (IEditorCalls).
#include "score/editor/performance_mode.h"

#include <algorithm>
#include <cmath>

#include "runtime/graphics/sprites.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/score_channels.h"
#include "score/editor/editor_calls.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/renderer_state.h"

bool g_PerformanceMode = false;
int32_t g_PerformanceSectionsInPage = 1;
int32_t g_PerformanceCurrentSection = 0;
int32_t g_PerformanceStartStave[kMaxPerformanceSections];
int32_t g_PerformanceEndStave[kMaxPerformanceSections];
int32_t g_PerformanceScrollPosition[kMaxPerformanceSections];

namespace {

// The editing view saved on entry and restored on leaving.
struct SavedView {
  WindowRef window = nullptr;  // the score window
  int32_t page = 0;
  int32_t vScroll = 0, hScroll = 0;
  double zoom = 1.0;
};
SavedView saved;

// The system number of drawn stave row r; rows past the page's stave rows
// are each a system of their own.
int systemOf(int r) { return r >= 0 && r < pagenstaves ? pagestaves[r].group : -1 - r; }
bool sameSystem(int a, int b) { return systemOf(a) == systemOf(b); }

int drawnRows() { return std::clamp<int>(ndstaves, 0, kDrawnStaveSlots); }

// Lays out the sections of the shown page for a window h pixels high.
void computeSections(int height) {
  const int n_rows = drawnRows();
  int count = 0, s = 0, n = 0;
  while (count < kMaxPerformanceSections && s < n_rows) {
    const int top = findMinDrawnCoordForStave(s) - 20;
    const int limit = static_cast<int>(top + CScoreRenderer::WindowDToDocD(height));
    int e = 0;
    while (e < n_rows && findMaxDrawnCoordForStave(e) + 20 < limit) ++e;
    if (n == 0) {
      n = kMaxPerformanceSections;
      for (int k = 1; k <= kMaxPerformanceSections; ++k)
        if (n_rows / k <= e) {
          n = k;
          break;
        }
    }
    int c = s + n_rows / n;
    if (e > c)
      while (c < e && c < n_rows && sameSystem(c - 1, c)) ++c;
    int last;
    if (s < c) {
      if (c - 1 >= n_rows - 1 || !sameSystem(c - 1, c)) {
        last = std::min(c - 1, n_rows - 1);
      } else {
        last = s;
        for (int r = c - 1; r > s; --r)
          if (!sameSystem(r - 1, r)) {
            last = r - 1;
            break;
          }
      }
    } else {
      last = c;
    }
    // A section is at least the whole system it starts.
    if (last == s)
      while (last + 1 < n_rows && sameSystem(last, last + 1)) ++last;
    g_PerformanceStartStave[count] = s;
    g_PerformanceEndStave[count] = last;
    g_PerformanceScrollPosition[count] = top;
    ++count;
    s = last + 1;
  }
  g_PerformanceSectionsInPage = std::max(count, 1);
  if (count == 0) {
    g_PerformanceStartStave[0] = 0;
    g_PerformanceEndStave[0] = -1;
    g_PerformanceScrollPosition[0] = 0;
  }
}

// Scrolls the selected section to the window's centre.
void centreSection(int width, int height) {
  const int section = std::clamp<int>(g_PerformanceCurrentSection, 0, g_PerformanceSectionsInPage - 1);
  const int first = g_PerformanceStartStave[section], last = g_PerformanceEndStave[section];
  int x0 = 65536, x1 = 65536 - 131072;
  for (int r = first; r <= last; ++r) {
    x0 = std::min<int>(x0, dstavexst[r]);
    x1 = std::max<int>(x1, dstavexen[r]);
  }
  const int top = first <= last ? dstavey1[first] : 0;
  const int bottom = first <= last ? dstavey2[last] : 0;
  const double h = CScoreRenderer::DocDToWindowD(bottom - top + 40);
  outputVScroll = static_cast<int32_t>(std::trunc(CScoreRenderer::DocDToWindowD(top) - (height - h) * 0.5));
  outputHScroll = static_cast<int32_t>(
      std::trunc(CScoreRenderer::DocDToWindowD(x0) - (width - CScoreRenderer::DocDToWindowD(x1 - x0)) * 0.5));
  CScoreRenderer::SetWindowOrigin(-outputHScroll, -outputVScroll);
  Editor_Calls().redrawPerformanceWindow();
}

}  // namespace

bool setUpPerformanceParametersForCurrentPage(int mode) {
  const int n_rows = drawnRows();
  if (pagenstaves <= 0) {
    g_PerformanceSectionsInPage = 1;
    g_PerformanceCurrentSection = 0;
    g_PerformanceStartStave[0] = 0;
    g_PerformanceEndStave[0] = n_rows - 1;
    g_PerformanceScrollPosition[0] = 0;
    return mode == 1 || mode == -1;
  }
  int width = 0, height = 0;
  Editor_Calls().performanceWindowSize(&width, &height);
  if (mode == 1 || mode == -1) computeSections(height);
  switch (mode) {
    case 1: g_PerformanceCurrentSection = 0; break;
    case -1: g_PerformanceCurrentSection = g_PerformanceSectionsInPage - 1; break;
    case 2:
      if (g_PerformanceCurrentSection + 1 >= g_PerformanceSectionsInPage) return false;
      ++g_PerformanceCurrentSection;
      break;
    case -2:
      if (g_PerformanceCurrentSection <= 0) return false;
      --g_PerformanceCurrentSection;
      break;
    default: break;
  }
  centreSection(width, height);
  return true;
}

void setupNewPageForPerformance(int direction) {
  updateOutImage(true, true);
  int width = 0, height = 0;
  Editor_Calls().performanceWindowSize(&width, &height);
  if (StaveSize > 0) {
    mm0_1topix = screen_delta.y * 24.0 / StaveSize;
    mm0_5topix = 5 * mm0_1topix;
  }
  double zoom = width / (openScan.pageWidth * mm0_1topix + 1);
  // The tallest system of the page.
  int tallest = 0, systemTop = 0, systemFirst = 0;
  const int rows = std::min<int>(pagenstaves, drawnRows());
  for (int r = 0; r < rows; ++r) {
    if (r == 0 || !sameSystem(r, systemFirst)) {
      systemFirst = r;
      systemTop = dstavey1[r];
    }
    tallest = std::max(tallest, dstavey2[r] - systemTop);
  }
  const double needed = mm0_1topix * 100 + tallest;
  if (needed != 0) zoom = std::min(zoom, height / needed);
  zoom = std::min(zoom, 1.5);
  if (!(zoom > 0)) zoom = 1.5;
  CScoreRenderer::SetAbsoluteZoomFactor(zoom, false);
  outputHScroll = outputVScroll = 0;
  CScoreRenderer::SetWindowOrigin(0, 0);
  ReCalculateOutimageHeight(true);
  setUpPerformanceParametersForCurrentPage(direction);
  CScoreRenderer::SetWindowOrigin(-outputHScroll, -outputVScroll);
  Editor_Calls().redrawPerformanceWindow();
}

void performanceModeOn() {
  if (g_PerformanceMode) return;
  g_PerformanceMode = true;
  nedmults = 0;
  editrectn = -1;
  selrectn = -1;
  currStave = -1;
  saved.window = outputWin;
  saved.page = CurrentPage;
  saved.vScroll = outputVScroll;
  saved.hScroll = outputHScroll;
  saved.zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  Editor_Calls().showPerformanceWindow();
  setupNewPageForPerformance(1);
}

void performanceModeOff() {
  if (!g_PerformanceMode) return;
  Editor_Calls().hidePerformanceWindow();
  g_PerformanceMode = false;
  outputWin = saved.window;
  // The score window is made anew where it was, scrolled as it was.
  Editor_Calls().remakeScoreWindow(saved.hScroll, saved.vScroll);
  CScoreRenderer::SetWindowOrigin(0, 0);
  // The page shown on entry, read back when the performance turned pages.
  if (CurrentPage != saved.page && !DisplayPageInScore(saved.page, false, false)) CurrentPage = saved.page;
  fillPageNum();
  redobarlinex = true;
  FirstRedraw = 1;
  setPTimeSig();
  dispWinSizeY = -1;
  ReCalculateOutimageHeight(true);
  CScoreRenderer::SetAbsoluteZoomFactor(saved.zoom, true);
}

void setPerformanceOnMenu() {}
