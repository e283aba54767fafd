// runtime_calls.h - what the runtime asks of the layers above it.
//
// The window layer opens the score and scanned-page windows through the
// shell's creators, sizes the score window by the score renderer's
// page-image strip and asks the shell whether a dialog is one of the
// program's; the drawing layer asks the score renderer for its extra pixel
// of filled curves and the score side about the page image it shows. The
// runtime is the lowest layer but the platform, so it cannot call them:
// the shell installs an IRuntimeCalls here at start-up (ShellStartUp in
// shell/startup.cpp) with what the layers above it answer. Until then, and
// for whatever they do not answer yet, every call gives the answer of a
// program without those layers: no window is made, the strip has no
// height, there is no page image and no preview.
#pragma once

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/geometry.h"

class IRuntimeCalls {
 public:
  virtual ~IRuntimeCalls() = default;

  // ---- The shell's window creators ----
  // Each makes its window and puts it in place of the placeholder handle
  // (scannedWin, outputWin).
  virtual void CreateScanned() {}
  virtual void CreateOutput() {}
  // oneOfMyDialogs: whether a dialog is one of the program's. By default,
  // a dialog made through the managed windows.
  virtual bool oneOfMyDialogs(tb::DialogRef dialog);

  // ---- The score renderer ----
  // CScoreRenderer::GetScanWinHeight: the height of the page-image strip
  // above the score.
  virtual int GetScanWinHeight() { return 0; }
  // CScoreRenderer::GetMacExtraPixel: the extra pixel of filled curves.
  virtual double GetMacExtraPixel() { return 0; }

  // ---- The score side's page image ----
  // Whether the page image the score side shows is this sprite area, and
  // its resolution in dots per inch.
  virtual bool PageImageResolution(const void* /*area*/, double* /*dpi*/) { return false; }
  // The page-image window's preview (PreviewMode and Preview): true and
  // the preview rectangle while it previews.
  virtual bool PagePreview(tb::Rect* /*preview*/) { return false; }
};

// Installs the calls; null puts back the answers of a program without the
// layers above.
void Runtime_InstallCalls(IRuntimeCalls* calls);
IRuntimeCalls& Runtime_Calls();
