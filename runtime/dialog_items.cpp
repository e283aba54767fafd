// Dialog items, controls and menus (see dialog_items.h).
#include "runtime/dialog_items.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/runtime_calls.h"
#include "runtime/text.h"
#include "runtime/windows.h"

DialogRef prefsDlg = nullptr;
DialogRef zoomDlg = nullptr;
DialogRef dpiDlg = nullptr, scannameDlg = nullptr, pdfpasswordDlg = nullptr, pdfpagerangeDlg = nullptr;
ControlRef currpageIcon = nullptr;
ControlRef numpagesIcon = nullptr;
int currPrefsPane = 0;
// Added to a pane's control number to get its item in prefsDlg: were it 6, control 2 would be item
// 8.
int origNPrefItems = 0;
bool g_TQApplicationActive = true;
bool usingSysX = true;

namespace {

constexpr uint32_t kTagText = tb::FourCC("text");
constexpr uint32_t kTagCFString = tb::FourCC("cfst");
constexpr int kMax8BitItemText = 255;   // characters of an old item's text
constexpr int kIconTextCapacity = 256;  // Icon_GetText
constexpr int kMenuTextCapacity = 512;  // SetMenuText's string
constexpr int kPrefPlaces = 64;         // check values per pane
constexpr int kPrefPanes = 3;
constexpr int kMenuCommandBase = 12800;  // commands below name whole menus
constexpr int kZoomIcon = 5, kZoomItem = 8;
constexpr int kPageFieldIcon = 11, kPageCountIcon = 10;
constexpr uint16_t kFontStyleFlags = 0x47;  // font, face, size and justification

// Check values of the preference panes: 64 places per pane, and the
// controls beyond them kept by number.
int16_t prefChecked[kPrefPanes][kPrefPlaces] = {};
// Reached through CheckPlace() for controls such as 5014 and 5032, whose numbers would lie far
// outside the array.
std::map<std::pair<int, int>, int16_t> g_prefCheckedHigh;

// Entries marked controlsOnly can be given to a control through CreateFontStyle(), but SetFont()
// refuses to put them on a port.
struct FontStyle {
  int style;
  const char* font;
  int size;
  int face;  // 1 bold, 2 italic
  bool controlsOnly;
};
// The style numbers have gaps, so an entry is found by its number in StyleOf() and not by its
// place in the table.
const FontStyle kFontStyles[] = {
    {0, "Lucida Grande", 13, 0, false}, {1, "Lucida Grande", 13, 1, false}, {2, "Lucida Grande", 11, 0, false},
    {3, "Lucida Grande", 10, 0, false}, {4, "Geneva", 10, 2, false},        {16, "Times", 15, 0, false},
    {17, "Times", 15, 1, false},        {32, "Times", 15, 0, true},         {33, "Times", 15, 1, true},
    {34, "Times", 13, 1, true},         {35, "Times", 13, 0, true},         {36, "Times", 13, 2, true},
};

const FontStyle* StyleOf(int style) {
  for (const FontStyle& f : kFontStyles)
    if (f.style == style) return &f;
  return nullptr;
}

// The kind decides how an item is treated: 0 has a stored check value, 1 is read from its live
// control, 3 is a text field that refuses integers, and 2 reads as 0 and ignores being set. The
// control number counts within the pane.
struct PrefItem {
  int item, pane, kind, control;
};
const PrefItem kPrefItems[] = {
    {27, 1, 0, 7},     {28, 1, 0, 8},  {31, 2, 0, 7},  {37, 2, 3, 4},     {100, 0, 1, 5012}, {101, 0, 2, 5013},
    {102, 0, 0, 5014}, {105, 0, 1, 2}, {110, 1, 2, 1}, {111, 1, 2, 5018}, {112, 1, 2, 5019}, {113, 1, 0, 2},
    {120, 1, 0, 4},    {121, 1, 0, 5}, {122, 1, 0, 6}, {123, -2, 0, 6},   {124, 1, 2, 5031}, {129, 1, 0, 5032},
};

// The dialog manager's UTF-8 of text, at most maxChars characters (a
// surrogate pair counts as one).
std::string Utf8(const char16_t* text, size_t maxChars = std::string::npos) {
  if (!text) return std::string();
  size_t end = 0;
  // A high surrogate followed by a low one advances two units but counts once, so the cut does not
  // split a pair. Looking one unit ahead stays inside the text, because at worst that unit is its
  // closing zero.
  for (size_t n = 0; text[end] && n < maxChars; ++n)
    end += (text[end] >= 0xD800 && text[end] < 0xDC00 && text[end + 1] >= 0xDC00 && text[end + 1] < 0xE000) ? 2 : 1;
  return Uni_ToUTF8(std::u16string_view(text, end));
}

std::u16string Utf16(const std::string& s) { return Uni_FromUTF8(s); }

void CopyOut(const std::u16string& text, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  // One place is kept for the zero: "hello" into a capacity of 4 becomes "hel".
  int n = std::min<int>(int(text.size()), capacity - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = 0;
}

// The gate for most calls here that take a dialog: one the runtime does not count as its own is
// ignored.
bool Mine(DialogRef dialog) { return Runtime_Calls().oneOfMyDialogs(dialog); }

int16_t ItemKind(DialogRef dialog, int item) {
  int16_t kind = 0;
  tb::GetDialogItem(dialog, int16_t(item), &kind, nullptr, nullptr);
  // The disable bit shares the number with the type, so it is masked off; otherwise a disabled
  // static text would not compare equal to its kind.
  return int16_t(kind & ~tb::kItemDisableBit);
}

// A control named by a hidden item's text: its handle written in decimal.
// The number is checked against the live controls before it is used.
ControlRef ControlFromText(const std::string& text) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // The whole text has to be a number: "12a" stops before its end and is refused. Empty text needs
  // its own test, since strtoull gives 0 there with nothing left over.
  if (text.empty() || *end) return nullptr;
  auto c = reinterpret_cast<ControlRef>(uintptr_t(v));
  return tb::IsValidControlHandle(c) ? c : nullptr;
}

bool Hidden(DialogRef dialog, int item) {
  // Hiding is told from the position: an item whose left edge lies beyond kHiddenItemLeft counts
  // as hidden.
  tb::Rect r;
  tb::GetDialogItem(dialog, int16_t(item), nullptr, nullptr, &r);
  return r.left > kHiddenItemLeft;
}

// With prefsDlg null this is false for every window, so the Icon_ calls below leave their
// preference branches alone.
bool InPrefs(tb::WindowRef window) { return prefsDlg && window && tb::GetDialogWindow(prefsDlg) == window; }

// The pane of a table entry (item 123 follows the active side).
int PaneOf(const PrefItem& p) { return p.pane == -2 ? (g_TQApplicationActive ? 2 : 0) : p.pane; }

// Pen state and foreground colour are put back after draw, so the drawing code may change both
// freely. Anything else it sets is not restored here.
void WithPen(const std::function<void()>& draw) {
  tb::PenState pen;
  tb::GetPenState(&pen);
  tb::RGBColor fore;
  tb::GetForeColor(&fore);
  draw();
  tb::SetPenState(pen);
  tb::RGBForeColor(fore);
}

void WithDialogPort(DialogRef dialog, const std::function<void()>& draw) {
  tb::GrafPtr port = tb::GetDialogPort(dialog);
  // A dialog without a port skips the drawing altogether; draw is not called.
  if (!port) return;
  tb::PortSaver saver(port);
  WithPen(draw);
}

}  // namespace

// The control's reference number doubles as a mark of its text type. 0 means unmarked, which the
// text calls below treat as plain text.
uint32_t TagName(ControlRef control) {
  intptr_t ref = tb::GetControlReference(control);
  if (ref == kRefEditText || ref == kRefStaticText) return kTagText;
  if (ref == kRefEditTextCFString) return kTagCFString;
  return 0;
}

int16_t PartName(ControlRef control) {
  intptr_t ref = tb::GetControlReference(control);
  // An edit field is addressed through its text part; for other controls, static texts included,
  // part 0 stands for the control as a whole.
  return (ref == kRefEditText || ref == kRefEditTextCFString) ? tb::kControlEditTextPart : 0;
}

// ---- Items and check boxes ----

ControlRef GetDlgItem(DialogRef dialog, int item) {
  if (!Mine(dialog)) return nullptr;
  ControlRef c = nullptr;
  tb::GetDialogItem(dialog, int16_t(item), nullptr, &c, nullptr);
  return c;
}

void GetDialogItemRect(DialogRef dialog, int item, tb::Rect* rect) {
  // The rectangle stays untouched for a foreign dialog, which is why the drawing calls below test
  // Mine() again before they use it.
  if (!Mine(dialog) || !rect) return;
  tb::GetDialogItem(dialog, int16_t(item), nullptr, nullptr, rect);
}

void CheckRadioButton(DialogRef dialog, int first, int last, int selected) {
  // Both ends belong to the group, and items without a control are passed over. A selected number
  // outside the range clears the whole group.
  for (int i = first; i <= last; ++i)
    if (ControlRef c = GetDlgItem(dialog, i)) tb::SetControlValue(c, i == selected ? 1 : 0);
}

void CheckButton(DialogRef dialog, int item, bool on) {
  if (ControlRef c = GetDlgItem(dialog, item)) tb::SetControlValue(c, on ? 1 : 0);
}

void ToggleCheck(DialogRef dialog, int item) {
  // Any value other than 0 counts as on, so a control standing at 2 goes to 0.
  if (ControlRef c = GetDlgItem(dialog, item)) tb::SetControlValue(c, tb::GetControlValue(c) ? 0 : 1);
}

bool IsDlgButtonChecked(DialogRef dialog, int item) {
  ControlRef c = GetDlgItem(dialog, item);
  return c && tb::GetControlValue(c) != 0;
}

void _EnableControl(ControlRef control) {
  if (control) tb::ActivateControl(control);
}

void _DisableControl(ControlRef control) {
  if (control) tb::DeactivateControl(control);
}

void EnableControlYesNo(ControlRef control, bool yes) {
  if (yes)
    _EnableControl(control);
  else
    _DisableControl(control);
}

void ActivateAllItems(DialogRef dialog) {
  if (!Mine(dialog)) return;
  // Dialog items are numbered from 1. Those without a control give null, which _EnableControl
  // ignores.
  for (int i = 1; i <= tb::CountDITL(dialog); ++i) _EnableControl(GetDlgItem(dialog, i));
}

void DeactivateAllItems(DialogRef dialog) {
  if (!Mine(dialog)) return;
  for (int i = 1; i <= tb::CountDITL(dialog); ++i) _DisableControl(GetDlgItem(dialog, i));
}

// ---- Text ----

void UniSetDlgItemText(DialogRef dialog, int item, const char16_t* text) {
  if (!Mine(dialog) || item < 1 || item > tb::CountDITL(dialog)) return;
  // This test must come first: MakeStaticTextControl() leaves a control's handle in the hidden
  // item's text, and writing over it would cut the link. The new text goes to the control the
  // handle names, or nowhere when that control is gone.
  if (Hidden(dialog, item)) {
    if (ControlRef c = ControlFromText(tb::GetDialogItemText(dialog, int16_t(item)))) SetControlText(c, text);
    return;
  }
  if (ItemKind(dialog, item) == tb::kResourceControlDialogItem) {
    SetControlText(GetDlgItem(dialog, item), text);
    return;
  }
  // Plain items take at most 255 characters, counted before the conversion, so the UTF-8 may be
  // longer in bytes.
  tb::SetDialogItemText(dialog, int16_t(item), Utf8(text, kMax8BitItemText));
}

void UniGetDlgItemText(DialogRef dialog, int item, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  // Emptied before the checks, so a foreign dialog or an item number out of range reads as an
  // empty text and not as old contents.
  buffer[0] = 0;
  if (!Mine(dialog) || item < 1 || item > tb::CountDITL(dialog)) return;
  if (ItemKind(dialog, item) == tb::kResourceControlDialogItem) {
    GetControlText(GetDlgItem(dialog, item), buffer, capacity);
    return;
  }
  CopyOut(Utf16(tb::GetDialogItemText(dialog, int16_t(item))), buffer, capacity);
}

void SetControlText(ControlRef control, const char16_t* text) {
  if (!control) return;
  std::string utf8 = Utf8(text);
  // The tag must match how the control was marked; an unmarked control gives 0 and falls back to
  // the plain text tag.
  tb::SetControlData(control, PartName(control), TagName(control) == kTagCFString ? kTagCFString : kTagText,
                     utf8.size(), utf8.data());
  tb::Draw1Control(control);
}

void SetControlText(ControlRef control, const unsigned char* counted) {
  if (!control || !counted) return;
  // The first byte is the length: 3, 'a', 'b', 'c' gives "abc". The bytes go to the control
  // unconverted.
  std::string utf8(reinterpret_cast<const char*>(counted + 1), counted[0]);
  tb::SetControlData(control, PartName(control), kTagText, utf8.size(), utf8.data());
  tb::Draw1Control(control);
}

void GetControlText(ControlRef control, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  buffer[0] = 0;
  if (!control) return;
  size_t size = 0;
  uint32_t tag = TagName(control) == kTagCFString ? kTagCFString : kTagText;
  // The size is asked for first so that the string can be made to fit; an error or a size of 0
  // leaves the buffer empty.
  if (tb::GetControlDataSize(control, PartName(control), tag, &size) != tb::noErr || size == 0) return;
  std::string bytes(size, '\0');
  tb::GetControlData(control, PartName(control), tag, size, bytes.data(), &size);
  CopyOut(Utf16(bytes), buffer, capacity);
}

ControlRef IconToChild(tb::WindowRef window, int icon) {
  // Matching outputBar is not enough, as outputBar itself may stand for no window at the time.
  if (window != outputBar || IsNoWindow(window)) return nullptr;
  if (icon == kPageFieldIcon) return currpageIcon;
  if (icon == kPageCountIcon) return numpagesIcon;
  return nullptr;
}

void Icon_SetText(tb::WindowRef window, int icon, const char16_t* text) {
  if (IsNoWindow(window)) return;
  if (zoomDlg && window == tb::GetDialogWindow(zoomDlg)) {
    // In the zoom dialog just icon 5 has a text, shown by item 8. Other icons are dropped, and the
    // return keeps them from reaching the output bar.
    if (icon == kZoomIcon) UniSetDlgItemText(zoomDlg, kZoomItem, text);
    return;
  }
  // The output window and its bar share one set of controls. Icons other than 10 and 11 give a
  // null control, which SetControlText() ignores.
  if (window == outputBar || window == outputWin) SetControlText(IconToChild(outputBar, icon), text);
}

// The buffer must hold at least 256 units, since no capacity is passed and the reads below assume
// that many. It is emptied first, so each early return leaves an empty text.
void Icon_GetText(tb::WindowRef window, int icon, char16_t* buffer) {
  if (!buffer) return;
  buffer[0] = 0;
  if (IsNoWindow(window)) return;
  if (zoomDlg && window == tb::GetDialogWindow(zoomDlg)) {
    if (icon == kZoomIcon) UniGetDlgItemText(zoomDlg, kZoomItem, buffer, kIconTextCapacity);
    return;
  }
  if (window == outputBar || window == outputWin)
    GetControlText(IconToChild(outputBar, icon), buffer, kIconTextCapacity);
}

void Icon_SetInteger(tb::WindowRef window, int icon, int n) {
  std::u16string text = Utf16(std::to_string(n));
  Icon_SetText(window, icon, text.c_str());
}

int Icon_GetInteger(tb::WindowRef window, int icon) {
  char16_t buffer[kIconTextCapacity] = {};
  Icon_GetText(window, icon, buffer);
  // Parsing stops at the first character that is no digit: "12 x" gives 12, and an empty or wordy
  // text gives 0, which cannot be told from a real 0.
  return int(std::strtol(Utf8(buffer).c_str(), nullptr, 10));
}

double Icon_GetDouble(tb::WindowRef window, int icon) {
  char16_t buffer[kIconTextCapacity] = {};
  Icon_GetText(window, icon, buffer);
  // The decimal sign follows the C locale, and text that does not start with a number gives 0.
  return std::strtod(Utf8(buffer).c_str(), nullptr);
}

void SelectEditText(DialogRef dialog, int item, int start, int end) {
  if (!tb::IsValidDialog(dialog)) return;
  int16_t kind = ItemKind(dialog, item);
  // Edit fields come in two kinds, old text items and resource controls; a selection asked for on
  // any other item is ignored.
  if (kind == tb::kEditTextDialogItem || kind == tb::kResourceControlDialogItem)
    tb::SelectDialogItemText(dialog, int16_t(item), start, end);
}

// ---- Preference panes ----

int GetPrefsIcon(int item, int* pane, int* kind) {
  for (const PrefItem& p : kPrefItems)
    if (p.item == item) {
      if (pane) *pane = PaneOf(p);
      if (kind) *kind = p.kind;
      return p.control;
    }
  if (pane) *pane = -1;
  if (kind) *kind = -1;
  return -1;
}

static int16_t* CheckPlace(int pane, int control) {
  // An unlisted item arrives with pane -1 and gets null, so callers must test the result.
  if (pane < 0 || pane >= kPrefPanes) return nullptr;
  if (control >= 0 && control < kPrefPlaces) return &prefChecked[pane][control];
  // The first request for a control makes its entry with the value 0. Entries of a std::map do not
  // move, so the pointer stays good when others are added.
  return &g_prefCheckedHigh[{pane, control}];
}

int Icon_GetSelect(tb::WindowRef window, int item) {
  if (!InPrefs(window)) return 0;
  int pane = 0, kind = 0;
  int control = GetPrefsIcon(item, &pane, &kind);
  if (kind == 0) {
    // Read from the stored value and not from the control, so it answers for panes that are not on
    // show too.
    int16_t* place = CheckPlace(pane, control);
    return place ? *place : 0;
  }
  // This kind has no stored value, so it can be read only while its pane is on show and gives 0
  // otherwise.
  if (kind == 1) return pane == currPrefsPane ? tb::GetControlValue(GetDlgItem(prefsDlg, control + origNPrefItems)) : 0;
  if (kind == 3) Msgs_Report(0, u"Icon_SetSelect() - cannot update text field with an integer value");
  return 0;
}

void Icon_SetSelect(tb::WindowRef window, int item, int value) {
  if (!InPrefs(window)) return;
  int pane = 0, kind = 0;
  int control = GetPrefsIcon(item, &pane, &kind);
  if (kind == 3) {
    Msgs_Report(0, u"Icon_SetSelect() - cannot update text field with an integer value");
    return;
  }
  if (kind != 0) return;
  // Stored whichever pane is on show; the live control is touched below only when it belongs to
  // the current pane.
  if (int16_t* place = CheckPlace(pane, control)) *place = int16_t(value);
  if (pane == currPrefsPane) {
    // Controls 2 and 3 count from 1 where the others count from 0: a value of 1 is shown as 2 and
    // 0 as 1. The stored value keeps the caller's number.
    int shown = (control == 2 || control == 3) ? (value ? 2 : 1) : (value ? 1 : 0);
    tb::SetControlValue(GetDlgItem(prefsDlg, control + origNPrefItems), shown);
  }
}

void Icon_Select(tb::WindowRef window, int item) { Icon_SetSelect(window, item, 1); }
void Icon_Deselect(tb::WindowRef window, int item) { Icon_SetSelect(window, item, 0); }

namespace {
// Until SetToolbarShadeHandler() sets this, shading in the four toolbar windows has no effect.
ToolbarShadeFn g_toolbarShade = nullptr;
}  // namespace

void SetToolbarShadeHandler(ToolbarShadeFn handler) { g_toolbarShade = handler; }

void Icon_SetShade(tb::WindowRef window, int key, bool shaded) {
  if (IsNoWindow(window)) return;
  if (window == mainWin || window == outputBar || window == scannedBar || window == waveviewBar) {
    if (g_toolbarShade) g_toolbarShade(window, key, shaded);
    return;
  }
  if (InPrefs(window)) {
    int pane = 0, kind = 0;
    int control = GetPrefsIcon(key, &pane, &kind);
    // The shade is not stored, so a request for a pane that is not on show is dropped. A control
    // below 0 means the item is not in the table.
    if (control >= 0 && pane == currPrefsPane)
      EnableControlYesNo(GetDlgItem(prefsDlg, control + origNPrefItems), !shaded);
  }
}

void Icon_Shade(tb::WindowRef window, int key) { Icon_SetShade(window, key, true); }
void Icon_Unshade(tb::WindowRef window, int key) { Icon_SetShade(window, key, false); }

// ---- Building controls ----

void MakeStaticTextControl(DialogRef dialog, int item, int style, int justification) {
  // Refusing hidden items makes a second run harmless: an item converted before is hidden, and its
  // text is a handle and no longer words to show.
  if (!Mine(dialog) || ItemKind(dialog, item) != tb::kStaticTextDialogItem || Hidden(dialog, item)) return;
  tb::Rect r;
  // The place and the text must be taken before the item is hidden and its text replaced further
  // down.
  tb::GetDialogItem(dialog, int16_t(item), nullptr, nullptr, &r);
  tb::ControlFontStyleRec fs = CreateFontStyle(style, justification);
  ControlRef c = nullptr;
  if (tb::CreateStaticTextControl(tb::GetDialogWindow(dialog), r, tb::GetDialogItemText(dialog, int16_t(item)),
                                  style >= 0 ? &fs : nullptr, &c) != tb::noErr)
    return;
  // The mark makes TagName() pick the plain text tag for this control later.
  tb::SetControlReference(c, kRefStaticText);
  tb::HideDialogItem(dialog, int16_t(item));
  // The hidden item now carries the handle in decimal, the form ControlFromText() reads back when
  // UniSetDlgItemText() is given this item number.
  tb::SetDialogItemText(dialog, int16_t(item), std::to_string(reinterpret_cast<uintptr_t>(c)));
}

void MakeStaticTextControls(DialogRef dialog) {
  if (!Mine(dialog)) return;
  for (int i = 1; i <= tb::CountDITL(dialog); ++i) MakeStaticTextControl(dialog, i, -1, 0);
}

ControlRef SetEditTextControls(DialogRef dialog, int itemListId) {
  if (!Mine(dialog)) return nullptr;
  tb::WindowRef w = tb::GetDialogWindow(dialog);
  ControlRef root = nullptr;
  // Success here means the window already has a root control; the dialog is then left as it is and
  // the caller gets null. The rebuild below is for windows without one.
  if (tb::GetRootControl(w, &root) == tb::noErr) return nullptr;
  std::vector<tb::Rect> bounds;
  // The bounds are noted before the items are removed, one entry for each item so that the numbers
  // line up; an item without a control leaves an empty rectangle.
  for (int i = 1; i <= tb::CountDITL(dialog); ++i) {
    ControlRef c = GetDlgItem(dialog, i);
    bounds.push_back(c ? *tb::GetControlBounds(c, nullptr) : tb::Rect{});
  }
  // The order matters: the old items go, the root is made, and the new list is then added to an
  // empty dialog, so that its items are numbered from 1 again.
  tb::RemoveDialogItems(dialog, 1, tb::CountDITL(dialog));
  tb::CreateRootControl(w, &root);
  tb::AppendDITL(dialog, int16_t(itemListId));
  // The new list may be longer or shorter than the old one, so the loop stops at the end of
  // either. Edit fields keep the bounds from the new list; other controls return to their noted
  // place.
  for (int i = 1; i <= tb::CountDITL(dialog) && i <= int(bounds.size()); ++i) {
    ControlRef c = GetDlgItem(dialog, i);
    intptr_t ref = tb::GetControlReference(c);
    if (c && ref != kRefEditText && ref != kRefEditTextCFString && !tb::EmptyRect(bounds[i - 1]))
      tb::SetControlBounds(c, bounds[i - 1]);
  }
  EmbedEditTextControls(dialog, root);
  return root;
}

void EmbedEditTextControls(DialogRef dialog, ControlRef root) {
  if (!Mine(dialog) || !root) return;
  bool first = true;
  for (int i = 1; i <= tb::CountDITL(dialog); ++i) {
    ControlRef c = GetDlgItem(dialog, i);
    intptr_t ref = tb::GetControlReference(c);
    if (!c || (ref != kRefEditText && ref != kRefEditTextCFString)) continue;
    tb::EmbedControl(c, root);
    // The first edit field in item order gets the keyboard focus; later ones are just embedded.
    if (first) {
      tb::SetKeyboardFocus(tb::GetDialogWindow(dialog), c, tb::kControlEditTextPart);
      first = false;
    }
  }
}

void SetStaticSize(DialogRef dialog) {
  if (!Mine(dialog)) return;
  tb::GrafPtr port = tb::GetDialogPort(dialog);
  tb::PortSaver saver(port);
  // Widths are measured in the current port's font, so both the port and style 0 must be set
  // before the loop.
  SetFont(0);
  for (int i = 1; i <= tb::CountDITL(dialog); ++i) {
    if (ItemKind(dialog, i) != tb::kStaticTextDialogItem) continue;
    int16_t kind = 0;
    ControlRef c = nullptr;
    tb::Rect r;
    // The kind is read raw and not through ItemKind(), so that the disable bit survives when the
    // item is written back.
    tb::GetDialogItem(dialog, int16_t(i), &kind, &c, &r);
    // A left edge of 10 and a text 50 wide give a right edge of 61, one pixel more than the text
    // needs.
    r.right = int16_t(r.left + 1 + tb::TextWidth(tb::GetDialogItemText(dialog, int16_t(i))));
    tb::SetDialogItem(dialog, int16_t(i), kind, c, r);
  }
}

tb::ControlFontStyleRec CreateFontStyle(int style, int justification) {
  tb::ControlFontStyleRec rec;
  const FontStyle* fs = StyleOf(style);
  if (!fs) return rec;
  int16_t family = tb::FMGetFontFamilyFromName(fs->font);
  // Family 0 is a real answer only for Chicago; for any other name it means that the font was not
  // found.
  if (family == 0 && std::string(fs->font) != "Chicago") return rec;  // not installed: the control keeps its own font
  rec.flags = kFontStyleFlags;
  rec.font = family;
  rec.size = int16_t(fs->size);
  rec.style = int16_t(fs->face);
  rec.just = int16_t(justification);
  return rec;
}

void SetControlFont(ControlRef control, int style, int justification) {
  if (!control) return;
  tb::ControlFontStyleRec rec = CreateFontStyle(style, justification);
  // CreateFontStyle() sets the flags once it has found both the style and its font, so empty flags
  // mean there is nothing to apply.
  if (rec.flags) tb::SetControlFontStyle(control, rec);
}

void SetControlFont(DialogRef dialog, int item, int style, int justification) {
  SetControlFont(GetDlgItem(dialog, item), style, justification);
}

void SetFont(int style) {
  const FontStyle* fs = StyleOf(style);
  if (!fs || fs->controlsOnly || !tb::GetPort()) return;
  tb::TextFont(tb::FMGetFontFamilyFromName(fs->font));
  tb::TextFace(fs->face);
  tb::TextSize(fs->size);
}

ListHandle CreateList(DialogRef dialog, int item, int columns, tb::ListDrawProcPtr listDefinition,
                      bool verticalScroll) {
  if (!Mine(dialog)) return nullptr;
  tb::Rect r;
  tb::GetDialogItem(dialog, int16_t(item), nullptr, nullptr, &r);
  ListHandle list = nullptr;
  if (tb::CreateListBoxControl(tb::GetDialogWindow(dialog), r, columns, 0, verticalScroll, &list) != tb::noErr)
    return nullptr;
  // The list starts with no rows, and its drawing procedure goes in before the first draw.
  tb::LSetDrawProc(listDefinition, list);
  tb::Draw1Control(list);
  return list;
}

bool HandleListKey(DialogRef dialog, ListHandle list, int keyCode, int style) {
  if (!list || (keyCode != tb::kVKDownArrow && keyCode != tb::kVKUpArrow)) return false;
  // The search starts at the top left cell, so with several cells selected the first one is moved
  // from.
  tb::Cell cell{0, 0};
  if (!tb::LGetSelect(true, &cell, list)) return false;
  int rows = tb::LRowCount(list);
  int to = keyCode == tb::kVKDownArrow ? cell.v + 1 : cell.v - 1;
  // There is no wrap at the ends: with 5 rows, Down on row 4 would give 5, so the selection stays
  // and false tells the caller that the key was not used.
  if (to < 0 || to >= rows) return false;
  tb::LSetSelect(false, cell, list);
  tb::LSetSelect(true, tb::Cell{int16_t(to), cell.h}, list);
  // Scrolling may draw rows, so the dialog's port, the list's font and its colours are set before
  // LAutoScroll().
  if (tb::GrafPtr port = tb::GetDialogPort(dialog)) {
    tb::PortSaver saver(port);
    SetFont(style);
    tb::RGBBackColor(PaletteColour[0]);
    tb::RGBForeColor(PaletteColour[7]);
  }
  tb::LAutoScroll(list);
  return true;
}

// ---- Drawing ----

void DrawDefaultBorder(DialogRef dialog, int item) {
  ControlRef c = GetDlgItem(dialog, item);
  tb::Rect r;
  GetDialogItemRect(dialog, item, &r);
  if (!Mine(dialog)) return;
  WithDialogPort(dialog, [&] {
    // The frame lies 4 pixels outside the button and the pen is 3 thick, drawing inwards, so one
    // clear pixel remains between them.
    tb::InsetRect(r, -4, -4);
    tb::PenSize(3, 3);
    if (!c || tb::IsControlActive(c)) {
      tb::RGBForeColor(tb::RGBColor{0, 0, 0});
    } else {
      tb::RGBColor back, fore;
      tb::GetBackColor(&back);
      tb::GetForeColor(&fore);
      // An inactive button gets the midpoint of the port's colours: 65535 and 0 give 32767. The
      // sum is taken as int, so two 16-bit values cannot overflow it.
      tb::RGBForeColor(tb::RGBColor{uint16_t((back.red + fore.red) / 2), uint16_t((back.green + fore.green) / 2),
                                    uint16_t((back.blue + fore.blue) / 2)});
    }
    tb::FrameRoundRect(r, 16, 16);
  });
}

void DrawFrame(int left, int top, int right, int /*bottom*/) {
  if (!tb::GetPort()) return;
  WithPen([&] {
    tb::PenNormal();
    tb::RGBForeColor(tb::theme::kEdge);
    // A separator along the top with the modern appearance.
    tb::MoveTo(left, top);
    // The pen hangs to the right of its point, so stopping at right - 1 keeps the line inside the
    // edge.
    tb::LineTo(right - 1, top);
  });
}

void DrawFrame(DialogRef dialog, int item) {
  tb::Rect r;
  GetDialogItemRect(dialog, item, &r);
  if (!Mine(dialog)) return;
  WithDialogPort(dialog, [&] { DrawFrame(r.left, r.top, r.right, std::min<int>(r.bottom, r.top + 8)); });
}

void DrawFrame2(int left, int top, int right, int bottom) {
  if (!tb::GetPort()) return;
  WithPen([&] {
    tb::PenNormal();
    tb::RGBForeColor(tb::theme::kFaceDark);
    tb::FrameRoundRect(tb::MakeRect(left, top, right, bottom), 6, 6);
  });
}

void DrawSepLine(DialogRef dialog, int item) {
  tb::Rect r;
  GetDialogItemRect(dialog, item, &r);
  if (!Mine(dialog)) return;
  WithDialogPort(dialog, [&] {
    tb::PenNormal();
    tb::RGBForeColor(tb::theme::kEdge);
    int y = (r.top + r.bottom) / 2;
    tb::MoveTo(r.left, y);
    tb::LineTo(r.right - 1, y);
  });
}

void DrawDialogBorder(DialogRef dialog) {
  if (!tb::IsValidDialog(dialog)) return;
  WithDialogPort(dialog, [&] {
    tb::Rect r = tb::GetDialogPort(dialog)->portRect;
    tb::InsetRect(r, -1, -1);
    tb::PenNormal();
    tb::RGBForeColor(tb::theme::kEdge);
    tb::FrameRect(r);
  });
}

void DrawTextBorder(DialogRef dialog, ControlRef control, int focus) {
  if (!tb::IsValidDialog(dialog) || !control) return;
  // A focus of 1 forces the ring and 0 leaves it out; 2 asks the window which control has the
  // keyboard focus and draws the ring only for that one.
  bool ring = focus == 1;
  if (focus == 2) {
    ControlRef f = nullptr;
    tb::GetKeyboardFocus(tb::GetDialogWindow(dialog), &f);
    ring = f == control;
  }
  tb::Rect r = *tb::GetControlBounds(control, nullptr);
  WithDialogPort(dialog, [&] {
    tb::PenNormal();
    tb::Rect frame = r;
    tb::InsetRect(frame, -2, -2);
    tb::RGBForeColor(tb::IsControlActive(control) ? tb::theme::kEdge : tb::theme::kFaceDark);
    tb::FrameRect(frame);
    if (ring) {
      // The second inset puts the ring 4 pixels out. Its pen of 2 covers the pixels 4 and 3 away,
      // right against the thin frame 2 away.
      tb::InsetRect(frame, -2, -2);
      tb::PenSize(2, 2);
      tb::RGBForeColor(tb::theme::kAccent);
      tb::FrameRect(frame);
    }
  });
}

static void FocusFrame(tb::WindowRef w, tb::Rect r, bool on, bool active) {
  tb::GrafPtr port = tb::GetWindowPort(w);
  if (!port) return;
  tb::PortSaver saver(port);
  WithPen([&] {
    tb::InsetRect(r, -4, -4);
    tb::PenSize(2, 2);
    // Turning the outline off draws the same frame in PaletteColour[0], the colour DrawListBack()
    // fills with, so size and pen must be the same both times. An inactive control gets that
    // colour too.
    tb::RGBForeColor(on && active ? tb::RGBColor{0, 0, 0} : PaletteColour[0]);
    tb::FrameRect(r);
  });
}

void drawTextFocusOutline(ControlRef control, bool on) {
  if (!control) return;
  FocusFrame(tb::GetControlOwner(control), *tb::GetControlBounds(control, nullptr), on, tb::IsControlActive(control));
}

void drawFocusOutline(ListHandle list, bool hasHeader) {
  if (!list) return;
  tb::Rect r = *tb::GetControlBounds(list, nullptr);
  if (hasHeader) r.top = int16_t(r.top - 19);
  FocusFrame(tb::GetControlOwner(list), r, true, tb::IsControlActive(list));
}

void DrawListBorder(ListHandle list, bool hasHeader, int focus) {
  if (!list) return;
  tb::Rect r = *tb::GetControlBounds(list, nullptr);  // the scroll bar's width is inside
  // A list top of 100 becomes 80 here and 78 after the inset, one pixel above the header that
  // DrawListHeader() starts at 79.
  if (hasHeader) r.top = int16_t(r.top - 20);
  tb::InsetRect(r, -2, -2);
  tb::GrafPtr port = tb::GetWindowPort(tb::GetControlOwner(list));
  if (!port) return;
  tb::PortSaver saver(port);
  WithPen([&] {
    tb::PenNormal();
    tb::RGBForeColor(tb::theme::kEdge);
    tb::FrameRect(r);
  });
  // Drawn last, so the ring lies over the border where the two meet; any focus other than 0 asks
  // for it.
  if (focus) drawFocusOutline(list, hasHeader);
}

void DrawListBack(ListHandle list) {
  if (!list) return;
  tb::GrafPtr port = tb::GetWindowPort(tb::GetControlOwner(list));
  if (!port) return;
  tb::PortSaver saver(port);
  tb::theme::FillColor(*tb::GetControlBounds(list, nullptr), PaletteColour[0]);
}

void DrawListHeader(ListHandle list) {
  if (!list) return;
  tb::Rect v = *tb::GetControlBounds(list, nullptr);
  // The header is 20 pixels high and sits above the list with a pixel between: a list top of 100
  // gives 79 to 99. It is one pixel wider than the list on each side.
  tb::Rect header = tb::MakeRect(v.left - 1, v.top - 21, v.right + 1, v.top - 1);
  tb::GrafPtr port = tb::GetWindowPort(tb::GetControlOwner(list));
  if (!port) return;
  tb::PortSaver saver(port);
  tb::theme::FillColor(header, tb::theme::kFace);
  WithPen([&] {
    tb::PenNormal();
    tb::RGBForeColor(tb::RGBColor{0, 0, 0});
    tb::MoveTo(header.left, header.bottom - 1);
    tb::LineTo(header.right - 1, header.bottom - 1);
  });
}

void DrawOwnStaticControl(ControlRef control) {
  if (!control) return;
  intptr_t ref = tb::GetControlReference(control);
  int style = int(ref & 0xFFFF);
  // The reference packs two numbers, the style in the low 16 bits and the justification above
  // them: 0x00010010 is style 16, centred. A high half of 0xFFFF means right, and anything but
  // that or 1 means left.
  int justHigh = int((ref >> 16) & 0xFFFF);
  int just = justHigh == 0xFFFF ? -1 : justHigh == 1 ? 1 : 0;
  tb::WindowRef w = tb::GetControlOwner(control);
  tb::GrafPtr port = tb::GetWindowPort(w);
  if (!port) return;
  // The output bar counts as in front when its output window is, so its texts do not dim while
  // that window is in use.
  bool front = (w == tb::FrontNonFloatingWindow() || (w == outputBar && outputWin == tb::FrontNonFloatingWindow())) &&
               tb::IsApplicationActive();
  tb::Rect r = *tb::GetControlBounds(control, nullptr);
  std::string text = tb::GetControlText(control);
  tb::PortSaver saver(port);
  WithPen([&] {
    SetFont(style);
    tb::RGBForeColor(PaletteColour[front ? 7 : 4]);
    int width = tb::TextWidth(text);
    // With edges 10 and 110 and a text 40 wide, the text starts at 70 for right, 40 for centred
    // and 10 for left. The width is right only because SetFont() ran first.
    int h = just == -1 ? r.right - width : just == 1 ? (r.left + r.right - width) / 2 : r.left;
    tb::MoveTo(h, r.bottom - 2);
    tb::DrawString(text);
  });
}

void DarkDialogColor() {
  if (tb::GetPort()) tb::RGBBackColor(PaletteColour[16]);
}

// ---- Menus and the wait cursor ----

void EnableMenuItem(int command, bool enable) {
  // From 12800 on a command holds menu and item together: 12803 is item 3 of menu 128. A smaller
  // one, such as 129, names the menu itself, and item 0 stands for the whole menu.
  int menuId = command < kMenuCommandBase ? command : command / 100;
  int item = command < kMenuCommandBase ? 0 : command % 100;
  tb::MenuRef m = tb::GetMenuHandle(int16_t(menuId));
  if (!m) return;
  if (enable)
    tb::EnableMenuItem(m, int16_t(item));
  else
    tb::DisableMenuItem(m, int16_t(item));
}

void UniAppendMenu(tb::MenuRef menu, const char16_t* text, int command) {
  UniInsertMenu(menu, text, tb::CountMenuItems(menu), command);
}

void UniInsertMenu(tb::MenuRef menu, const char16_t* text, int afterItem, int command) {
  if (!tb::IsValidMenu(menu)) return;
  std::string t = Utf8(text);
  // Null or empty text becomes "-", which the Menu Manager shows as a separator line; it gets no
  // command number below.
  tb::InsertMenuItemText(menu, t.empty() ? "-" : t, int16_t(afterItem));
  // The count already includes the new item, so count - 1 is the old length. With 5 items and
  // afterItem 9, the count is 6, 9 is clamped to 5, and the new item is number 6.
  int16_t item = int16_t(std::clamp(afterItem, 0, tb::CountMenuItems(menu) - 1) + 1);
  if (!t.empty()) tb::SetMenuItemCommandID(menu, item, uint32_t(command));
}

tb::MenuRef UniNewMenu(int id, const char16_t* title) { return tb::NewMenu(int16_t(id), Utf8(title)); }

void SetMenuText(tb::MenuRef, int, const char16_t*) {}

void SetMenuText(tb::MenuRef, int, int stringId) {
  char16_t text[kMenuTextCapacity] = {};
  UniLoadString(hInst, short(stringId), text, kMenuTextCapacity);
}

bool IsWow64() { return false; }

void Hourglass_On() { tb::SetThemeCursor(tb::ThemeCursor::Watch); }
void Hourglass_Off() { tb::SetThemeCursor(tb::ThemeCursor::Arrow); }
void Hourglass_Smash() { Hourglass_Off(); }
