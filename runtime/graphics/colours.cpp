// Colour operations and the start-up set-up of the colour tables.
#include "runtime/graphics/colours.h"

#include "runtime/graphics/toolbar_bitmaps.h"

// These tables hold their colours only once GFX_Setup has run. PaletteColour then has the desktop
// colours in 0-31 and PCColour2 in 32-63; MyColours repeats both halves, with its own entry 1, and
// adds a ramp in 64-95.
RGBColor PaletteColour[kPaletteColourCount];
RGBColor PCColour2[kPCColour2Count];
RGBColor MyColours[kMyColoursCount];
uint8_t PCColour[16];
uint8_t GreyConvert[16];
uint8_t GreyShade[16];
PaletteHandle MainPalette;
tb::CTabHandle buffCTabHandle;
tb::CTabHandle vudaCTabHandle;
PaletteHandle buffPalHandle;
PaletteHandle vudaPalHandle;
RGBColor CurrColour{0, 0, 0};
uint8_t CurrTransparency = 255;
NTMutex* GlobalDCMutex = nullptr;

// The drawing switches; the audio engine's preferences load and save them.
bool g_TQDrawSmoothLines = true;
bool g_TQDrawTransparencies = true;

// The factor is exactly 257, so 255 becomes 65535 and GetR, GetG and GetB give back the original
// value. Channels must be 0-255: a larger one is cut to 16 bits and comes out as another colour.
RGBColor RGB(unsigned r, unsigned g, unsigned b) {
  return RGBColor{static_cast<uint16_t>(r * 65535u / 255u), static_cast<uint16_t>(g * 65535u / 255u),
                  static_cast<uint16_t>(b * 65535u / 255u)};
}
unsigned GetR(const RGBColor& c) { return c.red / 257u; }
unsigned GetG(const RGBColor& c) { return c.green / 257u; }
unsigned GetB(const RGBColor& c) { return c.blue / 257u; }

Gdiplus::Color ColorFromRGBPlus(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (g_TQDrawTransparencies) return Gdiplus::Color(CurrTransparency, r, g, b);
  // The fade toward white grows with a and with the distance of CurrTransparency from 255. With a
  // = 255 and CurrTransparency = 155, k is 25500, so channel 0 becomes 100, 200 becomes 221 and
  // 255 stays. At CurrTransparency 255 the colour is unchanged.
  int k = a * (255 - CurrTransparency);
  auto fade = [k](int c) { return static_cast<uint8_t>(c + (255 - c) * k / (255 * 255)); };
  return Gdiplus::Color(255, fade(r), fade(g), fade(b));
}

Gdiplus::Color ColorFromRGBPlus(const RGBColor& c, uint8_t a) {
  return ColorFromRGBPlus(static_cast<uint8_t>(GetR(c)), static_cast<uint8_t>(GetG(c)), static_cast<uint8_t>(GetB(c)),
                          a);
}

RGBColor GetNearestPalColor(const RGBColor& c) { return c; }

unsigned roundDiv(unsigned a, unsigned b) {
  if (b == 0) return 0;
  // Twice a needs 33 bits: work in 64 so large dividends round, not wrap.
  uint64_t q = (2ull * a) / b;
  // q counts halves, so an odd q is moved up to the next whole. For 7 / 2, q is 7, becomes 8 and
  // gives 4; for 4 / 3, q is 2 and gives 1.
  if (q & 1u) ++q;
  return static_cast<unsigned>(q / 2u);
}

void MakeBuffRamp(const tb::CTabHandle& table) {
  // A missing or short table is left untouched, since the writes below reach up to entry 239.
  if (!table || table->entries.size() < 256) return;
  table->entries[31] = RGBColor{0xC0C0, 0xC0C0, 0xC0C0};
  // Read at call time, so MyColours must be filled before this runs, as GFX_Setup does.
  const RGBColor base = MyColours[12];
  for (int i = kBuffRampFirst; i <= kBuffRampLast; ++i) {
    // Entry 32 gets 255/255, the full base colour, and entry 239 gets 48/255. The product needs
    // more than 16 bits, and dividing last keeps the precision.
    auto shade = [i](uint16_t c) { return static_cast<uint16_t>(uint32_t(c) * uint32_t(287 - i) / 255u); };
    table->entries[i] = RGBColor{shade(base.red), shade(base.green), shade(base.blue)};
  }
  // Entry values are the indices themselves: the table is indexed directly.
}

namespace {

void Set(RGBColor* table, int n, unsigned r, unsigned g, unsigned b) { table[n] = RGB(r, g, b); }

// Table A: the desktop colours, entries 0-31 of PaletteColour.
void FillDesktopColours() {
  // Entries 22, 23, 29 and 31 are not set below and keep this default value.
  for (int i = 0; i < 32; ++i) PaletteColour[i] = RGBColor{};
  Set(PaletteColour, 0, 255, 255, 255);
  Set(PaletteColour, 1, 216, 216, 216);
  Set(PaletteColour, 2, 170, 170, 170);
  Set(PaletteColour, 3, 153, 153, 153);
  Set(PaletteColour, 4, 119, 119, 119);
  Set(PaletteColour, 5, 85, 85, 85);
  Set(PaletteColour, 6, 51, 51, 51);
  Set(PaletteColour, 7, 0, 0, 0);
  Set(PaletteColour, 8, 0, 0, 128);  // until the system version is read
  Set(PaletteColour, 9, 238, 238, 0);
  Set(PaletteColour, 10, 34, 153, 34);
  Set(PaletteColour, 11, 221, 0, 0);
  Set(PaletteColour, 12, 242, 229, 218);
  Set(PaletteColour, 13, 85, 136, 0);
  Set(PaletteColour, 14, 255, 187, 0);
  Set(PaletteColour, 15, 180, 170, 250);
  Set(PaletteColour, 16, 221, 221, 221);
  PaletteColour[17] = PaletteColour[0];
  PaletteColour[18] = PaletteColour[3];
  {
    RGBColor c = PaletteColour[16];
    // Goes two thirds of the way back from white: 221 becomes (442 + 255) / 3 = 232. The channel
    // is first brought down to 0-255, the range RGB expects.
    auto lift = [](uint16_t v) { return static_cast<unsigned>((2 * (v / 257u) + 255) / 3); };
    PaletteColour[19] = RGB(lift(c.red), lift(c.green), lift(c.blue));
  }
  PaletteColour[20] = PaletteColour[7];
  PaletteColour[21] = PaletteColour[4];
  // kSystemVersion is 0x104B, so entry 30 gets 237.
  if (kSystemVersion > 0x8FF)
    Set(PaletteColour, 30, 237, 237, 237);
  else
    Set(PaletteColour, 30, 221, 221, 221);
  Set(PaletteColour, 24, 255, 255, 187);
  Set(PaletteColour, 25, 0, 187, 255);
  Set(PaletteColour, 26, 255, 0, 255);
  Set(PaletteColour, 27, 8, 85, 151);
  Set(PaletteColour, 28, 85, 85, 85);
  // The later write wins: entry 8 ends as 0, 0, 80, and the copies in MainPalette and MyColours
  // take that value.
  Set(PaletteColour, 8, 0, 0, 80);
}

// Table B.
void FillPCColour2() {
  static const uint8_t b[32][3] = {{255, 255, 255}, {192, 192, 192}, {160, 160, 160}, {160, 160, 160}, {128, 128, 128},
                                   {128, 128, 128}, {128, 128, 128}, {0, 0, 0},       {0, 0, 128},     {255, 255, 0},
                                   {0, 255, 0},     {255, 0, 0},     {237, 229, 218}, {0, 128, 0},     {128, 128, 0},
                                   {180, 170, 250}, {128, 0, 0},     {219, 139, 119}, {120, 130, 200}, {122, 105, 249},
                                   {128, 128, 128}, {64, 64, 64},    {0, 0, 0},       {0, 0, 0},       {60, 110, 255},
                                   {51, 200, 0},    {255, 153, 0},   {255, 123, 219}, {14, 14, 140},   {32, 113, 0},
                                   {160, 96, 0},    {128, 0, 128}};
  for (int i = 0; i < 32; ++i) Set(PCColour2, i, b[i][0], b[i][1], b[i][2]);
}

// The virtual screen is 32 bits deep, so it can always show 16 bits per
// pixel and the low-depth substitutions never apply.
bool ScreenHas16Bits() { return true; }

tb::CTabHandle LoadTable(int16_t id) {
  tb::CTabHandle t = tb::GetCTable(id);
  if (!t) {
    // A missing table resource: start from an empty one; every entry is
    // replaced below anyway.
    t = std::make_shared<tb::ColorTable>();
    t->id = id;
  }
  // Sets the full 256 entries whatever size the resource had, which also satisfies the size check
  // in MakeBuffRamp. MyColours must be complete by now.
  t->entries.resize(kMyColoursCount);
  for (int i = 0; i < kMyColoursCount; ++i) t->entries[i] = MyColours[i];
  return t;
}

PaletteHandle PaletteFrom(const tb::CTabHandle& t, int16_t usage) {
  auto p = std::make_shared<Palette>();
  // The entries are copied, so a later change to the table does not reach the palette.
  p->entries = t->entries;
  p->usage = usage;
  return p;
}

}  // namespace

// The order matters because each stage copies from the one before: base tables first, then
// MainPalette and MyColours, then the two colour tables, and last the palettes made from them.
void GFX_Setup() {
  FillDesktopColours();
  if (!ScreenHas16Bits()) {
    PaletteColour[12] = RGB(255, 255, 255);
    PaletteColour[27] = RGB(0, 0, 0);
    PaletteColour[28] = RGB(0, 0, 0);
  }
  FillPCColour2();
  for (int i = 0; i < 32; ++i) PaletteColour[32 + i] = PCColour2[i];

  MainPalette = std::make_shared<Palette>();
  MainPalette->usage = pmTolerant;
  MainPalette->entries.assign(PaletteColour, PaletteColour + kPaletteColourCount);

  for (auto& c : MyColours) c = RGBColor{};
  for (int i = 0; i < 32; ++i) MyColours[i] = PaletteColour[i];
  for (int i = 0; i < 32; ++i) MyColours[32 + i] = PCColour2[i];
  // Must follow the copy above. Only MyColours changes here; PaletteColour entry 1 stays 216, 216,
  // 216.
  MyColours[1] = RGB(220, 220, 214);
  // Blue climbs more slowly, so the ramp runs from black toward a light yellow: k = 31 gives 247,
  // 247, 181. It stops short of 255 because k never reaches 32.
  for (int k = 0; k < 32; ++k) MyColours[64 + k] = RGB(k * 255 / 32, k * 255 / 32, k * 187 / 32);

  for (int i = 0; i < 16; ++i) PCColour[i] = static_cast<uint8_t>(i);
  static const uint8_t greyConvert[16] = {16, 16, 16, 16, 18, 18, 18, 18, 18, 16, 18, 18, 16, 18, 18, 18};
  static const uint8_t greyShade[16] = {0, 1, 2, 3, 4, 5, 6, 7, 5, 0, 5, 5, 0, 5, 4, 3};
  std::copy(greyConvert, greyConvert + 16, GreyConvert);
  std::copy(greyShade, greyShade + 16, GreyShade);

  GFX_LoadCursors();

  buffCTabHandle.reset();
  buffCTabHandle = LoadTable(128);
  // Has to come before PaletteFrom, or buffPalHandle would hold the plain MyColours entries
  // instead of the shaded ones.
  MakeBuffRamp(buffCTabHandle);
  tb::CTabChanged(buffCTabHandle);
  buffCTabHandle->flags |= 0x4000;
  buffPalHandle = PaletteFrom(buffCTabHandle, pmCourteous);

  vudaCTabHandle.reset();
  // Table 129 gets no ramp, so it holds MyColours unchanged.
  vudaCTabHandle = LoadTable(129);
  tb::CTabChanged(vudaCTabHandle);
  vudaCTabHandle->flags |= 0x4000;
  vudaPalHandle = PaletteFrom(vudaCTabHandle, pmCourteous);

  loadToolbarButtonBitmaps();

  // Created once only. A second GFX_Setup rebuilds the tables but keeps this lock, so code already
  // using it still shares the same one.
  if (!GlobalDCMutex) NTCreateMutex(GlobalDCMutex);
}
