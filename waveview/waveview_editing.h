// Editing in the wave view: mouse clicks and keyboard commands of the
// wave-and-notation window, which the shell's pointer and key routing
// hands over. What the pointer is over is in waveview/hit_testing.h, the
// pointer's enter and leave notices in waveview/display_modes.h, the
// selection in waveview/selection.h.
#pragma once

#include <cstdint>

#include "runtime/events.h"
#include "runtime/windows.h"
#include "waveview/hit_testing.h"

// A click in the wave view; true when it was used.
bool editWaveview(event_pollblock* block);
// A key pressed in the wave view; true when it was used.
bool waveviewKey(int key);
// A rectangle is being dragged out to select notes: its corners in content
// coordinates, in either order.
extern bool TQDraggingSelection;
extern RECT TQDraggingSelectionRect;
// Set to cancel the object drag under way; cleared when a drag starts.
extern bool TQWaveviewDragCancelled;

// The drag framework's handlers of every object drag of the wave view
// (g_TQDraggingObject tells them apart), the two sliders' included.
void Waveviewdragupdate();
void Waveviewdragend();

// Prepares a drag of the selected notes: stores the undo step and keeps
// copies of the notes, their harmonic groups and the selected noise groups
// as they were; false (nothing kept) when an object drag already runs or
// memory is short.
bool TQSetupSelectedNotesDrag();
// The hand drag that scrolls the view: its handlers, and whether it runs.
extern bool TQDraggingPage;
void DragWaveviewUpdate();
void DragWaveviewEnd();
// The rubber-band selection drag's handlers.
void WaveviewMultSeldragupdate();
void WaveviewMultSeldragend();
