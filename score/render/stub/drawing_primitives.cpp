// Stub of the drawing primitives (see score/render/drawing_primitives.h):
// everything may be drawn. The issue that builds the drawing primitives
// deletes this file.
#include "score/render/drawing_primitives.h"

bool Rredraw(int, int, int, int) { return true; }
