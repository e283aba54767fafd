// Note order and chord alignment: after any edit that may move a note,
// ensureTQNotesInChronologicalOrder restores the track's note order (by
// harmonic times, then by start and end times), lets the rhythm stage
// regroup chords and gives the members of each chord a common start and end.
// Every swap of two notes keeps the selection, hover and chord-base indices
// on their notes. Callers hold TQNotesGroupsNoiseMutex or own the track.
#pragma once

#include <cstdint>

// What the reordering does besides the order: regroup the chords (and
// give each chord's members a common start and end), decide anew first
// whether each stave of the track takes chords at all, and sort the whole
// track from its harmonic times instead of moving only the notes out of
// place.
struct NoteOrderOptions {
  bool assignChords = false;
  bool decideChordUse = false;
  bool fullSort = false;
};
// Reorders a track (-1 the current one). True when the chords were
// reassigned and the rhythm of the whole track was redone (callers then
// skip their own rhythm update).
bool ensureTQNotesInChronologicalOrder(int track, NoteOrderOptions options);
