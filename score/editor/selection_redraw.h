// The score window's redraws of a selection change. The renderer draws the
// highlights itself (IsPositionSelected); these ask it to redraw the parts
// of the window that a selection or deselection touches: the selected
// object's box widened by what its symbol draws beyond it and by the
// staves it meets, or the band of staves that holds the multiple
// selection. The boxes are in document units with y growing downward, as
// in the drawn-object index. Main thread only.
#pragma once

#include <cstdint>

struct RedrawBox {
  int32_t x1, y1, x2, y2;
  bool operator==(const RedrawBox&) const = default;
};

// The area to redraw for a selection box of the record in record (the
// edit block; null for none), d being the screen pixel size: the record's
// own overhangs, then every displayed stave whose band (widened by 32
// above and below) it meets, from the stave's start to the right edge of
// the screen.
RedrawBox selectionRedrawBox(int x1, int y1, int x2, int y2, const char* record);

// The band of the window that holds the multiple selection: from the
// least left edge (object or instrument button) to the right edge of the
// screen; false when no entry counts (no selection, every entry deleted or
// outside the drawn objects).
bool multSelectionRedrawBand(RedrawBox* band);

// Sets the renderer's window origin from the score window's scroll
// offsets and the height of the page-image strip, as its redraw does.
void setScoreWindowOrigin();

// Redraws selectionRedrawBox of a selection box for the edit block's
// record in the score window.
void drawObjectSel(int x1, int y1, int x2, int y2);
