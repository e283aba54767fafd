// sequence_view.h - a track that is not shown as notation, drawn in the
// wave view's notation area as a sequence: a dark band in which each
// note's pitch is traced block by block on a logarithmic frequency scale,
// coloured by the instrument its harmonic group was recognised as, with the
// track's barlines dashed across it and its instrument name in the margin.
// The notation area's painter calls both per sequence track, into the
// notation world (the current port).
#pragma once

#include "runtime/graphics/colours.h"

namespace MacGdiplus {
class Graphics;
}

// The margin of sequence track `track` whose band top is y (before the
// vertical scroll); clipLeft is the repainted rectangle's left edge.
void drawTQSequenceMargin(unsigned track, int y, RGBColor colour, int clipLeft, MacGdiplus::Graphics* g);
// The band from screen x over width pixels and the pitch traces; range is
// the pitch span in semitones all sequence bands share (at least 8 is
// used); originX the screen x of time 0; clientRight the right edge of the
// window's client area (for the arrow to later notes). Trace pixels are
// blended into the current port, never outside it nor outside the
// notation area's height.
void drawTQSequence(unsigned track, int x, int y, RGBColor colour, int width, unsigned char range, int originX,
                    int clipLeft, double shownStart, double shownEnd, int clientRight, MacGdiplus::Graphics* g);
