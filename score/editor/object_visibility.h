// Scrolling the score window to a drawn object, for the keyboard, find and
// replace and the rhythm-error list. Main thread only.
#pragma once

#include "platform/toolbox/geometry.h"

// Where the score window's scroll bars go to show a box (window units,
// y downward), given the present scroll, the visible area and the scroll
// limits: unchanged unless force is set or the box is not wholly visible
// on that axis, else the box's centre in the middle of the visible area,
// within 0 and the limit.
struct ObjectScroll {
  int h, v;
  bool moved;
};
ObjectScroll scrollToShow(int x1, int y1, int x2, int y2, bool force, int hScroll, int vScroll, int visibleWidth,
                          int visibleHeight, int hMax, int vMax);

// Scrolls the score window so that drawn object index shows (centred when
// force is set) and redraws it in full after a scroll. out, when given,
// receives the object's rectangle in global coordinates after the scroll.
// An index outside the drawn objects does nothing.
void ensureObjectVisible(int index, bool force, tb::Rect* out);
