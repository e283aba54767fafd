// The span of a tuplet from its number of notes: shared by the tuplets the
// editor makes, the renderer's tuplet numbers, the rhythm correction's
// triplets and the wave view's notation.
#pragma once

// The length a tuplet of n notes whose written lengths add up to total
// lasts, in the units of total: n notes a power of two (2 to 256) in the
// time of 3n/2; any other n in the time of the largest power of two below
// it (3 in the time of 2, 5 to 7 in the time of 4, 9 to 15 in that of 8).
int TupletDuration(int n, int total);
