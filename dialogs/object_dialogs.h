// The score's and the song's object dialogs as their openers and closers
// reach them: the score editor names a dialog by its opener when a command
// or a click asks for it, and the score window and the wave view close the
// dialogs that edit their content when they close.
#pragma once

#include <string_view>

// Opens "OpenKeysigDlg", "OpenTimesigDlg", "OpenMultirestDlg",
// "OpenTupletDlg" or "OpenFingeringDlg"; false for any other name.
bool OpenScoreObjectDialog(std::string_view opener);
// The close event to each open dialog that edits the score: key and time
// signature, tuplet, fingering, multi-bar rest and rescore.
void CloseScoreObjectDialogs();
// The close event to each open dialog that edits the song: time and key
// signature, tuplet and added bars.
void CloseSongObjectDialogs();
