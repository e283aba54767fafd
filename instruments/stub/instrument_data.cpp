// Instrument recognition is not built yet (see instruments/instrument_data.h):
// no table is loaded and no note's instrument is identified, and every
// instrument is shown in one neutral blue.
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

namespace {
RGBColor unknownInstrumentColour() { return RGB(96, 128, 224); }
}  // namespace

RGBColor TQColourForInstrumentId(uint16_t) { return unknownInstrumentColour(); }
RGBColor getNoteColourFromInstrumentProbability(const HarmonicGroup*) { return unknownInstrumentColour(); }
RGBColor getNoteColourFromInstrumentCharacteristicsSlice(const HarmonicGroup*, int32_t) {
  return unknownInstrumentColour();
}
