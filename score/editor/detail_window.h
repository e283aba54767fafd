// The detail window: the page image of the shown page at one screen pixel
// per image pixel around the point under the pointer (or the page's first
// stave while the pointer is elsewhere), with the image's ink recoloured
// under the object the pointer is over, so that the notation can be
// compared with the scanned page. The window redraw dispatch asks for it
// (IScoreRenderCalls::RedrawDetail, installed by the shell); the image
// itself is drawn by the page-image side (drawSpriteAA). Main thread only.
#pragma once

// A point or box of the page image, pixels, y downward.
struct DetailPoint {
  int x, y;
  bool operator==(const DetailPoint&) const = default;
};
struct DetailBox {
  int x1, y1, x2, y2;
  bool operator==(const DetailBox&) const = default;
};

// The image point the window centres on: the one under the pointer while
// it is over the score window, else the image's horizontal middle at the
// vertical middle of the page's first stave (the image's middle without
// staves).
DetailPoint detailCentre();

// The box marked around drawn object n: its page box widened by 4 pixels
// on every side, and for a note by two stave gaps on its stem's side (half
// a gap both ways for a whole note or longer). False when n is no drawn
// object or its page box is empty.
bool detailMarkBox(int n, DetailBox* box);

// Draws the detail window with its origin at (x0, y0) (window units, y
// upward): a flat colour without a page image, else the image centred on
// detailCentre with the mark over it.
void RedrawDetail(int x0, int y0);
