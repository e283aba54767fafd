// Stub of editing in the wave view (see waveview/waveview_editing.h). The
// wave view's clicks and keys are not built yet: clicks are not used, and a
// key is noted as not available and left to the shell.
// The issue that builds the wave view's editing deletes this file.
#include "waveview/waveview_editing.h"

#include <string>

#include "runtime/not_available.h"
#include "song/selection.h"

bool editWaveview(event_pollblock*) { return false; }

bool waveviewKey(int key) {
  NotAvailable("waveviewKey " + std::to_string(key));
  return false;
}
