// What the score renderer asks of the layers above it: whether the score is
// shown in performance mode (the editor's), whether objects off the stave under
// the pointer are shaded, voice colours and attachment lines are shown
// (preferences of the shell), and which object is the single selection. The shell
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
  // ShowChannels: chords and rests are drawn in the colour of their voice.
  virtual bool ShowChannels() { return false; }
  // DrawAttachment: dotted lines join attached objects to their stave.
  virtual bool DrawAttachment() { return false; }
  // editrectn: the drawn-object position of the single selection, -1 none.
  virtual int SelectedObject() { return -1; }
};

void ScoreRender_InstallCalls(IScoreRenderCalls* calls);
IScoreRenderCalls& ScoreRender_Calls();
