// Instrument recognition is not built yet (see instruments/instrument_data.h):
// no table is loaded and no note's instrument is identified.
#include "instruments/instrument_data.h"

void loadTQInstruments() {}
void loadInstrumentHarmonicGroups() {}
int saveInstrumentHarmonicGroups() { return 0; }
void deallocateInstrumentHarmonicGroupsMemory(int) {}
void TQLoadInstrumentData(const char16_t*) {}
void TQSaveInstrumentData(const char16_t*) {}
void TQFreeInstrumentData() {}
int TQInstrumentPositionFromId(uint16_t) { return -1; }
const char16_t* TQInstrumentDescriptionName(uint16_t) { return nullptr; }
void TQEnableAllInstruments() {}
void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup*) {}
void TQResetInstrumentAllocations() {}
void TQCalculateInstrumentIdsForNotes(bool, bool) {}
