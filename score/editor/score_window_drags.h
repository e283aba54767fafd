// Drags in the score window, started by a press that the pointer moved
// (outputClicked, score_window_input.h): an object drag moves the selected
// object (a note's line, a text, a line, a slur or a hairpin) and rewrites
// its record at every step of the idle timer; a page drag scrolls the
// score with the pointer; a selection rectangle collects every object
// inside it into the multiple selection. The page drag and the rectangle
// run through the runtime's drag handlers (Drag_SetHandlers), which the
// shell calls on each pointer move and at the release; the object drag
// runs from the idle registry (Event_Claim) and ends at the release with
// Objectdragend. One undo step is stored at the press of an object drag.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/events.h"

// ---- Drag state ----
extern bool draggingObject;  // an object drag is going on
extern bool DraggingPage;    // a page drag is going on
extern bool DragSel;         // a selection rectangle is being dragged
// Which end of the object moves: its start (left end), its end (right end)
// or both.
extern bool g_MovingObjectStart, g_MovingObjectEnd;
// The drag has passed 16 window units across, or up or down; they stay set
// for the rest of the drag.
extern bool g_MovingObjectX, g_MovingObjectY;
// The selection's page box size at the press (page units).
extern int32_t g_MovingObjectWidth, g_MovingObjectHeight;

struct DragPoint {
  int32_t x, y;
};
// The pointer (window units) at the press or at the last step that moved a
// page text.
extern DragPoint g_OrigCursorPos;
// The pointer's offset from the object's top left at the press (page units).
extern DragPoint g_OrigDragOffset;
// The x and y offsets stored in a text, line or hairpin record at the press.
extern DragPoint g_OrigNoteOffset;

struct DragRect {
  int16_t top, left, bottom, right;
};
// The object's box (document units), moved with a page text.
extern DragRect g_OrigRedrawRect;
// Where the object's top-left corner may go (page units).
extern DragRect g_DragBoundary;

// The pointer at the last step: window units for an object drag, relative
// to the content's origin for a page drag, the rectangle's fixed corner in
// document units (y downward) for a selection rectangle.
extern int32_t Dragmx, Dragmy;
// The rectangle's moving corner in document units (y downward).
extern int32_t Dragmx2, Dragmy2;

// ---- Which end of a long object moves ----
// The zone of x within the box of the object under the pointer: quarters
// (0 start only, 1 both, 2 end only) or halves (0 both, 1 end only); -1
// when no object is under the pointer. Unless testOnly, the moving ends are
// set from the zone.
int setObjectDragSegment(int x, int y, bool testOnly);
int setObjectDragSegmentHalves(int x, int y, bool testOnly);

// Sets g_DragBoundary for the selected object: a note or rest stays within
// its stave and between its neighbours of the same voice.
void calculateDragBoundary();

// ---- The three drags ----
// The set-ups, called for a drag start by outputClicked with the press
// point in window units (y as in the event block).
void startObjectDrag(int x, int y);
void startPageDrag(int x, int y);
void startSelectionDrag(int x, int y);

// One step of an object drag; the idle handler claimed for the score
// window. Returns false.
bool OutputObjectDragHandler(event_pollblock* block, void* reference);
// The update and end of a page drag and of a selection rectangle.
void DragOutputUpdate();
void DragOutputEnd();
void MultSeldragupdate();
void MultSeldragend();

// Whether drawn position n may join a multiple selection: not a barline or
// marker, a time signature or a staff-position record.
bool eligibleForMultiple(int n);

// ---- Small helpers ----
// 2 gives 3, 3 gives 2, 0 gives 1, anything else 0.
int oppositeVoice(int voice);
void swapints(int* a, int* b);
void swapsints(short* a, short* b);
