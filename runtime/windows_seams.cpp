// The window layer's calls into subsystems not built yet (see
// windows_seams.h): no window is made and the strip has no height.
#include "runtime/windows_seams.h"

void CreateScanned() {}
void CreateOutput() {}
int ScoreRenderer_GetScanWinHeight() { return 0; }


#include "runtime/managed_windows.h"

bool oneOfMyDialogs(tb::DialogRef dialog) {
    return tb::IsValidDialog(dialog) && GetCarbonWindow(tb::GetDialogWindow(dialog)) != nullptr;
}
