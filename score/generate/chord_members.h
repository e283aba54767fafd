// The notes that one chord of score generation is written from. A note
// carries its chord's mark (chordBaseNote); the notes after it with the same
// mark, and chord members (their rests count marks them) that name it or a
// note already gathered, are written as heads of its chord. Note placement
// builds the chord's heads from them and clef choice fits the whole chord,
// lowest to highest head, on the stave.
#pragma once

#include "song/song_model.h"

// The indices of the notes of the chord whose first note is `index` of
// `track` (its notes `t`): `index` first, then its members in order, at most
// `capacity`. On a rescore a chord is the run of following notes with the
// same mark. Returns the count.
int chordMemberNotes(const TunewrightTrack& t, unsigned track, unsigned index, unsigned* members, int capacity);

// The lowest and highest pitch of that chord, each pitch of each member
// counted; false (nothing set) when `index` is not a note of the track.
bool chordPitchSpan(unsigned track, unsigned index, int* lowest, int* highest);
