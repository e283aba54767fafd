// progress.cpp - the installed progress dialog (see progress.h).
#include "runtime/progress.h"

#include "runtime/installed_calls.h"
#include "runtime/progress_null.h"

namespace {
// Forwards the open, update and close calls to the one dialog held in a shared slot. The slot is
// constinit because progress_null.cpp installs into it during static initialisation, before main.
constinit InstalledCalls<IProgressDialog> g_dialog("IProgressDialog");
}  // namespace

void Progress_InstallDialog(IProgressDialog* dialog) { g_dialog.Install(dialog); }
void Progress_InstallNullDialog(IProgressDialog* dialog) { g_dialog.InstallBase(dialog); }

void OpenProgressDialog(const char16_t* title, ProgressNote note) { g_dialog.Get().Open(title, note); }
void UpdateProgressDialog(int percent) { g_dialog.Get().Update(percent); }
void CloseProgressDialog() { g_dialog.Get().Close(); }
