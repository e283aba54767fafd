// Stub of the preferences dialog (see dialogs/preferences_dialog.h). The
// dialog is not built yet: opening it is noted as not available. The issue
// that builds the preferences dialog deletes this file.
#include "dialogs/preferences_dialog.h"

#include <string>

#include "runtime/not_available.h"

void OpenPreferencesDlg() { NotAvailable("OpenPreferencesDlg"); }
void OpenQuickPrefs(int page, bool) { NotAvailable("OpenQuickPrefs " + std::to_string(page)); }
