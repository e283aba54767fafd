// score_playback_calls_null.cpp - installs NullScorePlaybackCalls before main
// in the test programs that link the exports (see
// score_playback_calls_null.h).
#include "FileExporting/score_playback_calls_null.h"

namespace {
NullScorePlaybackCalls g_null;
[[maybe_unused]] const bool g_installed = (ScorePlayback_InstallNullCalls(&g_null), true);
}  // namespace
