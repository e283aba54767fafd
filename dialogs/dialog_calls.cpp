// The installed shell calls of the dialogs (see dialog_calls.h).
#include "dialogs/dialog_calls.h"

#include "dialogs/dialog_calls_null.h"
#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IDialogCalls> g_calls("IDialogCalls");
}  // namespace

void Dialogs_InstallCalls(IDialogCalls* calls) { g_calls.Install(calls); }
void Dialogs_InstallNullCalls(IDialogCalls* calls) { g_calls.InstallBase(calls); }
IDialogCalls& Dialog_Calls() { return g_calls.Get(); }
