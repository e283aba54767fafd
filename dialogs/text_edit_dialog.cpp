// The text dialog and the text style tables (see text_edit_dialog.h).
#include "dialogs/text_edit_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "dialogs/score_dialog_events.h"
#include "dialogs/string_popups.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/record_fields.h"
#include "score/editor/find_replace.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/selection.h"
#include "score/editor/text_records.h"

// Runs two dialogs, of which the larger edits the text of the editor's edit block. Build takes
// that text apart into a field and check boxes, and typing or a click on the style item works out
// the playback sentence afresh. OK joins flags and field again, hands the result to the editor and
// closes the window if that succeeds; Cancel closes it without storing. The file-scope variables
// hold the state of the one open text dialog, so Build has to run before the handlers use its
// controls. The text-types dialog at the end has its own root control.
DialogRef texteditDlg = nullptr;
DialogRef texttypesDlg = nullptr;

namespace {

// The four flag items must stay consecutive, since Build walks from kBoldItem to kHiddenItem in
// one loop.
constexpr int16_t kStyleItem = 3, kTextItem = 4, kMeaningItem = 6, kEighthButton = 9, kQuarterButton = 10,
                  kDottedQuarterButton = 11, kHalfButton = 12, kBoldItem = 13, kItalicItem = 14,
                  kUnderlineItem = 15, kHiddenItem = 16;
constexpr int16_t kStyleMenuId = 15603;
// The style menu: the nine note-attached styles, an empty item, the six
// page styles.
constexpr int kNoteStyles = 9, kPageGroupFirstValue = 11;
// The names of the note symbols, codes 1 to 7 (string 1293 + code).
constexpr short kSymbolNameBase = 1293;
constexpr int kFirstSymbolCode = 1, kLastSymbolCode = 7;
// Each of these is 1293 plus the symbol's code: eighth 3, quarter 4, half 5, dot 7. A button thus
// inserts the very name that StorableText later turns into the code.
constexpr short kEighthName = 1296, kQuarterName = 1297, kDotName = 1300, kHalfName = 1298;
// Flag codes at the start of a text.
constexpr char16_t kSkippedCode = 8, kBoldCode = 13, kItalicCode = 15, kUnderlineCode = 17, kHiddenCode = u'~';
ControlRef rootControl = nullptr;
ControlRef stylebox = nullptr, editbox = nullptr;
tb::MenuRef styleMenu = nullptr;
int texttype = 0;
bool relative = false;
TextFlags flags;
// A new text is being placed: Cancel is hidden, and the text fills in the
// record the placing stored, with its undo step.
bool placing = false;

std::u16string Message(short id) {
  // The buffer starts zeroed, so a lookup that writes nothing gives an empty string, which
  // StorableText has to allow for.
  char16_t text[kMaxMIDIEffectUnits + 1] = {};
  Msgs_Lookup(id, text, kMaxMIDIEffectUnits + 1);
  return text;
}

std::u16string SymbolName(int code) { return Message(static_cast<short>(kSymbolNameBase + code)); }

// The style menu's value: its kind and whether the kind is note-attached.
int KindOfStyleValue(int value, bool* noteAttached) {
  // Menu values count from 1. Value 9 gives position 8, the last note-attached style; value 11 is
  // item 0 of the page group, because the empty item takes value 10.
  const int position = value - 1;
  *noteAttached = position < kNoteStyles;
  return TextComboItem(*noteAttached, static_cast<unsigned>(*noteAttached ? value - 1 : value - kPageGroupFirstValue));
}

std::u16string FieldText(int units) {
  std::u16string text(static_cast<size_t>(units) + 1, u'\0');
  UniGetDlgItemText(texteditDlg, kTextItem, text.data(), units + 1);
  text.resize(Uni_strlen(text.c_str()));
  return text;
}

// Item 6: what the text will do in playback, from the style menu and the
// field as they stand.
void ShowMIDIEffect() {
  const int kind = KindOfStyleValue(tb::GetControl32BitValue(stylebox), &relative);
  const std::u16string text = FieldText(kMaxEditedTextUnits);
  char16_t out[kMaxMIDIEffectUnits] = {};
  getMIDIEffect(relative, kind, text.c_str(), out);
  UniSetDlgItemText(texteditDlg, kMeaningItem, out);
}

void Build() {
  DialogRef d = texteditDlg;
  rootControl = SetEditTextControls(d, kTextEditItemList);
  MouseDialog(d);
  stylebox = GetDlgItem(d, kStyleItem);
  editbox = GetDlgItem(d, kTextItem);
  SetControlFont(d, kTextItem, kSmallDialogFont, 0);
  for (int item = kBoldItem; item <= kHiddenItem; ++item) SetControlFont(d, item, kSmallDialogFont, 0);
  texttype = editBlock ? miscRecordType(editBlock) : 0;
  relative = RelativeText(static_cast<unsigned char>(texttype));
  // The order must match TextStyleItem and KindOfStyleValue: nine note-attached names, the gap at
  // value 10, then six page names from value 11.
  FillStringPopup(stylebox, &styleMenu, kStyleMenuId,
                  {396, 397, 398, 399, 400, 401, 402, 403, 404, kEmptyPopupItem, 1229, 1230, 1231, 1232, 1233, 1234},
                  1);
  // This has to come before the check boxes are set, since it is what fills flags.
  SetTextEditEditBox(d, texttype, flags);
  // The style is shown but cannot be changed, so OK stores the kind of the item selected below.
  EnableControlYesNo(stylebox, false);
  // The flags start as the text has them and the user can change them: a
  // text forced hidden, as the dialog once stored every text, could never
  // be shown or printed.
  for (int item = kBoldItem; item <= kHiddenItem; ++item) EnableControlYesNo(GetDlgItem(d, item), true);
  CheckButton(d, kBoldItem, flags.bold);
  CheckButton(d, kItalicItem, flags.italic);
  CheckButton(d, kUnderlineItem, flags.underline);
  CheckButton(d, kHiddenItem, flags.hidden);
  // Kind 23 has position 2 and is note-attached, so its value is 2 + 1 = 3. Page kind 6 also has
  // position 2, and the ten values before the page group make it 13.
  tb::SetControl32BitValue(stylebox, TextStyleItem(static_cast<unsigned char>(texttype)) + 1 +
                                         (relative ? 0 : kPageGroupFirstValue - 1));
  SelectEditText(d, kTextItem, 0, 32767);
  if (editbox) tb::SetKeyboardFocus(tb::GetDialogWindow(d), editbox, tb::kControlEditTextPart);
  FW_ShowWindow(tb::GetDialogWindow(d));
  ShowMIDIEffect();
  // A copy is kept because SetTextEditBlock needs to know on OK how the dialog was opened,
  // whatever placeobject holds by then.
  placing = placeobject;
  if (placing) tb::HideDialogItem(d, kDialogCancelItem);
}

void Close() {
  stylebox = editbox = nullptr;
  CloseDialog(&texteditDlg, &rootControl);
}

void InsertSymbolNames(std::initializer_list<short> names) {
  std::u16string insert;
  for (short id : names) insert += Message(id);
  char16_t text[kMaxFieldTextUnits + 1] = {};
  UniGetDlgItemText(texteditDlg, kTextItem, text, kMaxFieldTextUnits + 1);
  // Read before the field is rewritten, as the new caret is counted from the old selection's
  // start.
  tb::ControlEditTextSelectionRec selection{};
  if (editbox)
    tb::GetControlData(editbox, 0, tb::kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  const int length = static_cast<int>(Uni_strlen(text));
  if (InsertStringToEditBox(insert.c_str(), static_cast<int>(insert.size()), text, length, editbox) != 0) return;
  UniSetDlgItemText(texteditDlg, kTextItem, text);
  // The caret stands after the inserted name.
  const int caret = std::min<int>(std::clamp<int>(selection.selStart, 0, length) + static_cast<int>(insert.size()),
                                  static_cast<int>(Uni_strlen(text)));
  // Six units inserted at 2 put the caret at 8. Near the limit, 510 + 6 is held to the 512 units
  // that remain.
  SelectEditText(texteditDlg, kTextItem, caret, caret);
}

// OK and Cancel may close the dialog in here, so the result rests on the local consumed flag and
// nothing of the dialog is used after the switch.
tb::OSStatus MouseDown(tb::EventRef event) {
  bool consumed = false;
  switch (DialogClickedItem(texteditDlg, event, &consumed)) {
    case kDialogOKItem: TexteditDlgOK(&rootControl, stylebox); break;
    case kDialogCancelItem: TexteditDlgCancel(&rootControl); break;
    case kStyleItem: ShowMIDIEffect(); break;
    case kEighthButton: InsertSymbolNames({kEighthName}); break;
    case kQuarterButton: InsertSymbolNames({kQuarterName}); break;
    case kDottedQuarterButton: InsertSymbolNames({kQuarterName, kDotName}); break;
    case kHalfButton: InsertSymbolNames({kHalfName}); break;
    default: break;
  }
  return consumed ? tb::noErr : tb::eventNotHandledErr;
}


void DrawFieldBorder() {
  ControlRef focus = nullptr;
  tb::GetKeyboardFocus(tb::GetDialogWindow(texteditDlg), &focus);
  DrawTextBorder(texteditDlg, editbox, focus == editbox);
}

}  // namespace

// Positions 0 to 5 each stand for kinds of both groups: 23 and 6 both give 2. The caller tells the
// groups apart with RelativeText. Positions 6 to 8 exist for note-attached kinds alone.
int TextStyleItem(unsigned char kind) {
  switch (kind) {
    case 21: case 5: return 0;
    case 22: case 25: return 1;
    case 23: case 6: return 2;
    case 1: case 7: return 3;
    case 4: case 8: return 4;
    case 0: case 17: return 5;
    case 9: return 6;
    case 10: return 7;
    case 12: return 8;
    default: return 0;
  }
}

void OpenTextEditDlg() {
  if (texteditDlg) {
    BringDialogForward(texteditDlg);
    return;
  }
  if (!editBlock) return;
  MakeDialog(&texteditDlg, kTextEditDialogId, false, TextEditDlgProc, kTextDialogKinds, kDialogCancelItem);
}

std::u16string EditableText(const char16_t* stored, TextFlags* flags) {
  std::u16string spelled;
  // Names go in first: the symbol codes lie below 32, and the last loop would remove them. A null
  // text counts as empty.
  for (const char16_t* p = stored; p && *p; ++p) {
    if (*p >= kFirstSymbolCode && *p <= kLastSymbolCode) spelled += SymbolName(*p);
    else spelled += *p;
  }
  // The scan stops at the first unit that is no flag code, so "~la" is hidden while "la~" is not.
  for (char16_t c : spelled) {
    if (c == kSkippedCode) continue;
    if (c == kBoldCode) flags->bold = true;
    else if (c == kItalicCode) flags->italic = true;
    else if (c == kUnderlineCode) flags->underline = true;
    else if (c == kHiddenCode) flags->hidden = true;
    else break;
  }
  // Tabs and line breaks lie below 32 and are dropped with the codes, and a "~" goes wherever it
  // stands.
  std::u16string shown;
  for (char16_t c : spelled)
    if (c >= 32 && !(c >= 127 && c <= 159) && c != kHiddenCode) shown += c;
  return shown;
}

std::u16string StorableText(const std::u16string& field, TextFlags flags) {
  std::u16string text;
  if (flags.hidden) text += kHiddenCode;
  if (flags.bold) text += kBoldCode;
  if (flags.italic) text += kItalicCode;
  if (flags.underline) text += kUnderlineCode;
  text += field;
  // With the flags already in front, the cut costs text at the end and not a flag. Names are still
  // spelled out, so "<quarter>" counts as nine units here though it is stored as one.
  if (text.size() > static_cast<size_t>(kMaxEditedTextUnits)) text.resize(kMaxEditedTextUnits);
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    bool named = false;
    if (text[at] == u'<') {
      for (int code = kFirstSymbolCode; code <= kLastSymbolCode && !named; ++code) {
        const std::u16string name = SymbolName(code);
        // An empty name would match with length 0, leave the position where it is and repeat the
        // outer loop without end.
        if (name.empty() || _Uni_strnicmp(text.c_str() + at, name.c_str(), name.size()) != 0) continue;
        out += static_cast<char16_t>(code);
        at += name.size();
        named = true;
      }
    }
    if (!named) out += text[at++];
  }
  return out;
}

void SetTextEditEditBox(DialogRef dialog, int, TextFlags& flagsOut) {
  // EditableText sets flags but clears none, so those of an earlier text must go first.
  flagsOut = {};
  std::unique_ptr<char16_t[]> stored(editBlock ? getTextEditBlockText(editBlock) : nullptr);
  const std::u16string shown = EditableText(stored.get(), &flagsOut);
  UniSetDlgItemText(dialog, kTextItem, shown.c_str());
}

bool SetTextEditBlock(DialogRef dialog, int kind, const TextFlags& flagsIn) {
  std::u16string field(kMaxFieldTextUnits + 1, u'\0');
  UniGetDlgItemText(dialog, kTextItem, field.data(), kMaxFieldTextUnits + 1);
  field.resize(Uni_strlen(field.c_str()));
  const std::u16string text = StorableText(field, flagsIn);
  if (!updateTextEditBlock(text.c_str(), kind, !placing)) return false;
  Window_ForceWholeRedraw(outputWin);
  return true;
}

int InsertStringToEditBox(const char16_t* insert, int insertLength, char16_t* text, int textLength,
                          ControlRef field) {
  tb::ControlEditTextSelectionRec selection{};
  if (!field || tb::GetControlData(field, 0, tb::kControlEditTextSelectionTag, sizeof selection, &selection,
                                   nullptr) != tb::noErr)
    return -1;
  std::u16string whole(text, static_cast<size_t>(std::clamp(textLength, 0, kMaxFieldTextUnits)));
  const std::u16string added(insert, static_cast<size_t>(std::max(insertLength, 0)));
  // Both ends are forced into the text, with the end no smaller than the start: 2 to 9 in a text
  // of six units becomes 2 to 6.
  const size_t start = static_cast<size_t>(std::clamp<int>(selection.selStart, 0, static_cast<int>(whole.size())));
  const size_t end = std::clamp<size_t>(static_cast<size_t>(std::max<int>(selection.selEnd, 0)), start, whole.size());
  if (start >= whole.size()) whole += added;
  else whole.replace(start, end - start, added);
  if (whole.size() > static_cast<size_t>(kMaxFieldTextUnits)) whole.resize(kMaxFieldTextUnits);
  std::copy(whole.begin(), whole.end(), text);
  // The caller's buffer needs 513 units: up to 512 of text and the terminator.
  text[whole.size()] = 0;
  return 0;
}

bool TexteditDlgOK(ControlRef* root, ControlRef styleMenuControl) {
  if (!texteditDlg) return false;
  bool noteAttached = false;
  const int kind = KindOfStyleValue(tb::GetControl32BitValue(styleMenuControl), &noteAttached);
  relative = noteAttached;
  flags = {.bold = IsDlgButtonChecked(texteditDlg, kBoldItem),
           .italic = IsDlgButtonChecked(texteditDlg, kItalicItem),
           .underline = IsDlgButtonChecked(texteditDlg, kUnderlineItem),
           .hidden = IsDlgButtonChecked(texteditDlg, kHiddenItem)};
  // Storing comes before closing because it reads the field from the window.
  if (!SetTextEditBlock(texteditDlg, kind, flags)) return false;
  // Close works on the file's own rootControl, so the caller's root is put there first. The calls
  // in this file pass that same variable.
  rootControl = *root;
  Close();
  *root = nullptr;
  return true;
}

void TexteditDlgCancel(ControlRef* root) {
  rootControl = *root;
  Close();
  *root = nullptr;
}

tb::OSStatus TextEditDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!texteditDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event);
  if (cls == tb::kEventClassKeyboard) {
    // By the time the key is released the typed character is in the field, so the sentence is
    // refreshed here. The event is then passed on as unhandled.
    if (tb::GetEventKind(event) == tb::kEventRawKeyUp) {
      ShowMIDIEffect();
      return tb::eventNotHandledErr;
    }
    return DialogStandardKey(texteditDlg, event,
                             {[] { TexteditDlgOK(&rootControl, stylebox); }, [] { TexteditDlgCancel(&rootControl); },
                              {}});
  }
  if (cls == tb::kEventClassMouse) return MouseDown(event);
  return ScoreDialogWindowEvent(texteditDlg, event, Build, Close, DrawFieldBorder);
}

// ---- The text-types dialog ----

namespace {

ControlRef typesRoot = nullptr;

void CloseTextTypes() { CloseDialog(&texttypesDlg, &typesRoot); }

void BuildTextTypes() {
  // The id 172 serves as the item list too, unlike in the text dialog, where the two are 156 and
  // 159.
  typesRoot = SetEditTextControls(texttypesDlg, kTextTypesDialogId);
  CentreDialog(texttypesDlg);
  FW_ShowWindow(tb::GetDialogWindow(texttypesDlg));
}

tb::OSStatus TextTypesDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!texttypesDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event);
  // There is nothing to store, so the OK and Cancel actions are the same plain close.
  if (cls == tb::kEventClassKeyboard) return DialogStandardKey(texttypesDlg, event, {CloseTextTypes, CloseTextTypes, {}});
  if (cls == tb::kEventClassMouse) {
    bool consumed = false;
    if (DialogClickedItem(texttypesDlg, event, &consumed) == kDialogOKItem) CloseTextTypes();
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  return ScoreDialogWindowEvent(texttypesDlg, event, BuildTextTypes, CloseTextTypes, nullptr);
}

}  // namespace

void OpenTextTypesDlg() {
  if (texttypesDlg) {
    BringDialogForward(texttypesDlg);
    return;
  }
  MakeDialog(&texttypesDlg, kTextTypesDialogId, false, TextTypesDlgProc, kModelessDialogKinds, kDialogOKItem);
}
