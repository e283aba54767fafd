// Pop-up menus of the score dialogs filled from numbered strings: the
// chord diagram's note names and chord types, the text styles of the text
// and find-and-replace dialogs. Each pop-up keeps one menu of its own for
// the life of the program, refilled at every opening. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/dialog_items.h"

// An entry of a pop-up: a numbered string, or an empty item (0), shown as
// a dividing line.
inline constexpr short kEmptyPopupItem = 0;

// Fills popup with the texts of the strings, in order, through the menu
// kept in *menu (made with menuId when missing); its maximum becomes the
// count of entries and its value value (1-based).
void FillStringPopup(ControlRef popup, tb::MenuRef* menu, int16_t menuId, std::initializer_list<short> strings,
                     int value);
// The same for the strings first to last.
void FillStringPopupRange(ControlRef popup, tb::MenuRef* menu, int16_t menuId, short first, short last, int value);
