// The page list dialog (see page_list_dialog.h). Rows follow ScanList one
// to one; a selected row is selected in column 0 only.
#include "dialogs/page_list_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"

namespace {

// Runs a dialog over the stored pages, with a list control as the view and ScanList as the data.
// ListDlgProc builds the list on the init event, then passes clicks to Click, whose actions change
// both sides or refill the list through MakeListDlg. The selection lives in the list control alone
// and is read back through SelectedRows. After a change of selection or order, updateListGrey must
// run so that the buttons match.
constexpr int16_t kShow = 1, kTop = 3, kUp1 = 4, kUp4 = 5, kBottom = 6, kDown4 = 7, kDown1 = 8, kList = 9, kMark = 10,
                  kUnmark = 11, kDelete = 12, kSelectAll = 13, kSelectKind34 = 14, kSelectKind02 = 15,
                  kSelectNone = 16;
// Indexed by KindOf, so the order and the five entries must agree with its range.
constexpr short kKindNames[] = {134, 133, 135, 132, 582};  // 'STR ' of kinds 0 to 4
constexpr short kMarked = 136, kNotMarked = 137;
constexpr short kMsgDeleteQuestion = 514;
constexpr int kColumns = 3;
constexpr int kListFont = 2;  // the 11-point dialog font

ControlRef rootControl = nullptr;

// The zeroed buffer makes a load that writes nothing come back as an empty string.
std::string Str(short id) {
  char16_t buffer[256] = {};
  UniLoadString(hInst, id, buffer, 256);
  return Uni_ToUTF8(buffer);
}

// A status outside the range is pulled to the nearer end: 7 counts as kind 4 and -1 as kind 0. The
// page number itself is not checked.
int KindOf(int page) { return std::clamp<int>(ScanList[page].status, 0, 4); }
bool Marked(int page) { return (ScanList[page].mark & 1) != 0; }

// Rows come back in ascending order, which DeleteSelected relies on; without a list the result is
// empty.
std::vector<int> SelectedRows() {
  std::vector<int> rows;
  if (!listList) return rows;
  for (int r = 0; r < tb::LRowCount(listList); ++r)
    if (tb::LIsSelected(tb::Cell{int16_t(r), 0}, listList)) rows.push_back(r);
  return rows;
}

// Replaces the whole selection: rows not named are deselected, and so are the cells of columns 1
// and 2.
void SelectRows(const std::vector<int>& rows) {
  for (int r = 0; r < tb::LRowCount(listList); ++r)
    for (int h = 0; h < kColumns; ++h)
      tb::LSetSelect(h == 0 && std::count(rows.begin(), rows.end(), r) > 0, tb::Cell{int16_t(r), int16_t(h)}, listList);
  tb::Draw1Control(listList);
}

void SetMarks(bool on) {
  for (int r : SelectedRows()) {
    // Only bit 0 changes, so a mark of 6 becomes 7 and returns to 6 when unmarked.
    ScanList[r].mark = int16_t(on ? (ScanList[r].mark | 1) : (ScanList[r].mark & ~1));
    tb::LSetCell(Str(on ? kMarked : kNotMarked), tb::Cell{int16_t(r), 2}, listList);
  }
  updateScanned();
  tb::Draw1Control(listList);
}

void DeleteSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // The question is asked when at least one selected page is below kind 4; a selection made up of
  // kind 4 alone is deleted without it.
  const bool ask = std::any_of(rows.begin(), rows.end(), [](int r) { return KindOf(r) < 4; });
  if (ask && Msgs_ReportErrorR(kMsgDeleteQuestion) != 1) return;
  Hourglass_On();
  tb::LSetDrawingMode(false, listList);
  // Goes from the last row to the first so that the numbers still to come stay valid. With rows 1
  // and 3, deleting 1 first would turn the old row 3 into row 2.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    tb::LDelRow(1, *r, listList);
    removeScanned(*r, false);
  }
  tb::LSetDrawingMode(true, listList);
  tb::Draw1Control(listList);
  Hourglass_Off();
  updateListGrey();
}

void SelectWhere(bool (*wanted)(int)) {
  std::vector<int> rows;
  // Bounded by both counts, because the predicates index ScanList while the selection needs an
  // existing row.
  for (int r = 0; r < nScans && r < tb::LRowCount(listList); ++r)
    if (wanted(r)) rows.push_back(r);
  SelectRows(rows);
  updateListGrey();
}

void Move(int by, bool toEnd) {
  const std::vector<int> rows = SelectedRows();
  if (rows.size() != 1) return;
  const int from = rows[0];
  // MoveScan wants an insertion position counted with the page still in place, so a move down adds
  // one: page 2 down by 1 asks for position 4 and lands at 3. Overshooting is left to the clamp
  // there; page 1 up by 4 gives -3, which becomes 0.
  int to = toEnd ? (by < 0 ? 0 : nScans) : (by < 0 ? from + by : from + by + 1);
  MoveScan(listDlg, listList, from, to);
}

void Close() {
  // Cleared before the dialog goes, so that SelectedRows finds no list from here on.
  listList = nullptr;
  CloseDialog(&listDlg, &rootControl);
}

void Click(int16_t item, tb::Point local, uint32_t modifiers) {
  switch (item) {
    case kShow:
      if (SelectedRows().size() == 1) displayScanned(SelectedRows()[0]);
      break;
    // Returns rather than breaks, so the button update below is not run for a dialog just closed.
    case kDialogCancelItem: Close(); return;
    case kTop: Move(-1, true); break;
    case kUp1: Move(-1, false); break;
    case kUp4: Move(-4, false); break;
    case kBottom: Move(1, true); break;
    case kDown4: Move(4, false); break;
    case kDown1: Move(1, false); break;
    case kMark: SetMarks(true); break;
    case kUnmark: SetMarks(false); break;
    case kDelete: DeleteSelected(); break;
    case kSelectAll: SelectWhere([](int) { return true; }); break;
    case kSelectKind34: SelectWhere([](int r) { return KindOf(r) >= 3; }); break;
    case kSelectKind02: SelectWhere([](int r) { return KindOf(r) <= 2; }); break;
    case kSelectNone: SelectWhere([](int) { return false; }); break;
    case kList: {
      const bool twice = tb::LClick(local, modifiers, listList);
      // Writing back the rows read from column 0 clears whatever the click selected in the other
      // two columns.
      SelectRows(SelectedRows());
      if (twice && SelectedRows().size() == 1) displayScanned(SelectedRows()[0]);
      break;
    }
    default: break;
  }
  updateListGrey();
}

}  // namespace

// Appends one row per stored page, after the existing rows unless clearFirst empties the list.
// Selecting the current page counts from row 0, so it fits only a list that was empty or cleared.
void MakeListDlg(DialogRef dialog, ListHandle list, bool clearFirst, bool selectCurrent) {
  if (!dialog || !list) return;
  tb::LSetDrawingMode(false, list);
  if (clearFirst) tb::LDelRow(0, 0, list);
  const int first = tb::LAddRow(nScans, tb::LRowCount(list), list);
  for (int page = 0; page < nScans; ++page) {
    const int16_t row = int16_t(first + page);
    tb::LSetCell(Uni_ToUTF8(ScanList[page].name), tb::Cell{row, 0}, list);
    tb::LSetCell(Str(kKindNames[KindOf(page)]), tb::Cell{row, 1}, list);
    tb::LSetCell(Str(Marked(page) ? kMarked : kNotMarked), tb::Cell{row, 2}, list);
  }
  tb::LSetDrawingMode(true, list);
  if (nScans > 0 && selectCurrent) {
    // A currScan outside the stored pages falls back to the first page.
    const int current = currScan >= 0 && currScan < nScans ? currScan : 0;
    for (int r = 0; r < tb::LRowCount(list); ++r) tb::LSetSelect(r == current, tb::Cell{int16_t(r), 0}, list);
    tb::LAutoScroll(list);
  }
  tb::Draw1Control(list);
}

void updateListGrey() {
  if (!listDlg) return;
  const std::vector<int> rows = SelectedRows();
  // Tested before rows[0] below, which would otherwise be read from an empty vector. The four-step
  // buttons need only one free place in their direction, since MoveScan clamps the rest.
  const bool one = rows.size() == 1;
  for (int16_t item : {kMark, kUnmark, kDelete, kSelectNone})
    EnableControlYesNo(GetDlgItem(listDlg, item), !rows.empty());
  EnableControlYesNo(GetDlgItem(listDlg, kShow), one);
  for (int16_t item : {kTop, kUp1, kUp4}) EnableControlYesNo(GetDlgItem(listDlg, item), one && rows[0] > 0);
  for (int16_t item : {kBottom, kDown4, kDown1})
    EnableControlYesNo(GetDlgItem(listDlg, item), one && rows[0] < nScans - 1);
}

void MoveScan(DialogRef dialog, ListHandle list, int from, int to) {
  if (from < 0 || from >= nScans) return;
  to = std::clamp(to, 0, int(nScans));
  // Positions from and from + 1 lie on either side of the page itself, so neither changes the
  // order.
  if (to == from || to == from + 1) return;
  // Copied out first, because the shift overwrites its slot.
  const ScanListEntry moved = ScanList[from];
  // Taking the page out lowers later positions by one. With A B C D, moving 0 to position 3 shifts
  // B and C left and puts A at 2, giving B C A D.
  const int at = to > from ? to - 1 : to;
  if (to > from)
    std::copy(ScanList + from + 1, ScanList + to, ScanList + from);
  else
    std::copy_backward(ScanList + to, ScanList + from, ScanList + from + 1);
  ScanList[at] = moved;
  nDodgyPages = 0;
  // Keeps currScan on the same page, not the same index. In that example, a current page C goes
  // from 2 to 1.
  if (currScan == from)
    currScan = at;
  else if (from < currScan && currScan <= at)
    --currScan;
  else if (at <= currScan && currScan < from)
    ++currScan;
  updateScanned();
  if (dialog && list) {
    MakeListDlg(dialog, list, true, false);
    for (int r = 0; r < tb::LRowCount(list); ++r) tb::LSetSelect(r == at, tb::Cell{int16_t(r), 0}, list);
    tb::LAutoScroll(list);
    updateListGrey();
  }
}

void OpenListDlg() {
  if (listDlg) {
    BringDialogForward(listDlg);
    return;
  }
  listList = nullptr;
  MakeDialog(&listDlg, kPageListDialogId, false, ListDlgProc,
             kListDialogKinds,
             kDialogCancelItem);
}

tb::OSStatus ListDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!listDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  tb::WindowRef window = tb::GetDialogWindow(listDlg);
  if (cls == tb::kEventClassKeyboard) {
    uint32_t code = 0;
    tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
    // List keys get the first try; keys not taken there go to the standard handling, with Show and
    // Close as its actions.
    if (HandleListKey(listDlg, listList, int(code), kListFont)) {
      SelectRows(SelectedRows());
      updateListGrey();
      return tb::noErr;
    }
    return DialogStandardKey(listDlg, event, {[] { Click(kShow, {}, 0); }, Close, {}});
  }
  if (tb::OSStatus status = tb::noErr; DialogListMouse(listDlg, listList, event, Click, &status)) return status;
  switch (kind) {
    case kDialogInitEventKind: {
      rootControl = SetEditTextControls(listDlg, kPageListDialogId);
      CentreDialog(listDlg);
      tb::Rect r;
      GetDialogItemRect(listDlg, kList, &r);
      // If the list control cannot be made, filling and focus are skipped and the dialog is still
      // shown.
      if (tb::CreateListBoxControl(window, r, kColumns, 16, true, &listList) == tb::noErr) {
        // Lets several rows be selected at once, which marking and deleting work on.
        listList->list->onlyOne = false;
        MakeListDlg(listDlg, listList, false, true);
        tb::SetKeyboardFocus(window, listList, 1);
      }
      updateListGrey();
      MakeStaticTextControls(listDlg);
      for (int16_t item = kMark; item <= kSelectNone; ++item) SetControlFont(listDlg, item, kListFont, 1);
      FW_ShowWindow(window);
      return tb::noErr;
    }
    case tb::kEventWindowActivated:
      updateListGrey();
      if (listList) tb::ActivateControl(listList);
      // Reported as not handled so that the event can still go on to other handlers.
      return tb::eventNotHandledErr;
    case tb::kEventWindowDeactivated:
      if (listList) tb::DeactivateControl(listList);
      return tb::eventNotHandledErr;
    case tb::kEventWindowClose: Close(); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: CheckWindowSizeAndPosition(event, window); return tb::noErr;
    case tb::kEventWindowUpdate: {
      tb::BeginUpdate(window);
      {
        tb::PortSaver port(tb::GetDialogPort(listDlg));
        tb::UpdateDialog(listDlg);
        DrawDefaultBorder(listDlg, kDialogOKItem);
        if (listList) DrawListBorder(listList, false, 1);
        DrawDialogBorder(listDlg);
      }
      tb::EndUpdate(window);
      return tb::noErr;
    }
    default: return tb::eventNotHandledErr;
  }
}
