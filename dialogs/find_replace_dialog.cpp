// The find and replace dialog (see find_replace_dialog.h).
#include "dialogs/find_replace_dialog.h"

#include <algorithm>

#include "dialogs/score_dialog_events.h"
#include "dialogs/string_popups.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/editor/find_replace.h"
#include "score/render/drawing_primitives.h"

// Runs the find and replace dialog as a single window: opening it twice brings the first one
// forward. FindAndReplaceDlgProc receives its events and sends keys to the standard key handling,
// clicks to MouseDown, and the rest to ScoreDialogWindowEvent, which is given Build, Close and the
// drawing. A search goes through Request, which first copies the controls into the default
// variables and then hands those to FindAndReplace. The defaults outlive the window, and Build
// fills the next one from them.
DialogRef findandreplaceDlg = nullptr;

namespace {

// Find Next, Replace and Replace All also pass their item number on to FindAndReplace as the
// action wanted, so these numbers have to agree with what it expects.
constexpr int16_t kFindNextItem = 1, kCloseItem = 2, kFindStyleItem = 4, kFindTextItem = 5, kReplaceStyleItem = 7,
                  kReplaceTextItem = 8, kReplaceItem = 9, kReplaceAllItem = 10, kMatchCaseItem = 13,
                  kWholeWordsItem = 14, kFindFrame = 15, kReplaceFrame = 16;
constexpr int16_t kFindMenuId = 19004, kReplaceMenuId = 19007;
constexpr short kAnyStyle = 1267, kSameStyle = 1268;
constexpr int kTextUnits = 512;
// Positions of the style menus: the two groups' first entries.
constexpr int kFirstPagePosition = 2, kFirstNotePosition = 9;
// Page styles are numbered from 10, above the note-attached styles' 0 to 8, so the two groups
// never share an index.
constexpr int kNoteStyles = 9, kPageStyles = 6, kPageIndexBase = 10;

ControlRef rootControl = nullptr;
ControlRef findstylebox = nullptr, replacestylebox = nullptr;
tb::MenuRef findMenu = nullptr, replaceMenu = nullptr;

// Kept between openings.
char16_t defaultFindStr[kTextUnits] = {};
char16_t defaultReplaceStr[kTextUnits] = {};
bool defaultStringsSet = false;
bool defaultMatchCase = false, defaultWholeWordsOnly = false;
// Positions counted from 0, while the pop-ups' values count from 1; Build adds the one and
// Remember takes it off.
int defaultFindStyle = 0, defaultReplaceStyle = 0;

// The order of the strings has to match the position constants: entry 0 is the given first string,
// 1 is empty, 2 to 7 are the page styles, 8 is empty and 9 to 17 are the note styles. An entry
// added or moved here shifts what FindStyleKind returns.
void FillStyleMenu(ControlRef popup, tb::MenuRef* menu, int16_t menuId, short first, int value) {
  FillStringPopup(popup, menu, menuId,
                  {first, kEmptyPopupItem, 1229, 1230, 1231, 1232, 1233, 1234, kEmptyPopupItem, 396, 397, 398, 399,
                   400, 401, 402, 403, 404},
                  value);
}

// -1 in all three stands for no text highlighted.
void ClearHighlight() {
  g_FindAndReplace_EditRectN = -1;
  g_FindAndReplace_SelStart = -1;
  g_FindAndReplace_SelEnd = -1;
}

void Build() {
  DialogRef d = findandreplaceDlg;
  rootControl = SetEditTextControls(d, kFindReplaceItemList);
  CentreDialog(d);
  for (int item : {kFindTextItem, kReplaceTextItem, kMatchCaseItem, kWholeWordsItem})
    SetControlFont(d, item, kSmallDialogFont, 0);
  findstylebox = GetDlgItem(d, kFindStyleItem);
  replacestylebox = GetDlgItem(d, kReplaceStyleItem);
  if (!defaultStringsSet) {
    defaultFindStr[0] = defaultReplaceStr[0] = 0;
    defaultStringsSet = true;
  }
  FillStyleMenu(findstylebox, &findMenu, kFindMenuId, kAnyStyle, defaultFindStyle + 1);
  FillStyleMenu(replacestylebox, &replaceMenu, kReplaceMenuId, kSameStyle, defaultReplaceStyle + 1);
  UniSetDlgItemText(d, kFindTextItem, defaultFindStr);
  UniSetDlgItemText(d, kReplaceTextItem, defaultReplaceStr);
  CheckButton(d, kMatchCaseItem, defaultMatchCase);
  CheckButton(d, kWholeWordsItem, defaultWholeWordsOnly);
  ClearHighlight();
  // Replace starts disabled, in step with the highlight just cleared.
  EnableControlYesNo(GetDlgItem(d, kReplaceItem), false);
  // The range reaches past any text the field holds, so the remembered text is wholly selected and
  // typing replaces it.
  SelectEditText(d, kFindTextItem, 0, 32767);
  if (ControlRef field = GetDlgItem(d, kFindTextItem))
    tb::SetKeyboardFocus(tb::GetDialogWindow(d), field, tb::kControlEditTextPart);
  // Shown last, so that the window appears with its contents and focus in place.
  FW_ShowWindow(tb::GetDialogWindow(d));
}

// Keeps the menus and the texts, and with storeSwitches the check boxes.
void Remember(bool storeSwitches) {
  DialogRef d = findandreplaceDlg;
  defaultFindStyle = tb::GetControl32BitValue(findstylebox) - 1;
  defaultReplaceStyle = tb::GetControl32BitValue(replacestylebox) - 1;
  UniGetDlgItemText(d, kFindTextItem, defaultFindStr, kTextUnits);
  UniGetDlgItemText(d, kReplaceTextItem, defaultReplaceStr, kTextUnits);
  if (storeSwitches) {
    defaultMatchCase = IsDlgButtonChecked(d, kMatchCaseItem);
    defaultWholeWordsOnly = IsDlgButtonChecked(d, kWholeWordsItem);
  }
}

// Remember has to run first, as the search is given the default texts and styles and not the
// controls. The switches are read from the boxes each time, so they count for this search even
// when storeSwitches is false and they aren't kept for the next opening.
void Request(int16_t item, bool storeSwitches) {
  Remember(storeSwitches);
  DialogRef d = findandreplaceDlg;
  const bool matchCase = IsDlgButtonChecked(d, kMatchCaseItem), wholeWords = IsDlgButtonChecked(d, kWholeWordsItem);
  FindAndReplace(d, static_cast<unsigned>(item), FindStyleKind(defaultFindStyle), defaultFindStr,
                 FindStyleKind(defaultReplaceStyle), defaultReplaceStr, matchCase, wholeWords);
}

// The highlight is cleared before the redraw, so the score is drawn without it. The pop-up
// pointers are dropped because their controls go away with the dialog.
void Close() {
  ClearHighlight();
  Window_ForceWholeRedraw(outputWin);
  findstylebox = replacestylebox = nullptr;
  CloseDialog(&findandreplaceDlg, &rootControl);
}

tb::OSStatus MouseDown(tb::EventRef event) {
  bool consumed = false;
  const int16_t item = DialogClickedItem(findandreplaceDlg, event, &consumed);
  switch (item) {
    case kFindNextItem:
    case kReplaceItem:
    case kReplaceAllItem: Request(item, true); break;
    case kCloseItem: FindandreplaceDlgCancel(&rootControl); break;
    default: break;  // the check boxes toggle themselves
  }
  // The answer rests on a local flag, since the Close button has already disposed of the dialog by
  // this point.
  return consumed ? tb::noErr : tb::eventNotHandledErr;
}


// The fields' borders and the frames of the two groups.
void DrawFieldsAndFrames() {
  DialogRef d = findandreplaceDlg;
  ControlRef focus = nullptr;
  tb::GetKeyboardFocus(tb::GetDialogWindow(d), &focus);
  for (int item : {kFindTextItem, kReplaceTextItem}) {
    ControlRef field = GetDlgItem(d, item);
    // The test for null keeps a missing field from matching when no control has the focus, which
    // also reads as null.
    DrawTextBorder(d, field, field && focus == field);
  }
  DrawFrame(d, kFindFrame);
  DrawFrame(d, kReplaceFrame);
}

}  // namespace

// Position 2 gives 2 + 10 + 0 = 12 and position 7 gives 17; position 9 gives 2 and position 17
// gives 10. The empty entries 1 and 8, and positions outside the menu, fall through to 0.
int FindStyleKind(int position) {
  if (position >= kFirstPagePosition && position < kFirstPagePosition + kPageStyles)
    return 2 + kPageIndexBase + position - kFirstPagePosition;
  if (position >= kFirstNotePosition && position < kFirstNotePosition + kNoteStyles)
    return 2 + position - kFirstNotePosition;
  return 0;
}

void OpenFindAndReplaceDlg() {
  if (findandreplaceDlg) {
    BringDialogForward(findandreplaceDlg);
    return;
  }
  MakeDialog(&findandreplaceDlg, kFindReplaceDialogId, false, FindAndReplaceDlgProc, kModelessDialogKinds,
             kCloseItem);
}

// Takes over the caller's root control before closing, since Close works on the file's own. The
// usual callers pass that very variable.
void FindandreplaceDlgCancel(ControlRef* root) {
  rootControl = *root;
  Close();
  *root = nullptr;
}

tb::OSStatus FindAndReplaceDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!findandreplaceDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event);
  // Return searches without keeping the switches, unlike a click on Find Next. The empty third
  // list means that no field is limited to digits.
  if (cls == tb::kEventClassKeyboard)
    return DialogStandardKey(findandreplaceDlg, event,
                             {[] { Request(kFindNextItem, false); }, [] { FindandreplaceDlgCancel(&rootControl); }, {}});
  if (cls == tb::kEventClassMouse) return MouseDown(event);
  return ScoreDialogWindowEvent(findandreplaceDlg, event, Build, Close, DrawFieldsAndFrames);
}
