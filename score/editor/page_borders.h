// Automatic page margins: the page is cropped to the box its staves, their
// instrument names and its other objects take, plus fixed margins; the
// page's geometry moves so that the box starts at the page's origin, the
// page texts move with it, and the score window's zoom is fitted again.
// Boxes are page pixels; margins tenths of a millimetre. Main thread only.
#pragma once

#include <cstdint>

#include "platform/toolbox/geometry.h"
#include "score/doc/page_state.h"

// The margins of a page: top, left, bottom, right.
extern int16_t g_PageBorder[4];

// The content box of a page: its object boxes and its drawn stave rows with
// their names.
void getDocumentBorders(const readscanattr* page, tb::Rect* box);
// The same without the object boxes.
void getStaveBorders(const readscanattr* page, tb::Rect* box);
// Crops the page to its content plus the margins, when automatic margins
// are on for the score and the page has object boxes and staves.
void applyDocumentBorders(readscanattr* page);
// Measures the shown page by a drawing pass that paints nothing, then
// applies the borders to it.
void setupPageBorders();
