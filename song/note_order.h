// Note order and chord alignment: after any edit that may move a note,
// ensureTQNotesInChronologicalOrder restores the track's note order (by
// harmonic times, then by start and end times), lets the rhythm stage
// regroup chords and gives the members of each chord a common start and end.
// Every swap of two notes keeps the selection, hover and chord-base indices
// on their notes. Callers hold TQNotesGroupsNoiseMutex or own the track.
#pragma once

#include <cstdint>

// True when the chords were reassigned and the rhythm of the whole track was
// redone (callers then skip their own rhythm update).
bool ensureTQNotesInChronologicalOrder(bool decideChords, int track, bool assignChords, uint32_t first, bool tellLive,
                                       bool fullSort);
