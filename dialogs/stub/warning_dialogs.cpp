// Stub of the warning dialogs (see dialogs/warning_dialogs.h). The dialogs
// are not built yet: no warning is shown. The issue that builds the warning
// dialogs deletes this file.
#include "dialogs/warning_dialogs.h"

void ShowScannedPageWarningModalDlg() {}
