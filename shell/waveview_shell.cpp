// The shell's answers to the wave view's window (waveview/shell_calls.h):
// its creators, toolbar buttons and menu bars, the click and key routers,
// the drag framework and the score window's activation. Installed at
// start-up (ShellStartUp).
#include "dialogs/instrument_dialog.h"
#include "dialogs/object_dialogs.h"
#include "dialogs/transpose_dialog.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "shell/menu_bars.h"
#include "shell/preferences.h"
#include "shell/routing.h"
#include "shell/shell.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"
#include "waveview/shell_calls.h"

namespace {

// Most overrides forward to a free function of the same name, and the leading :: matters there:
// without it the name would find the member itself, which would either fail to compile or recurse
// without end. The class holds no data; the drag flags, window references and menu state it
// touches are globals.
class ShellWaveviewCalls final : public IWaveviewShellCalls {
 public:
  void CreateWaveviewWin() override { ::CreateWaveviewWin(); }
  void CreateWaveviewBar() override { ::CreateWaveviewBar(); }
  void AddWaveviewToolbarButtons(WaveviewToolbarOptions options) override { ::AddWaveviewToolbarButtons(options); }
  bool IsFrontDocument(WindowRef window) override { return ::IsFrontDocument(window); }
  bool IsFrontProcess() override { return isFrontProcess2(); }
  void MakeFrontProcess() override { tb::SetApplicationActive(true); }
  void InstallWaveviewMenuBar() override { ::InstallWaveviewMenuBar(); }
  // Does nothing unless waveviewMenuOn is set, so an extra call leaves the current menu bar alone.
  void RemoveWaveviewMenuBar() override {
    if (waveviewMenuOn) RestoreStartupMenuBar();
  }
  // A click that was handled also cancels the pending drag test, so later mouse movement is not
  // taken for a drag. An unhandled click leaves DragTesting as it was.
  bool WindowClicked(event_pollblock* block) override {
    if (!::WindowClicked(block, nullptr)) return false;
    DragTesting = false;
    return true;
  }
  bool KeyPressed(event_pollblock* block) override { return ::KeyPressed(block, nullptr); }
  int TranslateKeycode(int code) override { return ::TranslateKeycode(static_cast<short>(code)); }
  void CheckEnterLeave(WindowRef window) override { ::CheckEnterLeave(window); }
  void CheckLeave() override { ::CheckLeave(); }
  void SetupDrag(WindowRef window, int x, int y, int code) override { ::SetupDrag(window, x, y, code); }
  bool DragStarting(WindowRef window, int x, int y) override { return ::DragStarting(window, x, y); }
  void EndDrag() override { ::EndDrag(); }
  void ClearDragTesting() override { DragTesting = false; }
  // Drops a running drag as well as a pending one by clearing the flags directly; EndDrag is not
  // called. ClearDragTesting, by contrast, leaves Dragging untouched.
  void ForgetDrag() override {
    Dragging = false;
    DragTesting = false;
  }
  bool DragPending() override { return DragTesting; }
  void SetDragHandlers(DragFn update, DragFn end) override { Drag_SetHandlers(update, end); }
  int OutputDragMode() override { return ::OutputDragMode; }
  void PopUpContextMenu(int16_t id, int x, int y) override {
    if (!WindowExists(waveviewWin)) return;
    tb::MenuRef menu = tb::GetMenu(id);
    if (!menu) return;
    // Position -1 puts the menu in the menu list without giving it a title in the menu bar.
    tb::InsertMenu(menu, -1);
    const int32_t chosen = PopUpMenuInWindow(menu, waveviewWin, x, y);
    // The menu leaves the list before it is disposed, so the list never refers to a freed menu.
    // Both steps come before DoCommand, and run even when nothing was chosen.
    tb::DeleteMenu(id);
    tb::DisposeMenu(menu);
    // The high word of the result is the menu id and the low word the item, with 0 meaning no
    // choice. Item 3 of menu 130 gives 130 * 100 + 3, command 13003. Item numbers must stay below
    // 100, or the command would run into the next menu's range.
    if ((chosen >> 16) == id && (chosen & 0xFFFF) != 0) DoCommand(uint32_t(id) * 100 + uint32_t(chosen & 0xFFFF));
  }
  // A click on the instrument name names the current track's instrument.
  void OpenInstDlg() override { ::OpenInstDlg(); }
  // Builds an activation event and passes it straight to the score window's handler, then releases
  // it because it was created here.
  void ActivateScoreWindow() override {
    if (!WindowExists(outputWin)) return;
    tb::EventRef e = MakeWindowEvent(tb::kEventWindowActivated, outputWin);
    Event_Dispatcher_Output(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
  }
  // Unlike activation, this goes through the toolbox, and a hidden window is skipped.
  void DeactivateScoreWindow() override {
    if (WindowExists(outputWin) && tb::IsWindowVisible(outputWin)) tb::ActivateWindow(outputWin, false);
  }
  // The wave view's editing dialogs close with it: time and key signature,
  // tuplet, added bars, instrument and transpose.
  void CloseWaveviewDialogs() override { CloseSongObjectDialogs(); }
};

ShellWaveviewCalls s_waveviewShellCalls;

}  // namespace

// Hands over a pointer to a static object, so it stays valid until the program exits and needs no
// freeing.
void ShellInstallWaveviewCalls() { Waveview_InstallShellCalls(&s_waveviewShellCalls); }
