// track_time.h - the time axes of the wave view's tracks. Each track has
// barlines of its own; except in bend mode the view maps a time of another
// track, piecewise linearly bar by bar, onto the current track's axis,
// easing from the previous track's axis during a track transition. Also
// the bar a note starts in, the song's length on the current axis, and the
// beat lines of a bar at the current time zoom. Pure reads of the song and
// the display settings, on the main thread.
#pragma once

#include <cstdint>

// One beat line of a bar.
struct TQBarDivision {
  double position;  // fraction of the bar, 0 < position <= 1
  // 0 a main beat of compound time (and the closing entry), 1 a beat, 2 a
  // subdivision of a beat, -1 a cross division (a simple beat in three, a
  // compound beat in two).
  int8_t kind;
};
// Entries getTQBarDivisions may write for a numerator: 16 per beat at most,
// the closing entry included.
constexpr int TQMaxBarDivisions(int numerator) { return numerator * 16 + 1; }

float scaleTimeForTrack(float t, unsigned toTrack, unsigned fromTrack);
float scaleTimeForCurrentTrack(float t, unsigned track);
float longestTrackDurationScaledForCurrentTrack();
int getNoteBar(int track, int note);
// Writes the current track's divisions (room for
// TQMaxBarDivisions(numerator) entries) and the closing entry (1.0, 0);
// returns the count before the closing entry.
int getTQBarDivisions(TQBarDivision* out);
