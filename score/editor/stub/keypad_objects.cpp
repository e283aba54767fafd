// Stub of placing keypad objects (see score/editor/keypad_objects.h). The
// editor's placing is not built yet: a key of the keypad and the placing of
// an object are noted as not available, and nothing is ever armed. The
// issue that builds the placing of keypad objects deletes this file.
#include "score/editor/keypad_objects.h"

#include <string>

#include "runtime/not_available.h"

void DoOrvEdit(int layout, int index) {
  NotAvailable("DoOrvEdit " + std::to_string(layout) + " " + std::to_string(index));
}

void PlaceObject() { NotAvailable("PlaceObject"); }
