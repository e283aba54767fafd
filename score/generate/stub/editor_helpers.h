// Stands in for the editor's stave-group helpers until the editor's
// record-level layer (score/editor/core/) provides them: finding a stave
// within its system and the small horizontal shift distances of a stave.
// The writer of score records calls them while it writes a system; the
// editor's own versions replace this file.
#pragma once

#include "score/doc/stave_geometry.h"

// Shift distances of the current stave, set by setSlightShift: about 4 % of
// the stave's height (at least 1), about 2 %, and 4 % (or 3 %) unrounded.
extern int SlightShift;
extern int smSlightShift;
extern float flSlightShift;

// Starting at `first`, the first stave of a system, the index of the stave
// of that system whose number within the system is number + 1; -1 when the
// system ends (another system number, or `count` reached) before it.
int getStavefromGroup(const stave* staves, int count, int first, int number);
// Sets SlightShift, smSlightShift and flSlightShift for stave `index`.
void setSlightShift(const stave* staves, int index);
