// The text dialog (dialog 156) of the score's texts: titles, composers,
// lyrics, tempo marks, dynamics, rehearsal marks, repeat words and free
// texts. It shows the text of the score editor's edit block with its note
// symbols spelled out as names ("<quarter>"), its style and its flags (bold,
// italic, underlined, hidden: as the text has them, and the user's to
// change), and, as the user types, what the text will do in playback. OK hands the text
// back to the editor, which rewrites the record (one undo step) or fills in
// the new one being placed. Also here: the tables between text kinds and
// the style menu's items. Main thread only.
#pragma once

#include <string>

#include "dialogs/dialog_framework.h"

constexpr short kTextEditDialogId = 156;
constexpr short kTextEditItemList = 159;
constexpr short kTextTypesDialogId = 172;
// The longest text a record gets from the dialog, flag codes included.
constexpr int kMaxEditedTextUnits = 160;
// The field and the special-character buttons work on up to this many units.
constexpr int kMaxFieldTextUnits = 512;
// The playback sentence's longest length.
constexpr int kMaxMIDIEffectUnits = 256;

// The dialogs, null while closed.
extern DialogRef texteditDlg;
extern DialogRef texttypesDlg;

// The 0-based position of a text kind within its group of the style menu
// (note-attached 21, 22, 23, 1, 4, 0, 9, 10, 12; page 5, 25, 6, 7, 8, 17);
// 0 for any other kind.
int TextStyleItem(unsigned char kind);

void OpenTextEditDlg();
tb::OSStatus TextEditDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Stores the text and closes; false, with the dialog left open, when the
// editor could not store it.
bool TexteditDlgOK(ControlRef* root, ControlRef styleMenu);
void TexteditDlgCancel(ControlRef* root);

// The style flags a text carries in its leading codes, as the dialog's
// check boxes show them.
struct TextFlags {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool hidden = false;
};

// Fills item 4 and the flags from the edit block's text.
void SetTextEditEditBox(DialogRef dialog, int kind, TextFlags& flags);
// Builds the text from item 4 and the flags and hands it to the editor as
// a text of kind; false when the editor refused it.
bool SetTextEditBlock(DialogRef dialog, int kind, const TextFlags& flags);

// A stored text as the field shows it: note symbols (codes 1 to 7) as their
// names, the leading flag codes read into the flags (8 skipped, 13 bold, 15
// italic, 17 underline, "~" hidden; a flag already set stays set) and every
// control code and "~" removed.
std::u16string EditableText(const char16_t* stored, TextFlags* flags);
// The field's text as stored: the flag codes ("~" when hidden, then 13, 15,
// 17 as set) in front, cut to 160 units in all, then every note symbol's
// name (ignoring case) turned back into its code.
std::u16string StorableText(const std::u16string& field, TextFlags flags);

// Replaces the field's selection within text (textLength units, room for
// 512) by the insert, or appends it when the selection starts at the end;
// the result is cut at 512 units. -1 when the selection cannot be read.
int InsertStringToEditBox(const char16_t* insert, int insertLength, char16_t* text, int textLength,
                          ControlRef field);

// What a text of kind does in playback, as the messages say it, into out
// (256 units). Always true.
bool getMIDIEffect(bool relative, int kind, const char16_t* text, char16_t* out);

// The text-types dialog (172): shown with the standard handling only;
// nothing in the program opens it.
void OpenTextTypesDlg();
