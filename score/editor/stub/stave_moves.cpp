// Stub of the editor's stave moves (see score/editor/stave_moves.h). They
// are not built yet: a move is noted as not available, with its channels,
// and the score is left as it is. The issue that builds the stave moves
// deletes this file.
#include "score/editor/stave_moves.h"

#include <string>

#include "runtime/not_available.h"

bool noadjust = false;

void shiftStaveChannels(int stave, int channel) {
  NotAvailable("shiftStaveChannels " + std::to_string(stave) + " " + std::to_string(channel));
}
