// Marking drawn pixels in window coordinates with palette colours: swapping
// one palette colour for another inside a rectangle (the score window's
// hover box and caret, the page-image strip's insertion box), and drawing
// in exclusive-or so that a rectangle drawn twice leaves no trace (the
// selection rectangle being dragged). Window coordinates run with y upward
// like the GFX_ primitives (primitives.h): a point (x, y) is the port's
// pixel (x, -y). The pixel work is the toolbox's (platform/toolbox/
// qd_recolour.h and the pen's exclusive-or mode).
#pragma once

#include "platform/toolbox/port.h"

// Within the window rectangle x0..x1, y0..y1 (y upward, either corner
// first, the right and lower edges not included) of port (the current
// drawing port GlobalDC when null), cut to the port and to its clip (the
// area being painted), palette colour from becomes palette colour to; the
// pixels that mix from with the paper (palette entry 0), antialiased
// edges, keep their mix with to instead. An empty rectangle or a colour
// outside the palette does nothing.
void changeBlockColour(int x0, int y0, int x1, int y1, int from, int to, tb::GrafPtr port);

// Makes the drawing layer draw in exclusive-or with the colour made of
// palette entries colour and mode: a pixel of colour mode becomes colour
// and back when drawn again (other colours change too and come back the
// same way). The next Wimp_SetColour returns to plain drawing.
void setEORCol(int colour, int mode);
