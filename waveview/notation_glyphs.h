// notation_glyphs.h - single musical glyphs of the wave view's notation
// area and of its smallest-note control: a clef with its octave mark, a
// note value with stem and flag, a time signature, a key signature, and a
// track's instrument name cut to fit its column. Symbols come from the
// music font's table (score/render/music_font.h); texts are set in
// "Times". Each call draws at a position of the current port in a colour,
// gives the drawing colour back, and can be asked only to measure: then it
// draws nothing and returns the width the glyph takes.
//
// y runs downwards; a stave band whose top is y has its top line at
// TQStaveTopLine(y) (waveview/staves.h), and the glyphs stand one pixel
// lower (s1 = top line + 1).
#pragma once

#include "runtime/graphics/colours.h"

struct Clef;

// Selects the music font at the stave's size: 108/10 of the line gap.
void selectStaveMusicFont();
// Draws the music font's symbol `name` (nothing when the font lacks it)
// with its origin at (x, y) of the current port, in the current colour.
void drawSymbol(const char* name, int x, int y);

// Always 24, the clef's width.
int drawClef(const Clef* clef, int x, int y, RGBColor colour, bool measureOnly);
// kind 0 (five flags) to 5 (a crotchet), 6 minim, 7 semibreve, 8 breve;
// scale sets the font (scale x 10 points before the screen factor), stem
// the stem's length at scale 8. Returns the width taken from x.
int drawFlaggedNote(int kind, int x, int y, float scale, int stem, RGBColor colour, bool measureOnly);
// The digits of number from x, 10 pixels each, baseline at -yNegated.
int drawTimeSigNumber(int number, int x, int yNegated, bool measureOnly);
int drawTimeSig(int numerator, int denominator, int x, int y, RGBColor colour, bool measureOnly);
// key counts sharps (positive) or flats (negative). Returns the width every
// notated track reserves: 10 per sign of the largest key of the song.
int drawKeySig(const Clef* clef, int key, int x, int y, RGBColor colour, bool measureOnly);
// The name, its abbreviation or its longest prefix with a full stop that
// fits width pixels in the current font; width receives the width of the
// text returned. The text lives in one buffer that the next call reuses.
const char16_t* calcStringSizeAndAbbrForArea(const char16_t* name, int& width);
// The name cut to width, ending 4 pixels left of x, baseline y.
void drawInstrumentName(const char16_t* name, int x, int y, int width, RGBColor colour);
// Makes the instrument-name column (g_TQDisplay_InstrumentWidth) as wide as
// the widest instrument name of the song's tracks in "Times" at
// g_TQInstrumentPointSize points; 0 without tracks. Leaves that font
// selected.
void TQUpdateInstrumentNameWidth();
