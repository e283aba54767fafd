// score_calls_null.cpp - installs NullScoreCalls before main in the test programs
// that link the score document (see score_calls_null.h).
#include "score/doc/score_calls_null.h"

namespace {
NullScoreCalls g_null;
[[maybe_unused]] const bool g_installed = (Score_InstallNullCalls(&g_null), true);
}  // namespace
