// The music font "Quillora Extra", which Linux does not have: each of its
// character codes is drawn from glyphs of LilyPond's Emmentaler font, looked
// up by glyph name with FreeType and drawn through Cairo. The text layer
// (platform/toolbox/text.cpp) hands every string set in this family here, so
// that Font_SetFont and UniTextOut of "Quillora Extra" draw music symbols;
// the score renderer and the wave view share the one table below.
//
// The font file lies outside fontconfig's folders and is opened directly.
// When it is missing, LastError says so, nothing is drawn and every width is
// 0; no caller crashes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;  // cairo.h's own declaration

namespace musicfont {

// The family's name and the family number the text layer gives it (below
// the numbers it gives installed families, 1024 and up).
inline constexpr char kFamilyName[] = "Quillora Extra";
inline constexpr int16_t kFamilyNumber = 1000;

// A point size P draws a notehead one stave space high, P x 19 / 288
// pixels: the renderer's point size is (stave space x 72 / 6) x zoom x
// 24 / 19, its stave space 6 document units x zoom.
inline constexpr double kStaveSpacePerPoint = 19.0 / 288.0;

// Where a character's drawing stands against its reference point.
enum class HAlign : uint8_t {
  kOrigin,    // the glyph's own origin
  kInkLeft,   // the left edge of the ink
  kInkRight,  // the right edge of the ink (heads of up-stems)
};

// One glyph of a character, its origin dx, dy font units (Emmentaler's
// 1000 to the em) right of and above the character's origin. A null glyph
// is a stem from dy = 40 up to dy, 32 units wide, its left edge at dx.
struct GlyphPart {
  const char* glyph;
  int16_t dx;
  int16_t dy;
};

// One character code of the font and how it is drawn.
struct CodeGlyph {
  char16_t code;
  const char* symbol;  // the renderer's name of the symbol, for readers
  GlyphPart parts[3];  // unused parts have a null glyph and dy 0
  HAlign align;
  int16_t rise;  // font units the whole character is raised
  float scale;   // of the glyphs, against a notehead of one stave space
};

// The table, in code order.
std::span<const CodeGlyph> Table();
// The entry of a code; null for a code the font does not have.
const CodeGlyph* FindCode(char16_t code);

// The font file: by default Emmentaler's 20-point design from the
// lilypond-fonts package. Setting another path (tests) closes the open file.
std::string DefaultFontFile();
void SetFontFile(const std::string& path);
std::string FontFile();
// Opens the file if it is not open; false, with LastError saying why, when
// it cannot be opened or lacks the notehead that sets the scale.
bool Load();
std::string LastError();
// The glyph exists in the open font (false when none is open).
bool HasGlyph(const char* glyphName);

// Line metrics of the family at a point size, in pixels: the line is twice
// the point size so that the tallest symbol fits, and its ascent is 13/16
// of it (the text layer draws a line's baseline 13/16 of its height below
// the line's top).
struct LineMetrics {
  int height = 0;
  int ascent = 0;
};
LineMetrics Metrics(int pointSize);

// The advance of a UTF-8 string of codes at a point size, in pixels; codes
// without an entry advance by nothing.
int Advance(std::string_view utf8, int pointSize);

// Coverage of the string's ink: width x height bytes, row after row, with
// its top-left corner (left, top) pixels from the start of the baseline.
struct Mask {
  std::vector<uint8_t> alpha;
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
};
// False, with an empty mask, when the font is missing or nothing has ink.
bool RenderMask(std::string_view utf8, int pointSize, Mask* mask);

// Draws the string with its baseline start at (x, y) of a Cairo context,
// in the context's own units and source: the glyphs as glyphs of the font
// file (a PDF surface embeds them), the stems as filled rectangles. The
// printing of pages (platform/printing.cpp) draws music this way. False
// when the font is missing or the string has nothing to draw.
bool DrawString(cairo_t* cr, std::string_view utf8, int pointSize, double x, double y);

}  // namespace musicfont
