// Stub of editing in the wave view (see waveview/waveview_editing.h). The
// wave view's clicks and drags are not built yet: clicks are not used, the
// pointer is over nothing, and an object drag changes nothing and only ends.
// The issue that builds the wave view's editing deletes this file.
#include "waveview/waveview_editing.h"

#include "song/selection.h"

bool editWaveview(event_pollblock*) { return false; }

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
