// instrument_calls.cpp - the installed calls of instrument recognition (see
// instrument_calls.h).
#include "instruments/instrument_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IInstrumentCalls> g_calls("IInstrumentCalls");
}  // namespace

void Instruments_InstallCalls(IInstrumentCalls* calls) { g_calls.Install(calls); }
void Instruments_InstallNullCalls(IInstrumentCalls* calls) { g_calls.InstallBase(calls); }
IInstrumentCalls& Instruments_Calls() { return g_calls.Get(); }
