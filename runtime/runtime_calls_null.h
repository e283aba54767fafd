// runtime_calls_null.h - NullRuntimeCalls: the runtime's calls as a program
// without the layers above answers them: no window is made, a dialog made
// through the managed windows is the program's, the strip has no height,
// curves get no extra pixel, and there is no page image and no preview;
// for test programs. runtime_calls_null.cpp installs one in every test
// program that links the runtime; a test derives from it to change some
// answers.
#pragma once

#include "runtime/managed_windows.h"
#include "runtime/runtime_calls.h"

class NullRuntimeCalls : public IRuntimeCalls {
 public:
  void CreateScanned() override {}
  void CreateOutput() override {}
  bool oneOfMyDialogs(tb::DialogRef dialog) override { return IsManagedDialog(dialog); }
  int GetScanWinHeight() override { return 0; }
  double GetMacExtraPixel() override { return 0; }
  bool PageImageResolution(const void*, double*) override { return false; }
  bool PagePreview(tb::Rect*) override { return false; }
};

// Installs the calls that Runtime_InstallCalls(nullptr) puts back.
void Runtime_InstallNullCalls(IRuntimeCalls* calls);
