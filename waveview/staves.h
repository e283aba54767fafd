// staves.h - the staves of the wave view's notation area: the five lines of
// a stave band, the barlines of one stave (with the closing double barline,
// the connections to the stave above, the selection highlight and a warning
// naming the first bar whose notation failed), and the bar and track number
// labels. The notation drawing calls them once per stave, the paint calls
// the bar number directly.
//
// y runs downwards from the top of the area being drawn; a stave band whose
// top is y has its top line at y + g_TQDisplay_TrackSpacing / 2 - 2 x
// g_TQDisplay_VLineGap and its lines g_TQDisplay_VLineGap apart. Every call
// gives the drawing colour it found back.
#pragma once

#include "runtime/graphics/colours.h"

// The warning texts of drawBarlines, each with one bar number.
constexpr short kTQBarWithoutRhythmWarning = 4030;
constexpr short kTQNoteWithoutVoiceWarning = 4032;

// The warning under a track's first stave: the earlier of its first bar
// without a rhythm solution (text kTQBarWithoutRhythmWarning) and the bar
// of its first present note that got no voice (kTQNoteWithoutVoiceWarning),
// bars counted from 0; false when there is neither.
bool TQNotationWarning(int track, short* text, int* bar);

// y of the top line of the stave band whose top is bandTop.
int TQStaveTopLine(int bandTop);

void drawStavelines(int x, int y, int width, RGBColor colour);
// The barlines of stave `stave` of `track` in the band whose top is y, at
// the reference track's barlines (endTime closes a song without barlines);
// xOffset is the horizontal scroll (negative, pixels).
void drawBarlines(int y, RGBColor colour, double endTime, int xOffset, int track, int stave);
void drawBarNumber(int x, int y, RGBColor colour, int bar);
// The number of the bar that holds a time.
void drawBarNumber(int x, int y, RGBColor colour, float time);
// "Track n/m".
void drawTrackNumber(int x, int y, RGBColor colour, unsigned track);
