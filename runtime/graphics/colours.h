// The program's colours: the 16-bit colour operations every painter uses
// (RGB, channel reads, the vector layer's colour with imitated
// transparency), the colour tables that GFX_Setup builds at start-up
// (PaletteColour, PCColour2, MyColours and the small index maps), the two
// 256-entry colour tables with their palettes, the current drawing colour,
// and the drawing lock GlobalDCMutex. The window layer picks colours from
// PaletteColour; the primitives (primitives.h) draw with CurrColour.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolbox/port.h"
#include "runtime/graphics/vector_types.h"
#include "runtime/threads/threads.h"

using RGBColor = tb::RGBColor;
// RGBColor compares with == and != (true exactly when any channel differs).

// A palette: its colours, usage and tolerance (kept for the callers; the
// direct-colour screen needs no palette manager).
struct Palette {
  std::vector<RGBColor> entries;
  int16_t usage = 0;
  uint16_t tolerance = 0;
};
using PaletteHandle = std::shared_ptr<Palette>;
inline constexpr int16_t pmTolerant = 0x0002;
inline constexpr int16_t pmCourteous = 0x0000;

inline constexpr int kPaletteColourCount = 64;  // PaletteColour entries
inline constexpr int kPCColour2Count = 32;
inline constexpr int kMyColoursCount = 256;
inline constexpr int kBuffRampFirst = 32;  // MakeBuffRamp's shaded range
inline constexpr int kBuffRampLast = 239;

extern RGBColor PaletteColour[kPaletteColourCount];
extern RGBColor PCColour2[kPCColour2Count];
extern RGBColor MyColours[kMyColoursCount];
extern uint8_t PCColour[16];
extern uint8_t GreyConvert[16];
extern uint8_t GreyShade[16];
extern PaletteHandle MainPalette;
extern tb::CTabHandle buffCTabHandle;
extern tb::CTabHandle vudaCTabHandle;
extern PaletteHandle buffPalHandle;
extern PaletteHandle vudaPalHandle;

extern RGBColor CurrColour;       // set by Wimp_SetColour
extern uint8_t CurrTransparency;  // 255 at start
// The drawing lock of every window update and of all drawing outside one;
// made by GFX_Setup.
extern NTMutex* GlobalDCMutex;

// The system version the program reports (Mac OS X 10.4.11): the drawing
// code takes the paths of systems above 0x8FF and above 0x103F.
inline constexpr uint32_t kSystemVersion = 0x104B;

// Each channel x * 65535 / 255.
RGBColor RGB(unsigned r, unsigned g, unsigned b);
unsigned GetR(const RGBColor& c);
unsigned GetG(const RGBColor& c);
unsigned GetB(const RGBColor& c);
// With g_TQDrawTransparencies the colour takes alpha CurrTransparency (a is
// not used); otherwise it is opaque and faded toward white instead.
Gdiplus::Color ColorFromRGBPlus(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
Gdiplus::Color ColorFromRGBPlus(const RGBColor& c, uint8_t a);
RGBColor GetNearestPalColor(const RGBColor& c);
// a / b rounded to nearest, halves up (b = 0 gives 0).
unsigned roundDiv(unsigned a, unsigned b);

// Makes entry 31 light grey, numbers the entries and shades 32-239 from
// MyColours entry 12 down to 48/255 of it.
void MakeBuffRamp(const tb::CTabHandle& table);

// Builds the colour tables, cursors, colour tables 128 and 129, toolbar
// pictures and the drawing lock; a second call replaces them.
void GFX_Setup();

// Whether lines are drawn smoothed and colours with transparency (both true
// by default). The drawing layer owns them; the audio engine's preferences
// load and save them.
extern bool g_TQDrawSmoothLines;
extern bool g_TQDrawTransparencies;
