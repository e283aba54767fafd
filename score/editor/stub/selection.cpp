// Stub of the score editor's selection (see score/editor/selection.h).
// Nothing can be selected while the editor is not built; dropping the
// selection only resets it, as there is no highlight to remove. The issue
// that builds the editor's selection deletes this file.
#include "score/editor/selection.h"

int editrectn = -1, nedmults = 0;

void redrawMultStaves() { nedmults = 0; }
void drawObjectSel() { editrectn = -1; }
