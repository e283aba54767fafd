// editor_calls_null.cpp - installs NullEditorCalls before main in the test programs
// that link the score editor (see editor_calls_null.h).
#include "score/editor/editor_calls_null.h"

namespace {
NullEditorCalls g_null;
[[maybe_unused]] const bool g_installed = (Editor_InstallNullCalls(&g_null), true);
}  // namespace
