// The Open dialog: a file dialog filtered by the command that opened it
// (score documents, audio projects, sound and MIDI files), whose chosen
// files go to the open queue. The shell's File menus and toolbars open it.
#pragma once

// Opens the dialog for a command id or file kind (1, 25101, 0xFFFFFFA3,
// 0xFFFFFFA4).
void FileOpen(int kind);
