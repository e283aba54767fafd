// The audio instrument-setup dialog (dialog 1011): asks for the instrument
// of a new track when the song's tracks do not share one, and stores it in
// g_TQDefaultInstrumentName.
#pragma once

// Runs the dialog; true after OK.
bool OpenTQInstSetupDlg();
