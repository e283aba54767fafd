// The rescore dialog (see rescore_dialog.h).
#include "dialogs/rescore_dialog.h"

#include <algorithm>

#include "platform/toolbox/control.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/text.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/editor/rhythm_errors.h"
#include "score/editor/stave_moves.h"
#include "score/generate/rescoring.h"

// Lets the user pick staves and voices and put them in order, then starts the layout of a new
// score. Build fills g_RescoreStaves and g_RescoreNames through MakeRescoreDlg; the two run in
// parallel, one entry per row, and rescoreListProc draws straight from them, so an entry and its
// name must move together. g_curSel is the dialog's own mark of the current row, changed by
// clicks, arrow keys and moves; updateRescoreGrey and a redraw then bring the buttons and the list
// into line. RescoreDlgOK reads the controls, closes the dialog and passes the entries on in row
// order.
std::vector<RescoreStaves> g_RescoreStaves;
std::vector<std::u16string> g_RescoreNames;
int g_curSel = -1;

// Widths and heights in inches.
const ReScorePageSize g_PageSizes[kRescorePageSizes] = {
    {{8.5f, 11}},     {{11, 17}},      {{5.83f, 8.27f}}, {{7.17f, 10.12f}}, {{8.27f, 11.69f}}, {{10.12f, 14.33f}},
    {{11.69f, 16.54f}}, {{5, 7}},      {{5.5f, 8.5f}},   {{5.75f, 8.25f}},  {{6.75f, 10.5f}},  {{7.25f, 10.5f}},
    {{9, 11}},        {{9, 12}},       {{8.5f, 13}},     {{8.5f, 14}},      {{9.5f, 12.5f}},   {{10, 13}}};

namespace {

constexpr int16_t kToTop = 3, kUpFour = 4, kUpOne = 5, kDownOne = 6, kDownFour = 7, kToBottom = 8, kPageSize = 9,
                  kPortrait = 10, kLandscape = 11, kList = 12, kFrameMoves = 16, kFrameLayout = 17;
constexpr int kRowHeight = 16;
constexpr int kVoices = 4;
constexpr int kLeftSlack = 4;  // pixels before the voice columns that still count as a column
constexpr short kMsgStave = 376, kMsgNamesake = 1265, kMsgUnusableStave = 1314, kMsgUnusableRow = 1317;
constexpr short kMsgFirstPageSize = 1271;
constexpr int16_t kPageSizeMenuId = 1880;
constexpr int kNameFontSize = 11;
constexpr char kUpChar = 30, kDownChar = 31;

ControlRef rootControl = nullptr;
tb::MenuRef pageSizeMenu = nullptr;
// The last choice confirmed with OK: the item number of a radio button and an index into
// g_PageSizes. Build starts from them at the next opening; Cancel leaves them as they were.
int defaultPLSelection = kPortrait;
int defaultPSSelection = 0;

std::u16string Message(short id) {
  char16_t buffer[256] = {};
  UniLoadString(hInst, id, buffer, 256);
  return buffer;
}

int Rows() { return static_cast<int>(g_RescoreStaves.size()); }

bool Unusable(int stave) {
  for (int i = 0; i < std::clamp<int>(g_NBadBars, 0, kMaxBadBars); ++i)
    if (g_BadBarList[i].stave == stave) return true;
  return false;
}

// The voices a stave offers: those it uses, filled downwards, voice 1
// always.
uint8_t AvailableVoices(int stave) {
  const unsigned used = voicesUsedInStave(static_cast<unsigned>(stave));
  uint8_t available = 1;
  for (int v = kVoices - 1; v >= 0; --v)
    if (used & (1u << v)) {
      // Fills the gaps below the highest voice used: with only voice 3 in use, used is 4, v is 2
      // and the result is 7, voices 1 to 3. With no voice in use the 1 set above stands.
      available = static_cast<uint8_t>((1u << (v + 1)) - 1);
      break;
    }
  return available;
}

std::u16string StaveName(int stave) {
  if (StaveInstrument[stave][0]) return StaveInstrument[stave];
  char16_t text[160] = {};
  const std::u16string label = Message(kMsgStave);
  _Uni_sprintf(text, 160, u"%s %d", label.c_str(), stave);
  return text;
}

// Staves of the same name are told apart by a letter: a, then b, c for
// each later namesake.
void AddNamesakeLetters(std::vector<std::u16string>& names, int staves) {
  const std::u16string format = Message(kMsgNamesake);
  std::vector<std::u16string> lettered = names;
  for (int s = 1; s <= staves; ++s) {
    // Unnamed staves are told apart by their number already, and without this test their empty
    // names would match each other.
    if (!StaveInstrument[s][0]) continue;
    int earlier = 0, shared = 0;
    // Three staves with one name, at 2, 5 and 6, find 0, 1 and 2 earlier ones and so get a, b and
    // c. shared also counts later ones, so that the first gets its letter too. The comparison
    // ignores case.
    for (int o = 1; o <= staves; ++o) {
      if (o == s || _Uni_stricmp(StaveInstrument[o], StaveInstrument[s]) != 0) continue;
      ++shared;
      if (o < s) ++earlier;
    }
    if (shared == 0) continue;
    char16_t text[200] = {};
    _Uni_sprintf(text, 200, format.c_str(), names[static_cast<size_t>(s - 1)].c_str(),
                 static_cast<int>(u'a' + earlier));
    lettered[static_cast<size_t>(s - 1)] = text;
  }
  names = lettered;
}

int PageSizeIndex() {
  // Popup values start at 1 and table indexes at 0: value 1 gives 0, value 18 gives 17. The clamp
  // keeps the index inside g_PageSizes whatever the control returns.
  return std::clamp<int>(tb::GetControl32BitValue(GetDlgItem(rescoreDlg, kPageSize)) - 1, 0, kRescorePageSizes - 1);
}

void Redraw(ListHandle list) {
  if (list) tb::Draw1Control(list);
}

void Build() {
  DialogRef d = rescoreDlg;
  rootControl = SetEditTextControls(d, kRescoreItemList);
  CentreDialog(d);
  tb::Rect r;
  GetDialogItemRect(d, kList, &r);
  if (tb::CreateListBoxControl(tb::GetDialogWindow(d), r, 1, kRowHeight, true, &rescoreList) == tb::noErr) {
    tb::LSetDrawProc(rescoreListProc, rescoreList);
    tb::SetKeyboardFocus(tb::GetDialogWindow(d), rescoreList, 1);
  }
  MakeRescoreDlg(d, rescoreList, true, true);
  ControlRef popup = GetDlgItem(d, kPageSize);
  pageSizeMenu = tb::NewMenu(kPageSizeMenuId, "");
  // Message 1271 + i names the size at g_PageSizes[i], so the two must keep the same order. The
  // popup's value for it is i + 1.
  for (int i = 0; i < kRescorePageSizes; ++i)
    tb::AppendMenuItemText(pageSizeMenu, Uni_ToUTF8(Message(static_cast<short>(kMsgFirstPageSize + i)).c_str()));
  tb::SetControlData(popup, 0, tb::kControlPopupButtonMenuRefTag, sizeof pageSizeMenu, &pageSizeMenu);
  tb::SetControl32BitMaximum(popup, kRescorePageSizes);
  tb::SetControl32BitValue(popup, defaultPSSelection + 1);
  CheckRadioButton(d, kPortrait, kLandscape, defaultPLSelection);
  updateRescoreGrey(d, rescoreList);
  FW_ShowWindow(tb::GetDialogWindow(d));
}

void Close() {
  rescoreList = nullptr;  // went with the dialog's controls
  CloseDialog(&rescoreDlg, &rootControl);
  if (pageSizeMenu) tb::DisposeMenu(pageSizeMenu);
  pageSizeMenu = nullptr;
}

// Works out a target row and hands it to MoveRescoreStave, which swaps: from row 6, four up trades
// rows 6 and 2 and leaves 3 to 5 where they are. Four up or down stops at the end of the list; one
// up from the first row gives -1, which the last test drops.
void Move(int16_t item) {
  const int row = g_curSel, last = Rows() - 1;
  if (row < 0 || row > last) return;
  int to = row;
  switch (item) {
    case kToTop: to = 0; break;
    case kUpFour: to = std::max(row - 4, 0); break;
    case kUpOne: to = row - 1; break;
    case kDownOne: to = row + 1; break;
    case kDownFour: to = std::min(row + 4, last); break;
    case kToBottom: to = last; break;
    default: return;
  }
  if (to >= 0 && to <= last && to != row) MoveRescoreStave(rescoreDlg, rescoreList, row, to);
}

void OK() {
  int orientation = 0, pageSize = 0;
  RescoreDlgOK(&orientation, &pageSize);
}

tb::OSStatus Key(tb::EventRef event) {
  char c = 0;
  tb::GetParam(event, tb::kEventParamKeyMacCharCodes, tb::typeChar, c);
  // The test for rows gives the clamp a proper range. From no current row, -1, either arrow leads
  // to row 0.
  if ((c == kUpChar || c == kDownChar) && Rows() > 0) {
    g_curSel = std::clamp(g_curSel + (c == kUpChar ? -1 : 1), 0, Rows() - 1);
    updateRescoreGrey(rescoreDlg, rescoreList);
    Redraw(rescoreList);
    return tb::noErr;
  }
  return DialogStandardKey(rescoreDlg, event, {OK, RescoreDlgCancel, {}});
}

void Update() {
  tb::WindowRef window = tb::GetDialogWindow(rescoreDlg);
  tb::BeginUpdate(window);
  {
    tb::PortSaver port(tb::GetDialogPort(rescoreDlg));
    tb::UpdateDialog(rescoreDlg);
    DrawDefaultBorder(rescoreDlg, kDialogOKItem);
    if (rescoreList) DrawListBorder(rescoreList, false, 1);
    DrawFrame(rescoreDlg, kFrameMoves);
    DrawFrame(rescoreDlg, kFrameLayout);
    DrawDialogBorder(rescoreDlg);
  }
  tb::EndUpdate(window);
}

}  // namespace

bool MakeRescoreDlg(DialogRef, ListHandle list, bool clear, bool select) {
  // numStaves is one more than the number of staves, and entry s - 1 holds stave s: a value of 5
  // gives staves 1 to 4 in entries 0 to 3.
  const int staves = std::clamp<int>(openScan.numStaves - 1, 0, kPageTableColumns - 1);
  g_RescoreStaves.assign(static_cast<size_t>(staves), RescoreStaves{});
  g_RescoreNames.assign(static_cast<size_t>(staves), u"");
  for (int s = 1; s <= staves; ++s) {
    RescoreStaves& e = g_RescoreStaves[static_cast<size_t>(s - 1)];
    e.staveNumber = s;
    if (Unusable(s)) {
      e.flags = kRescoreUnusable;
    } else {
      e.presentVoices = AvailableVoices(s);
      e.chosenVoices = e.presentVoices;
    }
    g_RescoreNames[static_cast<size_t>(s - 1)] = StaveName(s);
  }
  AddNamesakeLetters(g_RescoreNames, staves);
  if (list) {
    // Drawing stays off while rows go and come; for LDelRow a count of 0 means all rows.
    tb::LSetDrawingMode(false, list);
    if (clear) tb::LDelRow(0, 0, list);
    tb::LAddRow(staves, 0, list);
    tb::LSetDrawingMode(true, list);
  }
  if (select) g_curSel = staves > 0 ? 0 : -1;
  Redraw(list);
  return true;
}

void updateRescoreGrey(DialogRef dialog, ListHandle) {
  if (!dialog) return;
  const int last = Rows() - 1;
  for (int16_t item : {kToTop, kUpFour, kUpOne}) EnableControlYesNo(GetDlgItem(dialog, item), g_curSel > 0);
  for (int16_t item : {kDownOne, kDownFour, kToBottom})
    EnableControlYesNo(GetDlgItem(dialog, item), g_curSel >= 0 && g_curSel < last);
}

void MoveRescoreStave(DialogRef dialog, ListHandle list, int a, int b) {
  if (a < 0 || b < 0 || a >= Rows() || b >= Rows()) return;
  std::swap(g_RescoreStaves[static_cast<size_t>(a)], g_RescoreStaves[static_cast<size_t>(b)]);
  std::swap(g_RescoreNames[static_cast<size_t>(a)], g_RescoreNames[static_cast<size_t>(b)]);
  // The mark follows the stave that was moved, so pressing the same button again moves it on.
  g_curSel = b;
  updateRescoreGrey(dialog, list);
  Redraw(list);
}

int getSelectedRescoreItem() { return g_curSel; }

void RescoreListClick(DialogRef dialog, ListHandle list, tb::Point local) {
  int row = -1;
  tb::Rect cellRect{};
  for (int r = 0; list && r < Rows(); ++r) {
    const tb::Rect c = tb::LCellRect(tb::Cell{static_cast<int16_t>(r), 0}, list);
    // Rows with an empty rectangle are passed over. A click below the last row finds none, and
    // g_curSel becomes -1, which turns the move buttons off.
    if (!tb::EmptyRect(c) && tb::PtInRect(local, c)) {
      row = r;
      cellRect = c;
      break;
    }
  }
  g_curSel = row;
  if (row >= 0) {
    RescoreStaves& e = g_RescoreStaves[static_cast<size_t>(row)];
    const int x = local.h - cellRect.left;
    if (e.flags & kRescoreUnusable) {
      Msgs_Report(0, kMsgUnusableStave);
    } else if (e.chosenVoices == 0) {
      // A row with nothing chosen takes back every voice it offers, wherever it is clicked.
      e.chosenVoices = e.presentVoices;
    } else if (x < g_RescoreVoiceX - kLeftSlack) {
      // Left of 148 - 4 = 144 pixels the click is on the name and drops the whole stave.
      e.chosenVoices = 0;
    } else {
      // At x = 170, (170 - 148) / 16 is 1, so voice 2 toggles. From 144 to 147 the quotient is 0,
      // voice 1, and past the last column the clamp picks voice 4. The mask with presentVoices
      // keeps a voice the stave does not offer switched off.
      const int v = std::clamp((x - g_RescoreVoiceX) / g_RescoreVoiceWidth, 0, kVoices - 1);
      e.chosenVoices = static_cast<uint8_t>((e.chosenVoices ^ (1u << v)) & e.presentVoices);
    }
  }
  updateRescoreGrey(dialog, list);
  Redraw(list);
}

void rescoreListHighlight(const tb::Rect& rect) {
  tb::RGBForeColor(tb::RGBColor{0xC8C8, 0xDCDC, 0xFFFF});
  tb::PaintRect(rect);
  // Black again, as the text drawn next uses the foreground colour.
  tb::RGBForeColor(tb::RGBColor{0, 0, 0});
}

void rescoreListProc(ListHandle, tb::Cell cell, const tb::Rect& rect, bool) {
  if (cell.v < 0 || cell.v >= Rows()) return;
  const RescoreStaves& e = g_RescoreStaves[static_cast<size_t>(cell.v)];
  tb::EraseRect(rect);
  if (e.chosenVoices) rescoreListHighlight(rect);
  tb::TextFont(tb::FMGetFontFamilyFromName("Helvetica"));
  tb::TextSize(kNameFontSize);
  const int baseline = rect.bottom - 4;
  tb::MoveTo(rect.left + 2, baseline);
  tb::DrawString(Uni_ToUTF8(g_RescoreNames[static_cast<size_t>(cell.v)].c_str()));
  if (e.flags & kRescoreUnusable) {
    tb::MoveTo(rect.left + g_RescoreVoiceX, baseline);
    tb::DrawString(Uni_ToUTF8(Message(kMsgUnusableRow).c_str()));
  } else {
    for (int v = 0; v < kVoices; ++v) {
      if (!(e.chosenVoices & (1u << v))) continue;
      const std::string digit = std::to_string(v + 1);
      const int x = rect.left + g_RescoreVoiceX + v * g_RescoreVoiceWidth;
      // Centres the digit in its column: a digit 6 pixels wide starts 5 pixels in.
      tb::MoveTo(x + (g_RescoreVoiceWidth - tb::TextWidth(digit)) / 2, baseline);
      tb::DrawString(digit);
    }
  }
  if (cell.v == g_curSel) {
    tb::RGBForeColor(tb::RGBColor{0x8000, 0x8000, 0x8000});
    tb::PenPat(tb::kGrayPattern);
    tb::FrameRect(rect);
    // Pen and colour are put back so that the grey frame does not affect what is drawn next.
    tb::PenNormal();
    tb::RGBForeColor(tb::RGBColor{0, 0, 0});
  }
}

void OpenRescoreDlg() {
  if (rescoreDlg) {
    BringDialogForward(rescoreDlg);
    return;
  }
  // Cleared before the dialog is made, because Build sets it when the initialisation event
  // arrives.
  rescoreList = nullptr;
  MakeDialog(&rescoreDlg, kRescoreDialogId, false, RescoreDlgProc, kListDialogKinds, kDialogCancelItem);
}

void RescoreDlgOK(int* orientation, int* pageSize) {
  *orientation = IsDlgButtonChecked(rescoreDlg, kPortrait) ? kPortrait : kLandscape;
  *pageSize = PageSizeIndex();
  defaultPLSelection = *orientation;
  defaultPSSelection = *pageSize;
  // The controls are read before this call, because they go with the dialog; g_RescoreStaves is
  // not part of it and still holds the choice for extractParts.
  Close();
  ReScorePageSize size = g_PageSizes[*pageSize];
  extractParts(g_RescoreStaves.data(), static_cast<unsigned>(g_RescoreStaves.size()), &size,
               *orientation == kPortrait);
}

void RescoreDlgCancel() { Close(); }

tb::OSStatus RescoreDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!rescoreDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassKeyboard) return Key(event);
  if (cls == tb::kEventClassMouse && kind == tb::kEventMouseWheelMoved) {
    if (rescoreList) tb::LScroll(DialogWheelRows(event), rescoreList);
    return tb::noErr;
  }
  if (cls == tb::kEventClassMouse) {
    bool consumed = false;
    tb::Point local;
    const int16_t item = DialogClickedItem(rescoreDlg, event, &consumed, &local);
    switch (item) {
      case kDialogOKItem: OK(); break;
      case kDialogCancelItem: RescoreDlgCancel(); break;
      case kList: RescoreListClick(rescoreDlg, rescoreList, local); break;
      case kPortrait:
      case kLandscape: CheckRadioButton(rescoreDlg, kPortrait, kLandscape, item); break;
      // Move ignores items that are not move buttons.
      default: Move(item); break;
    }
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowClose: RescoreDlgCancel(); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged:
      CheckWindowSizeAndPosition(event, tb::GetDialogWindow(rescoreDlg));
      return tb::noErr;
    case tb::kEventWindowUpdate: Update(); return tb::noErr;
    case tb::kEventWindowActivated:
    case tb::kEventWindowDeactivated:
      if (rescoreList) {
        if (kind == tb::kEventWindowActivated) tb::ActivateControl(rescoreList);
        else tb::DeactivateControl(rescoreList);
      }
      return tb::eventNotHandledErr;
    default: return tb::eventNotHandledErr;
  }
}
