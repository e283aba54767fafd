// Mouse and keyboard in the score window, as the score editor takes them:
// clicks on the score and on the rhythm-error list, the end of an object
// drag, and keyboard entry. The shell's pointer and key routing hands them
// over.
#pragma once

#include "runtime/events.h"

// The instrument-button icon under the pointer; 0 while a new object is
// being placed. Instrument button b is icon kFirstInstrumentIcon + b.
extern int menuicon;
inline constexpr int kFirstInstrumentIcon = 4;
// The next edit stores an undo step first; set by a handled press and
// cleared by the first edit that stores one.
extern bool g_UndoStorageRequired;
// An object's own editor (its dialog) is open on the selection.
extern bool g_QuickEdit;

// A click in the score window; true when it was used.
bool outputClicked(event_pollblock* block);
// A key pressed in the score window; true when it was used.
bool outputKey(int key);
// True while the editor drags an object, a selection or a page
// (draggingObject, DragSel, DraggingPage); the keypad and the automatic
// backup wait for the drag to end.
bool scoreIsBeingDragged();
// A click on a bar of the rhythm-error list; true when it was used.
bool rhythmErrorClicked(event_pollblock* block);
// The end of an object drag, run when a mouse up ends no running drag.
void Objectdragend();
// Esc during an object drag: ends the drag and puts the object back (the
// undo step stored when the drag began is undone). False when no object
// drag runs.
bool cancelObjectDrag();
