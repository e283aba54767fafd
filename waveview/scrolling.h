// scrolling.h - the wave view's three scroll directions: time along the
// bottom bar, pitch in the frequency area and tracks in the notation area.
// It keeps the scroll bars in step with the content, turns pitches and
// notes into vertical extents of the frequency area, scrolls so that a
// time, a pitch or a note is shown, lays out the tracks of the notation
// area (with the order shown while a track is dragged), starts the eased
// move to another track or note and serves the jump buttons. The window's
// event handler (waveview_window.cpp), the shell's scroll-bar routing, the
// song (through song/waveview_calls.h) and the editing call it; everything
// runs on the main thread and only changes view state, which the paint
// draws.
#pragma once

#include <cstdint>

#include "runtime/windows.h"

// The notation area's vertical scroll bar (the frequency area's and the
// horizontal bar are waveviewWinData[0] and [1]).
extern ControlRef notationWinData[1];

// The track being dragged in the notation area and the position it would
// go to (g_TQDraggingObject 9), and the tracks the jump buttons lead to (-1
// none; the button under the pointer is g_TQOverJumpButton, hit_testing.h).
extern int32_t g_TQDragTrack, g_TQDragToTrack;
extern int32_t g_TQJumpToPrevTrack, g_TQJumpToNextTrack;

// ---- Layout of the window (pixels, y downwards) ----
// The window's heights and widths that the scrolling rules work from, read
// from the window and the display settings.
struct TQWaveviewLayout {
  int32_t top = 0, bottom = 0;     // client rectangle less the scroll-bar strip
  int32_t left = 0, right = 0;
  int32_t strip = 0;               // waveform strip height S
  int32_t notation = 0;            // notation height N
  int32_t leftPanel = 0;           // LP: x of time 0
  // Visible heights of the frequency area (F) and the notation area (V).
  int32_t frequencyHeight() const;
  int32_t notationVisible() const;
  // Rows of the frequency area and of the notation area's staves.
  int32_t frequencyTop() const;
  int32_t frequencyBottom() const;
};
TQWaveviewLayout TQCurrentWaveviewLayout();

// ---- Scroll bars ----
// Refreshes the vertical bars from the content; false (nothing done) when
// onlyIfStavesChanged and the staff total is what it was at the last call.
bool SetWaveviewScrollBars(bool enable, bool onlyIfStavesChanged);
// Places the horizontal bar along the bottom of the client area.
void TQPlaceWaveviewHScrollBar();
// A scroll-bar part of one of the wave view's bars (20/21 a line, 22/23 a
// page, 129 the thumb's value) applied to its offset; 1 when the control is
// one of them, else 0. The shell's HandleScroll hands the wave view here.
int HandleWaveviewScroll(WindowRef window, ControlRef control, int part);

// ---- Time ----
// Scrolls horizontally so that time start (s) is shown; end -1: the end of
// the current track. toLeft keeps it near the left edge (playback cursor).
void TQEnsureTimeDisplayed(bool toLeft, float start, float end);
// During a recording: scrolls so that the end of the current track touches
// the window's right edge, unless zoom to fit is on at a zoom above the
// smallest (the whole song shows then). Main thread.
void TQScrollWaveviewToTrackEnd();

// ---- Pitch extents of the frequency area (content rows) ----
// The rows one MIDI pitch covers on the diatonic (16) and frequency (32)
// scale bits of scaleMode, averaged when both are set, from the layout
// values of the frequency area.
void TQPitchRowsForLayout(int pitch, uint32_t scaleMode, int keySignature, int transposition, int32_t H, float S,
                          float L0, uint8_t DL, uint8_t DH, int32_t& top, int32_t& bottom);
void TQGetPitchYCoords(int pitch, int32_t& top, int32_t& bottom);
// The same for one pitch of a note of the current track; nothing when the
// note is not one of its notes.
void TQGetTQNoteYCoords(uint32_t note, int pitchIndex, int32_t& top, int32_t& bottom);

// ---- Vertical scrolling of the frequency area ----
void TQSetWaveviewVScrollToYCoords(int32_t top, int32_t bottom, bool redraw);
void TQSetWaveviewVScrollToTQNote(uint32_t note, int pitchIndex, bool redraw);
void TQSetWaveviewVScrollToPitch(int pitch, bool redraw);
void TQSetWaveviewVScrollToNearestTQNote(int32_t x, bool redraw);
void TQEnsureYCoordsVisible(int32_t top, int32_t bottom, bool redraw);
void TQEnsureNoteVisible(uint32_t note, int pitchIndex, bool redraw);
// Whether a note of the current track lies inside the last painted time
// range with 32 pixels to spare on each side.
bool TQNoteIsVisible(uint32_t note);

// ---- Track layout of the notation area ----
// A track's band height; past the last track 0.
int32_t TQTrackHeight(uint32_t track);
// The top of a track's band before the vertical scroll, in the order shown
// (a dragged track shown at its target); past the last track the end of
// the last band.
int32_t TQTrackY(uint32_t track);
// Staves of all tracks (an audio track counts one).
int32_t TQNStaves();
// The track whose band holds y; the track count when none does.
uint32_t TQTrackAtY(int32_t y);

// ---- Moves to another track or note ----
// Starts the eased move of the notation area to track (< 0: stays) and of
// the time axis to time (< 0: stays), time landing 64 pixels from the
// left, or from the right with alignRight.
void TQDoTrackNoteScrollTransition(int32_t track, float time, bool alignRight);
// The song's current track changed: the notation area moves to it.
void TQWaveviewTrackChanged(uint32_t previous, uint32_t current);
// Acts on the jump button under the pointer; false when its target is
// missing.
bool TQProcessJumpButton();
