// Stub of the About box (see dialogs/about_box.h). The box is not built
// yet: opening it is noted as not available. The issue that builds the
// About box deletes this file.
#include "dialogs/about_box.h"

#include "runtime/not_available.h"

void OpenAboutDlg() { NotAvailable("OpenAboutDlg"); }
