// Cursors and the beep. The cursor is one of the standard ones or one from
// a CURS resource (16 by 16 image and mask with a hot spot):
//
//   CURS 200 hot=7,7
//     ................    (16 lines of 16: "#" black, "o" white,
//     ...                  "." transparent)
//   end
//
// The presenter shows it over its window; headless, it is only recorded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/toolbox/geometry.h"

namespace tb {

enum class ThemeCursor { Arrow, IBeam, Crosshair, ClosedHand, OpenHand, PointingHand, Watch, Resize, NotAllowed };

struct Cursor {
  uint16_t data[16] = {};  // set bits are black (leftmost pixel the high bit)
  uint16_t mask[16] = {};  // set bits are drawn
  Point hotSpot;
};

void InitCursor();  // the arrow
void SetThemeCursor(ThemeCursor cursor);
void SetCursor(const Cursor& cursor);
// Loads a CURS resource; false when it is missing or damaged.
bool GetCursor(int16_t resourceId, Cursor* cursor);
// What is showing now: a theme cursor, or a custom one (then custom is set).
ThemeCursor CurrentThemeCursor(bool* custom = nullptr, Cursor* cursorOut = nullptr);
uint64_t CursorChangeCount();
void HideCursor();
void ShowCursor();
bool CursorVisible();

// The system beep: the presenter sounds it; it is always counted.
void SysBeep(int duration);
int BeepCount();

}  // namespace tb
