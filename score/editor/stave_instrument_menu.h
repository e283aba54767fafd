// The stave-instrument pop-up of the score window: each drawn stave has an
// instrument button, whose pop-up lists the score's instrument channels;
// choosing one moves the stave into that channel for the current system.
// The editor's click handler builds and runs the pop-up and keeps its last
// entry (the instrument set-up) for itself; the shell hands every other
// selection of a score-window pop-up to MenuSelected.
#pragma once

#include "platform/toolbox/menu.h"
#include "runtime/events.h"

// The stave-instrument pop-up while it is open; null otherwise.
extern tb::MenuRef stinstMenu;

// The pop-up of instrument button `button` (menuicon - 4) at the score
// window's point (x, y) (pixels, y downward): one item per channel of the
// score (its instrument name as a literal label, or "Stave" and its
// number), a new stave and the instrument set-up; the channel the button
// shows is marked, and channels that would leave the button's system no
// room for its other buttons are disabled. A chosen channel is applied
// (MenuSelected); the set-up item opens the instrument set-up of the
// button's stave (asked of the shell). A button outside the page's buttons
// shows nothing.
void popUpStaveInstrumentMenu(int button, int x, int y);

// A selection in a pop-up of the score window (block: word 1 the chosen
// item's 0-based index, word 2 -1); applied only when the pop-up last
// opened (lastOpened) is the stave-instrument pop-up. True when applied.
bool MenuSelected(event_pollblock* block, tb::MenuRef lastOpened);
// Moves the stave of the instrument button that opened the pop-up
// (menuicon) into the chosen channel, as one undo step, and redraws the
// score window. A choice or button outside the score's staves does
// nothing; true when applied.
bool HandleStInstMenu(event_pollblock* block, void*);
