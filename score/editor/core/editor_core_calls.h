// editor_core_calls.h - what the score editor's record-level helpers ask of
// the layers above them.
//
// The bar correction and the stave-group helpers sit beneath score
// generation, the renderer, the editor proper and the shell, so they cannot
// call them: the rhythm correction brackets its triplets as the shell's
// preference "Bracket tuplets" says, and the page-reading test asks the
// renderer's bar timing check and the shell's preference "Show
// AccuracyWarning dialog"; the clef dialog's default row asks the editor
// for the selected record. The shell installs an IEditorCoreCalls here at
// start-up (ShellStartUp in shell/startup.cpp) with what the layers above
// answer; test programs answer with NullEditorCoreCalls
// (editor_core_calls_null.h).
#pragma once

struct BadTimingPos;  // an entry of the bad-bar list of the renderer's timing check

class IEditorCoreCalls {
 public:
  virtual ~IEditorCoreCalls() = default;

  // ---- The shell's preferences ----
  // BracketTuplets: tuplets are drawn with a bracket (on by default).
  virtual bool BracketTuplets() = 0;
  // ShowAccuracyWarning: pages read with many badly timed bars are flagged
  // (on by default).
  virtual bool ShowAccuracyWarning() = 0;

  // ---- The score renderer ----
  // reportBadTiming: the bar timing check of a page (page from 1, -1 the
  // page shown); fills the counts it is given when it counts. False when
  // there is no check, and the counts are left as they were.
  virtual bool reportBadTiming(bool draw, int* bars, int* badBars, bool* hasTimeSig, int page,
                               BadTimingPos* list) = 0;

  // ---- The score editor ----
  // selectedRecord: the record of the selected drawn object (editrectn,
  // found through the renderer's drawn-object index) and the bytes left in
  // its channel from there; null when nothing is selected.
  virtual const char* selectedRecord(int* bytesLeft) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void EditorCore_InstallCalls(IEditorCoreCalls* calls);
IEditorCoreCalls& EditorCore_Calls();
