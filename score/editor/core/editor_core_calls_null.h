// editor_core_calls_null.h - NullEditorCoreCalls: the record-level helpers'
// calls as a program without the shell, renderer and editor answers them:
// tuplets bracketed, accuracy warnings shown, no bar timing check, nothing
// selected, for test programs. editor_core_calls_null.cpp installs one in
// every test program that links the editor's record-level helpers; a test
// derives from it to change some answers.
#pragma once

#include "score/editor/core/editor_core_calls.h"

class NullEditorCoreCalls : public IEditorCoreCalls {
 public:
  bool BracketTuplets() override { return true; }
  bool ShowAccuracyWarning() override { return true; }
  bool reportBadTiming(bool, int*, int*, bool*, int, BadTimingPos*) override { return false; }
  const char* selectedRecord(int*) override { return nullptr; }
};

// Installs the calls that EditorCore_InstallCalls(nullptr) puts back.
void EditorCore_InstallNullCalls(IEditorCoreCalls* calls);
