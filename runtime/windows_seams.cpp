// The window layer's calls into subsystems not built yet (see
// windows_seams.h): nothing is made, nothing is handled.
#include "runtime/windows_seams.h"

void CreateScanned() {}
void CreateOutput() {}
tb::WindowRef CreatePaletteWin() { return nullptr; }
tb::WindowRef CreateDetailWin() { return nullptr; }
tb::WindowRef CreateRhythmErrorWin() { return nullptr; }
tb::WindowRef CreateTQMeterWin() { return nullptr; }

tb::OSStatus Event_Dispatcher_Output(tb::EventHandlerCallRef, tb::EventRef, void*) { return tb::eventNotHandledErr; }
tb::OSStatus Event_Dispatcher_Scanned(tb::EventHandlerCallRef, tb::EventRef, void*) { return tb::eventNotHandledErr; }
tb::OSStatus Event_Dispatcher_Waveview(tb::EventHandlerCallRef, tb::EventRef, void*) { return tb::eventNotHandledErr; }
tb::OSStatus Event_Dispatcher_Toolbar(tb::EventHandlerCallRef, tb::EventRef, void*) { return tb::eventNotHandledErr; }
tb::OSStatus Event_Dispatcher_TQMeter(tb::EventHandlerCallRef, tb::EventRef, void*) { return tb::eventNotHandledErr; }

int ScoreRenderer_GetScanWinHeight() { return 0; }

void Toolbar_SetStatusByKey(tb::WindowRef, int, bool) {}

#include "runtime/managed_windows.h"

bool oneOfMyDialogs(tb::DialogRef dialog) {
    return tb::IsValidDialog(dialog) && GetCarbonWindow(tb::GetDialogWindow(dialog)) != nullptr;
}
