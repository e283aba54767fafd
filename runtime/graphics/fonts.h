// Text in the current port for 16-bit strings: choosing a font by family
// number and style, finding a family by name, drawing a string at a
// baseline point (as the Unicode text box lays it out), measuring it, and
// drawing it with a halo. Painters of every subsystem call these.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"
#include "runtime/graphics/colours.h"

// A width and height (Windows' SIZE), filled by UniGetTextExtentPoint32.
struct TextSize16 {
  int32_t cx = 0;
  int32_t cy = 0;
};

extern int currfonth;  // the next font handle number

int Font_SetFont(int font, uint8_t style, int size);
// The family number of a length-prefixed name; 0 when none is installed.
int GetFontFromPString(const unsigned char* name);
// Draws text with its baseline start at port point (x, y); returns 0.
int Font_TextOut(int x, int y, const char16_t* text);
int UniTextOut(tb::GrafPtr port, int x, int y, const char16_t* text, int len);
void SetTextColor(tb::GrafPtr port, const RGBColor& colour);
// Width of the text in its 8-bit form; height 0.
void UniGetTextExtentPoint32(tb::GrafPtr port, const char16_t* text, int len, TextSize16* size);
int Font2_ClaimFont(int* handle);
// A halo of the eight neighbours in haloColour, then the text in
// textColour, which stays the fore colour.
void GFX_DrawHighlightedText(int x, int y, const char16_t* text, const RGBColor& textColour,
                             const RGBColor& haloColour);
