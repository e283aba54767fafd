// Stub of the score's undo ring (see score/editor/undo.h). The ring is not
// built yet: a step is noted as not available and nothing is stored. The
// issue that builds the undo ring deletes this file.
#include "score/editor/undo.h"

#include "runtime/not_available.h"

bool currUndoStored = false;

void updateUndoBuffer() { NotAvailable("updateUndoBuffer"); }
