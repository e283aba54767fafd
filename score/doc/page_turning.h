// Turning the shown page's one-bit image (openScan.image): by 180 degrees
// in place, and by a quarter turn either way into a new image of swapped
// size. Pixels keep their places relative to the picture: pixel x of a
// row becomes pixel W - 1 - x of the opposite row, whatever the width.
// Main thread.
#pragma once

#include "score/doc/page_state.h"

// Turns the page's image by 180 degrees; false when it has none.
bool UpsideDown();
// A quarter turn anticlockwise (new pixel (x, y) = old (W - 1 - y, x)) or
// clockwise (new (x, y) = old (y, H - 1 - x)) into a new area that
// replaces the page's image; false, the image kept, when there is none or
// the new area cannot be had (message 446).
bool Rotate90();
bool Rotate90CW();

// The page-image window's turning commands: the turned image is stored
// back into its stored page, the staves found on it no longer apply, and
// the window is redrawn (after a quarter turn refitted when it fits its
// zoom to the page).
void turnPageUpsideDown();
void turnPageQuarter(bool clockwise);
