// The instrument-model table, empty until instruments are loaded, and its
// lookups (see instrument_models.h).
#include "spectrum/instrument_models.h"

TQInstrument TQInstruments[kTQMaxInstruments] = {};
uint32_t g_TQnInstruments = 0;

uint8_t TQInstrumentProgram(int32_t instrument) {
  if (instrument < 0 || static_cast<uint32_t>(instrument) >= g_TQnInstruments) return 255;
  return TQInstruments[instrument].program;
}

uint8_t TQInstrumentPolyphony(int32_t instrument) {
  if (instrument < 0 || static_cast<uint32_t>(instrument) >= g_TQnInstruments) return 255;
  return TQInstruments[instrument].polyphony;
}
