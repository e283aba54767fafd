// The score editor's selection: one selected object (editrectn) or several
// (nedmults), as positions in the renderer's drawn-object index, and the
// redraws that drop them. The shell's menus and keypad read them, and a
// click on empty space in the score window drops them.
#pragma once

extern int editrectn;  // the selected object, -1 for none
extern int nedmults;   // objects of a multiple selection, 0 for none

// Redraws the objects of the multiple selection without their highlight
// and empties it.
void redrawMultStaves();
// Removes the highlight of the selected object and deselects it.
void drawObjectSel();
