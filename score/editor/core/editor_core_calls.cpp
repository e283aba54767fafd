// editor_core_calls.cpp - the installed calls of the score editor's
// record-level helpers (see editor_core_calls.h).
#include "score/editor/core/editor_core_calls.h"

namespace {
IEditorCoreCalls g_alone;
IEditorCoreCalls* g_calls = &g_alone;
}  // namespace

void EditorCore_InstallCalls(IEditorCoreCalls* calls) { g_calls = calls ? calls : &g_alone; }
IEditorCoreCalls& EditorCore_Calls() { return *g_calls; }
