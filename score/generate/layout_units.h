// Units and shared sizes of the system layout: horizontal positions are
// millimetres at the nominal scale of a 6 mm stave, built objects are pixels
// of the page being built. Note placement, the score symbols and the system
// layout convert with these and share the widths that more than one of them
// uses.
#pragma once

#include <cstdint>

#include "score/editor/core/page_objects.h"

inline constexpr double N_NOTEWIDTH = 3.25;               // mm, a note head or rest
inline constexpr double N_HEADGAP = 2.0;                  // mm a head keeps from the previous step's heads
inline constexpr double kSameTimeClearance = 0.5;        // mm beyond a same-time group's reach (two voices)
inline constexpr double N_NOTEDOTWIDTH = 1.75;            // mm per dot
inline constexpr double N_ENDOFVOICEPADDING = 3.0;        // mm after a voice's last note or rest
inline constexpr double N_STAVESPACINGMULTIPLIER = 0.66;  // of the stave height, above and below a stave
inline constexpr int kMaxChordHeads = 31;                 // heads a chord record can hold

// Page pixels per millimetre at the resolution of the page being built.
double layoutPixelsPerMm();
// A length in mm as page pixels (single precision, truncated).
int mmToPixels(double mm);
// A length in mm put through the position conversion: scaled from the
// nominal 6 mm stave to 0.75 of the actual stave height, in pixels.
double layoutLengthToPixels(double mm);
// An x of the layout in mm as an object's pixel x: the distance from the
// left edge of the page's first stave scaled as layoutLengthToPixels.
int16_t layoutXToPixels(const QuilloraObjects* objects, double x);

// True when a list of `limit` entries has room for `wanted` more.
inline bool listHasRoom(const int32_t* count, int limit, int wanted = 1) {
  return count && *count >= 0 && *count + wanted <= limit;
}

// Appends an attachment to an object's list; false when it holds ten.
bool addAttachment(appenditure* attached, int16_t* nAttached, int kind, int32_t ref);
