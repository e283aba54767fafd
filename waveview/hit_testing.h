// hit_testing.h - what the pointer is over in the wave view: every pointer
// movement in the window is hit-tested here and the status bar follows it.
// The window's event handler calls updateTimeFreqDisplay; the click, drag
// and key handling read what it found.
#pragma once

#include <cstdint>

#include "runtime/windows.h"

// What the pointer is over (the note and its pitch are in song/selection.h):
// a barline of the current track (-1 none) or the score-start line; the
// notation divider; the instrument column; the track under it in the
// notation area (-1 none, may equal the track count below the last track)
// and whether it is left of the staves; the jump button (0 none, 1 previous
// track, 2 next track, 3 previous note, 4 next note); the performance area
// where notes can be edited; the edge zone at the start or end of the note
// under it and whether that edge meets another note; the noise group under
// it (-1 none); the original-audio strip; the bar under it in the notation
// area (-1 none, counted from the score start) and where in that bar it is
// (0 to 1).
extern int32_t g_TQOverBarline;
extern bool g_TQOverScoreStart;
extern bool g_TQOverNotationDivider;
extern bool g_TQOverInstrument;
extern int32_t g_TQOverTrack;
extern bool g_TQOverTrackSelectionArea;
extern int32_t g_TQOverJumpButton;
extern bool g_TQOverEditableRegion;
extern bool g_TQOverNoteLeftEdge;
extern bool g_TQOverNoteRightEdge;
extern bool g_TQOverTwoNotesEdges;
extern int32_t g_TQOverNoiseId;
extern bool g_TQOverOriginalAudio;
extern int32_t g_TQOverBar;
extern float g_TQOverBarProportion;

// The width in seconds of the zone at each end of a note of `duration`
// seconds where the pointer takes the note's edge, at pps pixels a second:
// a third of the note, but at least 1 and at most 7 pixels.
float TQNoteEdgeWidth(float duration, float pps);

// Hit-tests the pointer at x (work-area coordinates, the horizontal scroll
// included) and y (window rows) of window: sets what it is over, the
// pointer's shape and the status bar's texts and numbers. The notes are
// read only while no other thread holds them; when one does, no note or
// noise group is found under the pointer.
void updateTimeFreqDisplay(WindowRef window, int32_t x, int32_t y);

// The status bar when the pointer is outside the view: emptied, unless a
// playback, capture or load is showing its own read-out.
void updateTimeFreqDisplayOutside();
// The hit test again at the pointer's last position (inside the view or
// not), so that the status bar is right after the song changed under a
// pointer that did not move.
void updateTimeFreqDisplayAtPointer();
// The time on the current track under the pointer's last position over the
// wave view's window (left of the time origin it is negative); false when
// the window does not exist.
bool TQWaveviewTimeUnderPointer(float* time);
