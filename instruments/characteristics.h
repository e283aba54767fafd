// characteristics.h - timbre characteristics of harmonic groups: the
// instrument-type lookups in the instrument harmonic-group store, and the
// entry points that measure characteristics, which do nothing in this
// program (identification goes by timbre descriptions, instruments/timbre.h).
#pragma once

#include <cstdint>

#include "instruments/instrument_data.h"

struct TQInstrumentDescription;

constexpr uint32_t kTQNoInstrumentIndex = 0x80000000u;

// Index of the stored group whose description carries unique id id, or
// kTQNoInstrumentIndex.
uint32_t instrumentIndexFromInstrumentId(uint32_t id);
bool sameInstrumentTypeFromIndex(uint32_t i, uint32_t j);
bool sameInstrumentTypeFromId(uint32_t a, uint32_t b);
void calcCharacteristicsForHarmonicGroup(HarmonicGroup* group, TQInstrumentDescription* description);
void calcCharacteristicsForNotes(int track, float endTime);
