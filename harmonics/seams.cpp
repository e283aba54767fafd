// Stand-ins for the calls of harmonics/seams.h; every definition is weak and
// does nothing.
#include "harmonics/seams.h"

#define TW_SEAM __attribute__((weak))

TW_SEAM void createNoiseGroupsFromSlices(uint32_t, uint32_t) {}
TW_SEAM void attachNoiseToNotesFound(uint32_t, uint32_t) {}
TW_SEAM void calcCharacteristicsForNotes(int, float) {}
TW_SEAM void TQUpdateMIDIDriverNotes(uint32_t) {}
TW_SEAM void TQUpdateVSTPluginNotes(uint32_t) {}
