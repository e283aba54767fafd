// The instrument dialog (see instrument_dialog.h) and the readers of the
// instrument-name texts that fill its lists.
#include "dialogs/instrument_dialog.h"

#include <algorithm>

#include "dialogs/dialog_calls.h"
#include "dialogs/score_instrument_setup_dialog.h"
#include "FileExporting/midi_programs.h"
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
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/page_borders.h"
#include "score/editor/stave_moves.h"
#include "score/editor/undo.h"
#include "song/note_queries.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/waveview_calls.h"

// Turns packed name texts into a section list and an instrument list, and writes the typed or
// picked name to a score stave or to audio tracks. The init event reaches InstDlgProc, which
// builds the controls and chooses the starting name by instDlgCaller; after that,
// InstrumentChooser handles the lists and copies a picked row into the name field. OK reads only
// that field, so typed and picked names take the same path. instGroup links the two lists and must
// be set before the instrument list is refilled.
int32_t currInst = 0;
int32_t instGroup = 0;

namespace {

constexpr int16_t kSections = 5, kInstruments = 6, kEnglish = 7, kGerman = 8, kItalian = 9, kName = 11, kFrame = 13;
constexpr int kListRowHeight = 16;  // pixels
constexpr int kNameUnits = 128;
constexpr int kGapUnits = 8;  // at most this much of message 615 goes between word and number
// The reader tells these markers from names by value alone, so an entry's name cannot begin with
// byte 1, 2 or 3.
constexpr char kEntryRecord = 1, kSecondRecord = 2, kSectionEnd = 3;

ControlRef rootControl = nullptr;
InstrumentChooser chooser;

// The buffer starts as zeros and is cut at its first zero, so a load that writes nothing gives an
// empty string.
std::u16string Message(short id, int capacity = 256) {
  std::u16string text(static_cast<size_t>(capacity), u'\0');
  UniLoadString(hInst, id, text.data(), capacity);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// The instrument text of the current language, as start-up loaded it.
std::string_view InstrumentText() {
  // Any language other than German or Italian falls back to English, as the radio button choice in
  // Make does.
  const int language = InstrumentLanguage();
  const int list = language == kInstLangGerman    ? kInstrumentNamesGerman
                   : language == kInstLangItalian ? kInstrumentNamesItalian
                                                  : kInstrumentNamesEnglish;
  return MIDIPrograms_Calls().instrumentNameList(list);
}

// A cell's 8-bit name (the application's code page) as the list's text.
std::string CellText(const std::string& name) { return Uni_ToUTF8(AnsiToUnicode(name.c_str(), 0)); }

// The search starts at row 0 and gives the first selected row, or -1 for a null list or no
// selection.
int SelectedRow(ListHandle list) {
  tb::Cell cell{0, 0};
  return list && tb::LGetSelect(true, &cell, list) ? cell.v : -1;
}

void RedrawList(ListHandle list) {
  if (list) tb::Draw1Control(list);
}

// Visits every row, so the old selection is cleared as the new one is set; a row outside the list
// just clears the selection.
void SelectRow(ListHandle list, int row) {
  for (int r = 0; r < tb::LRowCount(list); ++r) tb::LSetSelect(r == row, tb::Cell{int16_t(r), 0}, list);
}

// The name a score caller starts with: the stave's, or for a new stave
// "Stave" and its number.
std::u16string StaveStartName(bool* adding) {
  // numStaves is one more than the number of staves: 6 means staves 1 to 5, so currInst 0 to 4
  // names an existing stave and 5 asks for a new one, which starts as number 6.
  const int staves = std::max(0, openScan.numStaves - 1);
  *adding = currInst >= staves;
  if (*adding) {
    std::u16string gap = Message(kMsgStaveNumberGap);
    if (gap.size() > kGapUnits) gap.resize(kGapUnits);
    return Message(kMsgStaveWord) + gap + Uni_FromUTF8(std::to_string(currInst + 1));
  }
  // The stave tables count from 1 while currInst counts from 0; the clamp keeps a stray currInst
  // inside the table.
  const int s = std::clamp(currInst + 1, 1, kPageTableColumns - 1);
  return std::u16string(StaveInstrument[s], std::char_traits<char16_t>::length(StaveInstrument[s]));
}

// An unknown track gives an empty name, and the length limit ends the copy even when the stored
// name fills its array without a zero.
std::u16string TrackName(uint32_t track) {
  if (track >= tunewrightTracks.nTracks) return u"";
  const uint16_t* name = tunewrightTracks.track[track].instrumentName;
  std::u16string out;
  for (uint32_t i = 0; i < kTQInstrumentNameLength && name[i]; ++i) out.push_back(static_cast<char16_t>(name[i]));
  return out;
}

// Runs once per opening, on the init event. The window is shown last, after the lists, the titles
// and the starting name are in place.
void Build() {
  DialogRef d = instDlg;
  tb::WindowRef window = tb::GetDialogWindow(d);
  rootControl = SetEditTextControls(d, kInstrumentItemList);
  CentreDialog(d);
  chooser.Make(d, &groupList, &instList);

  std::u16string name;
  short okTitle = kMsgInstrumentOK;
  if (instDlgCaller == kInstCallerStave) {
    bool adding = false;
    name = StaveStartName(&adding);
    if (adding) okTitle = kMsgInstrumentAdd;
  } else if (instDlgCaller == kInstCallerTrack) {
    name = TrackName(g_TQCurrentTrack);
  } else if (instDlgCaller == kInstCallerSelectedTracks) {
    // A negative index means no track is selected; the field then starts empty.
    const int first = TQFirstSelectedTrack();
    name = first >= 0 ? TrackName(static_cast<uint32_t>(first)) : u"";
  }
  UniSetDlgItemText(d, kDialogOKItem, Message(okTitle).c_str());
  UniSetDlgItemText(d, kName, name.c_str());
  // The end position lies far beyond the longest name, so the whole text is selected and typing
  // replaces it.
  SelectEditText(d, kName, 0, 32767);
  for (int16_t item : {kEnglish, kGerman, kItalian, kName}) SetControlFont(d, item, kSmallDialogFont, 0);
  MakeStaticTextControls(d);
  FW_ShowWindow(window);
}

// The chooser lets go of the list handles before the dialog that holds them is closed. Resetting
// instDlgCaller to 0 makes the score stave the caller until another one is set.
void Close() {
  chooser.Forget();
  CloseDialog(&instDlg, &rootControl);
  instDlgCaller = 0;
}

// Shared by the OK button, a double click on an instrument and the standard key handling.
void OK() {
  if (InstDlgOK()) Close();
}

void Click(int16_t item, tb::Point local, uint32_t modifiers) {
  switch (item) {
    case kDialogOKItem: OK(); return;
    case kDialogCancelItem: InstDlgCancel(rootControl); return;
    default:
      if (chooser.Click(item, local, modifiers)) OK();
      return;
  }
}

tb::OSStatus Key(tb::EventRef event) {
  // A focused list takes every key, so the standard keys for OK and Cancel work only while the
  // name field has the focus.
  if (chooser.ListKey(event)) return tb::noErr;
  return DialogStandardKey(instDlg, event, {OK, [] { InstDlgCancel(rootControl); }, {}});
}


// A new stave's channel: the system, page and score ends of channel 1, so
// that every channel carries the same markers.
bool MakeStaveChannel(int stave) {
  std::vector<char> markers = StructuralMarkersOf(1);
  // Without markers to copy from channel 1, the new channel still gets an end of score.
  if (markers.empty()) markers.push_back(static_cast<char>(kEndOfScore));
  DisposeManHandle(stave);
  manuscriptPtr[stave] = 0;
  if (!MoreManMem(stave, static_cast<int>(markers.size()))) return false;
  std::copy(markers.begin(), markers.end(), manuscriptArea[stave]);
  manuscriptPtr[stave] = static_cast<int32_t>(markers.size());
  setPageStat(stave);
  return true;
}

// Copies at most kInstrumentNameUnits - 1 characters and always adds the zero, so a longer name is
// cut.
void CopyName(char16_t* to, const char16_t* name) {
  int i = 0;
  for (; name[i] && i < kInstrumentNameUnits - 1; ++i) to[i] = name[i];
  to[i] = 0;
}

}  // namespace

// ---- The instrument-name texts ----

std::vector<std::string> InstrumentSectionNames(std::string_view text) {
  // Walks from zero to zero. An empty name between two zeros still counts, which keeps the later
  // sections at their own row numbers.
  std::vector<std::string> names;
  size_t at = 0;
  while (names.size() < kInstrumentSections && at < text.size()) {
    const size_t zero = text.find('\0', at);
    if (zero == std::string_view::npos) break;  // a name the text cuts off
    names.emplace_back(text.substr(at, zero - at));
    at = zero + 1;
  }
  return names;
}

// Walks the text from its start, counting section ends, because sections have no index. An entry
// "Organ", 0, 1, 20, 2, 7 is read as the name up to the zero, then the record 1, 20, then the
// optional record 2, 7, which leaves the position on the next entry.
std::vector<std::string> InstrumentNamesOfSection(std::string_view text, int section) {
  std::vector<std::string> names;
  const size_t size = text.size();
  size_t at = 0;
  int current = 0;
  // Unsigned, so that name bytes of 128 and above do not turn negative in the comparisons.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  while (at < size && byte(at) != 0) {
    if (byte(at) == kSectionEnd) {
      if (at + 2 > size) break;
      at += 2;
      // Nothing after the wanted section matters, so the walk stops at its end. For section 0 the
      // first end mark raises current to 1 and leaves the loop.
      if (++current > section) break;
      continue;
    }
    if (byte(at) == kEntryRecord || byte(at) == kSecondRecord) {  // a stray record: skipped
      // This step may land beyond the text when the data byte is missing; the loop condition then
      // ends the walk.
      at += 2;
      continue;
    }
    // An entry: its name, further strings, then its records.
    size_t zero = text.find('\0', at);
    if (zero == std::string_view::npos) break;
    const std::string_view name = text.substr(at, zero - at);
    at = zero + 1;
    bool whole = false;
    // Skips the further strings, such as an abbreviation, until the record that completes the
    // entry. A zero byte here leaves the entry incomplete.
    while (at < size && byte(at) != 0) {
      if (byte(at) == kEntryRecord) {
        if (at + 2 > size) break;
        at += 2;
        // The second record is optional. If its data byte is cut off it is left for the outer
        // loop, which skips it as a stray one.
        if (at + 2 <= size && byte(at) == kSecondRecord) at += 2;
        whole = true;
        break;
      }
      zero = text.find('\0', at);
      if (zero == std::string_view::npos) {
        at = size;
        break;
      }
      at = zero + 1;
    }
    // Ends the whole walk, since no later position can be relied on; names already gathered are
    // still returned.
    if (!whole) break;  // cut off before its record
    if (current == section) names.emplace_back(name);
  }
  return names;
}

void StripControlCharacters(char16_t* name) {
  if (!name) return;
  // The write position never runs ahead of the read position, so each character is read before it
  // can be overwritten.
  char16_t* out = name;
  for (const char16_t* in = name; *in; ++in)
    if (*in >= 32) *out++ = *in;
  *out = 0;
}

int InstrumentLanguage() { return Dialog_Calls().instrumentLanguage(); }
void SetInstrumentLanguage(int language) { Dialog_Calls().setInstrumentLanguage(language); }

// ---- The lists, the language and the name field ----

void InstrumentChooser::Make(DialogRef d, ListHandle* sectionList, ListHandle* instrumentList) {
  dialog = d;
  sections = sectionList;
  instruments = instrumentList;
  tb::WindowRef window = tb::GetDialogWindow(d);
  tb::Rect r;
  GetDialogItemRect(d, kSections, &r);
  tb::CreateListBoxControl(window, r, 1, kListRowHeight, false, sections);
  GetDialogItemRect(d, kInstruments, &r);
  tb::CreateListBoxControl(window, r, 1, kListRowHeight, true, instruments);
  for (ListHandle list : {*sections, *instruments})
    if (list) list->list->onlyOne = true;
  // The lists are new and empty, so there is nothing to clear first.
  MakeInstDialog(d, *sections, *instruments, false);
  const int language = InstrumentLanguage();
  CheckRadioButton(d, kEnglish, kItalian,
                   language == kInstLangGerman ? kGerman : language == kInstLangItalian ? kItalian : kEnglish);
  focusIsList = false;
  focus = GetDlgItem(d, kName);
  if (focus) tb::SetKeyboardFocus(window, focus, 1);
}

// Clears the dialog's list globals through the stored pointers. The pointers themselves stay set,
// so the other methods must also check for a null dialog or a null list.
void InstrumentChooser::Forget() {
  if (sections) *sections = nullptr;
  if (instruments) *instruments = nullptr;
  dialog = nullptr;
  focus = nullptr;
  focusIsList = false;
}

namespace {

// The keyboard focus goes to a list or back to the name field; every
// border is redrawn.
void FocusOn(InstrumentChooser& c, ControlRef control, bool isList) {
  if (!c.dialog || !control) return;
  c.focus = control;
  c.focusIsList = isList;
  tb::WindowRef window = tb::GetDialogWindow(c.dialog);
  tb::SetKeyboardFocus(window, control, 1);
  tb::Rect port;
  tb::GetWindowPortBounds(window, &port);
  // The whole window is invalidated because the old and the new focus both change their borders;
  // the following update event draws them through Update.
  tb::InvalWindowRect(window, port);
}

void ShowChosenSection(InstrumentChooser& c) {
  const int row = SelectedRow(*c.sections);
  if (row < 0) return;
  // Must come before the refill, because MakeInstDialog2 takes the section from instGroup.
  instGroup = row;
  MakeInstDialog2(c.dialog, *c.instruments);
}

// The chosen instrument's name goes into the field.
void CopyInstrumentToField(InstrumentChooser& c) {
  const int row = SelectedRow(*c.instruments);
  if (row < 0) return;
  std::u16string name = Uni_FromUTF8(tb::LGetCell(tb::Cell{int16_t(row), 0}, *c.instruments));
  // Leaves room for the ending zero: a name of 128 units or more is cut to 127.
  if (name.size() >= kNameUnits) name.resize(kNameUnits - 1);
  UniSetDlgItemText(c.dialog, kName, name.c_str());
}

}  // namespace

bool InstrumentChooser::Click(int16_t item, tb::Point local, uint32_t modifiers) {
  if (!dialog || !sections || !instruments) return false;
  switch (item) {
    case kSections:
      if (!*sections) return false;
      if (focus != *sections) FocusOn(*this, *sections, true);
      // LClick is true for a double click, whose first click has already shown the section, so
      // only a single click refills the instrument list.
      if (!tb::LClick(local, modifiers, *sections)) ShowChosenSection(*this);
      RedrawList(*sections);
      return false;
    case kInstruments:
      if (!*instruments) return false;
      if (focus != *instruments) FocusOn(*this, *instruments, true);
      // The first click of the pair has already copied the name into the field, so the caller can
      // go straight to OK.
      if (tb::LClick(local, modifiers, *instruments)) return true;
      CopyInstrumentToField(*this);
      RedrawList(*instruments);
      return false;
    case kEnglish:
    case kGerman:
    case kItalian:
      SetInstrumentLanguage(item == kGerman ? kInstLangGerman : item == kItalian ? kInstLangItalian : kInstLangEnglish);
      CheckRadioButton(dialog, kEnglish, kItalian, item);
      // Refills both lists in the new language. instGroup keeps the same section chosen, and the
      // name field is left as it is.
      MakeInstDialog(dialog, *sections, *instruments, true);
      return false;
    case kName:
      if (focusIsList) FocusOn(*this, GetDlgItem(dialog, kName), false);
      return false;
    default: return false;
  }
}

// The return value tells whether the key was consumed, not whether the selection moved; the list
// and the field are refreshed only when HandleListKey reports true.
bool InstrumentChooser::ListKey(tb::EventRef event) {
  if (!focusIsList || !sections || !instruments) return false;
  uint32_t code = 0;
  tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
  ListHandle list = focus == *sections ? *sections : *instruments;
  if (HandleListKey(dialog, list, int(code), kSmallDialogFont)) {
    if (list == *sections)
      ShowChosenSection(*this);
    else
      CopyInstrumentToField(*this);
    RedrawList(list);
  }
  return true;
}

// The wheel moves the list that has the focus, wherever the pointer is; with the focus in the name
// field it does nothing.
void InstrumentChooser::Wheel(tb::EventRef event) {
  if (focusIsList && focus) tb::LScroll(DialogWheelRows(event), focus);
}

// Can be called before Make or after Forget, hence the checks for missing pointers and null lists.
void InstrumentChooser::Activate(bool on) {
  if (!sections || !instruments) return;
  for (ListHandle list : {*sections, *instruments}) {
    if (!list) continue;
    if (on)
      tb::ActivateControl(list);
    else
      tb::DeactivateControl(list);
  }
}

void InstrumentChooser::Update(int16_t frame) {
  if (!dialog) return;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  tb::BeginUpdate(window);
  {
    // The inner block ends this object's life before EndUpdate is called. The borders are drawn
    // after the items, so that the items cannot paint over them.
    tb::PortSaver port(tb::GetDialogPort(dialog));
    tb::UpdateDialog(dialog);
    DrawDefaultBorder(dialog, kDialogOKItem);
    if (frame) DrawFrame(dialog, frame);
    DrawBorders();
    DrawDialogBorder(dialog);
  }
  tb::EndUpdate(window);
}

void InstrumentChooser::DrawBorders() {
  if (!dialog || !sections || !instruments) return;
  DrawTextBorder(dialog, GetDlgItem(dialog, kName), !focusIsList);
  for (ListHandle list : {*sections, *instruments})
    if (list) DrawListBorder(list, false, focus == list);
}

// ---- The lists ----

void MakeInstDialog(DialogRef dialog, ListHandle sections, ListHandle instruments, bool clear) {
  if (!dialog || !sections) return;
  tb::LSetDrawingMode(false, sections);
  // A count of 0 deletes all rows.
  if (clear) tb::LDelRow(0, 0, sections);
  const std::vector<std::string> names = InstrumentSectionNames(Dialog_Calls().instrumentSectionText(InstrumentLanguage()));
  // Rows are added at the end, and LAddRow gives the first new one: nine names in an empty list
  // become rows 0 to 8.
  const int first = tb::LAddRow(static_cast<int>(names.size()), tb::LRowCount(sections), sections);
  for (size_t i = 0; i < names.size(); ++i)
    tb::LSetCell(CellText(names[i]), tb::Cell{int16_t(first + int(i)), 0}, sections);
  tb::LSetDrawingMode(true, sections);
  // The section the instrument list shows (kept from the last choice) is
  // the one selected.
  if (instGroup < 0 || instGroup >= static_cast<int>(names.size())) instGroup = 0;
  if (instruments) MakeInstDialog2(dialog, instruments);
  SelectRow(sections, instGroup);
  tb::LAutoScroll(sections);
  RedrawList(sections);
}

void MakeInstDialog2(DialogRef dialog, ListHandle instruments) {
  if (!dialog || !instruments) return;
  tb::LSetDrawingMode(false, instruments);
  tb::LDelRow(0, 0, instruments);
  // A section the text does not have gives no names, so the list is simply emptied.
  const std::vector<std::string> names = InstrumentNamesOfSection(InstrumentText(), instGroup);
  const int first = tb::LAddRow(static_cast<int>(names.size()), 0, instruments);
  for (size_t i = 0; i < names.size(); ++i)
    tb::LSetCell(CellText(names[i]), tb::Cell{int16_t(first + int(i)), 0}, instruments);
  tb::LSetDrawingMode(true, instruments);
  RedrawList(instruments);
}

// ---- The dialog ----

void OpenInstDlg() {
  if (instDlg) {
    BringDialogForward(instDlg);
    return;
  }
  // Both globals must be null until Build creates the lists, so that no handle from an earlier
  // opening is used.
  groupList = instList = nullptr;
  static constexpr tb::EventTypeSpec kKinds[] = {
      {tb::kEventClassWindow, kDialogInitEventKind},         {tb::kEventClassWindow, tb::kEventWindowActivated},
      {tb::kEventClassWindow, tb::kEventWindowDeactivated},  {tb::kEventClassWindow, tb::kEventWindowClose},
      {tb::kEventClassWindow, tb::kEventWindowUpdate},       {tb::kEventClassWindow, tb::kEventWindowBoundsChanging},
      {tb::kEventClassWindow, tb::kEventWindowBoundsChanged}, {tb::kEventClassMouse, tb::kEventMouseDown},
      {tb::kEventClassMouse, tb::kEventMouseMoved},          {tb::kEventClassMouse, tb::kEventMouseDragged},
      {tb::kEventClassMouse, tb::kEventMouseWheelMoved},     {tb::kEventClassKeyboard, tb::kEventRawKeyDown},
      {tb::kEventClassKeyboard, tb::kEventRawKeyRepeat}};
  MakeDialog(&instDlg, kInstrumentDialogId, false, InstDlgProc, kKinds, kDialogCancelItem);
}

tb::OSStatus InstDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  // Events are declined until instDlg is set, so MakeDialog has to store the dialog there before
  // the init event can build it.
  if (!instDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  tb::WindowRef window = tb::GetDialogWindow(instDlg);
  // The class is sorted out before the kind, because event kinds are numbered separately in each
  // class and the same number can mean a key, a mouse or a window event.
  if (cls == tb::kEventClassKeyboard) return Key(event);
  if (cls == tb::kEventClassMouse) {
    if (kind == tb::kEventMouseWheelMoved) {
      chooser.Wheel(event);
      return tb::noErr;
    }
    if (kind != tb::kEventMouseDown) return tb::eventNotHandledErr;
    return DialogItemPress(instDlg, event, Click);
  }
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowActivated:
    case tb::kEventWindowDeactivated: chooser.Activate(kind == tb::kEventWindowActivated); return tb::eventNotHandledErr;
    // Cancel does the closing itself; noErr keeps the standard handler from acting on the window
    // as well.
    case tb::kEventWindowClose: InstDlgCancel(rootControl); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: CheckWindowSizeAndPosition(event, window); return tb::noErr;
    case tb::kEventWindowUpdate: chooser.Update(kFrame); return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

void InstDlgCancel(ControlRef root) {
  rootControl = root;
  Close();
}

bool InstDlgOK() {
  UniGetDlgItemText(instDlg, kName, newinstBuf, kInstrumentNameUnits);
  // The ending zero has to be in place before StripControlCharacters, which runs until it finds
  // one.
  newinstBuf[kInstrumentNameUnits - 1] = 0;
  StripControlCharacters(newinstBuf);
  if (instDlgCaller == kInstCallerStave) {
    processInstDlgAction(newinstBuf);
    return true;
  }
  if (instDlgCaller == kInstCallerTrack || instDlgCaller == kInstCallerSelectedTracks) {
    // Called before the names change, so that it works on the tracks as they were.
    Waveview_Calls().updateTQUndoBuffer(nullptr);
    int i = 0;
    // Only the default name is cut to the track name length here; the setters below receive the
    // whole buffer.
    for (; newinstBuf[i] && i < int(kTQInstrumentNameLength) - 1; ++i) g_TQDefaultInstrumentName[i] = newinstBuf[i];
    g_TQDefaultInstrumentName[i] = 0;
    const auto* name = reinterpret_cast<const uint16_t*>(newinstBuf);
    if (instDlgCaller == kInstCallerTrack)
      setTQInstrumentName(name, 0, true);
    else
      setTQInstrumentNames(name);
    currTQUndoStored = false;
    setWaveviewSaved(false);
    Waveview_Calls().redrawAndUpdateWaveviewWin();
    instDlgCaller = 0;
  }
  return true;
}

// Stave numbers run from 1. With five staves, currInst 4 renames stave 5, currInst 5 adds stave 6
// and raises numStaves from 6 to 7, and a larger currInst changes no name.
void processInstDlgAction(const char16_t* name) {
  const int stave = currInst + 1;
  const int staves = std::max(0, openScan.numStaves - 1);
  updateUndoBuffer();
  // Only an existing stave has notes to convert. The conversion uses the new instrument's
  // transposition and runs while the stave still carries its old name.
  if (g_MaintainNotePitches && stave >= 1 && stave <= staves) {
    signed char transposition = 0;
    getMIDIProgram(name, &transposition);
    convertStaveForTranspositionClefKeysig(stave, 0, true, transposition, kValueInForce, kValueInForce,
                                           kKeyModeTranspose);
  }
  if (stave == staves + 1) {
    // A new stave, within the score's limit; beyond it nothing is added
    // (a score of more staves could not be opened again).
    if (staves < kMaxScoreStaves && MakeStaveChannel(stave)) {
      openScan.numStaves = stave + 1;
      CopyName(StaveInstrument[stave], name);
      // Every table entry of the new stave is set, since the slot may hold values from an earlier
      // stave: five lines, no brackets, and the invisible, small and tablature flags off.
      StaveNumLines[stave] = 5;
      CurlyBracketId[stave] = ThickSqBracketId[stave] = ThinSqBracketId[stave] = 0;
      InvisibleStave[stave] = SmallStave[stave] = TabStave[stave] = 0;
    } else {
      Sound_SysBeep();
    }
  } else if (stave >= 1 && stave <= staves) {
    CopyName(StaveInstrument[stave], name);
  }
  doStaveButts();
  setupPageBorders();
  currUndoStored = false;
  setSaved(false);
  // An open setup dialog lists the same stave names, so its list is rebuilt too.
  if (instsetupDlg && instsetupList) {
    MakeInstSetupDlg(instsetupDlg, instsetupList, true, true);
    updateInstSetupGrey(instsetupDlg, instsetupList);
  }
  Window_ForceWholeRedraw(outputWin);
  Window_ForceWholeRedraw(rhythmerrorWin);
}
