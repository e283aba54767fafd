// Instrument-type lookups in the instrument harmonic-group store.
#include "instruments/characteristics.h"

#include "song/harmonic_group.h"
#include "song/instrument_description.h"

uint32_t instrumentIndexFromInstrumentId(uint32_t id) {
  if (!g_TQInstrumentHarmonicGroup) return kTQNoInstrumentIndex;
  for (uint32_t i = 0; i < g_TQNInstrumentHarmonicGroups; ++i) {
    const TQInstrumentDescription* d = g_TQInstrumentHarmonicGroup[i].instrumentDescription;
    if (d && static_cast<uint32_t>(d->instrumentId) == id) return i;
  }
  return kTQNoInstrumentIndex;
}

bool sameInstrumentTypeFromIndex(uint32_t i, uint32_t j) {
  if (i == kTQNoInstrumentIndex || j == kTQNoInstrumentIndex || i >= g_TQNInstrumentHarmonicGroups ||
      j >= g_TQNInstrumentHarmonicGroups)
    return false;
  const TQInstrumentDescription* a = g_TQInstrumentHarmonicGroup[i].instrumentDescription;
  const TQInstrumentDescription* b = g_TQInstrumentHarmonicGroup[j].instrumentDescription;
  // One instrument: the same two instrument-kind bytes.
  return a && b && a->kind[0] == b->kind[0] && a->kind[1] == b->kind[1];
}

bool sameInstrumentTypeFromId(uint32_t a, uint32_t b) {
  return sameInstrumentTypeFromIndex(instrumentIndexFromInstrumentId(a), instrumentIndexFromInstrumentId(b));
}

// Characteristics are measured only for instrument training, which this
// program never runs: these entry points do nothing.
void calcCharacteristicsForHarmonicGroup(HarmonicGroup*, TQInstrumentDescription*) {}
void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup*) {}
void calcCharacteristicsForNotes(int, float) {}
