// The score's undo ring, as the editor keeps it: every step stores the
// whole score and the editor's state in the ring's next slot. The editor's
// commands store a step before they change the score.
#pragma once

// Set when the step of the current edit has been stored already.
extern bool currUndoStored;

// Stores the whole score and the editor's state as the next undo step.
void updateUndoBuffer();
