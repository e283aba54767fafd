// score_calls_null.h - NullScoreCalls: the score document's calls as a
// program without the layers above answers them: nothing to reset or
// refill, the normal zoom (1.33 absolute), no drag, no abbreviation (the
// empty text), no score window, and the writers not available; for test
// programs.
// score_calls_null.cpp installs one in every test program that links
// the score document; a test derives from it to change some answers.
#pragma once

#include "runtime/not_available.h"
#include "score/doc/score_calls.h"

class NullScoreCalls : public IScoreCalls {
 public:
  void resetClefMemory() override {}
  void ReCalculateOutimageHeight(bool) override {}
  void clearDrawnObjects() override {}
  double absoluteZoomFactor() override { return 1.33; }
  double zoomFactor() override { return 1.0; }
  void resetUndoBuffer() override {}
  void ResetBadBars() override {}
  bool performanceMode() override { return false; }
  void dropPageSelection() override {}
  bool scoreIsBeingDragged() override { return false; }
  void updateOutImage(bool, bool) override {}
  void enterOutput() override {}
  void leaveOutput() override {}
  bool OutputHandler() override { return false; }
  void refreshScanListDialog(bool, bool) override {}
  void showBlackAndWhiteWarning() override {}
  bool showDottedStavesWarning() override { return false; }
  bool isExcessiveErrors() override { return false; }
  bool scoreWindowExists() override { return false; }
  bool scoreMenusInstalled() override { return false; }
  void scrollScoreWindowHome() override {}
  void instAbbr(const char16_t*, char16_t* out, int size) override {
    if (size > 0) out[0] = 0;
  }
  bool SaveMIDIFile(const char16_t*, const int32_t*, const int32_t*, const uint8_t*, bool) override {
    NotAvailable("SaveMIDIFile");
    return false;
  }
  bool SaveMusicXMLFile(const char16_t*) override {
    NotAvailable("SaveMusicXMLFile");
    return false;
  }
  bool SaveNIFFFile(const char16_t*) override {
    NotAvailable("SaveNIFFFile");
    return false;
  }
};

// Installs the calls that Score_InstallCalls(nullptr) puts back.
void Score_InstallNullCalls(IScoreCalls* calls);
