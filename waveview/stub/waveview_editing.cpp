// Stub of editing in the wave view (see waveview/waveview_editing.h). The
// wave view is not built yet: clicks are not used, a key is noted as not
// available and left to the shell, no barline is selected, and the pointer
// notices change nothing.
// The issue that builds the wave view's editing deletes this file.
#include "waveview/waveview_editing.h"

#include <string>

#include "runtime/not_available.h"

bool editWaveview(event_pollblock*) { return false; }

bool waveviewKey(int key) {
  NotAvailable("waveviewKey " + std::to_string(key));
  return false;
}

int32_t g_TQOverBarline = -1;
bool g_TQOverScoreStart = false;
bool TQDraggingSelection = false;
RECT TQDraggingSelectionRect{};

bool TQIsSelectedBarline(int, int*) { return false; }

void enterWaveview() {}
void leaveWaveview() {}
