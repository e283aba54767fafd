// What the dialogs ask of the shell above them: the modal filter of the
// warnings and the settings behind the preferences dialog. The shell
// installs its calls at start-up (ShellStartUp); test programs get the null
// answers (dialog_calls_null.h).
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
  virtual bool ModalEventFilter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit) = 0;
  // Fills the preferences dialog's item table from the settings.
  virtual void setupChoices() = 0;
  // Reads the item table back into the settings and stores them.
  virtual void updateChoices() = 0;
  // Puts back what the dialog changed on the way (the instrument language).
  virtual void cancelChoices() = 0;
  // Whether the quick forms of the scanning side are wanted (Quick Prefs).
  virtual bool QuickPrefs() = 0;
  // Stores the warnings' flags in the settings.
  virtual void updateGChoices() = 0;
  // The show-again flag of the warning of a dialog id, null for none.
  virtual bool* WarningFlag(int dialogId) = 0;
  // Opens a help page of the program's Resources folder with the desktop's
  // document opener.
  virtual void OpenHelpPage(const char16_t* leafName) = 0;
  // The About box's picture (loaded at start-up) and the program's version.
  virtual tb::PicHandle AboutPicture() = 0;
  virtual const char16_t* ProgramVersion() = 0;
  // The score editor's side of the clef and symbol choices: the program's
  // clef images, the clef the selection suggests, whether a new clef keeps
  // the notes' pitches, and inserting a clef or a symbol at the selection.
  virtual GuiImageList* ClefImages() = 0;
  // The clef row to offer first: the row chosen last (`remembered`), or the
  // row of the clef the score's selection holds.
  virtual int ClefDefaultSelection(int remembered) = 0;
  virtual bool MaintainNotePitches() = 0;
  virtual void SetMaintainNotePitches(bool keep) = 0;
  virtual void CreateClef(int kind) = 0;
  virtual void CreateSymbol(int code) = 0;
  // The scanned-page window's zoom in percent, and the zoom dialog's
  // actions the shell carries out (1 the field to 50, 6 to the fitting
  // percentage, 8 to 100, 11 to 25, 10 apply the field).
  virtual int ScannedZoom() = 0;
  virtual void ZoomAction(int action) = 0;
  // BracketTuplet: the bracket choice new tuplets get (the preference
  // "Bracket tuplets").
  virtual bool BracketTuplet() = 0;
  virtual void SetBracketTuplet(bool on) = 0;
  // instLang, the language of the instrument dialogs' lists (0 English, 1
  // German, 4 Italian), which follows the language preference.
  virtual int instrumentLanguage() = 0;
  virtual void setInstrumentLanguage(int language) = 0;
  // The section-name text of a language as start-up loaded it, bounded by
  // its block; empty when there is none.
  virtual std::string_view instrumentSectionText(int language) = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void Dialogs_InstallCalls(IDialogCalls* calls);
IDialogCalls& Dialog_Calls();
