// The instrument buttons of the score window: one per drawn stave row,
// built while a page is drawn and placed beside the staves. The page walk
// fills the positions and staves; SetupInstrumentButtons
// (staff_furniture.h) computes the rectangles and labels that the score
// window's pointer handling hit-tests and shows. A zoom change clears the
// counts so that the buttons are built again on the next redraw.
#pragma once

#include <cstdint>

#include "platform/toolbox/geometry.h"

inline constexpr int kInstrumentButtons = 16;     // one per drawn row of a page
inline constexpr int kInstrumentLabelUnits = 64;  // code units of a button's label

extern int32_t ninstbutts;   // buttons of the page just drawn
extern int32_t oninstbutts;  // buttons prepared by the last set-up
// Per button: document x of the staff's start and y (downward) of its
// middle, its system and stave channel, its window rectangle and label.
extern int32_t instbuttx[kInstrumentButtons];
extern int32_t instbutty[kInstrumentButtons];
extern int32_t buttgroup[kInstrumentButtons];
extern int32_t buttstave[kInstrumentButtons];
extern tb::Rect instbuttrect[kInstrumentButtons];
extern char16_t instbuttstr[kInstrumentButtons][kInstrumentLabelUnits];
