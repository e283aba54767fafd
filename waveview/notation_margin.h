// notation_margin.h - the left margin of a notated track in the wave view's
// notation area (clefs, key and time signatures, the brace of a track of
// several staves, the instrument name, the first bar number and the marker
// of a selected track), and the
// arrows with distances to the notes outside the shown time range, which
// the sequence view draws too. The notation area's painter calls them per
// track; the editing reads the click rectangles and jump targets they leave.
#pragma once

#include "FileExporting/midi_programs.h"
#include "platform/toolbox/port.h"
#include "runtime/graphics/colours.h"

struct Clef;
namespace MacGdiplus {
class Graphics;
}

// x where the staves begin, without the scroll.
extern int g_TQScoreStaveLeft;
// The click areas of the key and of the time signature (the last stave drawn).
extern tb::Rect g_TQKeySigRect;
extern tb::Rect g_TQTimeSigRect;
// The notes the previous and next arrows of the current track jump to; -1
// for none.
extern int g_TQJumpToPrevNote;
extern int g_TQJumpToNextNote;

// The texts after the distance beside an arrow: bars (one, several) and
// seconds (one, several).
constexpr short kTQOneBarText = 1705, kTQBarsText = 1706, kTQOneSecondText = 1707, kTQSecondsText = 3300;

// The margin of `track` whose band top is y (before the vertical scroll);
// clefs receives each stave's clef; areaTop is the notation area's top for
// the click rectangles; clipLeft the repainted rectangle's left edge.
void drawTQNotationMargin(unsigned track, int y, RGBColor colour, Clef* clefs, const ClefsForInstrument* instrument,
                          int transposition, int areaTop, int clipLeft, MacGdiplus::Graphics* g);
// The marker of a selected track: a small triangle pointing right at the
// left border, in the middle of the track's band, outlined in colour and
// filled in the selected-track colour. The sequence view draws it too.
void drawTQSelectedTrackMargin(unsigned track, MacGdiplus::Graphics* g, int clipLeft, RGBColor colour);
// A brace whose middle is (x + 18, y), about height pixels tall (wide: 80
// units across instead of 50).
void drawTQBrace(int x, int y, double height, bool wide, RGBColor colour, MacGdiplus::Graphics* g);
// The arrows to the notes before and after the shown range with their
// distance (bars with inBars, else seconds); clientRight is the right edge
// of the window's client area.
void drawTQDistanceToPrevNextNotes(unsigned track, int y, RGBColor colour, double shownStart, double shownEnd,
                                   bool inBars, int clientRight, MacGdiplus::Graphics* g);
