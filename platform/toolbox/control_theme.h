// The plain, clean theme that windows, menus and controls are drawn in: its
// colours and the one place where they draw and measure label text (through
// the text layer of the drawing ports, text.h).
#pragma once

#include <string>

#include "platform/toolbox/port.h"

namespace tb::theme {

inline constexpr RGBColor kDesktop{0x5A5A, 0x6E6E, 0x8282};
inline constexpr RGBColor kFace{0xECEC, 0xECEC, 0xECEC};      // dialog and button faces
inline constexpr RGBColor kFaceDark{0xD2D2, 0xD2D2, 0xD2D2};  // pressed faces, title bars
inline constexpr RGBColor kEdge{0x8080, 0x8080, 0x8080};      // frames
inline constexpr RGBColor kInk{0x1E1E, 0x1E1E, 0x1E1E};       // text and marks
inline constexpr RGBColor kInactiveInk{0x9A9A, 0x9A9A, 0x9A9A};
inline constexpr RGBColor kAccent{0x2F2F, 0x6C6C, 0xC8C8};  // selection, default ring
inline constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Label font size in pixels.
inline constexpr int kLabelSize = 13;

// Draws UTF-8 text in the current port with its left end at h and its
// baseline at v, in the fore colour.
void DrawLabel(const std::string& utf8, int h, int v, int size = kLabelSize, bool bold = false);
// The width in pixels the label would take.
int LabelWidth(const std::string& utf8, int size = kLabelSize, bool bold = false);

// Fills r with colour c (the pen's pattern and mode are left as they were).
void FillColor(const Rect& r, const RGBColor& c);
// Frames r one pixel wide in colour c.
void FrameColor(const Rect& r, const RGBColor& c);

}  // namespace tb::theme
