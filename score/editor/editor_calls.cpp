// The installed calls of the score editor (see editor_calls.h).
#include "score/editor/editor_calls.h"

#include "runtime/installed_calls.h"
#include "score/editor/editor_calls_null.h"

namespace {
constinit InstalledCalls<IEditorCalls> g_calls("IEditorCalls");
}  // namespace

void Editor_InstallCalls(IEditorCalls* calls) { g_calls.Install(calls); }
void Editor_InstallNullCalls(IEditorCalls* calls) { g_calls.InstallBase(calls); }
IEditorCalls& Editor_Calls() { return g_calls.Get(); }
