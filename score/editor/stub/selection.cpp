// Stub of the selection's redraws (see score/editor/selection.h). The
// redraw of a dropped selection is not built yet: dropping the selection
// only resets it, as there is no highlight to remove. The issue that builds
// the selection redraw deletes this file.
#include "score/editor/selection.h"

void redrawMultStaves() { nedmults = 0; }
void drawObjectSel() { editrectn = -1; }
