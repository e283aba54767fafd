// similar_notes.h - notes that sound like the selected ones: a flag per note
// (kTQNoteSoundsLikeSelection) that a highlighting pass sets from the
// timbres of the selection, and turning the flagged notes into a selection.
// Everything works on the current track.
#pragma once

#include "song/selection.h"  // TQClearHighlightedSimilarSoundingNotes

// Adds every flagged note to the note selection, in note order.
void TQSelectHighlightedSimilarSoundingNotes();
// Flags the notes whose timbre is like that of the selected notes.
void TQHighlightSimilarSoundingNotesToSelection();
