// The score's instrument set-up dialog (see score_instrument_setup_dialog.h).
//
// Items of dialog 175, and when each is enabled:
//   1  the instrument dialog for the selected stave   one row selected
//   2  close                                          always
//   3  add a stave                                    fewer staves than a score holds
//   4  delete the selected stave                      one row selected, its stave empty
//   5, 6, 7  name to the top, four up, one up         one row selected, not the first
//   8, 9, 10 name one down, four down, to the bottom  one row selected, not the last
//   11 the list of staves
#include "dialogs/score_instrument_setup_dialog.h"

#include <algorithm>
#include <string>

#include "dialogs/instrument_dialog.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/page_borders.h"
#include "score/editor/stave_moves.h"
#include "score/editor/undo.h"
#include "song/track_edits.h"

namespace {

// Runs a modeless dialog that lists the score's staves and lets them be opened, added, deleted and
// renamed by position. Rows count from 0 and staves from 1, so row r is stave r + 1; currInst,
// shared with the instrument dialog, counts like a row. Commands read the selection from the list,
// change the score through MoveInst or deleteStave, rebuild the rows with MakeInstSetupDlg and
// call updateInstSetupGrey, which must follow a change of selection or stave count. Opening or
// adding a stave only sets currInst and instDlgCaller and leaves the rest to OpenInstDlg.
constexpr int16_t kOpen = 1, kAdd = 3, kDelete = 4, kTop = 5, kUp4 = 6, kUp1 = 7, kDown1 = 8, kDown4 = 9,
                  kBottom = 10, kList = 11;
constexpr int kListRowHeight = 16;  // pixels
constexpr int kButtonFont = 2;      // the 11-point dialog font

ControlRef rootControl = nullptr;

// numStaves is one more than the staves in use: 5 means staves 1 to 4. The upper limit keeps stave
// numbers within the used channels.
int StaveTotal() { return std::clamp<int>(openScan.numStaves - 1, 0, kUsedChannels - 1); }

// The rows come in ascending order, so front() is the topmost selected row. A null list gives
// none.
std::vector<int> SelectedRows(ListHandle list) {
  std::vector<int> rows;
  if (!list) return rows;
  for (int r = 0; r < tb::LRowCount(list); ++r)
    if (tb::LIsSelected(tb::Cell{int16_t(r), 0}, list)) rows.push_back(r);
  return rows;
}

void SelectOnly(ListHandle list, int row) {
  for (int r = 0; r < tb::LRowCount(list); ++r) tb::LSetSelect(r == row, tb::Cell{int16_t(r), 0}, list);
  tb::LAutoScroll(list);
}

std::string RowText(int stave) {
  if (StaveInstrument[stave][0]) return Uni_ToUTF8(StaveInstrument[stave]);
  char16_t word[64] = {}, text[96] = {};
  UniLoadString(hInst, kMsgStaveWord, word, 64);
  _Uni_sprintf(text, 96, u"%s %d", word, stave);
  return Uni_ToUTF8(text);
}

void Close() {
  instsetupList = nullptr;
  CloseDialog(&instsetupDlg, &rootControl);
}

void AfterListChange() {
  if (instsetupList) tb::Draw1Control(instsetupList);
  updateInstSetupGrey(instsetupDlg, instsetupList);
}

void Add() {
  if (StaveTotal() >= kMaxScoreStaves) {
    Sound_SysBeep();
    return;
  }
  // One past the last row: with 3 staves currInst becomes 3, which stands for a stave 4 that is
  // not there yet.
  currInst = StaveTotal();
  instDlgCaller = kInstCallerStave;
  OpenInstDlg();
}

void Delete() {
  const std::vector<int> rows = SelectedRows(instsetupList);
  currInst = rows.empty() ? -1 : rows.front();
  // Tests emptiness itself rather than relying on the greyed button, since deleteStave does not
  // check it.
  if (currInst < 0 || !emptyStave(currInst + 1)) return;
  deleteStave(currInst + 1);
  // Rebuilt without a selection, so the buttons that need one turn grey.
  MakeInstSetupDlg(instsetupDlg, instsetupList, true, false);
  AfterListChange();
  setSaved(false);
  doStaveButts();
}

void Move(int16_t item) {
  const std::vector<int> rows = SelectedRows(instsetupList);
  if (rows.size() != 1) return;
  const int row = rows.front(), n = StaveTotal();
  // The target is a gap between rows, counted before the row is taken out. One down is therefore
  // row + 2: row 1 goes into gap 3, past row 2, while row + 1 would leave it where it is. Four
  // down is row + 5, and the bottom is gap n.
  const int to = item == kTop      ? 0
                 : item == kUp4    ? std::max(0, row - 4)
                 : item == kUp1    ? row - 1
                 : item == kDown1  ? row + 2
                 : item == kDown4  ? std::min(n, row + 5)
                                   : n;
  MoveInst(instsetupDlg, instsetupList, row, to);
  setupPageBorders();
  Window_ForceWholeRedraw(outputWin);
}

void Click(int16_t item, tb::Point local, uint32_t modifiers) {
  switch (item) {
    case kOpen: InstSetupDlgOK(); return;
    case kDialogCancelItem: InstSetupDlgCancel(); return;
    case kAdd: Add(); return;
    case kDelete: Delete(); return;
    case kTop:
    case kUp4:
    case kUp1:
    case kDown1:
    case kDown4:
    case kBottom: Move(item); return;
    case kList: {
      if (!instsetupList) return;
      int row = -1;
      for (int r = 0; r < tb::LRowCount(instsetupList) && row < 0; ++r)
        if (tb::PtInRect(local, tb::LCellRect(tb::Cell{int16_t(r), 0}, instsetupList))) row = r;
      const bool twice = tb::LClick(local, modifiers, instsetupList);
      // A plain click selects its row alone; Command toggles a row.
      if (row >= 0 && !(modifiers & tb::cmdKey)) SelectOnly(instsetupList, row);
      AfterListChange();
      // Comes last, as InstSetupDlgOK works from the selection settled above.
      if (twice) InstSetupDlgOK();
      return;
    }
    default: return;
  }
}

void Build() {
  DialogRef d = instsetupDlg;
  tb::WindowRef window = tb::GetDialogWindow(d);
  rootControl = SetEditTextControls(d, kInstrumentSetupDialogId);
  CentreDialog(d);
  tb::Rect r;
  GetDialogItemRect(d, kList, &r);
  if (tb::CreateListBoxControl(window, r, 1, kListRowHeight, true, &instsetupList) == tb::noErr) {
    // Several rows may be selected at once; the buttons that act on one stave then stay grey.
    instsetupList->list->onlyOne = false;
    MakeInstSetupDlg(d, instsetupList, false, true);
    tb::SetKeyboardFocus(window, instsetupList, 1);
  }
  updateInstSetupGrey(d, instsetupList);
  MakeStaticTextControls(d);
  for (int16_t item : {kOpen, kAdd, kDelete}) SetControlFont(d, item, kButtonFont, 1);
  FW_ShowWindow(window);
}

void Update() {
  tb::WindowRef window = tb::GetDialogWindow(instsetupDlg);
  tb::BeginUpdate(window);
  {
    tb::PortSaver port(tb::GetDialogPort(instsetupDlg));
    tb::UpdateDialog(instsetupDlg);
    DrawDefaultBorder(instsetupDlg, kDialogOKItem);
    if (instsetupList) DrawListBorder(instsetupList, false, 1);
    DrawDialogBorder(instsetupDlg);
  }
  tb::EndUpdate(window);
}

}  // namespace

// Walks the channel record by record and keeps the first byte of each structural one. A length of
// 0 or less ends the walk, since the position would otherwise never reach the end. A channel out
// of range or without memory gives an empty result.
std::vector<char> StructuralMarkersOf(int channel) {
  std::vector<char> markers;
  if (channel < 0 || channel >= kChannelSlots || !manuscriptArea[channel]) return markers;
  const char* bytes = manuscriptArea[channel];
  for (int32_t at = 0; at < manuscriptPtr[channel];) {
    const uint8_t b = static_cast<uint8_t>(bytes[at]);
    if (IsStructuralMarker(b)) markers.push_back(static_cast<char>(b));
    const int32_t n = getnumbytesBounded(bytes + at, manuscriptPtr[channel] - at, CurrentScoreVersion);
    if (n <= 0) break;
    at += n;
  }
  return markers;
}

void OpenInstSetupDlg(int buttonStave) {
  if (instsetupDlg) {
    BringDialogForward(instsetupDlg);
    return;
  }
  // From a stave number to a row: 3 gives 2, and 0 or less gives the first row. MakeInstSetupDlg
  // selects that row when the dialog is built.
  currInst = buttonStave > 0 ? buttonStave - 1 : 0;
  instsetupList = nullptr;
  MakeDialog(&instsetupDlg, kInstrumentSetupDialogId, false, InstSetupDlgProc, kListDialogKinds, kDialogCancelItem);
}

tb::OSStatus InstSetupDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!instsetupDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  tb::WindowRef window = tb::GetDialogWindow(instsetupDlg);
  if (cls == tb::kEventClassKeyboard) {
    uint32_t code = 0;
    tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
    if (HandleListKey(instsetupDlg, instsetupList, int(code), kSmallDialogFont)) {
      AfterListChange();
      return tb::noErr;
    }
    return DialogStandardKey(instsetupDlg, event, {InstSetupDlgOK, InstSetupDlgCancel, {}});
  }
  if (tb::OSStatus status = tb::noErr; DialogListMouse(instsetupDlg, instsetupList, event, Click, &status)) return status;
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowActivated:
      if (instsetupList) tb::ActivateControl(instsetupList);
      // The number of staves may have changed while another window, such as the instrument dialog,
      // was in front.
      updateInstSetupGrey(instsetupDlg, instsetupList);
      return tb::eventNotHandledErr;
    case tb::kEventWindowDeactivated:
      if (instsetupList) tb::DeactivateControl(instsetupList);
      return tb::eventNotHandledErr;
    case tb::kEventWindowClose: InstSetupDlgCancel(); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: CheckWindowSizeAndPosition(event, window); return tb::noErr;
    case tb::kEventWindowUpdate: Update(); return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

void InstSetupDlgOK() {
  const std::vector<int> rows = SelectedRows(instsetupList);
  if (rows.empty()) return;
  currInst = rows.front();
  if (currInst >= StaveTotal()) return;
  instDlgCaller = kInstCallerStave;
  OpenInstDlg();
}

void InstSetupDlgCancel() { Close(); }

bool MakeInstSetupDlg(DialogRef dialog, ListHandle list, bool clear, bool select) {
  if (!dialog || !list) return true;
  const int n = StaveTotal();
  tb::LSetDrawingMode(false, list);
  if (clear) tb::LDelRow(0, 0, list);
  // LAddRow's result is the first new row, so stave s goes to row first + s - 1; after clearing,
  // stave 1 is in row 0.
  const int first = tb::LAddRow(n, tb::LRowCount(list), list);
  for (int s = 1; s <= n; ++s) tb::LSetCell(RowText(s), tb::Cell{int16_t(first + s - 1), 0}, list);
  tb::LSetDrawingMode(true, list);
  if (n > 0 && select) SelectOnly(list, currInst >= 0 && currInst < n ? currInst : 0);
  tb::Draw1Control(list);
  return true;
}

void updateInstSetupGrey(DialogRef dialog, ListHandle list) {
  if (!dialog) return;
  const std::vector<int> rows = SelectedRows(list);
  const bool one = rows.size() == 1;
  const int n = StaveTotal();
  auto enable = [&](int16_t item, bool on) { EnableControlYesNo(GetDlgItem(dialog, item), on); };
  enable(kOpen, one);
  enable(kAdd, n < kMaxScoreStaves);
  enable(kDelete, one && emptyStave(rows.front() + 1));
  for (int16_t item : {kTop, kUp4, kUp1}) enable(item, one && rows.front() > 0);
  for (int16_t item : {kDown1, kDown4, kBottom}) enable(item, one && rows.front() < n - 1);
}

// Moves a name only; the music of the staves stays in its channels. The target is a gap from 0 to
// n, so from and from + 1 both mean the row's present place. With names A B C D, from 0 and to 3
// give B C A D: at is 2, as taking A out shifted the gap down by one.
void MoveInst(DialogRef dialog, ListHandle list, int from, int to) {
  const int n = StaveTotal();
  if (from < 0 || from >= n) return;
  to = std::clamp(to, 0, n);
  if (to == from || to == from + 1) return;
  // Names by list position: take the moved one out, then put it in before
  // the target counted in the shortened list.
  std::vector<std::u16string> names;
  for (int s = 1; s <= n; ++s) names.emplace_back(StaveInstrument[s]);
  const std::u16string moved = names[static_cast<size_t>(from)];
  names.erase(names.begin() + from);
  const int at = from < to ? to - 1 : to;
  names.insert(names.begin() + at, moved);
  for (int s = 1; s <= n; ++s) {
    const std::u16string& name = names[static_cast<size_t>(s - 1)];
    const size_t k = std::min<size_t>(name.size(), kInstrumentNameUnits - 1);
    std::copy_n(name.begin(), k, StaveInstrument[s]);
    StaveInstrument[s][k] = 0;
  }
  // currInst keeps pointing at the same name. With from 0 and at 2, an index of 0 becomes 2, 1 and
  // 2 drop by one, and 3 stays.
  if (currInst == from)
    currInst = at;
  else if (from < currInst && currInst <= at)
    --currInst;
  else if (at <= currInst && currInst < from)
    ++currInst;
  if (dialog && list) {
    MakeInstSetupDlg(dialog, list, true, false);
    // Selects the moved row directly, as the rebuild would have chosen currInst, which may be
    // another row.
    SelectOnly(list, at);
    tb::Draw1Control(list);
    updateInstSetupGrey(dialog, list);
  }
}

void deleteStave(int stave) {
  const int n = StaveTotal();
  if (stave < 1 || stave > n) return;
  updateUndoBuffer();
  // The channel keeps only its system, page and score ends; its page
  // starts follow them.
  const std::vector<char> markers = StructuralMarkersOf(stave);
  if (manuscriptArea[stave]) {
    // The markers were copied out first, since they are written back over the same memory. They
    // fit, because each marker byte comes from a record of at least one byte.
    std::copy(markers.begin(), markers.end(), manuscriptArea[stave]);
    manuscriptPtr[stave] = static_cast<int32_t>(markers.size());
  }
  setPageStat(stave);
  // Taken out before the loop overwrites its place. With 4 staves, deleting 2 moves 3 to 2 and 4
  // to 3, and the removed attributes go to 4, beyond the new total.
  const StaveAttributes removed = takeStaveAttributes(stave);
  for (int s = stave; s < n; ++s) putStaveAttributes(s, takeStaveAttributes(s + 1));
  putStaveAttributes(n, removed);
  // n is numStaves - 1, so this lowers the count by one.
  openScan.numStaves = n;
  currUndoStored = false;
}
