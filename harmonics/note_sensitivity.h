// Note sensitivity: how likely each note of a track is to be inaudible
// because louder notes around it mask its harmonics. The third probability
// byte of a note holds that likelihood (0..255); the song's presence test
// (song/note_queries.h, TQNotePresent) hides a note whose byte lies above the
// threshold of the sensitivity setting. The note clean-up at the end of an
// analysis (harmonics/note_split_join.h) recomputes every note through
// calcSensitivityForNotes. Nothing here takes a lock: the caller owns the
// song's notes for the duration of a call.
#pragma once

#include <cstdint>

// Fills the probability bytes of the notes of `track` (-1: the current one)
// not yet computed; with endTime > 0 notes ending at or after it are left
// for a later pass.
void calcSensitivityForNotes(int track, float endTime);

// Probability in [0, 1] that note `note` of `track` cannot be heard.
float calcProbabilityInaudible(int track, int note);
// Probability that a short note is a fragment of a percussive sound.
float calcProbabilityPartOfPercussion(int track, int note);
// Probability that a short note is part of a lower, louder note's attack.
float calcProbabilityWithinAttack(int track, int note);
