// The tuplet dialog (see tuplet_dialog.h).
#include "dialogs/tuplet_dialog.h"

#include <cstdlib>
#include <string>

#include "dialogs/dialog_calls.h"
#include "dialogs/object_dialog_fields.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "score/editor/tuplets.h"
#include "score/generate/record_writer.h"

// Reads a tuplet number and a bracket choice and passes them to the score editor.
// HandleObjectDialog receives Build, Key, Click and Cancel as callbacks and drives them from the
// events. OK reads the items through TupletDlgOK and then closes the dialog, while the apply
// button deals with the bracket alone and leaves it open.
DialogRef tupletDlg = nullptr;

namespace {

constexpr int16_t kNumber = 3, kLabel = 4, kBracket = 6, kApply = 7, kFrame = 8;
constexpr int kNumberUnits = 8;
constexpr int kButtonFont = 2;  // the 11-point font
int defaultNumber = 3;
ControlRef rootControl = nullptr;

void Build() {
  DialogRef d = tupletDlg;
  rootControl = SetEditTextControls(d, kTupletItemList);
  tb::SetKeyboardFocus(tb::GetDialogWindow(d), GetDlgItem(d, kNumber), 1);
  // TupletDlgOK left the last number here; each opening starts from 3 again, whereas the bracket
  // choice comes back from the shell.
  defaultNumber = 3;
  EnableDialogItem(d, kNumber, false);
  SetDialogFieldNumber(d, kNumber, defaultNumber, false);
  SetControlFont(d, kNumber, kSmallDialogFont, 0);
  SetControlFont(d, kBracket, kSmallDialogFont, 0);
  MakeStaticTextControl(d, kLabel, kSmallDialogFont, 0);
  CheckButton(d, kBracket, Dialog_Calls().BracketTuplet());
  SetStaticSize(d);
  FW_ShowWindow(tb::GetDialogWindow(d));
  // The whole text is selected, so typing replaces the 3.
  SelectEditText(d, kNumber, 0, 32767);
  SetControlFont(d, kApply, kButtonFont, 1);
  MouseDialog(d);
}

void OK() {
  TupletDlgOK(&defaultNumber);
  TupletDlgCancel(rootControl);
}
void Cancel() { TupletDlgCancel(rootControl); }

void Click(int16_t item) {
  switch (item) {
    case kDialogOKItem: OK(); return;
    case kDialogCancelItem: Cancel(); return;
    case kApply: {
      const bool on = IsDlgButtonChecked(tupletDlg, kBracket);
      // The shell's setting and BracketTuplets both take the choice before the score is
      // reformatted.
      Dialog_Calls().SetBracketTuplet(on);
      BracketTuplets = on;
      applyTupletFormat(on);
      return;
    }
    default: return;  // the bracket box toggled itself
  }
}

tb::OSStatus Key(tb::EventRef event) { return DialogStandardKey(tupletDlg, event, {OK, Cancel, {kNumber}}); }

}  // namespace

// "5:4" gives 5 and 4, "3" gives 3 and 0. Text without leading digits reads as 0, and no range is
// checked here.
void ReadTupletNumbers(const std::u16string& text, int* n, int* m) {
  const std::string s = Uni_ToUTF8(text.c_str());
  const size_t colon = s.find(':');
  *n = std::atoi(s.substr(0, colon).c_str());
  *m = colon == std::string::npos ? 0 : std::atoi(s.substr(colon + 1).c_str());
}

void OpenTupletDlg() { OpenObjectDialog(&tupletDlg, kTupletDialogId, TupletDlgProc); }

bool TupletDlgOK(int* number) {
  char16_t text[kNumberUnits] = {};
  // The items must be read while the dialog exists, which is why OK calls this before
  // TupletDlgCancel.
  UniGetDlgItemText(tupletDlg, kNumber, text, kNumberUnits);
  int n = 0, m = 0;
  ReadTupletNumbers(text, &n, &m);
  *number = n;
  const bool bracket = IsDlgButtonChecked(tupletDlg, kBracket);
  Dialog_Calls().SetBracketTuplet(bracket);
  CreateTuplet(n, m, bracket);
  return true;
}

void TupletDlgCancel(ControlRef root) {
  rootControl = root;
  CloseDialog(&tupletDlg, &rootControl);
}

tb::OSStatus TupletDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  return HandleObjectDialog(tupletDlg, event, {kNumber}, {Build, Key, Click, Cancel, nullptr}, {kFrame});
}
