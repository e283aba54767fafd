// Placing a waiting object: the keypad, the object builders and the
// cutting block leave a new object in the edit block, armed by
// PlaceObject, and the next press in the score window decides where it
// goes. A keypad key with something selected edits the selection instead
// (DoOrvEdit, keypad_objects.h). Main thread only.
#pragma once

#include "score/editor/keypad_objects.h"

// Whether record a may take the place of (or be pasted onto) record b.
bool compatibleObjects(const char* a, const char* b);
