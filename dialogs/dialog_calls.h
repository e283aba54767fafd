// What the dialogs ask of the shell above them: the modal filter of the
// warnings and the settings behind the preferences dialog. The shell
// installs its calls at start-up (ShellStartUp); until then the answers are
// those of a program without a shell: no filter, no settings.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/picture.h"
#include "runtime/graphics/image_list.h"

class IDialogCalls {
 public:
  virtual ~IDialogCalls() = default;
  // The filter of every ModalDialog loop (Return, Escape, Tab, updates).
  virtual bool ModalEventFilter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit) {
    (void)dialog, (void)event, (void)itemHit;
    return false;
  }
  // Fills the preferences dialog's item table from the settings.
  virtual void setupChoices() {}
  // Reads the item table back into the settings and stores them.
  virtual void updateChoices() {}
  // Puts back what the dialog changed on the way (the instrument language).
  virtual void cancelChoices() {}
  // Whether the quick forms of the scanning side are wanted (Quick Prefs).
  virtual bool QuickPrefs() { return false; }
  // Stores the warnings' flags in the settings.
  virtual void updateGChoices() {}
  // The show-again flag of the warning of a dialog id, null for none.
  virtual bool* WarningFlag(int dialogId) {
    (void)dialogId;
    return nullptr;
  }
  // Opens a help page of the program's Resources folder with the desktop's
  // document opener.
  virtual void OpenHelpPage(const char16_t* leafName) { (void)leafName; }
  // The About box's picture (loaded at start-up) and the program's version.
  virtual tb::PicHandle AboutPicture() { return nullptr; }
  virtual const char16_t* ProgramVersion() { return u""; }
  // The score editor's side of the clef and symbol choices: the program's
  // clef images, the clef the selection suggests, whether a new clef keeps
  // the notes' pitches, and inserting a clef or a symbol at the selection.
  virtual GuiImageList* ClefImages() { return nullptr; }
  // The clef row to offer first: the row chosen last (`remembered`), or the
  // row of the clef the score's selection holds.
  virtual int ClefDefaultSelection(int remembered) { return remembered; }
  virtual bool MaintainNotePitches() { return false; }
  virtual void SetMaintainNotePitches(bool keep) { (void)keep; }
  virtual void CreateClef(int kind) { (void)kind; }
  virtual void CreateSymbol(int code) { (void)code; }
  // The scanned-page window's zoom in percent, and the zoom dialog's
  // actions the shell carries out (1 the field to 50, 6 to the fitting
  // percentage, 8 to 100, 11 to 25, 10 apply the field).
  virtual int ScannedZoom() { return 100; }
  virtual void ZoomAction(int action) { (void)action; }
  // BracketTuplet: the bracket choice new tuplets get (the preference
  // "Bracket tuplets").
  virtual bool BracketTuplet() { return true; }
  virtual void SetBracketTuplet(bool on) { (void)on; }
  // instLang, the language of the instrument dialogs' lists (0 English, 1
  // German, 4 Italian), which follows the language preference.
  virtual int instrumentLanguage() { return 0; }
  virtual void setInstrumentLanguage(int language) { (void)language; }
  // The section-name text of a language as start-up loaded it, bounded by
  // its block; empty when there is none.
  virtual std::string_view instrumentSectionText(int language) {
    (void)language;
    return {};
  }
};

// Installs the calls; null puts back the answers of a program without them.
void Dialogs_InstallCalls(IDialogCalls* calls);
IDialogCalls& Dialog_Calls();
