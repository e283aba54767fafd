// instrument_calls_null.cpp - installs NullInstrumentCalls before main in the test
// programs that link instrument recognition (see instrument_calls_null.h).
#include "instruments/instrument_calls_null.h"

namespace {
NullInstrumentCalls g_null;
[[maybe_unused]] const bool g_installed = (Instruments_InstallNullCalls(&g_null), true);
}  // namespace
