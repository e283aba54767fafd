// Moving staves between the score's instrument channels, as the editor
// does it for the current system.
#pragma once

// Set after an edit so that the next redraw keeps the layout as it is.
extern bool noadjust;

// Moves the stave in channel `stave` into `channel` for the current
// system, shifting the staves between the two.
void shiftStaveChannels(int stave, int channel);
