// Stub of the editor's tuplets (see score/editor/tuplets.h): no tuplet is
// made yet. The issue that builds tuplets deletes this file.
#include "score/editor/tuplets.h"

void CreateQuickTuplet(int, int, bool) {}
