// runtime_calls.h - what the runtime asks of the layers above it.
//
// The window layer opens the score and scanned-page windows through the
// shell's creators, sizes the score window by the score renderer's
// page-image strip and asks the shell whether a dialog is one of the
// program's; the drawing layer asks the score renderer for its extra pixel
// of filled curves and the score side about the page image it shows. The
// runtime is the lowest layer but the platform, so it cannot call them:
// the shell installs an IRuntimeCalls here at start-up (ShellStartUp in
// shell/startup.cpp) with what the layers above it answer, before anything
// else of the program runs; test programs get the null answers
// (runtime_calls_null.h).
#pragma once

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/geometry.h"

class IRuntimeCalls {
 public:
  virtual ~IRuntimeCalls() = default;

  // ---- The shell's window creators ----
  // Each makes its window and puts it in place of the placeholder handle
  // (scannedWin, outputWin).
  virtual void CreateScanned() = 0;
  virtual void CreateOutput() = 0;
  // oneOfMyDialogs: whether a dialog is one of the program's (a dialog
  // made through the managed windows, IsManagedDialog).
  virtual bool oneOfMyDialogs(tb::DialogRef dialog) = 0;

  // ---- The score renderer ----
  // CScoreRenderer::GetScanWinHeight: the height of the page-image strip
  // above the score.
  virtual int GetScanWinHeight() = 0;
  // CScoreRenderer::GetMacExtraPixel: the extra pixel of filled curves.
  virtual double GetMacExtraPixel() = 0;

  // ---- The score side's page image ----
  // Whether the page image the score side shows is this sprite area, and
  // its resolution in dots per inch.
  virtual bool PageImageResolution(const void* area, double* dpi) = 0;
  // The page-image window's preview (PreviewMode and Preview): true and
  // the preview rectangle while it previews.
  virtual bool PagePreview(tb::Rect* preview) = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void Runtime_InstallCalls(IRuntimeCalls* calls);
IRuntimeCalls& Runtime_Calls();
