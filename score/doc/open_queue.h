// The open queue and the recent files. Every file that enters the program
// (the Open dialog, the open-documents event, a drop, the recent-files
// items of the File menus) is appended to one queue of pending opens and
// handed, in sorted order, to the loader of its kind: the score document,
// the audio project, wave, AIFF and MIDI files. The kind comes from the
// file's extension, else from the hint queued with it, else from its
// contents. The recent documents are listed in the File menus; the shell
// loads and saves the list with its preferences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/paths.h"

inline constexpr int kMaxRecentFiles = 5;
inline constexpr int kMaxFilesToOpen = 400;

// The recent documents, most recent first, and how many are valid.
extern char16_t g_RecentFileList[kMaxRecentFiles][kPathMax];
extern int g_NRecentFiles;

// The queued paths and the extension hint of each (".opt", or empty), the
// number of live entries, and whether the request brought several files.
extern std::vector<std::u16string> g_FilesToOpen;
extern std::vector<std::u16string> g_FileExtensionsToOpen;
extern int g_NFilesToOpen;
extern bool g_OpenMultipleFiles;
// Set while OpenNextFile works the queue: the loaders' progress then posts
// no progress event.
extern bool g_OpeningFiles;

// The kinds of file the queue tells apart, as its load requests carry them.
enum OpenFileKind : int32_t {
  kOpenKindScore = 315,       // ".opt"
  kOpenKindBitmap = 1692,     // ".bmp"
  kOpenKindWave = 1694,       // ".wav"
  kOpenKindTiff = 1695,       // ".tif", ".tiff"
  kOpenKindFreqTable = 1697,  // ".ftb"
  kOpenKindPdf = 1698,        // ".pdf"
  kOpenKindProject = 1699,    // ".ttw", ".rip"
  kOpenKindMp3 = 1700,        // ".mp3"
  kOpenKindCdAudio = 1701,    // ".cda"
  kOpenKindAiff = 1702,       // ".aiff", ".aif"
  kOpenKindMidi = 4052,       // ".mid"
};

// A load request: the kind of file and its colon-separated path.
struct message_block {
  int32_t fileType = 0;
  char16_t fullPath[kPathMax] = {};
};

// Works the queue until it is empty. Producers append their entries, then
// call it once.
void OpenNextFile();
// Runs the loader of the request's kind; a kind without one loads nothing.
void LoadFile(message_block* block);
// The loaders of the kinds, each taking the request's path. The results are
// the loaders' own: true (or 1) when the file was loaded.
bool LoadManscrpt(message_block* block);
int LoadWaveform(message_block* block);
int LoadMIDI(message_block* block);
bool LoadTTW(message_block* block);
bool LoadFrequencyTable(message_block* block);
// The extension a file without one is opened as, from its first bytes
// (".tif" for either TIFF header, ".pdf" for "%PDF", ".wav" for a RIFF
// wave, ".opt" for a score document); empty when they do not tell, or the
// file is missing or short.
std::u16string GetFileExtensionFromContents(const std::string& posixPath);
// The File menu text of recent entry i (0-based): "1 Tune.ttw", its number
// and the file's name; empty when i is not a valid entry.
std::u16string makeRecentFileMenuItem(int i);
// Puts a document at the head of the recent list: once only (compared
// ignoring case), most recent first, at most kMaxRecentFiles.
void addRecentFile(const char16_t* path);
// The file the queue is opening; empty when none.
const char16_t* fileBeingOpened();
