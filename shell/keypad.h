// The keypad palette of the score window: its buttons (tabs, voices, the
// layout toggle and the grid of keys), the six layouts, and what a click on
// a key turns on and off.
#pragma once

#include <cstdint>

#include "shell/toolbar.h"

constexpr int kOrvGridSize = 18, kOrvGridSizeExtended = 44;
constexpr int kPaletteButtons = 64;
// The palette window: standard and extended, pixels.
constexpr int kPaletteStandardWidth = 112, kPaletteStandardHeight = 189;
constexpr int kPaletteExtendedWidth = 336, kPaletteExtendedHeight = 112;

extern OWNTB paletteTB[kPaletteButtons], paletteexTB[kPaletteButtons];
extern int paletteTBn, paletteexTBn;
extern int CurrOrvGrid;
extern int OrvVoice;
extern bool OrvButtOn[256];

// The keypad's symbol strips (from pictures 138 and 139) and the clefs
// strip (picture 129), made at start-up and held for the program's life.
class GuiImageList;
extern GuiImageList *OrvPalette, *OrvPaletteW, *Clefs;
extern tb::PicHandle OrvPaletteP, OrvPaletteWP, ClefsP;
void LoadKeypadStrips();
void ReleaseKeypadStrips();
// Draws palette button index into the current port: the key, tab, voice or
// toggle image for its state, and a key's symbol.
void DrawKeypadButton(OWNTB* bar, int index);

// Image code and category of cell c of layout l (0 to 5).
uint8_t OrvGridImage(int layout, int cell);
uint8_t OrvGridCategory(int layout, int cell);

void AddToOwnToolBarPal(OWNTB* bar, int* count, int x, int y, int width, int height, bool toggle, int image,
                        int imageSet);
void createKeypad(bool extended);
void ShowOrvPal(int layout);
void OrvPalClicked(int index);
void SetOrvPalVoice(int voice);
void ClearOrvButts();
void PressOrvButt(int index, bool on);
bool keypadSelected(int layout);
// Offered: sets a button's image code and redraws it; a palette button's
// tooltip (strings 141 and up by layout and key; empty for keys without a
// symbol and for "Unused"), at most 80 units or bytes.
void SetOrvBmp(int index, int image);
void getOrvToolTipW(char16_t* text, int index);
void getOrvToolTipA(char* text, int index);
// The score window's key hook: a virtual key code of the numeric keypad,
// the function keys, Option-1 to 4 or Escape pressed on the palette; true
// when the key was used.
bool KeyOrvPal(int keyCode);
// Shows the properties of the selected score objects on the palette.
void setOrvKeypad();
