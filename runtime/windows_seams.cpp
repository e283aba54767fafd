// The window layer's calls into subsystems not built yet (see
// windows_seams.h): nothing is made, nothing is handled.
#include "runtime/windows_seams.h"

void CreateScanned() {}
void CreateOutput() {}
int ScoreRenderer_GetScanWinHeight() { return 0; }


#include "runtime/managed_windows.h"

bool oneOfMyDialogs(tb::DialogRef dialog) {
    return tb::IsValidDialog(dialog) && GetCarbonWindow(tb::GetDialogWindow(dialog)) != nullptr;
}
