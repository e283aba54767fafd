// seams_null.cpp - installs NullRhythmTrack before main in the test programs
// that link the rhythm solver (see seams_null.h).
#include "rhythm/solver/seams_null.h"

namespace {
NullRhythmTrack g_empty;
[[maybe_unused]] const bool g_installed = (RhythmTrack_InstallEmpty(&g_empty), true);
}  // namespace
