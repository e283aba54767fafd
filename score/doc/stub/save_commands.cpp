// Stub of the save commands (see score/doc/save_commands.h). The commands
// and their save dialog are not built yet: nothing is saved, and every
// caller is told so, so that nothing is dropped as if it had been saved.
// The issue that builds the save commands deletes this file.
#include "score/doc/save_commands.h"

bool FileSave(int) { return false; }
bool FileSaveAs(int) { return false; }
