// dialog_calls_null.h - NullDialogCalls: the dialogs' calls as a program
// without the shell answers them: no modal filter, no settings, warnings or
// help pages, no About picture or version, no clef images or score editor to
// insert into, a zoom of 100 percent, bracketed tuplets and English lists;
// for test programs.
// dialog_calls_null.cpp installs one in every test program that links
// the dialogs; a test derives from it to change some answers.
#pragma once

#include "dialogs/dialog_calls.h"

class NullDialogCalls : public IDialogCalls {
 public:
  bool ModalEventFilter(tb::DialogRef, tb::EventRecord*, int16_t*) override { return false; }
  void setupChoices() override {}
  void updateChoices() override {}
  void cancelChoices() override {}
  bool QuickPrefs() override { return false; }
  void updateGChoices() override {}
  bool* WarningFlag(int) override { return nullptr; }
  void OpenHelpPage(const char16_t*) override {}
  tb::PicHandle AboutPicture() override { return nullptr; }
  const char16_t* ProgramVersion() override { return u""; }
  GuiImageList* ClefImages() override { return nullptr; }
  int ClefDefaultSelection(int remembered) override { return remembered; }
  bool MaintainNotePitches() override { return false; }
  void SetMaintainNotePitches(bool) override {}
  void CreateClef(int) override {}
  void CreateSymbol(int) override {}
  int ScannedZoom() override { return 100; }
  void ZoomAction(int) override {}
  bool BracketTuplet() override { return true; }
  void SetBracketTuplet(bool) override {}
  int instrumentLanguage() override { return 0; }
  void setInstrumentLanguage(int) override {}
  std::string_view instrumentSectionText(int) override { return {}; }
};

// Installs the calls that Dialogs_InstallCalls(nullptr) puts back.
void Dialogs_InstallNullCalls(IDialogCalls* calls);
