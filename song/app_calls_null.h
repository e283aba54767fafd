// app_calls_null.h - NullAppCalls: the engine's calls as a program
// without a score, dialogs or shell above the engine answers them: no
// score pages, a saved score, nothing laid out, written, sent or asked, a
// key left untransposed, and a new track with no instrument chosen; for
// test programs.
// app_calls_null.cpp installs one in every test program that links
// the song engine; a test derives from it to change some answers.
#pragma once

#include "song/app_calls.h"

class NullAppCalls : public IAppCalls {
 public:
  int32_t NumPages() override { return 0; }
  bool outputSaved() override { return true; }
  void setOutputSaved(bool) override {}
  void NoManscrpt() override {}
  bool DeleteScore(int, bool) override { return true; }
  bool makeQuillora(bool, const ReScorePageSize*, bool, RSStaveTypes*, int*, AbsolutePageData*) override {
    return false;
  }
  bool SaveManscrptFile(const char16_t*, ScoreSaveOptions, unsigned, unsigned) override { return false; }
  bool SaveMusicXMLFile(const char16_t*) override { return false; }
  bool SaveNIFFFile(const char16_t*) override { return false; }
  void SendToOrvandel() override {}
  void SendToV4() override {}
  int calcTransposedFromRawKeySig(int key, int, bool) override { return key; }
  void updateRecordButton(int) override {}
  void ShowSpeedWarning() override {}
  bool TQChooseNewTrackInstrument(int, const char16_t**) override { return true; }
  // Nobody could answer the question about unsaved work: the song goes.
  bool askToSaveSong() override { return true; }
  void addRecentFile(const char16_t*) override {}
  bool OpenWithSystem(const char16_t*) override { return false; }
};

// Installs the calls that App_InstallCalls(nullptr) puts back.
void App_InstallNullCalls(IAppCalls* calls);
