// bar_times.h - the arithmetic over a song's bars: which bar a time lies
// in, fractional bar numbers and back, how far through its bar a time lies,
// bar duration and tempo, notes per bar, and the insertion and stopping
// points of bar-based edits. It reads only the song model, so playback
// (audio_io), beneath the song's edits, uses it as well as the edits
// (song/bars.h) and the layers above.
//
// Bar b of a track runs from its start (scoreStart for bar 0, barline b - 1
// otherwise) to barline b; a time after the last barline lies in bar n (the
// barline count), which has no closing barline.

#pragma once

#include <cstdint>

// The reference track for bar numbers: the most barlines, the lowest index
// winning ties; 0 with at most one track.
uint32_t calcLongestTrack();

// The bar index of time on the current track (or the reference track). A
// time up to one block and a millisecond before a barline already counts
// as the next bar. barStart and barEnd (optional) get the bar's start and
// closing barline, or -1 when no barline closes it.
uint32_t TQGetBarAtTime(double time, double* barStart, double* barEnd, bool useReference);
// Fractional bar number on the reference track: -1 before the score start,
// n - 0.001 at or after the last barline, 0 without barlines.
float calcFloatBarFromTime(float time);
// The inverse of calcFloatBarFromTime. A bar at or after the last barline
// gives the last barline's time.
float calcTimeFromFloatBar(float bar);
// How far through its bar a time lies, 0 to 1; 0 when no barline closes it.
double TQCalcProportionTimeThroughBar(double time, bool useReference);
// First present note after `note` that starts at the barline closing the
// note's bar; the last note index when there is none.
int32_t TQNoteAfterNextBarline(uint32_t note);
// Last present note before `note` that ends at the start of the note's bar;
// -1 when there is none.
int32_t TQNoteBeforePreviousBarline(uint32_t note);

// The end of the current track's analysed audio, in seconds (0 without
// tracks).
double TQEndOfCurrentTrackAudio();

// Tempo in beats per minute from a track's mean bar duration; 120 without
// barlines.
uint32_t TQCalcTrackTempo(uint32_t track);
// The tempo of the lowest track with barlines, else g_TQMetronomeTempo.
uint32_t TQCalcSongTempo();
// Seconds per bar at g_TQTempo (recomputed first when recalculate is true).
double TQCalcBarDuration(bool recalculate);

// Present notes of the current track overlapping bar (or the bar at time).
uint32_t notesInBar(uint32_t bar);
uint32_t notesInBarAtTime(float time);
// Sixteenth notes in a bar of the current time signature (6/8 gives 12).
uint32_t maxNotesInBar(double duration);
uint32_t maxNotesInBar(uint32_t bar);
uint32_t maxNotesInBarAtTime(float time);

// Start and end points of bar-based edits, in seconds and as fractional
// bars.
float TQCalcInsertionTime(bool fallbackToEnd);
float TQCalcStoppingTime();
float TQCalcScoreInsertionTime();
float TQCalcScoreStoppingTime();
