// Stub of editing in the wave view (see waveview/waveview_editing.h). The
// wave view is not built yet: clicks are not used, a key is noted as not
// available and left to the shell, the pointer is over nothing, and an
// object drag changes nothing and only ends.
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

int32_t g_TQOverBarline = -1;
bool g_TQOverScoreStart = false;
bool TQDraggingSelection = false;
RECT TQDraggingSelectionRect{};
bool TQWaveviewDragCancelled = false;

bool g_TQOverNotationDivider = false;
bool g_TQOverInstrument = false;
int32_t g_TQOverTrack = -1;
bool g_TQOverTrackSelectionArea = false;
int32_t g_TQOverJumpButton = 0;
bool g_TQOverEditableRegion = false;
bool g_TQOverNoteLeftEdge = false;
bool g_TQOverNoteRightEdge = false;
bool g_TQOverTwoNotesEdges = false;
int32_t g_TQOverNoiseId = -1;

void Waveviewdragupdate() {}
void Waveviewdragend() { g_TQDraggingObject = 0; }
