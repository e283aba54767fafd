// editor_calls_null.h - NullEditorCalls: the score editor's calls as a
// program without the shell answers them: keypad voice 0 with no function
// on, nothing refreshed, scrolled, zoomed, opened or popped up, no
// performance window (0 by 0), bracketed tuplets and drags that select;
// for test programs.
// editor_calls_null.cpp installs one in every test program that links
// the score editor; a test derives from it to change some answers.
#pragma once

#include "score/editor/editor_calls.h"

class NullEditorCalls : public IEditorCalls {
 public:
  int keypadVoice() override { return 0; }
  bool keypadFunctionOn(int) override { return false; }
  void setKeypadFunction(int, bool) override {}
  void clearKeypadFunctions() override {}
  int keypadKeyFunction(int, int) override { return -1; }
  void setOrvKeypad() override {}
  void scrollScoreWindow(int, int) override {}
  void scrollScoreWindowPart(bool, int) override {}
  void zoomScoreWindow(double) override {}
  void setKeypadVoice(int) override {}
  bool autoPageMargins() override { return false; }
  void openTextDialog() override {}
  void openChordDiagramDialog() override {}
  bool bracketTuplet() override { return true; }
  int outputDragMode() override { return 1; }
  bool subToolbarPress(int, int) override { return false; }
  ScoreMenuChoice popUpScoreMenu(tb::MenuRef, int, int, std::span<const uint32_t>) override { return {}; }
  void showPerformanceWindow() override {}
  void hidePerformanceWindow() override {}
  void remakeScoreWindow(int, int) override {}
  void performanceWindowSize(int* width, int* height) override { *width = *height = 0; }
  void redrawPerformanceWindow() override {}
  bool openScoreDialog(std::string_view) override { return false; }
  void openInstrumentSetup(int) override {}
};

// Installs the calls that Editor_InstallCalls(nullptr) puts back.
void Editor_InstallNullCalls(IEditorCalls* calls);
