// A recorded picture (picture.h) drawn onto a Cairo context as outlines
// instead of pixels: lines swept with the rectangular pen and the shapes
// become filled paths, text becomes glyphs of its font (the music font's
// through platform/music_font.h), copied bits become images. On a PDF
// surface the page then holds vectors and embedded fonts, at any
// resolution the reader prints it. The printing session
// (platform/printing.cpp) draws each page it recorded this way.
//
// The context's user space must be the local coordinates the picture was
// recorded in (one unit a port pixel). Each operation keeps the pen, the
// colours, the pattern and the transfer mode it was recorded with: patterns
// repeat every 8 units from patternOrigin (the recording port's top-left
// corner, where the port's own patterns start), and the exclusive-or modes
// become the difference blend, which inverts what lies beneath as they do.
// Text is drawn in its fore colour, or inverting in the exclusive-or modes;
// the back colour the copy mode puts behind glyphs is left out. What a
// picture does not record is not drawn: the clip region at the time of each
// call, and drawing through the CoreGraphics-style layer (cg.h).
#pragma once

#include "platform/toolbox/picture.h"

typedef struct _cairo cairo_t;  // cairo.h's own declaration

namespace tb {

void DrawPictureOutlines(cairo_t* cr, const Picture& picture, Point patternOrigin);

}  // namespace tb
