// analysis_calls.cpp - connects the analysis layers (spectrum, pitch,
// harmonics) to the engine layers above them (see TQInstallEngineCalls in
// song/engine.h).
#include "song/engine.h"

void TQInstallAnalysisCalls() {}
