// What the score renderer asks of the layers above it: whether the score is
// shown in performance mode (the editor's) and whether objects off the
// stave under the pointer are shaded (a preference of the shell). The shell
// installs an implementation at start-up; until then the answers are "no".
#pragma once

#include <cstdint>

class IScoreRenderCalls {
 public:
  virtual ~IScoreRenderCalls() = default;
  // g_PerformanceMode: the score is shown page by page in full screen.
  virtual bool PerformanceMode() { return false; }
  // ShadeUnhighlightedObjects: objects off the stave under the pointer are
  // drawn in grey.
  virtual bool ShadeUnhighlightedObjects() { return false; }
  // g_PageBorder: the margins of the score page (top, left, bottom,
  // right, half millimetres); none without the editor.
  virtual const int16_t* PageBorder() {
    static const int16_t none[4] = {0, 0, 0, 0};
    return none;
  }
  // doStaveButts: rebuilds the score window's instrument buttons; nothing
  // to rebuild without the editor.
  virtual void doStaveButts() {}
};

void ScoreRender_InstallCalls(IScoreRenderCalls* calls);
IScoreRenderCalls& ScoreRender_Calls();
