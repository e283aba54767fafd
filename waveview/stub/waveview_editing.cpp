// Stub of editing in the wave view (see waveview/waveview_editing.h). The
// wave view is not built yet: a key is noted as not
// available and left to the shell, the pointer is over nothing, and an
// object drag changes nothing and only ends.
// The issue that builds the wave view's editing deletes this file.
#include "waveview/waveview_editing.h"

#include <string>

#include "runtime/not_available.h"
#include "song/selection.h"

bool waveviewKey(int key) {
  NotAvailable("waveviewKey " + std::to_string(key));
  return false;
}

bool TQDraggingSelection = false;
RECT TQDraggingSelectionRect{};
bool TQWaveviewDragCancelled = false;

void Waveviewdragupdate() {}
void Waveviewdragend() { g_TQDraggingObject = 0; }

bool TQSetupSelectedNotesDrag() { return false; }
bool TQDraggingPage = false;
void DragWaveviewUpdate() {}
void DragWaveviewEnd() { TQDraggingPage = false; }
void WaveviewMultSeldragupdate() {}
void WaveviewMultSeldragend() { TQDraggingSelection = false; }
