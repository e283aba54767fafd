// The find and replace dialog (dialog 190): the text to find and the style
// of text to look in, the replacement and the style to give it, match case
// and whole words; Find Next, Replace and Replace All hand the request to
// the score editor's find and replace, which highlights the text found in
// the score window. The dialog keeps its texts, styles and switches for
// the next opening; closing it removes the highlight. Nothing in the
// program opens it. Main thread only.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kFindReplaceDialogId = 190;
constexpr short kFindReplaceItemList = 191;

// The dialog, null while it is closed.
extern DialogRef findandreplaceDlg;

void OpenFindAndReplaceDlg();
tb::OSStatus FindAndReplaceDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
void FindandreplaceDlgCancel(ControlRef* root);

// The kind the score editor's search takes for a 0-based position of the
// dialog's style menus (the first item, any style or the same style, then
// an empty item, the six page styles, an empty item, the nine styles of
// texts attached to a note): 0 for any or the same, else 2 plus the style's
// index over both groups (note-attached 0 to 8, page 10 to 15).
int FindStyleKind(int position);
