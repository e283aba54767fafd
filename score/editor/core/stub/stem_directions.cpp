// Stub of the stem directions (see score/editor/core/stem_directions.h).
// They are not recomputed yet: every stem keeps the direction its record
// holds. The issue that builds the bar ordering, same-time flags and stem
// directions deletes this file.
#include "score/editor/core/stem_directions.h"

void updateNoteTailDirection(int, int) {}
void updateNoteTailDirectionsInStave(int, bool) {}
