// Stand-ins for the calls of the rhythm stage into subsystems that are not
// built yet (see seams.h).
#include "rhythm/stage/seams.h"

float TQNoteInstrumentBeatImportance(std::uint32_t) { return 1.0f; }

int TQInstrumentPolyphonyClass(const std::uint16_t*) { return 0; }
bool TQInstrumentHasTrebleBassClefs(const std::uint16_t*) { return false; }
