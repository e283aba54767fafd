// The preferences dialog of both halves, whole or opened on one pane. The
// shell opens it from the Preferences command, the menus and the toolbars.
#pragma once

void OpenPreferencesDlg();
// The dialog opened on one pane (page); while recording, only the panes
// that may change during a recording.
void OpenQuickPrefs(int page, bool recording);
