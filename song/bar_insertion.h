// Bar insertion: filling bars of a track with default notes (one per beat,
// at the middle of the instrument's stave), inserting bars into tracks, and
// copying barlines to the tracks that follow another track's bars.
// TQInsertBars and TQUpdateFixedBarlineTracks take TQNotesGroupsNoiseMutex
// themselves; TQFillBarsWithDefaultNotes runs inside a caller's hold.
#pragma once

#include <cstdint>

bool TQFillBarsWithDefaultNotes(uint32_t track, float from, float to, bool fixFirstBarlines);
// Inserts count bars (the add-bars dialog allows up to 1023) at the score
// insertion time; which: 0 the current track, 1 the selected tracks, other
// all tracks.
bool TQInsertBars(uint16_t count, int which, bool fill);
void TQUpdateFixedBarlineTracks(uint32_t source, int32_t firstBarline);
void TQUpdateFixedBarlineTracks(uint32_t source, float time);
