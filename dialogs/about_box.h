// The About box, opened from the application menu's About command.
#pragma once

void OpenAboutDlg();
