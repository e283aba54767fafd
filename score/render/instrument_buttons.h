// The instrument buttons of the score window: one per drawn stave row,
// built while a page is drawn and placed beside the staves. A zoom change
// clears the counts so that the buttons are built again on the next redraw.
#pragma once

#include <cstdint>

extern int32_t ninstbutts;   // buttons of the page just drawn
extern int32_t oninstbutts;  // buttons prepared by the last set-up
