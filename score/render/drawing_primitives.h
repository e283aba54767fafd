// The drawing primitives of the score page, in document coordinates: lines
// (plain, dotted, absolute and thick), rectangles, circles, filled Bezier
// shapes, music symbols by name and texts with inline style and note codes.
// The page walk and the drawing of each kind of record call these S
// functions; they forward to the CScoreRenderer drawing methods
// (renderer_state.h), which map to world coordinates and call the GFX_
// drawing layer (runtime/graphics/primitives.h).
//
// BlankDraw switches on the measuring pass: while it is set every
// primitive returns at once without drawing and texts measure 0, while the
// positions that the walk computes from the returned values stay the same.
// Main thread only.
#pragma once

#include <cstdint>

// Set during a measuring pass; the page walk clears it when that pass ends.
extern bool BlankDraw;

// The text record found by find and replace (its drawn-object position) and
// the found range of code units [start, end); -1 for none. The editor's find
// and replace sets them; SText highlights the range.
extern int32_t g_FindAndReplace_EditRectN;
extern int32_t g_FindAndReplace_SelStart;
extern int32_t g_FindAndReplace_SelEnd;

// The plot action every caller passes to the symbol functions.
inline constexpr int kPlotAction = 8;
// Text style numbers: the font handles claimed at start-up, 0 to 32.
inline constexpr int kTextStyleCount = 33;

// Font family, point size and style bits (1 bold, 2 italic, 4 underline) of
// a text style number; a number outside 0..32 leaves the outputs as they are.
void GetFontStyleMacOS(int* font, int* size, unsigned char* style, int styleNumber);

// Whether to draw at all: false during a measuring pass. The rectangle is
// not consulted.
bool Rredraw(int x, int y, int w, int h);

void SLine(double x, double y, double dx, double dy, double t);
void SDottedLine(double x, double y, double dx, double dy, double t);
void SLineA(double x0, double y0, double x1, double y1, double t);
// A filled band (a beam) with the lower edge (x0, y0)-(x1, y1) and t thick.
void SLineThick(double x0, double y0, double x1, double y1, double t);
void drawThickLine(double x0, double y0, double x1, double y1, double t);
void SRectangle(int x, int y, int w, int h);
void SRectangleFill(int x, int y, int w, int h);
void SCircle(int x, int y, int r);
void SCircleFill(int x, int y, int r);

// Draws the music symbol name at (x, y) in size class size
// (MUSICFONT_POINTSIZE_AUTO for the current one); with alternate the
// character after the symbol's own. Small dots become squares at low zoom.
void SSpriteOp(const char* name, double x, double y, int action, const uint8_t* table, bool alternate, int size);
// The digits of number as time-signature symbols from x to the right.
void printTimeSig(int x, int y, int number, const uint8_t* table);

// The style bits a run of text adds to its style number's.
struct TextEmphasis {
  bool bold = false;
  bool italic = false;
  bool underline = false;
};
// Where and how large a text is drawn.
struct TextPlacement {
  // Draws through the renderer's mapping (page coordinates), else in the
  // window's.
  bool mapped = false;
  // Ends the text at x instead of starting it there.
  bool right = false;
  // Scales the style's size by the zoom.
  bool zoomed = false;
};
// A text on the page, at its zoom; a text in the window's own coordinates.
inline constexpr TextPlacement kPageText{.mapped = true, .zoomed = true};
inline constexpr TextPlacement kWindowText{};

// One run of text in style number style with the extra style bits asked;
// colour is a palette number. Returns the width in pixels plus 4 (0 during
// a measuring pass).
int STextPrint(double x, double y, const char16_t* text, int colour, int style, TextEmphasis emphasis,
               TextPlacement placement);
// A text with inline codes (style switches, colour changes, small notes);
// record is the text's drawn-object position, for the find-and-replace
// highlight (-1 for none). Returns the total width in pixels (0 during a
// measuring pass).
int SText(double x, double y, const char16_t* text, int colour, int style, TextPlacement placement, int record);
