// The instrument dialog (dialog 153, item list 141): names the instrument
// of one score stave (adding a stave when asked to), of the current track
// or of the selected tracks. The name is typed into item 11 or picked from
// two lists, the instrument sections (item 5) and the instruments of the
// chosen section (item 6), in English, German or Italian (radio buttons 7
// to 9). Modeless; OK applies the name with one undo step. Its two list
// builders also fill the audio instrument-setup dialog's lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_framework.h"

constexpr short kInstrumentDialogId = 153;
constexpr short kInstrumentItemList = 141;
constexpr int kInstrumentSections = 9;
constexpr short kMsgInstrumentOK = 374;    // OK's title for a stave or track
constexpr short kMsgInstrumentAdd = 375;   // OK's title when a stave is added
constexpr short kMsgStaveWord = 376;       // "Stave", the name of an unnamed stave
constexpr short kMsgStaveNumberGap = 615;  // between the word and the number

// Who the dialog names an instrument for (instDlgCaller, owned by the song's
// track edits): a score stave, the current track (the wave view's click on
// its name) or the selected tracks (the wave view's command). 2 to 4 are
// the audio instrument-setup dialog's.
constexpr int kInstCallerStave = 0, kInstCallerTrack = 1, kInstCallerSelectedTracks = 5;

// The stave index (stave number - 1) a score caller works on; the number
// of staves when a stave is to be added.
extern int32_t currInst;
// The section the instrument list shows; kept for the run of the program.
extern int32_t instGroup;

// ---- The instrument-name texts ----

// The languages of the names: 0 English, 1 German, 4 Italian.
constexpr int kInstLangEnglish = 0, kInstLangGerman = 1, kInstLangItalian = 4;
// Up to nine section names, each ended by a zero byte, read within the text.
std::vector<std::string> InstrumentSectionNames(std::string_view text);
// The names shown for section `section` of an instrument text: each entry's
// first zero-ended string; the entry's further strings and its records of a
// marker byte (1 or 2) and one data byte are skipped; a record of byte 3
// and one byte ends a section, a zero byte where an entry or record would
// begin ends the text. Everything is read within the text's bytes; an
// entry cut off by its end is dropped.
std::vector<std::string> InstrumentNamesOfSection(std::string_view text, int section);
// Removes every character below 32 (tabs and line breaks among them) from
// a zero-ended name, in place.
void StripControlCharacters(char16_t* name);

// ---- The dialog ----

// Opens the dialog for instDlgCaller (and currInst for a stave), or brings
// the open one forward unchanged.
void OpenInstDlg();
tb::OSStatus InstDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Reads item 11 without its control characters and applies it; true.
bool InstDlgOK();
// Closes the dialog; instDlgCaller goes back to 0.
void InstDlgCancel(ControlRef root);
// Fills the section list (emptied first when clear) with the nine sections
// of the current language, then the instrument list, and selects the
// section the instrument list shows (instGroup).
void MakeInstDialog(DialogRef dialog, ListHandle sections, ListHandle instruments, bool clear);
// Fills the instrument list with the instruments of section instGroup.
void MakeInstDialog2(DialogRef dialog, ListHandle instruments);
// Applies a name to the score stave currInst + 1, or adds that stave when
// it is the next free number, with one undo step.
void processInstDlgAction(const char16_t* name);
// The language of the lists (instLang, 0, 1 or 4) and its radio button.
int InstrumentLanguage();
void SetInstrumentLanguage(int language);

// What the instrument dialog and the audio instrument-setup dialog share:
// the section list (item 5), the instrument list (item 6), the language
// buttons (7 to 9) and the name field (11), and which of the field and the
// lists has the keyboard focus.
struct InstrumentChooser {
  DialogRef dialog = nullptr;
  ListHandle* sections = nullptr;  // the dialog's list globals
  ListHandle* instruments = nullptr;
  ControlRef focus = nullptr;
  bool focusIsList = false;

  // Creates and fills the lists, checks the language, focuses the field.
  void Make(DialogRef d, ListHandle* sectionList, ListHandle* instrumentList);
  // The dialog closed: the lists went with it.
  void Forget();
  // A click on item 5, 6, 7 to 9 or 11; true for a double click on an
  // instrument.
  bool Click(int16_t item, tb::Point local, uint32_t modifiers);
  // While a list has the focus the up and down arrows move in it and every
  // other key is ignored: true; false when the field has the focus.
  bool ListKey(tb::EventRef event);
  void Wheel(tb::EventRef event);
  void Activate(bool on);
  // The borders of the lists and the field, the focused one highlighted.
  void DrawBorders();
  // Handles the dialog's update event: its items, the default button's
  // ring, the frame item `frame` (0 for none), the lists' and field's
  // borders and the dialog's own border.
  void Update(int16_t frame);
};
