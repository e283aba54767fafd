// The Save and Save As commands of both halves: the score document, or the
// audio analysis, saved in the format the command id selects (23905, 25204
// or 25304). The shell's commands and quitting, and closing a changed score,
// save through them.
#pragma once

// Saves to the current path; false when there is none yet or the save
// failed (the caller then tries Save As with the same id).
bool FileSave(int command);
// Asks for a name and format and saves; false when nothing was saved.
bool FileSaveAs(int command);
