// Placing keypad objects: the keypad palette hands its keys to the score
// editor, which applies a key to the selection or arms the placement of a
// new object that the next click in the score places.
#pragma once

// An object waits to be placed by a click; placestave is the drawn stave
// under the pointer when it was armed.
extern bool placeobject;
extern int placestave;
// The waiting object comes from the cutting block, whose entries are then
// placed together.
extern bool g_PastingObject;
// The keypad's adjust mode: armed (OrvAdjust), whether the next press may
// create a new note or rest (OrvCreate), and the keypad layout that armed
// it (OrvMode).
extern bool OrvAdjust, OrvCreate;
extern int OrvMode;

// Applies the key `index` of keypad layout `layout` to the selection, or
// arms the placement of a new object when nothing is selected.
void DoOrvEdit(int layout, int index);
// Arms the placement of the pending object.
void PlaceObject();
