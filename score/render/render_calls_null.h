// render_calls_null.h - NullScoreRenderCalls: the renderer's calls as a program
// without the shell and the editor answers them: no performance mode,
// preferences, selection, placing or dragging, no image scale, the whole
// page as the performance section, no other window drawn and a page
// without margins; for test programs.
// render_calls_null.cpp installs one in every test program that links
// the score renderer; a test derives from it to change some answers.
#pragma once

#include "score/render/render_calls.h"

class NullScoreRenderCalls : public IScoreRenderCalls {
 public:
  bool PerformanceMode() override { return false; }
  bool ShadeUnhighlightedObjects() override { return false; }
  bool ShowChannels() override { return false; }
  bool DrawAttachment() override { return false; }
  int SelectedObject() override { return -1; }
  bool ChordNoteSelected(int) override { return false; }
  double ImagePixelsToPageUnits() override { return 0; }
  void PerformanceStaveRange(int* first, int* last) override {
    *first = 0;
    *last = 1 << 20;
  }
  bool updateSameTimeFlagsInPage() override { return false; }
  bool IsPositionSelected(int, const char*) override { return false; }
  int OpenInstrumentMenu() override { return 0; }
  bool PlacingObject() override { return false; }
  bool PointerOverInstrumentButton() override { return false; }
  bool DraggingSelection(int*, int*, int*, int*) override { return false; }
  void RedrawDetail(int, int) override {}
  void RedrawRhythmError(int, int) override {}
  void RedrawTQMeter(int, int) override {}
  void DrawOutputSubToolbar(int, int) override {}
  const int16_t* PageBorder() override {
    static const int16_t none[4] = {0, 0, 0, 0};
    return none;
  }
  void doStaveButts() override {}
  bool OutputZoomFit() override { return false; }
};

// Installs the calls that ScoreRender_InstallCalls(nullptr) puts back.
void ScoreRender_InstallNullCalls(IScoreRenderCalls* calls);
