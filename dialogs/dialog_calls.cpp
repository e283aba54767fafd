// The installed shell calls of the dialogs (see dialog_calls.h).
#include "dialogs/dialog_calls.h"

namespace {
IDialogCalls g_alone;
IDialogCalls* g_calls = &g_alone;
}  // namespace

void Dialogs_InstallCalls(IDialogCalls* calls) { g_calls = calls ? calls : &g_alone; }
IDialogCalls& Dialog_Calls() { return *g_calls; }
