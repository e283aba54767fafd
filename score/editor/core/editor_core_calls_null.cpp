// editor_core_calls_null.cpp - installs NullEditorCoreCalls before main in the test
// programs that link the editor's record-level helpers (see editor_core_calls_null.h).
#include "score/editor/core/editor_core_calls_null.h"

namespace {
NullEditorCoreCalls g_null;
[[maybe_unused]] const bool g_installed = (EditorCore_InstallNullCalls(&g_null), true);
}  // namespace
