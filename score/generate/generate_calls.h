// generate_calls.h - what score generation asks of the score editor and
// the shell, which build on it: the page borders of a new score, the stave
// borders of the shown page, the undo step stored before a rescore, and
// the automatic page margins of the score in memory (a setting the shell
// keeps).
//
// The shell installs an IGenerateCalls at start-up (ShellStartUp in
// shell/startup.cpp) with what the editor answers; test programs answer
// with NullGenerateCalls (generate_calls_null.h). (Emptying the undo ring and
// sizing the page-image strip go through the score document's calls,
// score/doc/score_calls.h, which the shell already installs.)
#pragma once

struct readscanattr;

// Borders of the staves of a page in page-image pixels, names and brackets
// included.
struct StaveBorders {
  int top, left, bottom, right;
};

class IGenerateCalls {
 public:
  virtual ~IGenerateCalls() = default;

  // Measures the pages of the score and applies the automatic page borders
  // (setupPageBorders).
  virtual void setupPageBorders() = 0;
  // The stave borders of a page (getStaveBorders); false when they are not
  // known, *borders then untouched.
  virtual bool getStaveBorders(readscanattr* page, StaveBorders* borders) = 0;
  // Stores the whole score in the next step of the score's undo ring
  // (updateUndoBuffer).
  virtual void updateUndoBuffer() = 0;
  // Turns the automatic page margins off for the score in memory
  // (g_AutoPageMarginsCurrentScore = false).
  virtual void clearAutoPageMarginsCurrentScore() = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void Generate_InstallCalls(IGenerateCalls* calls);
IGenerateCalls& Generate_Calls();
