// The instrument-model table's weak, empty stand-in (see
// instrument_models.h).
#include "spectrum/instrument_models.h"

__attribute__((weak)) TQInstrument TQInstruments[kTQMaxInstruments] = {};
__attribute__((weak)) uint32_t g_TQnInstruments = 0;

uint8_t TQInstrumentProgram(int32_t instrument) {
  if (instrument < 0 || static_cast<uint32_t>(instrument) >= g_TQnInstruments) return 255;
  return TQInstruments[instrument].program;
}

uint8_t TQInstrumentPolyphony(int32_t instrument) {
  if (instrument < 0 || static_cast<uint32_t>(instrument) >= g_TQnInstruments) return 255;
  return TQInstruments[instrument].polyphony;
}
