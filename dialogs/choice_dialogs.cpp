// The clef and symbol choice dialogs (see choice_dialogs.h). Both are the
// standard modeless list dialog: the list (item 4) takes the clicks, the
// arrow keys and the wheel; OK is enabled exactly while a row is selected.
#include "dialogs/choice_dialogs.h"

#include <algorithm>

#include "dialogs/dialog_calls.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "score/render/music_font.h"

namespace {

// Lets the user pick a clef or a symbol from a list of pictures and has the chosen one created
// through Dialog_Calls. Opening makes the dialog, and its procedure builds the list on the init
// event; later events go to one shared handler, driven by a small table of pointers and callbacks
// for each dialog. The list handles, roots and dialog pointers are globals that must change
// together: each closing path clears the list handle before it closes the dialog. Confirming reads
// the row first, closes, and creates the object last.
constexpr int16_t kList = 4, kKeepPitches = 5, kClefFrame = 6, kSymbolFrame = 5;
constexpr int kCellHeight = 58;                    // pixels
constexpr int kSymbolSize = 120;                   // the music font's size in the list
// The vertical part comes first: 45 pixels down and 32 to the right of the cell's corner.
constexpr tb::Point kSymbolOrigin{45, 32};         // of a symbol in its cell (v, h)
constexpr int kListFont = 3;

struct SymbolRow {
  const char* name;
  int code;
};
// The row number is the index here. Drawing looks a symbol up by name while insertion uses the
// code, so the two must describe the same symbol in each row.
constexpr SymbolRow kSymbols[kSymbolRows] = {{"segno", 225},    {"coda", 224},        {"trill", 211},
                                             {"mordentu", 212}, {"mordentl", 213},    {"turn", 214},
                                             {"turni", 215},    {"pedalengage", 208}, {"pedalrelease", 209}};

ControlRef clefRoot = nullptr, symbolRoot = nullptr;
// Kept between openings: a confirmed clef row is written here and offered again the next time.
int defaultSelection = 0;

// The search starts at the first cell and moves forward, so it finds the topmost selected row. A
// null list counts as no selection and gives -1.
int SelectedRow(ListHandle list) {
  tb::Cell cell{0, 0};
  return list && tb::LGetSelect(true, &cell, list) ? cell.v : -1;
}

// Has to follow every change of the selection, or the button no longer matches the list.
void EnableOK(DialogRef dialog, ListHandle list) {
  EnableControlYesNo(GetDlgItem(dialog, kDialogOKItem), SelectedRow(list) >= 0);
}

// The list of item 4: one column, rows of 58 pixels, one selection.
ListHandle MakeList(DialogRef dialog, int rows, tb::ListDrawProcPtr draw) {
  tb::Rect r;
  GetDialogItemRect(dialog, kList, &r);
  ListHandle list = nullptr;
  if (tb::CreateListBoxControl(tb::GetDialogWindow(dialog), r, 1, kCellHeight, true, &list) != tb::noErr) return nullptr;
  tb::LSetDrawProc(draw, list);
  // Drawing is off while the rows are added, so they are not painted one by one, and the draw
  // procedure is already set when it comes back on.
  tb::LSetDrawingMode(false, list);
  tb::LAddRow(rows, 0, list);
  tb::LSetDrawingMode(true, list);
  tb::SetKeyboardFocus(tb::GetDialogWindow(dialog), list, 1);
  return list;
}

// Goes through all rows because selecting one does not clear the others. A row outside the list
// leaves nothing selected.
void SelectRow(ListHandle list, int row) {
  for (int r = 0; r < tb::LRowCount(list); ++r) tb::LSetSelect(r == row, tb::Cell{int16_t(r), 0}, list);
  tb::LAutoScroll(list);
}

// White first, to wipe what the cell showed before; then black again for the picture that follows.
void CellBackground(const tb::Rect& cellRect) {
  tb::RGBForeColor(tb::RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  tb::PaintRect(cellRect);
  tb::RGBForeColor(tb::RGBColor{0, 0, 0});
}

// The controls are drawn before the borders and the frame. The inner block restores the port
// before the update ends.
void Update(DialogRef dialog, ListHandle list, int16_t frame) {
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  tb::BeginUpdate(window);
  {
    tb::PortSaver port(tb::GetDialogPort(dialog));
    tb::UpdateDialog(dialog);
    DrawDefaultBorder(dialog, kDialogOKItem);
    if (list) DrawListBorder(list, false, 1);
    DrawFrame(dialog, frame);
    DrawDialogBorder(dialog);
  }
  tb::EndUpdate(window);
}

// What the two dialogs share of their handlers: the list's clicks, keys and
// wheel, OK, Cancel, the close box, activation and bounds.
struct ListDialog {
  // These point at the globals rather than copy them, since the tables are constants while the
  // dialog, list and root change with each opening.
  DialogRef* pointer;
  ListHandle* list;
  ControlRef* root;
  int16_t frame;
  void (*ok)();
  void (*cancel)();
  bool doubleClickConfirms;
};

// Returns at once when the dialog is closed. Keys are offered to the list first, and the standard
// OK and Cancel keys get just what the list does not use.
tb::OSStatus Handle(const ListDialog& d, tb::EventRef event, void (*otherItem)(int16_t)) {
  DialogRef dialog = *d.pointer;
  if (!dialog) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassKeyboard) {
    uint32_t code = 0;
    tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
    if (HandleListKey(dialog, *d.list, int(code), kListFont)) {
      EnableOK(dialog, *d.list);
      return tb::noErr;
    }
    return DialogStandardKey(dialog, event, {d.ok, d.cancel, {}});
  }
  if (cls == tb::kEventClassMouse && kind == tb::kEventMouseWheelMoved) {
    // The wheel scrolls the list wherever the pointer is, and leaves the selection and the OK
    // button alone.
    if (*d.list) tb::LScroll(DialogWheelRows(event), *d.list);
    return tb::noErr;
  }
  if (cls == tb::kEventClassMouse) {
    bool consumed = false;
    tb::Point local;
    const int16_t item = DialogClickedItem(dialog, event, &consumed, &local);
    if (item == kList) {
      uint32_t modifiers = 0;
      tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
      // True for a double-click. The OK button is updated before the callback runs, because the
      // callback may close the dialog and its controls.
      const bool twice = tb::LClick(local, modifiers, *d.list);
      EnableOK(dialog, *d.list);
      if (twice && d.doubleClickConfirms) d.ok();
    } else if (item == kDialogOKItem) {
      d.ok();
    } else if (item == kDialogCancelItem) {
      d.cancel();
    } else if (item > 0 && otherItem) {
      otherItem(item);
    }
    // OK or Cancel may have closed the dialog by now, so nothing but the local flag is used here.
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  switch (kind) {
    case tb::kEventWindowActivated:
    case tb::kEventWindowDeactivated:
      if (*d.list) {
        if (kind == tb::kEventWindowActivated)
          tb::ActivateControl(*d.list);
        else
          tb::DeactivateControl(*d.list);
      }
      // Reported as not handled so that the normal activation of the window still takes place.
      return tb::eventNotHandledErr;
    // Reported as handled, because the window is already closed here and must not be closed a
    // second time.
    case tb::kEventWindowClose:
      *d.list = nullptr;
      CloseDialog(d.pointer, d.root);
      return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: CheckWindowSizeAndPosition(event, tb::GetDialogWindow(dialog)); return tb::noErr;
    case tb::kEventWindowUpdate: Update(dialog, *d.list, d.frame); return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

// A dialog that is already open just comes forward with its list and selection intact. The list
// handle is cleared only for a new one.
bool Open(DialogRef* pointer, ListHandle* list, short id, tb::EventHandlerProcPtr handler) {
  if (*pointer) {
    BringDialogForward(*pointer);
    return false;
  }
  *list = nullptr;
  return MakeDialog(pointer, id, false, handler,
                    kListDialogKinds,
                    kDialogCancelItem);
}

// The lambdas read the root when they are called, so they see the one from the latest opening. A
// double-click confirms in the symbol list but not here.
const ListDialog kClef{&clefDlg, &clefList, &clefRoot, kClefFrame, [] { ClefDlgOK(clefRoot, &defaultSelection); },
                       [] { ClefDlgCancel(clefRoot); }, false};
const ListDialog kSymbol{&symbolDlg, &symbolList, &symbolRoot, kSymbolFrame, [] { SymbolDlgOK(symbolRoot); },
                         [] { SymbolDlgCancel(symbolRoot); }, true};

}  // namespace

int SymbolCodeOfRow(int row) { return row >= 0 && row < kSymbolRows ? kSymbols[row].code : -1; }

void clefListDraw(ListHandle list, tb::Cell cell, const tb::Rect& cellRect, bool selected) {
  CellBackground(cellRect);
  // With no image list, or one shorter than the row number, the cell stays white.
  if (GuiImageList* clefs = Dialog_Calls().ClefImages(); clefs && cell.v < clefs->Count()) {
    int w = 0, h = 0;
    clefs->BitmapSize(w, h);
    // Centred across the cell but set at its top: an image 40 wide in a cell 100 wide starts 30
    // pixels from the left.
    clefs->Draw(cell.v, cellRect.left + (tb::Width(cellRect) - w) / 2, cellRect.top);
  }
  // Inverting comes last, so it turns both the picture and its background.
  if (selected) tb::InvertRect(cellRect);
  (void)list;
}

void symbolListDraw(ListHandle list, tb::Cell cell, const tb::Rect& cellRect, bool selected) {
  tb::GrafPtr port = tb::GetPort();
  CellBackground(cellRect);
  if (cell.v >= 0 && cell.v < kSymbolRows) {
    // A name the font does not know leaves the cell blank; the row can still be chosen.
    if (const CMusicSymbol* symbol = CMusicFont::FindSymbol(kSymbols[cell.v].name)) {
      CMusicFont::SelectFont(kSymbolSize, true);
      symbol->DrawUnscaled(port, cellRect.left + kSymbolOrigin.h, cellRect.top + kSymbolOrigin.v);
    }
  }
  if (selected) tb::InvertRect(cellRect);
  (void)list;
}

// ---- Clef ----

void OpenClefDlg() { Open(&clefDlg, &clefList, kClefDialogId, ClefDlgProc); }

tb::OSStatus ClefDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (clefDlg && tb::GetEventClass(event) == tb::kEventClassWindow && tb::GetEventKind(event) == kDialogInitEventKind) {
    clefRoot = SetEditTextControls(clefDlg, kClefDialogId);
    MouseDialog(clefDlg);
    // The program may change the remembered row, and the clamp keeps its answer within rows 0 to
    // 14.
    defaultSelection = std::clamp(Dialog_Calls().ClefDefaultSelection(defaultSelection), 0, kClefRows - 1);
    clefList = MakeList(clefDlg, kClefRows, clefListDraw);
    SelectRow(clefList, defaultSelection);
    CheckButton(clefDlg, kKeepPitches, Dialog_Calls().MaintainNotePitches());
    SetControlFont(clefDlg, kKeepPitches, kSmallDialogFont, 0);
    SetStaticSize(clefDlg);
    EnableOK(clefDlg, clefList);
    // Shown only when list, selection and check box are ready, so the window appears complete.
    FW_ShowWindow(tb::GetDialogWindow(clefDlg));
    return tb::noErr;
  }
  return Handle(kClef, event, nullptr);
}

// The row and the check box are read before closing destroys their controls. The pitch setting is
// stored before CreateClef, so it is already in force when the clef is made.
void ClefDlgOK(ControlRef, int* selection) {
  const int row = SelectedRow(clefList);
  if (!clefDlg || row < 0) return;
  Dialog_Calls().SetMaintainNotePitches(IsDlgButtonChecked(clefDlg, kKeepPitches));
  clefList = nullptr;
  CloseDialog(&clefDlg, &clefRoot);
  if (selection) *selection = row;
  Dialog_Calls().CreateClef(row);
}

void ClefDlgCancel(ControlRef) {
  clefList = nullptr;
  CloseDialog(&clefDlg, &clefRoot);
}

// ---- Symbol ----

void OpenSymbolDlg() { Open(&symbolDlg, &symbolList, kSymbolDialogId, SymbolDlgProc); }

tb::OSStatus SymbolDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (symbolDlg && tb::GetEventClass(event) == tb::kEventClassWindow &&
      tb::GetEventKind(event) == kDialogInitEventKind) {
    symbolRoot = SetEditTextControls(symbolDlg, kSymbolDialogId);
    MouseDialog(symbolDlg);
    symbolList = MakeList(symbolDlg, kSymbolRows, symbolListDraw);
    // No choice is remembered for symbols: each opening starts at the first row.
    SelectRow(symbolList, 0);
    SetStaticSize(symbolDlg);
    EnableOK(symbolDlg, symbolList);
    FW_ShowWindow(tb::GetDialogWindow(symbolDlg));
    return tb::noErr;
  }
  return Handle(kSymbol, event, nullptr);
}

// Without a selected row the dialog stays open. The row is a local copy, so it can still be turned
// into a code after the list is gone.
void SymbolDlgOK(ControlRef) {
  const int row = SelectedRow(symbolList);
  if (!symbolDlg || row < 0) return;
  symbolList = nullptr;
  CloseDialog(&symbolDlg, &symbolRoot);
  Dialog_Calls().CreateSymbol(SymbolCodeOfRow(row));
}

void SymbolDlgOK_wrap() { SymbolDlgOK(symbolRoot); }

void SymbolDlgCancel(ControlRef) {
  symbolList = nullptr;
  CloseDialog(&symbolDlg, &symbolRoot);
}
