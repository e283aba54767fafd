// Preparing a page image for reading, in order: grey statistics and the
// inversion of a negative, deskew and the right-angle turn, the threshold
// to one bit, clean-up, the cut to the inked area and a clear frame
// (PreProcessImage). The grey or one-bit source lies in scannedgreyArea,
// the result in the shown page's image (openScan). Main thread.
#pragma once

#include "platform/toolbox/port.h"
#include "score/doc/page_state.h"

// Deskew and the right-angle turn are wanted. Starts clear.
extern bool AutoRotate;

// Prepares the page image from scannedgreyArea of depth 2, 16 or 256
// levels; crop cuts it to its inked area. A page whose image file has a
// ".stv" stave file beside it is only thresholded and framed. In preview
// mode the inked area goes to preview instead of a frame. False when the
// depth is another (message 445), a 16-level image cannot be widened, or a
// preview has no inked area.
bool PreProcessImage(int depth, bool crop, tb::Rect* preview = nullptr);
// The inked area of the page's one-bit image widened by half an inch
// (top, left, bottom, right); false when an edge has no ink.
bool SetBoundary(tb::Rect* r);
// Cuts the page's image to its inked area; false when it has none.
bool autoCropImage();
// Whether eight dots of a dotted line (across, or down for the V form)
// start at x, y of the page's image (one bit, or grey with ink below the
// threshold; depth 2 or 256).
bool DottedLineExistsAt(const uint8_t* pixels, int64_t rowBytes, int x, int y, int threshold, int depth);
bool DottedVLineExistsAt(const uint8_t* pixels, int64_t rowBytes, int x, int y, int threshold, int depth);
// Whether the page is printed with dotted stave lines: never, in this
// program.
bool IsDottedStavePaper(int threshold, int depth);
