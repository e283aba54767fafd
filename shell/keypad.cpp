// The keypad palette: buttons, layouts and the exclusion of keys that
// cannot be on together. What a key does to the score is the score
// editor's (DoOrvEdit).
#include "shell/keypad.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <thread>

#include "FileExporting/score_playback.h"
#include "runtime/errors.h"
#include "runtime/graphics/graphics_resources.h"
#include "runtime/graphics/image_list.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/performance_mode.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "shell/preferences.h"
#include "shell/shell.h"
#include "shell/window_handlers.h"

// Runs a palette of note-entry buttons kept in two arrays, one for the standard size and one for
// the extended, with CurrOrvGrid deciding which is live. Both share one index scheme: 0 to 4 are
// layout tabs, 5 to 8 voices, 9 the size toggle, and 10 onwards the grid keys. Which symbols are
// on is held by image number in OrvButtOn, so it outlives a change of layout, and ShowOrvPal
// derives the key states from it. KeyOrvPal changes a button's state and passes it to
// OrvPalClicked, which applies the exclusions and hands the key to DoOrvEdit. ShowOrvPal must have
// run once before keystrokes are accepted, because CurrOrvGrid starts at -1.
GuiImageList *OrvPalette = nullptr, *OrvPaletteW = nullptr, *Clefs = nullptr;
tb::PicHandle OrvPaletteP = nullptr, OrvPaletteWP = nullptr, ClefsP = nullptr;
// A button's state is 0 when off, 6 when on, 2 during a momentary press and 3 when it cannot be
// used.
OWNTB paletteTB[kPaletteButtons], paletteexTB[kPaletteButtons];
int paletteTBn = 0, paletteexTBn = 0;
int CurrOrvGrid = -1;
int OrvVoice = -1;
// Indexed by image number, not by key, so a symbol found in several layouts has one flag: image 5
// sits in layouts 0 and 1 and is on in both or neither.
bool OrvButtOn[256];

namespace {

constexpr int kFlashMilliseconds = 50;  // the Enter-position key's flash
constexpr int kOrvPalettePicture = 138, kOrvPaletteWPicture = 139, kClefsPicture = 129;
constexpr int kCell = 18, kWideCell = 36;               // pixels of the symbol strips' cells
constexpr int kClefWidth = 23, kClefHeight = 58;        // pixels
// The wide blank is the same cell number in the wide strip, 128 + 18 = 146.
constexpr int kBlankImage = 18, kBlankWideImage = 146;  // keys without a symbol
constexpr int kOrvTooltipUnits = 80;
constexpr int kVirtualCommand = 55, kVirtualShift = 56, kVirtualOption = 58, kVirtualControl = 59, kVirtualEscape = 53;

// An image of 128 or more is cell image - 128 of the wide strip. The category groups symbols that
// exclude each other, and 9 marks a key that ShowOrvPal disables.
struct Cell {
  uint8_t image, category;
};

// Cell c belongs to button 10 + c, so the order must match the one in which createKeypad adds the
// keys. Cell 15 is the tall key and cell 16 the wide one, which is why the images from 128 up
// stand at cell 16 in these layouts.
const Cell kStandard[5][kOrvGridSize] = {
    {{16, 8},
     {6, 0},
     {8, 0},
     {7, 0},
     {14, 4},
     {13, 4},
     {12, 4},
     {81, 0},
     {0, 1},
     {3, 1},
     {4, 1},
     {80, 0},
     {74, 1},
     {2, 1},
     {1, 1},
     {29, 0},
     {128, 0},
     {5, 3}},
    {{16, 8},
     {87, 9},
     {51, 9},
     {52, 9},
     {76, 9},
     {54, 1},
     {55, 9},
     {81, 0},
     {57, 1},
     {56, 1},
     {75, 9},
     {80, 0},
     {5, 3},
     {59, 3},
     {58, 3},
     {73, 9},
     {134, 1},
     {18, 9}},
    {{16, 8},
     {60, 9},
     {63, 2},
     {18, 9},
     {61, 2},
     {62, 2},
     {18, 9},
     {81, 0},
     {64, 9},
     {65, 9},
     {18, 9},
     {80, 0},
     {66, 9},
     {67, 9},
     {68, 9},
     {18, 9},
     {146, 9},
     {69, 0}},
    {{16, 8},
     {6, 0},
     {8, 0},
     {7, 0},
     {31, 9},
     {32, 0},
     {33, 0},
     {81, 0},
     {34, 0},
     {35, 0},
     {36, 0},
     {80, 0},
     {9, 0},
     {37, 9},
     {38, 9},
     {18, 9},
     {131, 8},
     {39, 0}},
    {{16, 8},
     {40, 4},
     {41, 4},
     {18, 9},
     {14, 4},
     {13, 4},
     {12, 4},
     {81, 0},
     {42, 4},
     {43, 9},
     {44, 9},
     {80, 0},
     {45, 4},
     {46, 9},
     {47, 9},
     {18, 9},
     {132, 4},
     {48, 9}},
};
// Categories are per table: images 87, 73 and 51 are disabled (9) in the standard layouts but
// usable (0) here.
const Cell kExtended[kOrvGridSizeExtended] = {
    {16, 8},  {6, 0},   {8, 0},  {7, 0},   {9, 0},  {34, 0}, {35, 0}, {36, 0}, {32, 0}, {33, 0}, {39, 0},
    {131, 8}, {14, 4},  {13, 4}, {12, 4},  {40, 4}, {41, 4}, {42, 4}, {45, 4}, {18, 9}, {18, 9}, {18, 9},
    {54, 1},  {134, 1}, {4, 1},  {3, 1},   {0, 1},  {1, 1},  {2, 1},  {74, 1}, {57, 1}, {56, 1}, {5, 3},
    {59, 3},  {58, 3},  {29, 0}, {128, 0}, {63, 2}, {61, 2}, {62, 2}, {69, 0}, {87, 0}, {73, 0}, {51, 0}};

// Layout 5 is the extended table. Nothing is range-checked, so callers must pass a layout from 0
// to 5 and a cell within that layout's grid.
const Cell& CellOf(int layout, int cell) { return layout == 5 ? kExtended[cell] : kStandard[layout][cell]; }

// Before a first layout is shown CurrOrvGrid is -1, which counts as standard.
bool Extended() { return CurrOrvGrid >= 5; }
OWNTB* Bar() { return Extended() ? paletteexTB : paletteTB; }
int BarCount() { return Extended() ? paletteexTBn : paletteTBn; }
int GridSize() { return Extended() ? kOrvGridSizeExtended : kOrvGridSize; }

// Does nothing without a window, so states may be changed before the palette is opened.
void Redraw(int index) {
  if (!IsNoWindow(paletteWin)) DrawButton(paletteWin, Bar(), index);
}

// Tabs, voices and the size toggle get 9, as does every button before a layout is chosen, so they
// take no part in the exclusions.
uint8_t CategoryOfKey(int index) {
  int cell = index - 10;
  if (cell < 0 || cell >= GridSize() || CurrOrvGrid < 0) return 9;
  return CellOf(CurrOrvGrid, cell).category;
}

void ClearFlags(std::initializer_list<int> images) {
  for (int i : images) OrvButtOn[i] = false;
}

// The flags of the symbols that cannot be on with a key of this category.
void ClearExclusionSet(uint8_t category, int image) {
  // Works on flags rather than buttons, so it also reaches symbols of layouts not on show: image 3
  // pressed in layout 0 turns off 57, which is in layout 1. It may clear the pressed key's own
  // flag too, so the caller must set that flag afterwards.
  switch (category) {
    case 0:
      // Category 0 symbols can be on together; these only exclude image 131, the counterpart of
      // the list under category 8.
      if ((image >= 6 && image <= 9) || (image >= 32 && image <= 36) || image == 39) OrvButtOn[131] = false;
      break;
    case 1:
      ClearFlags({54, 4, 3, 0, 1, 2, 74, 57, 56, 134});
      if (image == 134) OrvButtOn[128] = false;
      break;
    case 2: ClearFlags({61, 62, 63, 129}); break;
    case 3: ClearFlags({5, 59, 58}); break;
    case 4: ClearFlags({40, 41, 14, 13, 12, 42, 45, 132}); break;
    case 8:
      if (image == 131) ClearFlags({6, 8, 7, 32, 33, 34, 35, 36, 9, 39});
      break;
    default: break;
  }
}

}  // namespace

// Strips already loaded are skipped, so repeated calls are harmless. A picture that cannot be
// found leaves its list null and is tried again on the next call.
void LoadKeypadStrips() {
  // The members are references, so the loop assigns the global pointers themselves.
  struct Strip {
    GuiImageList*& list;
    tb::PicHandle& picture;
    int id, width, height;
  } strips[] = {{OrvPalette, OrvPaletteP, kOrvPalettePicture, kCell, kCell},
                {OrvPaletteW, OrvPaletteWP, kOrvPaletteWPicture, kWideCell, kCell},
                {Clefs, ClefsP, kClefsPicture, kClefWidth, kClefHeight}};
  for (Strip& strip : strips) {
    if (strip.list) continue;
    strip.picture = GetPicture(strip.id);
    if (!strip.picture) continue;
    strip.list = new GuiImageList(strip.width, strip.height);
    strip.list->AddBitmap(strip.picture);
  }
}

// The pointers are nulled so that DrawGridKey leaves out the symbols and LoadKeypadStrips can load
// them again.
void ReleaseKeypadStrips() {
  for (GuiImageList** list : {&OrvPalette, &OrvPaletteW, &Clefs}) {
    delete *list;
    *list = nullptr;
  }
  for (tb::PicHandle* picture : {&OrvPaletteP, &OrvPaletteWP, &ClefsP}) {
    ReleaseResource(*picture);
    *picture = nullptr;
  }
}

namespace {

// A voice of -1, before any is chosen, takes the first voice's image.
GuiImageList* VoiceImage(GuiImageList* v1, GuiImageList* v2, GuiImageList* v3, GuiImageList* v4) {
  switch (OrvVoice) {
    case 1: return v2;
    case 2: return v3;
    case 3: return v4;
    default: return v1;
  }
}

// Extended rows are 12 keys wide from button 10, so 22 to 33 is the second row and 46 to 53 the
// short fourth. In the standard grid these are the top row and the right-hand keys 17 and 21.
bool DarkKey(bool extended, int index) {
  if (extended) return (index >= 22 && index <= 33) || (index >= 46 && index <= 53);
  return (index >= 10 && index <= 13) || index == 17 || index == 21;
}

// Draws the key face first and the symbol over it. A lit face takes the colour of the current
// voice, so lit keys need redrawing when OrvVoice changes.
void DrawGridKey(const OWNTB& b, int index, bool extended) {
  const bool on = b.state == 6 || b.state == 2;
  const bool tall = !extended && index == 25;
  const bool wide = !extended && index == 26;
  GuiImageList* key = nullptr;
  if (tall)
    key = on ? VoiceImage(NumpadVt_Dn_Voice1, NumpadVt_Dn_Voice2, NumpadVt_Dn_Voice3, NumpadVt_Dn_Voice4) : NumpadVt_Up;
  else if (wide)
    key = on ? VoiceImage(NumpadHz_Dn_Voice1, NumpadHz_Dn_Voice2, NumpadHz_Dn_Voice3, NumpadHz_Dn_Voice4) : NumpadHz_Up;
  else if (on)
    key = VoiceImage(Numpad_Dn_Voice1, Numpad_Dn_Voice2, Numpad_Dn_Voice3, Numpad_Dn_Voice4);
  else
    key = DarkKey(extended, index) ? Numpad_Up_Dark : Numpad_Up;
  if (key) key->Draw(0, b.x, b.y);
  // Disabled and blank keys show the bare face.
  if (b.state == 3 || b.image == kBlankImage || b.image == kBlankWideImage || b.image < 0) return;
  // The stored sizes are one less than the real ones, so 1 is added back before centring: on a
  // 28-pixel key an 18-pixel symbol starts (28 - 18) / 2 = 5 pixels in.
  const int w = b.width + 1, h = b.height + 1;
  if (b.image >= 128) {
    // On the 56-pixel key the symbol starts (56 - 36) / 2 - 1 = 9 pixels in. On a 28-pixel
    // extended key the offset is -5, so the cell overlaps the neighbouring keys.
    if (OrvPaletteW) OrvPaletteW->Draw(b.image - 128, b.x + (w - kWideCell) / 2 - 1, b.y + (h - kCell) / 2);
  } else if (OrvPalette) {
    OrvPalette->Draw(b.image, b.x + (w - kCell) / 2, b.y + (h - kCell) / 2);
  }
}

}  // namespace

void DrawKeypadButton(OWNTB* bar, int index) {
  const OWNTB& b = bar[index];
  // Judged by the array passed in, not by CurrOrvGrid, so the drawing fits the bar even while the
  // layout is changing.
  const bool extended = bar == paletteexTB;
  GuiImageList* image = nullptr;
  if (index <= 4) {
    // The tables hold the addresses of the global pointers, so images loaded after the first call
    // are still found.
    static GuiImageList** const on[] = {&Tab1_On, &Tab2_On, &Tab3_On, &Tab4_On, &Tab5_On};
    static GuiImageList** const light[] = {&Tab1_Light, &Tab2_Light, &Tab3_Light, &Tab4_Light, &Tab5_Light};
    static GuiImageList** const grey[] = {&Tab1_Grey, &Tab2_Grey, &Tab3_Grey, &Tab4_Grey, &Tab5_Grey};
    // A tab that is not current is lit lightly when its layout contains a symbol that is on.
    image = b.state == 6 ? *on[index] : keypadSelected(index) ? *light[index] : *grey[index];
  } else if (index <= 8) {
    static GuiImageList** const on[] = {&Voice1_On, &Voice2_On, &Voice3_On, &Voice4_On};
    static GuiImageList** const off[] = {&Voice1_Off, &Voice2_Off, &Voice3_Off, &Voice4_Off};
    image = b.state == 3 ? AllVoices_Off : b.state == 6 ? *on[index - 5] : *off[index - 5];
  } else if (index == 9) {
    image = KeypadLayoutToggle;
  } else {
    DrawGridKey(b, index, extended);
    return;
  }
  if (image) image->Draw(0, b.x, b.y);
}

void SetOrvBmp(int index, int image) {
  if (index < 0 || index >= BarCount()) return;
  Bar()[index].image = image;
  WindowDrawLock lock;
  Redraw(index);
}

// The buffer must hold kOrvTooltipUnits units. It is emptied first, so every early return leaves
// an empty tooltip.
void getOrvToolTipW(char16_t* text, int index) {
  static const int kBase[5] = {141, 166, 183, 200, 217};  // tooltip strings by layout
  text[0] = 0;
  if (index < 0 || index >= BarCount()) return;
  const OWNTB& b = Bar()[index];
  if (index < 10) {
    UniLoadString(0, short(141 + index), text, kOrvTooltipUnits);
  } else {
    if (b.state == 3 || b.image == kBlankImage || b.image == kBlankWideImage) return;
    int layout = CurrOrvGrid, key = index;
    // The strings are numbered by standard layout, so an extended key is looked up by its symbol.
    // Image 9 is first found in layout 3 at cell 12, giving key 22 and string 200 + 22 = 222.
    if (Extended()) {
      // The first standard key with the same symbol names it.
      layout = -1;
      for (int l = 0; l < 5 && layout < 0; ++l)
        for (int cell = 0; cell < kOrvGridSize; ++cell)
          if (OrvGridImage(l, cell) == b.image) {
            layout = l;
            key = 10 + cell;
            break;
          }
      if (layout < 0) return;
    }
    if (layout < 0 || layout > 4) return;
    UniLoadString(0, short(kBase[layout] + key), text, kOrvTooltipUnits);
  }
  // A string reading "Unused" stands for no tooltip.
  if (std::u16string(text) == u"Unused") text[0] = 0;
}

// The buffer must hold kOrvTooltipUnits bytes; longer UTF-8 text is cut to 79 bytes and the
// terminator.
void getOrvToolTipA(char* text, int index) {
  char16_t wide[kOrvTooltipUnits] = {};
  getOrvToolTipW(wide, index);
  const std::string utf8 = Uni_ToUTF8(wide);
  const size_t n = std::min<size_t>(utf8.size(), kOrvTooltipUnits - 1);
  std::copy_n(utf8.begin(), n, text);
  text[n] = 0;
}

uint8_t OrvGridImage(int layout, int cell) { return CellOf(layout, cell).image; }
uint8_t OrvGridCategory(int layout, int cell) { return CellOf(layout, cell).category; }

void AddToOwnToolBarPal(OWNTB* bar, int* count, int x, int y, int width, int height, bool toggle, int image,
                        int imageSet) {
  // A full bar drops the button silently.
  if (*count >= kPaletteButtons) return;
  OWNTB& b = bar[(*count)++];
  b = OWNTB{};
  b.x = x;
  b.y = y;
  // The extent is stored as the distance to the last pixel; DrawGridKey adds the 1 back.
  b.width = width - 1;
  b.height = height - 1;
  b.beside = 1;
  // KeyOrvPal flips a button of kind 2 between on and off, and shows one of kind 1 as pressed only
  // briefly.
  b.kind = toggle ? 2 : 1;
  b.groupPosition = 1;
  b.groupSize = 1;
  b.image = image;
  b.imageSet = imageSet;
}

// Empties both bars and fills one, so the other has a count of 0. The order of the calls fixes the
// button indices used throughout, so a button cannot be inserted or moved without changing them.
void createKeypad(bool extended) {
  paletteTBn = 0;
  if (!extended) {
    for (int i = 0; i < 5; ++i) AddToOwnToolBarPal(paletteTB, &paletteTBn, 6 + 20 * i, 2, 20, 18, true, 256 + i, 16);
    for (int i = 0; i < 4; ++i) AddToOwnToolBarPal(paletteTB, &paletteTBn, 6 + 20 * i, 169, 20, 18, true, 512 + i, 16);
    AddToOwnToolBarPal(paletteTB, &paletteTBn, 103, 180, 9, 9, false, 517, 16);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col)
        AddToOwnToolBarPal(paletteTB, &paletteTBn, 28 * col, 25 + 28 * row, 28, 28, true, 18, 19);
    for (int col = 0; col < 3; ++col) AddToOwnToolBarPal(paletteTB, &paletteTBn, 28 * col, 109, 28, 28, true, 18, 19);
    // Buttons 25 to 27 fill the rest of the block: 25 spans two rows at the right, 26 two columns
    // at the bottom left, and 27 the gap between them.
    AddToOwnToolBarPal(paletteTB, &paletteTBn, 84, 109, 28, 56, true, 18, 19);
    AddToOwnToolBarPal(paletteTB, &paletteTBn, 0, 137, 56, 28, true, 18, 19);
    AddToOwnToolBarPal(paletteTB, &paletteTBn, 56, 137, 28, 28, true, 18, 19);
  }
  paletteexTBn = 0;
  if (extended) {
    // The extended palette has no visible tabs; they are placed above its top edge so that the
    // voices still begin at index 5.
    for (int i = 0; i < 5; ++i)
      AddToOwnToolBarPal(paletteexTB, &paletteexTBn, 1 + 22 * i, -100, 22, 25, true, 256 + i, 16);
    for (int i = 0; i < 4; ++i)
      AddToOwnToolBarPal(paletteexTB, &paletteexTBn, 236 + 20 * i, 93, 20, 18, true, 512 + i, 16);
    AddToOwnToolBarPal(paletteexTB, &paletteexTBn, 327, 103, 9, 9, false, 517, 16);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 12; ++col)
        AddToOwnToolBarPal(paletteexTB, &paletteexTBn, 28 * col, 28 * row, 28, 28, true, 18, 19);
    for (int col = 0; col < 8; ++col)
      AddToOwnToolBarPal(paletteexTB, &paletteexTBn, 28 * col, 84, 28, 28, true, 18, 19);
  }
}

void ShowOrvPal(int layout) {
  if (layout < 0 || layout > 5) return;
  // Done while CurrOrvGrid still names the old layout, so it releases the tabs of the bar being
  // left.
  for (int i = 0; i < 5; ++i) PressOrvButt(i, false);
  const bool toExtended = layout == 5;
  // The buttons are rebuilt only when the palette size changes or on the first call; between
  // standard layouts only their images and states are replaced.
  if (toExtended != Extended() || CurrOrvGrid < 0) {
    const int width = toExtended ? kPaletteExtendedWidth : kPaletteStandardWidth;
    const int height = toExtended ? kPaletteExtendedHeight : kPaletteStandardHeight;
    if (WindowExists(paletteWin)) {
      ResizeFloatingToolWindow(&paletteToolWin, width, height);
      SetFloatingToolWindowPos(&paletteToolWin);  // placed again for its new size
      Window_ForceWholeRedraw(paletteWin);
    } else {
      // Without a window the size is just recorded in paletteToolWin.
      paletteToolWin.width = width;
      paletteToolWin.height = height;
    }
    // Bar() still returns the old bar here, so the new one has to be picked by toExtended until
    // CurrOrvGrid is assigned.
    createKeypad(toExtended);
    // The rebuilt buttons start off: the chosen voice stays shown.
    if (OrvVoice >= 0) (toExtended ? paletteexTB : paletteTB)[5 + OrvVoice].state = 6;
  }
  CurrOrvGrid = layout;
  if (!toExtended) PressOrvButt(layout, true);
  OWNTB* bar = Bar();
  for (int cell = 0; cell < GridSize(); ++cell) {
    OWNTB& key = bar[10 + cell];
    const Cell& c = CellOf(layout, cell);
    key.image = c.image;
    // Every key gets a new state on each call, so one disabled in the last layout becomes usable
    // again if this layout has a symbol there.
    if (c.category == 9) {
      key.state = 3;
      key.imageSet = 16;
    } else {
      key.imageSet = 19;
      // Cell 0 is the Enter-position key, which is never shown as on.
      key.state = (cell != 0 && OrvButtOn[c.image]) ? 6 : 0;
    }
    Redraw(10 + cell);
  }
  // The first layout shown also selects the first voice.
  if (OrvVoice == -1) {
    OrvVoice = 0;
    bar[5].state = 6;
    Redraw(5);
  }
}

void PressOrvButt(int index, bool on) {
  if (index < 0 || index > 4 || index >= BarCount()) return;
  Bar()[index].state = on ? 6 : 0;
  Redraw(index);
}

// Changes the states and OrvVoice but draws nothing.
void SetOrvPalVoice(int voice) {
  if (voice < 0 || voice > 3 || BarCount() < 9) return;
  for (int i = 5; i <= 8; ++i) Bar()[i].state = (i == 5 + voice) ? 6 : 0;
  OrvVoice = voice;
}

// Starts at 11, leaving the Enter-position key alone. The flags in OrvButtOn stay set, so a later
// ShowOrvPal lights the same keys again.
void ClearOrvButts() {
  OWNTB* bar = Bar();
  for (int i = 11; i < BarCount(); ++i)
    if (bar[i].state == 6) {
      bar[i].state = 0;
      Redraw(i);
    }
}

// A symbol counts for every layout that contains it: with image 6 on, both layout 0 and layout 3
// are selected.
bool keypadSelected(int layout) {
  const int n = layout == 5 ? kOrvGridSizeExtended : kOrvGridSize;
  for (int cell = 0; cell < n; ++cell)
    if (OrvButtOn[CellOf(layout, cell).image]) return true;
  return false;
}

// Expects the button's state to have been changed already, as KeyOrvPal does; for a grid key that
// state becomes the symbol's flag.
void OrvPalClicked(int index) {
  OWNTB* bar = Bar();
  const int n = BarCount();
  if (index < 0 || index >= n) return;
  if (index <= 4) {
    ShowOrvPal(index);
    return;
  }
  // In the standard grid these two keys change the layout: 17 returns to layout 0 and 21 steps on,
  // wrapping from 4 to (4 + 1) % 5 = 0. Their state is reset since they act as presses. In the
  // extended grid the same indices are ordinary symbols.
  if (!Extended() && (index == 17 || index == 21)) {
    ShowOrvPal(index == 17 ? 0 : (CurrOrvGrid + 1) % 5);
    Bar()[index].state = 0;
    Redraw(index);
    return;
  }
  if (index == 9) {
    g_ExtendedPalette = !g_ExtendedPalette;
    ShowOrvPal(g_ExtendedPalette ? 5 : 0);
    saveChoices();
    return;
  }
  {
    WindowDrawLock lock;
    if (index > 9) {
      const uint8_t c = CategoryOfKey(index);
      if (c <= 8) {
        for (int k = 10; k < n; ++k) {
          if (k == index || bar[k].state != 6) continue;
          const uint8_t other = CategoryOfKey(k);
          // A category 8 key cannot be on with any other, and the remaining categories exclude
          // only their own members, except 0, whose keys combine freely. Turning on image 14
          // therefore releases 13, both being category 4, but leaves image 6 on.
          if (c == 8 || other == 8 || (c != 0 && other == c)) {
            bar[k].state = 0;
            OrvButtOn[bar[k].image & 0xFF] = false;
            Redraw(k);
          }
        }
      }
      if (index == 10) {
        // The Enter-position key flashes: it is a press, not a state.
        bar[10].state = 6;
        Redraw(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(kFlashMilliseconds));
        bar[10].state = 0;
        Redraw(10);
      }
    } else if (index >= 5 && index <= 8 && index - 5 != OrvVoice) {
      SetOrvPalVoice(index - 5);
      // The grid is shown again because lit keys carry the voice's colour.
      ShowOrvPal(CurrOrvGrid);
    }
  }
  // Read before the edit, so the refresh at the end depends on the selection as it was when the
  // click arrived.
  const bool selected = editrectn >= 0 || nedmults != 0;
  if (index == 10) {
    if (selected) {
      // With a selection, a second press of the Enter-position key while placing only cancels the
      // placing.
      if (placeobject) {
        placeobject = false;
      } else {
        PlaceObject();
        OrvAdjust = true;
        OrvMode = CurrOrvGrid;
        OrvCreate = false;
      }
    } else {
      // Without a selection the first press clears the symbols that are on; drawObjectSel is
      // called only if there were none.
      bool any = false;
      for (bool& on : OrvButtOn) {
        any = any || on;
        on = false;
      }
      if (!any) drawObjectSel();
      menuicon = 0;
      placeobject = false;
    }
  } else if (index > 8) {
    if (index > 10) {
      // The order matters: the exclusion set can include the pressed symbol, so its flag is
      // written from the button state only after the clearing.
      ClearExclusionSet(CategoryOfKey(index), bar[index].image);
      OrvButtOn[bar[index].image & 0xFF] = bar[index].state == 6;
    }
    DoOrvEdit(CurrOrvGrid, index);
  }
  if (selected) setOrvKeypad();
  // The light face of a tab depends on OrvButtOn, which may have changed for layouts not on show.
  for (int tab = 0; tab < 5; ++tab) Redraw(tab);
}

// Returns true when the keystroke has been used up and false when the caller may still handle it.
bool KeyOrvPal(int keyCode) {
  if (scoreIsBeingDragged() || CurrOrvGrid < 0) return false;
  const bool command = Kbd_KeyDown(kVirtualCommand), shift = Kbd_KeyDown(kVirtualShift),
             option = Kbd_KeyDown(kVirtualOption), control = Kbd_KeyDown(kVirtualControl);
  const bool plain = !command && !shift && !option && !control;
  // Keys marked needsPlain work only with no modifier held; the others work with any.
  struct KeyButton {
    int key, button;
    bool needsPlain;
  };
  static const KeyButton keys[] = {
      {81, 11, false}, {75, 12, false}, {67, 13, false}, {89, 14, true},  {91, 15, true},  {92, 16, true},
      {78, 17, true},  {86, 18, true},  {87, 19, true},  {88, 20, true},  {69, 21, true},  {83, 22, true},
      {84, 23, true},  {85, 24, true},  {76, 25, false}, {82, 26, true},  {65, 27, true},  {71, 10, false},
      {99, 0, false},  {100, 1, false}, {101, 2, false}, {109, 3, false}, {103, 4, false}, {111, 4, false},
  };
  int button = -1;
  const bool escape = keyCode == kVirtualEscape;
  // With Option, the four codes map to the voice buttons: 19 gives 5 + 1 = 6, the second voice.
  if (keyCode >= 18 && keyCode <= 21 && option)
    button = 5 + (keyCode - 18);
  else if (keyCode == 47 && command)
    button = 10;
  else if (!escape)
    for (const KeyButton& k : keys)
      if (k.key == keyCode && (!k.needsPlain || plain)) button = k.button;
  // The extended palette takes only the voice keys and Escape from the keyboard.
  if (Extended() && !escape && (button < 5 || button > 8)) return false;
  if (escape) {
    // Escape is left to others during performance mode or playback, whereas a key with a button is
    // swallowed then without effect.
    if (g_PerformanceMode || PlayingMIDI(false)) return false;
    if (placeobject) {
      placeobject = false;
    } else {
      redrawMultStaves();
      drawObjectSel();
      menuicon = 0;
    }
    setOrvKeypad();
    return true;
  }
  if (button < 0 || button >= BarCount()) return false;
  OWNTB* bar = Bar();
  if (bar[button].state == 3) return false;
  // A tab or voice that is already on is not pressed again while a single item is selected.
  if (button <= 9 && bar[button].state == 6 && editrectn >= 0 && nedmults == 0) return false;
  if (button == 10 && bar[10].state == 6) {
    placeobject = false;
    return false;
  }
  if (g_PerformanceMode || PlayingMIDI(false)) return true;
  {
    WindowDrawLock lock;
    // The state has to change before OrvPalClicked is called, which reads it to decide whether the
    // symbol goes on or off.
    if (bar[button].kind == 2) {
      bar[button].state = bar[button].state == 6 ? 0 : 6;
    } else {
      bar[button].state = 2;
      Redraw(button);
      bar[button].state = 0;
    }
    Redraw(button);
  }
  OrvPalClicked(button);
  return true;
}

// Clears every button state and symbol flag first. ShowOrvPal must follow, since the wipe also
// released the current tab and the keys have yet to be redrawn.
void setOrvKeypad() {
  OWNTB* bar = Bar();
  for (int i = 0; i < BarCount(); ++i)
    if (bar[i].state == 6) bar[i].state = 0;
  for (bool& on : OrvButtOn) on = false;
  // The score editor's selection decides which symbols show as on; with
  // no selected note or rest the current layout shows with voice 1.
  if (editrectn < 0 && nedmults == 0) {
    if (CurrOrvGrid >= 0) ShowOrvPal(CurrOrvGrid);
    // Comes after ShowOrvPal so that it acts on the bar that is now current.
    SetOrvPalVoice(0);
    placeobject = false;
    return;
  }
  if (CurrOrvGrid >= 0) ShowOrvPal(CurrOrvGrid);
}
