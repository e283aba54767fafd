#include "instruments/instrument_calls.h"

namespace {
IInstrumentCalls g_notAvailable;
IInstrumentCalls* g_calls = &g_notAvailable;
}  // namespace

void Instruments_InstallCalls(IInstrumentCalls* calls) { g_calls = calls ? calls : &g_notAvailable; }
IInstrumentCalls& Instruments_Calls() { return *g_calls; }
