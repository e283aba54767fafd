// Stub of the audio instrument-setup dialog (see
// dialogs/instrument_setup_dialog.h). The dialog comes with the instrument
// list builders: until then a new track keeps the song's default instrument
// name, as after OK without a change. The issue that builds the dialog
// deletes this file.
#include "dialogs/instrument_setup_dialog.h"

#include "runtime/not_available.h"

bool OpenTQInstSetupDlg() {
  NotAvailable("OpenTQInstSetupDlg");
  return true;
}
