// Finishing a one-bit page image for reading: the paper frame, lone specks
// removed and thin gaps filled, the cut to a rectangle, the 3 x 3 median
// filter, and the grey threshold used for paper without dotted staves.
// They work on the shown page (openScan) unless given an area. Main thread.
#pragma once

#include "platform/toolbox/port.h"
#include "score/doc/page_state.h"

// Clears a two-pixel frame of the page's one-bit image: rows 0, 1, H - 2
// and H - 1, and pixels 0, 1 and from W - 2 to the end of every row.
void makewhiteborder(readscanattr* page);
// Cleans the page's one-bit image: with pinholes making up more than
// 0.0005 of the ink (surveyed in every seventh row and every second byte),
// paper pixels closed in on all four sides are filled and then holes up to
// a hundredth of an inch square (at most 6 passes each, in bytes holding
// both paper and ink); every ink pixel whose eight neighbours are all
// paper becomes paper, and specks up to a 150th of an inch square go.
// Columns below 8 and from W - 8 are left alone.
void cleanUpImage();
// The same clean-up of one-bit rows of the page's size and resolution
// (openScan's imageInfo and dpi) given by their first row and row length,
// which need not be the page's image; nothing for rows too short.
void cleanUpImage(uint8_t* pixels, int rowBytes);
// Cuts the page's image to the rectangle (top, left, bottom, right; edges
// clamped to the image); false, the image kept, when it is less than 3
// pixels wide or high or the new image cannot be had.
bool Crop(const tb::Rect& r);
// Replaces the image in the anchor (8 or 1 bit, named as the page) by its
// 3 x 3 median: the fifth of nine values, or ink where 5 of 9 are ink;
// the outermost rows and columns become 0. False, the image kept, when
// there is none or the new one cannot be had.
bool MedianFilter(sprite_areainfo** anchor);
// The threshold of a grey scan on paper without dotted staves: c raised
// by a sixth of its distance from white, by at most 10.
int plainPaperThreshold(int c);
