// The program's colour cursors and the pictures of the keypad palette and
// of the toolbar button frames, cut into image strips (image_list.h) that
// the toolbar and keypad painters draw from. GFX_Setup (colours.h) loads
// them at start-up; UseV4KeyPad chooses between the two picture sets.
#pragma once

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/picture.h"
#include "runtime/graphics/image_list.h"

using CCrsrHandle = tb::Cursor*;

// The cursors: global, resource number.
#define TW_CURSORS(X)                                                                                       \
  X(ptr_arrowhg, 110)                                                                                       \
  X(ptr_ibeam, 111) X(ptr_dbladjusth, 128) X(ptr_dbladjustv, 129) X(ptr_hand, 131) X(ptr_rotate, 132)       \
      X(ptr_adjusthv, 133) X(ptr_adjustv, 134) X(ptr_adjustd1, 136) X(ptr_adjustd2, 137) X(ptr_select, 138) \
          X(ptr_handgrab, 139) X(ptr_cross, 0) X(ptr_adjust, 141) X(ptr_adjust2, 142) X(ptr_adjust3, 143)   \
              X(ptr_adjust4, 144) X(ptr_adjusth, 155)

// Keypad strips: name, picture with UseV4KeyPad, cell width and height,
// picture without, cell width and height.
#define TW_KEYPAD_STRIPS(X)                       \
  X(Numpad_Dn, 216, 28, 28, 161, 28, 28)          \
  X(Numpad_Dn_Voice1, 217, 28, 28, 162, 28, 28)   \
  X(Numpad_Dn_Voice2, 218, 28, 28, 163, 28, 28)   \
  X(Numpad_Dn_Voice3, 277, 28, 28, 265, 28, 28)   \
  X(Numpad_Dn_Voice4, 278, 28, 28, 266, 28, 28)   \
  X(Numpad_Up, 219, 28, 28, 164, 28, 28)          \
  X(Numpad_Up_Dark, 220, 28, 28, 165, 28, 28)     \
  X(NumpadHz_Dn, 221, 56, 28, 166, 56, 28)        \
  X(NumpadHz_Dn_Voice1, 222, 56, 28, 167, 56, 28) \
  X(NumpadHz_Dn_Voice2, 223, 56, 28, 168, 56, 28) \
  X(NumpadHz_Dn_Voice3, 279, 56, 28, 263, 56, 28) \
  X(NumpadHz_Dn_Voice4, 280, 56, 28, 264, 56, 28) \
  X(NumpadHz_Up, 224, 56, 28, 169, 56, 28)        \
  X(NumpadVt_Dn_Voice1, 226, 28, 56, 171, 28, 56) \
  X(NumpadVt_Dn_Voice2, 227, 28, 56, 172, 28, 56) \
  X(NumpadVt_Dn_Voice3, 281, 28, 56, 267, 28, 56) \
  X(NumpadVt_Dn_Voice4, 282, 28, 56, 268, 28, 56) \
  X(NumpadVt_Up, 228, 28, 56, 173, 28, 56)        \
  X(Tab1_Grey, 229, 22, 25, 174, 20, 18)          \
  X(Tab1_Light, 230, 22, 25, 175, 20, 18)         \
  X(Tab1_On, 231, 22, 25, 176, 20, 18)            \
  X(Tab2_Grey, 232, 22, 25, 177, 20, 18)          \
  X(Tab2_Light, 233, 22, 25, 178, 20, 18)         \
  X(Tab2_On, 234, 22, 25, 179, 20, 18)            \
  X(Tab3_Grey, 235, 22, 25, 180, 20, 18)          \
  X(Tab3_Light, 236, 22, 25, 181, 20, 18)         \
  X(Tab3_On, 237, 22, 25, 182, 20, 18)            \
  X(Tab4_Grey, 238, 22, 25, 183, 20, 18)          \
  X(Tab4_Light, 239, 22, 25, 184, 20, 18)         \
  X(Tab4_On, 240, 22, 25, 185, 20, 18)            \
  X(Tab5_Grey, 241, 22, 25, 186, 20, 18)          \
  X(Tab5_Light, 242, 22, 25, 187, 20, 18)         \
  X(Tab5_On, 243, 22, 25, 188, 20, 18)            \
  X(Voice1_Off, 244, 22, 24, 189, 20, 18)         \
  X(Voice1_On, 245, 22, 24, 190, 20, 18)          \
  X(Voice2_Off, 246, 20, 24, 191, 20, 18)         \
  X(Voice2_On, 247, 20, 24, 192, 20, 18)          \
  X(Voice3_Off, 273, 20, 24, 269, 20, 18)         \
  X(Voice3_On, 274, 20, 24, 270, 20, 18)          \
  X(Voice4_Off, 275, 20, 24, 271, 20, 18)         \
  X(Voice4_On, 276, 20, 24, 272, 20, 18)          \
  X(AllVoices_Off, 248, 28, 24, 193, 20, 18)      \
  X(AllVoices_On, 249, 28, 24, 194, 20, 18)       \
  X(KeypadLayoutToggle, 284, 9, 9, 283, 9, 9)

// Button frame pieces: name, picture with UseV4KeyPad, picture without,
// mask picture (0: none), cell width and height.
#define TW_FRAME_STRIPS(X)                   \
  X(Button_Left, 251, 196, 206, 2, 22)       \
  X(Button_Right, 252, 197, 207, 2, 22)      \
  X(Button_Middle, 253, 198, 0, 1, 22)       \
  X(Button_MidLeft, 254, 199, 209, 1, 22)    \
  X(Button_MidRight, 255, 200, 210, 1, 22)   \
  X(Button_Left_In, 256, 201, 211, 2, 22)    \
  X(Button_Right_In, 257, 202, 212, 2, 22)   \
  X(Button_Middle_In, 258, 203, 0, 1, 22)    \
  X(Button_MidLeft_In, 259, 204, 214, 1, 22) \
  X(Button_MidRight_In, 260, 205, 215, 1, 22)

#define TW_DECLARE_CURSOR(name, id) extern CCrsrHandle name;
TW_CURSORS(TW_DECLARE_CURSOR)
#undef TW_DECLARE_CURSOR
#define TW_DECLARE_STRIP(name, ...) \
  extern tb::PicHandle name##P;     \
  extern GuiImageList* name;
TW_KEYPAD_STRIPS(TW_DECLARE_STRIP)
TW_FRAME_STRIPS(TW_DECLARE_STRIP)
#undef TW_DECLARE_STRIP
#define TW_DECLARE_MASK(name, v4, old, mask, w, h) extern tb::PicHandle name##_MaskP;
TW_FRAME_STRIPS(TW_DECLARE_MASK)
#undef TW_DECLARE_MASK

// The system arrow.
inline constexpr CCrsrHandle ptr_default = nullptr;
inline constexpr int kCrossCursorV4 = 140;
inline constexpr int kCrossCursorOld = 130;

// True at start; the shell's preferences set it (false by default).
extern bool UseV4KeyPad;

// Loads the cursors (step 7 of GFX_Setup): a missing one stays null and
// shows as the arrow.
void GFX_LoadCursors();
// Releases earlier pictures and strips, then loads the chosen set.
void loadToolbarButtonBitmaps();
void GFX_SetPtr(CCrsrHandle cursor);
void GFX_SetDefaultPtr();
// The resource number a cursor was loaded from (0 for none), for callers
// and tests that ask which cursor a handle is.
int GFX_CursorResource(CCrsrHandle cursor);
