// What the score renderer asks of the layers above it: whether the score is
// shown in performance mode (the editor's), whether objects off the stave
// under the pointer are shaded and chords drawn in voice colours (the
// shell's view settings), and the editor's selection. The shell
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
  // ShowChannels: chords are drawn in the colour of their voice.
  virtual bool ShowVoiceColours() { return false; }
  // editrectn: the drawn-object position of the editor's single selection,
  // -1 for none.
  virtual int SelectedObject() { return -1; }
  // selectedNote[i]: head i of the selected chord is selected.
  virtual bool ChordNoteSelected(int /*head*/) { return false; }
};

void ScoreRender_InstallCalls(IScoreRenderCalls* calls);
IScoreRenderCalls& ScoreRender_Calls();
