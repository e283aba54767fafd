// Tuplets of the score editor: groups of notes played in the time of
// another number of them. The keyboard makes quick tuplets of the selected
// notes. Main thread only.
#pragma once

// Makes a tuplet of n notes from the selection in the time of m (0: the
// usual count for n), with a bracket when bracket is set.
void CreateQuickTuplet(int n, int m, bool bracket);
