// What the score renderer asks of the layers above it: whether the score is
// shown in performance mode (the editor's), whether objects off the stave
// under the pointer are shaded and attachment lines shown (preferences of
// the shell), the editor's selected object and the scale of the page's
// image (score generation's). The shell installs an implementation at
// start-up; until then the answers are "no".
#pragma once

class IScoreRenderCalls {
 public:
  virtual ~IScoreRenderCalls() = default;
  // g_PerformanceMode: the score is shown page by page in full screen.
  virtual bool PerformanceMode() { return false; }
  // ShadeUnhighlightedObjects: objects off the stave under the pointer are
  // drawn in grey.
  virtual bool ShadeUnhighlightedObjects() { return false; }
  // DrawAttachment: a selected attached text shows a dotted line to the
  // note it belongs to (a preference of the shell).
  virtual bool DrawAttachment() { return false; }
  // editrectn: the drawn-object position of the editor's selected object,
  // -1 for none.
  virtual int SelectedObject() { return -1; }
  // impixtomm0_2: page units (0.2 mm) per pixel of the page's image, set by
  // score generation from the page's resolution; 0 when not known, and then
  // page texts are not fitted to their object boxes.
  virtual double ImagePixelsToPageUnits() { return 0; }
};

void ScoreRender_InstallCalls(IScoreRenderCalls* calls);
IScoreRenderCalls& ScoreRender_Calls();
