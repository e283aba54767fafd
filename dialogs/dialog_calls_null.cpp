// dialog_calls_null.cpp - installs NullDialogCalls before main in the test programs
// that link the dialogs (see dialog_calls_null.h).
#include "dialogs/dialog_calls_null.h"

namespace {
NullDialogCalls g_null;
[[maybe_unused]] const bool g_installed = (Dialogs_InstallNullCalls(&g_null), true);
}  // namespace
