// Empty stave systems and bar positions. A stave left empty for a whole
// system (its end-of-system marker follows the previous one at once, or
// after an end-of-page marker) keeps time with the others by the bars of
// another stave that has music in that system. The score's MIDI writer
// and playback time such systems by it and find the page, system and bar
// of a position; rescoring gives a stave's empty system the bars of its
// replacement; the bar numbers of the score window count them.
//
// Counters: page from 1, system within the page from 0 (end-of-system
// markers 0x80 since the page began), bar within the system from 0
// (barlines below 0x80 since the system began).
#pragma once

#include <cstdint>

// The replacement for the system of `stave` that begins after the k-th
// end-of-system marker, k being the markers before `offset`: the first
// other stave (1 up to the stave count - 1) whose system k is not empty,
// and the offset where its bars begin (raised to starts[that stave] when
// starts is given; starts is indexed by stave number). False when every
// other stave is empty there too.
bool getEmptyStaveReplacement(int stave, int32_t offset, int* replacementStave, int32_t* replacementOffset,
                              const int32_t* starts);

// Whether system `system` (from 0) of the page whose part of `stave`
// begins at offset `from` holds no bars for that stave. A stave the score
// does not have, or one with fewer systems, counts as empty.
bool staveSystemEmpty(int stave, int32_t from, int system);
// The MIDI ticks of the empty system of `stave` that begins after the
// markers before `offset` (at or before it when `before` is false), read
// from the replacement's bars: each bar numerator x 2^code x 8 ticks. The
// time signature is in-out: the replacement's time-signature records change
// it. A start-repeat barline opening the system counts no bar. Of the
// system where playback starts (midiStartStave on the page shown), only the
// bars from midiStartBar on count. 0 when there is no replacement.
int32_t getEmptyStaveTiming(int stave, int32_t offset, bool before, int* numerator, int* denominatorCode);

// Walks `stave` from its beginning to `offset` as the MIDI writer does
// (an empty system read from its replacement's bars) and gives the
// counters and the state in force there: time signature, clef type and
// octave mark, key signature, and the tempo of the tempo texts passed (in
// quarter notes a minute). When the position is the start of an empty
// system, inReplacement is set with the replacement stave and the offset
// of its bars, so that a walk resumes there: the replacement's bars up to
// its next end-of-system marker, then the stave again at `offset`. Outputs
// may be null. False when the stave ends, or a damaged record stops the
// walk, before `offset`.
bool GetPageStaveBarPositionFromTrackAndPtr(int stave, int32_t offset, int* page, int* system, int* bar,
                                            int* numerator, int* denominatorCode, int* clef, int* octaveMark,
                                            bool* keyIsSharps, int* keyCount, long* tempo, bool* inReplacement,
                                            int* replacementStave, int32_t* replacementOffset);
