// Stub of the Open dialog (see score/doc/open_dialog.h). The dialog is not
// built yet: opening it is noted as not available, with its kind. The issue
// that builds the Open dialog deletes this file.
#include "score/doc/open_dialog.h"

#include <string>

#include "runtime/not_available.h"

void FileOpen(int kind) { NotAvailable("FileOpen " + std::to_string(kind)); }
