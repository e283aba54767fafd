// shell_calls.h - what the wave view's window asks of the application
// shell above it: its window and toolbar creators, the toolbar's buttons,
// the menu bars, the click and key routers, the drag framework, the
// pointer's enter and leave notices and the score window's activation. The
// wave view lies below the shell, so the shell installs an
// IWaveviewShellCalls at start-up (shell/startup.cpp); test programs get
// the null answers (shell_calls_null.h).
#pragma once

#include <cstdint>

#include "runtime/events.h"
#include "runtime/windows.h"

// The wave view toolbar's buttons: the two notation programs that are
// installed (the scoring buttons send to them), and whether the note-mode
// button starts dimmed.
struct WaveviewToolbarOptions {
  bool orvandel = false;
  bool v4 = false;
  bool dimNoteMode = false;
};

class IWaveviewShellCalls {
 public:
  virtual ~IWaveviewShellCalls() = default;

  // ---- Windows ----
  // Makes the wave view's window (waveviewWin) and its toolbar window
  // (waveviewBar) from their resources with their handlers.
  virtual void CreateWaveviewWin() = 0;
  virtual void CreateWaveviewBar() = 0;
  // Fills the toolbar's buttons (waveviewTB).
  virtual void AddWaveviewToolbarButtons(WaveviewToolbarOptions options) = 0;
  // Whether the window is the front one among the document windows (not
  // counting toolbars and floating tool windows).
  virtual bool IsFrontDocument(WindowRef window) = 0;
  virtual bool IsFrontProcess() = 0;
  virtual void MakeFrontProcess() = 0;

  // ---- Menu bars ----
  // Installs the wave view's menu bar (176) with its submenus, and puts
  // the start-up bar back when the wave view's is installed.
  virtual void InstallWaveviewMenuBar() = 0;
  virtual void RemoveWaveviewMenuBar() = 0;

  // ---- Routing ----
  virtual bool WindowClicked(event_pollblock* block) = 0;
  virtual bool KeyPressed(event_pollblock* block) = 0;
  // The program's key value of a virtual key (high byte) and character.
  virtual int TranslateKeycode(int code) = 0;
  virtual void CheckEnterLeave(WindowRef window) = 0;
  virtual void CheckLeave() = 0;

  // ---- Drags ----
  virtual void SetupDrag(WindowRef window, int x, int y, int code) = 0;
  // A pointer move; true when it started a drag.
  virtual bool DragStarting(WindowRef window, int x, int y) = 0;
  virtual void EndDrag() = 0;
  // Forgets a pending drag (a press that has not moved yet).
  virtual void ClearDragTesting() = 0;
  // Forgets the drag under way without calling its end handler (the caller
  // has ended it already).
  virtual void ForgetDrag() = 0;
  // Whether a press waits to see if it becomes a drag.
  virtual bool DragPending() = 0;
  // Hands the drag that just started to the wave view's update and end
  // routines; the framework calls them until the button is released.
  virtual void SetDragHandlers(DragFn update, DragFn end) = 0;
  // The "Output Drag Mode" preference: 0 a drag in empty space scrolls the
  // view, otherwise it selects with a rubber band.
  virtual int OutputDragMode() = 0;

  // ---- Menus and dialogs ----
  // Pops up context menu `id` at window point (x, y) of the wave view and
  // carries out the item chosen; a pending drag is dropped first, and the
  // menu is open (menuopen) only while it is shown.
  virtual void PopUpContextMenu(int16_t id, int x, int y) = 0;
  // Opens the instrument dialog for the current track (instDlgCaller says
  // who asked).
  virtual void OpenInstDlg() = 0;

  // ---- Other windows ----
  // The score window becomes the active one again after the wave view
  // closed, and the deactivation of the score window when the wave view
  // comes forward.
  virtual void ActivateScoreWindow() = 0;
  virtual void DeactivateScoreWindow() = 0;
  // Closes the editing dialogs that work on the wave view's song.
  virtual void CloseWaveviewDialogs() = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void Waveview_InstallShellCalls(IWaveviewShellCalls* calls);
IWaveviewShellCalls& WaveviewShell();
