// The open queue and the recent files. Every file that enters the program
// (the Open dialog, the open-documents event, a drop, the recent-files
// items of the File menus) is appended to one queue of pending opens and
// handed, in sorted order, to the loader of its kind: the score document,
// the audio project, wave, AIFF and MIDI files. The kind comes from the
// file's extension, else from the hint queued with it, else from its
// contents. The recent documents are listed in the File menus; the shell
// loads and saves the list with its preferences.
#pragma once

#include <string>
#include <vector>

#include "runtime/paths.h"

inline constexpr int kMaxRecentFiles = 10;
inline constexpr int kMaxFilesToOpen = 400;
inline constexpr int kOpenQueuePathUnits = kPathMax;  // 16-bit units of a queued or recent path, terminator included

// The recent documents, most recent first, and how many are valid.
extern char16_t g_RecentFileList[kMaxRecentFiles][kOpenQueuePathUnits];
extern int g_NRecentFiles;

// The queued paths and the extension hint of each (".opt", or empty), the
// number of live entries, and whether the request brought several files.
extern std::vector<std::u16string> g_FilesToOpen;
extern std::vector<std::u16string> g_FileExtensionsToOpen;
extern int g_NFilesToOpen;
extern bool g_OpenMultipleFiles;

// Works the queue until it is empty. Producers append their entries, then
// call it once.
void OpenNextFile();
// The extension a file without one is opened as, from its contents; empty
// when they do not tell.
std::u16string GetFileExtensionFromContents(const std::string& posixPath);
// The File menu text of recent entry i (0-based).
std::u16string makeRecentFileMenuItem(int i);
// Puts a file at the top of the recent-files list.
void addRecentFile(const char16_t* path);
// The file the queue is opening; empty when none.
const char16_t* fileBeingOpened();
