// What the score renderer asks of the layers above it: whether the score is
// shown in performance mode (the editor's) and whether objects off the
// stave under the pointer are shaded (a preference of the shell). The shell
// installs an implementation at start-up; until then the answers are "no".
#pragma once

class IScoreRenderCalls {
 public:
  virtual ~IScoreRenderCalls() = default;
  // g_PerformanceMode: the score is shown page by page in full screen.
  virtual bool PerformanceMode() { return false; }
  // ShadeUnhighlightedObjects: objects off the stave under the pointer are
  // drawn in grey.
  virtual bool ShadeUnhighlightedObjects() { return false; }
};

void ScoreRender_InstallCalls(IScoreRenderCalls* calls);
IScoreRenderCalls& ScoreRender_Calls();
