// The installed calls of the score editor (see editor_calls.h).
#include "score/editor/editor_calls.h"

namespace {
IEditorCalls g_withoutShell;
IEditorCalls* g_calls = &g_withoutShell;
}  // namespace

void Editor_InstallCalls(IEditorCalls* calls) { g_calls = calls ? calls : &g_withoutShell; }
IEditorCalls& Editor_Calls() { return *g_calls; }
