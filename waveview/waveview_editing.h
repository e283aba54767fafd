// Editing in the wave view: mouse clicks, keyboard commands and the
// pointer's enter and leave notices of the wave-and-notation window. The
// shell's pointer and key routing hands them over.
#pragma once

#include <cstdint>

#include "runtime/events.h"
#include "runtime/windows.h"

// A click in the wave view; true when it was used.
bool editWaveview(event_pollblock* block);
// A key pressed in the wave view; true when it was used.
bool waveviewKey(int key);
// What the pointer is over in the performance area: a barline of the
// current track (-1 none) or the score-start line.
extern int32_t g_TQOverBarline;
extern bool g_TQOverScoreStart;
// A rectangle is being dragged out to select notes: its corners in content
// coordinates, in either order.
extern bool TQDraggingSelection;
extern RECT TQDraggingSelectionRect;

// Whether barline `index` of the current track is selected; selectionIndex
// (when given) receives its place in the selection.
bool TQIsSelectedBarline(int index, int* selectionIndex);
// The pointer entered or left the wave view.
void enterWaveview();
void leaveWaveview();
