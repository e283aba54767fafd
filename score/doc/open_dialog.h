// The Open dialog: the toolbox's open dialog with several files at once
// and a type pop-up (all openable files, audio projects, AIFF files, score
// documents, wave files) whose choice both filters the list and becomes
// the extension hint of the chosen files. The chosen files replace the
// open queue's contents and the queue is worked at once (open_queue.h).
// The shell's File menus and toolbars open it.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/paths.h"

// The folder of the last opened file, where the dialog starts (a colon
// path; the setting "Open Directory", loaded and saved by the shell).
extern char16_t OpenDir[kPathMax];
// 1 while the dialog is up, then the chosen type + 1 for each file taken
// (the setting "Open Filter").
extern int32_t OpenFilter;

// The entries of the type pop-up, in order.
enum OpenDialogType : int {
  kOpenTypeAll = 0,
  kOpenTypeProject = 1,  // ".ttw"
  kOpenTypeAiff = 2,     // ".aif", ".aiff"
  kOpenTypeScore = 3,    // ".opt"
  kOpenTypeWave = 4,     // ".wav"
  kOpenTypeCount = 5,
};

// Runs the dialog for a command id (25101 the Open items; -93 and -92 also
// set the wave view's note mode to notes or pitch bends), queues the
// chosen files and works the queue, which runs even when the dialog was
// cancelled.
void FileOpen(int kind);
// Whether the dialog lists a file (by its POSIX path) while the pop-up
// shows `type`: by its Mac type or its extension; other files, MIDI files
// among them, are hidden. A file that cannot be read is listed.
bool NavOpenObjectFilterUPP(const std::string& posixPath, int type);
// The Mac type a file has here, told by its first bytes (no type is stored
// with files): 'SCMS' score document, 'TQMS' audio project, 'AIFF', 'WAVE';
// 0 when they tell none or the file cannot be read.
uint32_t OpenFileMacType(const std::string& posixPath);
