// shell_calls_null.h - NullWaveviewShellCalls: the wave view's calls as a
// program without the shell answers them: no window or toolbar is made,
// nothing is routed or dragged, the wave view counts as the front document
// of the front process, and a drag in empty space selects; for test
// programs.
// shell_calls_null.cpp installs one in every test program that links
// the wave view; a test derives from it to change some answers.
#pragma once

#include "waveview/shell_calls.h"

class NullWaveviewShellCalls : public IWaveviewShellCalls {
 public:
  void CreateWaveviewWin() override {}
  void CreateWaveviewBar() override {}
  void AddWaveviewToolbarButtons(WaveviewToolbarOptions) override {}
  bool IsFrontDocument(WindowRef) override { return true; }
  bool IsFrontProcess() override { return true; }
  void MakeFrontProcess() override {}
  void InstallWaveviewMenuBar() override {}
  void RemoveWaveviewMenuBar() override {}
  bool WindowClicked(event_pollblock*) override { return false; }
  bool KeyPressed(event_pollblock*) override { return false; }
  int TranslateKeycode(int code) override { return code; }
  void CheckEnterLeave(WindowRef) override {}
  void CheckLeave() override {}
  void SetupDrag(WindowRef, int, int, int) override {}
  bool DragStarting(WindowRef, int, int) override { return false; }
  void EndDrag() override {}
  void ClearDragTesting() override {}
  void ForgetDrag() override {}
  bool DragPending() override { return false; }
  void SetDragHandlers(DragFn, DragFn) override {}
  int OutputDragMode() override { return 1; }
  void PopUpContextMenu(int16_t, int, int) override {}
  void OpenInstDlg() override {}
  void ActivateScoreWindow() override {}
  void DeactivateScoreWindow() override {}
  void CloseWaveviewDialogs() override {}
};

// Installs the calls that Waveview_InstallShellCalls(nullptr) puts back.
void Waveview_InstallNullShellCalls(IWaveviewShellCalls* calls);
