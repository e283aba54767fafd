// bars.h - the arithmetic over a song's bars: which bar a time lies in,
// fractional bar numbers and back, how far through its bar a time lies, bar
// duration and tempo, notes per bar, the insertion and stopping points of
// bar-based edits, the checks that keep a dragged barline or the score start
// in a sound place, the time and key signatures, and the rerun of the rhythm
// stage over every track. The wave view, the rhythm stage, score generation
// and the dialogs call it; callers hold the song's lock while they edit.
//
// Bar b of a track runs from its start (scoreStart for bar 0, barline b - 1
// otherwise) to barline b; a time after the last barline lies in bar n (the
// barline count), which has no closing barline.

#pragma once

#include <cstdint>

#include "song/bar_times.h"
#include "song/song_model.h"

constexpr double kTQMinimumBarDuration = 0.3;  // seconds

// Corrections after a drag: a barline kept at least the minimum bar length
// from its neighbours and inside the audio; the score start kept before the
// first barline and at the first present note. validateTQScoreStart
// returns true when it changed the score start.
void validateTQBarline(uint32_t bar);
bool validateTQScoreStart(bool clampToAudio);

// Time signature of the current track only.
void setTQGlobalTimeSignature(int num, int den);
// Time signature of every track, as an undoable edit.
void setTQTimeSignature(int num, int den, uint8_t symbol);
// Key of `track` as its instrument reads it; every other track gets the same
// sounding key in its own transposition.
void setTQKeySignature(uint32_t track, int key);

// Rhythm over the song.
void TQDetectRhythm(bool showProgress);
void recalcScoreForAllTracks(bool recalculate, bool showProgress);
void TQCheckForLiveRhythmUpdate();
