// Pop-ups filled from numbered strings (see string_popups.h).
#include "dialogs/string_popups.h"

#include <algorithm>
#include <vector>

#include "platform/toolbox/control.h"
#include "platform/toolbox/menu.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace {

// Turns a list or a range of string numbers into the items of a pop-up button. Both public
// functions build a vector and pass it to Fill, which empties or creates the caller's menu,
// appends one item per entry, and only then attaches it and sets the control's maximum and value.
constexpr int kStringUnits = 256;

void Fill(ControlRef popup, tb::MenuRef* menu, int16_t menuId, const std::vector<short>& strings, int value) {
  // A null control or one of another kind is left alone, and *menu with it.
  if (!popup || tb::GetControlKind(popup) != tb::ControlKind::PopupButton) return;
  if (!*menu || !tb::IsValidMenu(*menu)) *menu = tb::NewMenu(menuId, "");
  while (tb::CountMenuItems(*menu) > 0) tb::DeleteMenuItem(*menu, 1);
  for (short id : strings) {
    char16_t text[kStringUnits] = {};
    if (id != kEmptyPopupItem) UniLoadString(hInst, id, text, kStringUnits);
    // The empty entry is a line that cannot be chosen; a missing string
    // still takes its place, as a blank item.
    const std::string item = Uni_ToUTF8(text);
    tb::AppendMenuItemText(*menu, id == kEmptyPopupItem ? "-" : item.empty() ? " " : item);
  }
  tb::SetControlData(popup, 0, tb::kControlPopupButtonMenuRefTag, sizeof *menu, menu);
  // At least 1, even for an empty list.
  tb::SetControl32BitMaximum(popup, std::max<int>(1, static_cast<int>(strings.size())));
  tb::SetControl32BitValue(popup, value);
}

}  // namespace

void FillStringPopup(ControlRef popup, tb::MenuRef* menu, int16_t menuId, std::initializer_list<short> strings,
                     int value) {
  Fill(popup, menu, menuId, std::vector<short>(strings), value);
}

void FillStringPopupRange(ControlRef popup, tb::MenuRef* menu, int16_t menuId, short first, short last, int value) {
  std::vector<short> strings;
  // The int counter can pass 32767, so the loop also ends when last is the largest short.
  for (int id = first; id <= last; ++id) strings.push_back(static_cast<short>(id));
  Fill(popup, menu, menuId, strings, value);
}
