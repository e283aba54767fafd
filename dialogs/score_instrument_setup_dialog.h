// The score's instrument set-up dialog (dialog 175): lists the staves by
// instrument name (item 11) and opens the instrument dialog for one stave
// (item 1) or for a new stave (item 3), deletes an empty stave (item 4) and
// moves instrument names up and down the staves (items 5 to 10). Modeless;
// it stays open while the instrument dialog edits a stave, and that
// dialog's OK rebuilds its list.
#pragma once

#include <cstdint>
#include <vector>

#include "dialogs/dialog_framework.h"

constexpr short kInstrumentSetupDialogId = 175;

// Opens the dialog, or brings the open one forward. buttonStave is the
// stave number of the instrument button it was opened from, 0 otherwise;
// the list starts with that stave selected.
void OpenInstSetupDlg(int buttonStave = 0);
tb::OSStatus InstSetupDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// With one row selected, opens the instrument dialog for its stave.
void InstSetupDlgOK();
void InstSetupDlgCancel();
// Fills the list with one row per stave (its name, or "Stave" and its
// number when it has none), emptied first when clear; when select is set
// and there are staves, selects row currInst (row 0 when outside) and
// scrolls it into view. True.
bool MakeInstSetupDlg(DialogRef dialog, ListHandle list, bool clear, bool select);
// Enables the buttons for the selection (see the item table in the .cpp).
void updateInstSetupGrey(DialogRef dialog, ListHandle list);
// Moves the name of stave from + 1 to before list position to (counted
// before the move; the number of staves for after the last). Only the
// names move: the staves keep their music and settings. No undo step.
void MoveInst(DialogRef dialog, ListHandle list, int from, int to);
// Removes stave number stave, which holds only system, page and score ends,
// with one undo step: the staves after it move down one number with their
// channels, page starts, names, line counts, brackets and flags, and its
// channel, cut down to those ends, goes to the first unused number.
void deleteStave(int stave);
// The system, page and score ends of a channel, in order.
std::vector<char> StructuralMarkersOf(int channel);
