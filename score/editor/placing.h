// Placing a waiting object: the keypad, the object builders and the
// cutting block leave a new object in the edit block, armed by
// PlaceObject, and the next press in the score window decides where it
// goes (placeWaitingObject): attached to the note or rest under the
// pointer, written over a compatible object, added as a note to the chord
// under the pointer, inserted at the pointer, or, for several pasted
// records, each inserted at its own offset from the pointer. A keypad key
// with something selected edits the selection instead (DoOrvEdit,
// keypad_objects.h). Main thread only.
#pragma once

#include "score/editor/keypad_objects.h"

// A select click in the score window while an object waits to be placed.
struct PlacingPress {
  int x = 0, y = 0;            // the pointer in window units, y upward as the event block holds it
  int previousSelection = -1;  // editrectn before the press picked up the object under the pointer
  bool control = false;        // Control held: a note under the pointer joins the chord-note selection
  bool outsideStave = false;   // the pointer lies left or right of the stave under it
};

// Places the waiting object for a press. On entry selrectn is the object
// under the pointer (-1 for empty space, and for a group or misc record
// under it) and the edit block the waiting object; in the keypad's adjust
// mode the edit block holds the record under the pointer instead. A
// refused placement beeps, selects the earlier selection again and leaves
// the score as it was. True when the press dealt with a waiting misc
// record (attached it, or refused it for good).
bool placeWaitingObject(const PlacingPress& press);

// Writes over drawn position `position` the note record `base` with one
// more note on stave position `line` (a string on a tablature stave), the
// notes sorted and the new one alone selected; storeUndo stores an undo
// step first. False (nothing changed) when the chord is full, position
// holds no record, or the write is refused (it beeps).
bool writeChordWithNote(int position, const char* base, int line, bool storeUndo);

// The stave position under window point (x, y) on the stave of channel
// drawn staveDisp staves away, kept within what a note holds: 1 to 31, or
// a string 0 to the line count - 1 on a tablature stave.
int clampedNoteLine(int x, int y, int channel, int staveDisp);
