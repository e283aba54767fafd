// Text in ports: fonts by family number and name, styles, sizes, drawing at
// the pen and measuring, through Pango and FreeType. Fontconfig chooses the
// installed faces; the classic family names are mapped to free faces with
// the same metrics where installed (Helvetica to Liberation Sans or Arimo,
// Times to Liberation Serif or Tinos, Courier to Liberation Mono or
// Cousine), falling back to DejaVu. The music font "Quillora Extra" is
// drawn from its own glyph table (platform/music_font.h). Text is UTF-8
// here; the runtime converts its 16-bit strings.
#pragma once

#include <string>
#include <string_view>

#include "platform/toolbox/port.h"

namespace tb {

// Classic family numbers.
inline constexpr int16_t kFontSystem = 0;
inline constexpr int16_t kFontApplication = 1;
inline constexpr int16_t kFontGeneva = 3;
inline constexpr int16_t kFontMonaco = 4;
inline constexpr int16_t kFontTimes = 20;
inline constexpr int16_t kFontHelvetica = 21;
inline constexpr int16_t kFontCourier = 22;

// Style bits of TextFace.
inline constexpr uint8_t kStyleBold = 1;
inline constexpr uint8_t kStyleItalic = 2;
inline constexpr uint8_t kStyleUnderline = 4;

struct FontInfo {
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t widMax = 0;
  int16_t leading = 0;
};

// The size of a line of text as a text box lays it out: its advance width,
// the line's height and the baseline's distance from the top.
struct TextExtent {
  int width = 0;
  int height = 0;
  int ascent = 0;
};

void TextFont(int family);
void TextFace(int face);
void TextSize(int size);
void TextMode(int mode);

// The family number of a name (case-insensitive): the classic numbers for
// the classic names, a number of its own (1024 and up) for any other
// installed family, 0 when no installed family has the name.
int16_t FMGetFontFamilyFromName(std::string_view name);
// The name a family number stands for ("" for an unknown number).
std::string FontFamilyName(int16_t family);
// The Pango family list drawn for a family name (the mapping above).
std::string FontFaceFor(std::string_view name);

// Draws at the pen (baseline left) in the fore colour with the port's text
// mode and advances the pen by the width.
void DrawString(std::string_view utf8);
int TextWidth(std::string_view utf8);
void GetFontInfo(FontInfo* info);

// Measures a line as a text box would, and draws it with the line's top at
// box.top and its start at box.left (no wrapping; clipped to box).
TextExtent MeasureTextBox(std::string_view utf8);
void DrawTextBox(std::string_view utf8, const Rect& box);

}  // namespace tb
