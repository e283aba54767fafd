// progress_null.h - NullProgressDialog: the progress dialog of a program
// without the dialogs, which shows nothing; for test programs.
// progress_null.cpp installs one in every test program that links the
// runtime; a test that watches the progress installs its own and puts this
// one back with Progress_InstallDialog(nullptr).
#pragma once

#include "runtime/progress.h"

class NullProgressDialog : public IProgressDialog {
 public:
  void Open(const char16_t*, ProgressNote) override {}
  void Update(int) override {}
  void Close() override {}
};

// Installs the dialog that Progress_InstallDialog(nullptr) puts back.
void Progress_InstallNullDialog(IProgressDialog* dialog);
