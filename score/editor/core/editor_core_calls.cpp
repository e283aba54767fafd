// editor_core_calls.cpp - the installed calls of the score editor's
// record-level helpers (see editor_core_calls.h).
#include "score/editor/core/editor_core_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IEditorCoreCalls> g_calls("IEditorCoreCalls");
}  // namespace

void EditorCore_InstallCalls(IEditorCoreCalls* calls) { g_calls.Install(calls); }
void EditorCore_InstallNullCalls(IEditorCoreCalls* calls) { g_calls.InstallBase(calls); }
IEditorCoreCalls& EditorCore_Calls() { return g_calls.Get(); }
