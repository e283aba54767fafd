// The warning dialogs: small modal warnings, each with a check box that
// stops it from appearing again. The caller tests the warning's flag first.
#pragma once

// The warning shown when the scanned-page window closes
// (ShowScannedPageWarning).
void ShowScannedPageWarningModalDlg();
