// Paths, special folders and whole-file operations.
//
// The program names every file by a 16-bit colon path. A path that begins
// with ":" is rooted at the top of the file system: it is the POSIX path with
// every "/" turned into ":" and every ":" inside a name turned into "/", so
// /home/ann/a.ttw is held as :home:ann:a.ttw. Any other colon path begins
// with a volume name and maps under "/volumes/". The POSIX form is made only
// when a file is opened, created, moved or removed (runtime/files.h).
//
// The maker's data lives in MusicPagesPath ($XDG_DATA_HOME/Tamberlyn) with
// the shared folder "Tamberlyn Shared" and its subfolders; temporary items go
// to $TMPDIR. Folders are wiped and copied with std::filesystem, and a wipe
// touches nothing outside the program's data and temporary folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/files.h"
// OrvandelInstalled and V4Installed, with the other file-system services.
#include "runtime/notation_programs.h"

// The usual capacity of a colon-path buffer (UTF-16 units, terminator
// included); the special-folder getters and name builders write at most this.
inline constexpr int kPathMax = 260;
// Each output of _wsplitpath holds at most this many units plus a terminator.
inline constexpr int kSplitPartMax = 255;
// Capacity of a POSIX path buffer for Filename_SemiPosixToPosix (bytes):
// "/volumes/", at most 1049 bytes of path and the terminator.
inline constexpr int kPosixPathMax = 9 + 1049 + 1;

// ---------------------------------------------------------------------------
// Global paths, set once by start-up before any file is opened.

// The default folder at start-up, as a colon path ending in ":".
extern char16_t CurrentFilePath[kPathMax];
// The user's application data folder followed by ":Tamberlyn" (no colon).
extern char16_t MusicPagesPath[kPathMax];
// "Working Documents".
extern const char16_t* WorkingFolder;

// ---------------------------------------------------------------------------
// Conversion

// Colon path to POSIX path (UTF-8) into out, which holds capacity bytes.
// 0 on success; -1 (out empty) when path is null or empty or the result
// does not fit.
int Filename_SemiPosixToPosix(const char16_t* path, char* out, std::size_t capacity);
// The same as a string; empty for a null or empty path or one too long.
std::string Filename_SemiPosixToPosix(const char16_t* path);
// A path as a message shows it to the user: its POSIX form, as the system
// and the file dialogs write it, in 16-bit text (the colon path itself when
// it has no POSIX form).
std::u16string Filename_ForMessage(const char16_t* path);
// Free bytes on the volume of a colon path (the temporary folder's for
// null); -1 when it cannot be measured, which every check of too little
// space counts as too little, and a warning may pass over.
int64_t freeDiscSpace(const char16_t* path);

// POSIX path (UTF-8) to colon path into out (capacity units, at most
// kPathMax): "/" and ":" exchanged. 0 on success, -1 when it does not fit
// (out untouched).
int Filename_PosixToSemiPosix(const char* posix, char16_t* out, std::size_t capacity);

// Colon path to a shell path quoted for a double-quoted script string (see
// paths.cpp); out holds capacity units. 0 on success, -1 when it does not
// fit.
int Filename_MacToUnix(const char16_t* path, char16_t* out, std::size_t capacity);

// Splits a colon path; any output may be null; each holds at most
// kSplitPartMax units and a terminator. drive is always emptied; dir gets
// everything up to and including the last ":"; name and ext as the extension
// rule says (the last "." counts only when it lies after the last ":").
void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext);

// The UTF-8 form of a text in a per-thread 512-byte buffer, overwritten by
// the thread's next call (cut at a character boundary when too long).
const char* UnicodeToUTF8(const char16_t* text);

// ---------------------------------------------------------------------------
// File system specifications and references: handles for an existing object,
// which here are its POSIX path.

struct FSRef {
  std::string posix;
};
struct FSSpec {
  std::string posix;
};

// File Manager results.
inline constexpr int kFnfErr = -43;    // no such file or folder
inline constexpr int kParamErr = -50;  // a null argument
inline constexpr int kLSApplicationNotFoundErr = -10814;

// The file system handle of an existing file or folder named by a colon path;
// 0, or kFnfErr when it does not exist.
int GetSemiPosixLocation(FSSpec* spec, const char16_t* path);
// The colon path of an object into out (capacity units, at most kPathMax):
// its POSIX path cut to capacity-1 bytes, "/" and ":" exchanged; 0, or
// kParamErr (out untouched).
int GetFullSemiPosixPathFromFSRef(const FSRef* ref, char16_t* out, int capacity);
int GetFullSemiPosixPath(const FSSpec* spec, char16_t* out, int capacity);
// Programs have no creator codes here: kLSApplicationNotFoundErr.
int GetFSSpecFromAppCreator(std::uint32_t creator, FSSpec* spec);

// ---------------------------------------------------------------------------
// Special folders

enum class FolderDomain { User, Local };
enum class FolderKind { TemporaryItems, ApplicationSupport, Desktop, Documents };

// The colon path of a special folder, created when missing; true on success.
// On failure shows "FSFoundFolder failed (SP)" and "FSFindFolder returned
// error number %i" and returns false. out holds kPathMax units.
bool GetMacintoshPath(char16_t* out, FolderDomain domain, FolderKind kind);
// $TMPDIR (or /tmp).
bool GetUserTemporaryItemsFolder(char16_t* out);
// $XDG_DATA_DIRS' first entry (or /usr/local/share).
bool GetGlobalApplicationDataFolder(char16_t* out);
// $XDG_DATA_HOME (or ~/.local/share).
bool GetUserApplicationDataFolder(char16_t* out);
// The XDG desktop folder (or ~/Desktop).
bool GetUserDesktopFolder(char16_t* out);
// The XDG documents folder (or ~/Documents).
bool GetUserDocumentsFolder(char16_t* out);

// ---------------------------------------------------------------------------
// Standard names (each writes at most kPathMax units into out)

void MakeFullFileName(char16_t* out, const char16_t* name);
void MakeResourcesFileName(char16_t* out, const char16_t* name);
void MakeMusicPagesFileName(char16_t* out, const char16_t* name);
void MakeBackupFileName(char16_t* out);
void MakeTQBackupFileName(char16_t* out);

// A name in the shared data folder as a whole colon path, never cut short.
std::u16string MusicPagesFilePath(const char16_t* name);

// Folders of one running copy: name is a folder of the shared data folder
// and each running copy keeps its own folder inside it, named by its process
// id, so that two copies never write each other's undo steps or
// temporaries. ProcessFolderPath gives the colon path (whole, never cut
// short); MakeProcessFolder creates both levels when missing and answers
// whether the folder is there (false without a data folder);
// RemoveEndedCopiesFolders deletes the folders inside name that belong to
// copies no longer running.
std::u16string ProcessFolderPath(const char16_t* name);
bool MakeProcessFolder(const char16_t* name);
void RemoveEndedCopiesFolders(const char16_t* name);

// Creates MusicPagesPath, its "Tamberlyn Shared" folder (wiped first when
// wipe is true) and the subfolders "Saved", "PDF", "Transfers", "Working
// Documents" and "VST" when they do not exist.
void initialiseMusicPagesFolder(bool wipe);

// ---------------------------------------------------------------------------
// Whole-file operations

// True when the path can be opened for reading (files and folders).
bool File_Exists(const char16_t* path);
// Removes a file; null, or the error block with message 660.
file_error* File_Delete(const char16_t* path);
// Creates one folder (0755); null, or the error block (no text).
file_error* File_NewDir(const char16_t* path);
// Renames or moves; reports nothing; 0.
int File_Rename(const char16_t* from, const char16_t* to);
// Copies a file whole; null, or the error block with message 668.
file_error* File_Copy(const char16_t* from, const char16_t* to);
// Every wipe refuses (does nothing for) an empty path, one beginning with
// "*", one of 19 characters or fewer, and any path that is not inside the
// program's data or temporary folders. A wipe never follows a link: a link
// it meets is removed itself or left alone, and a folder that is a link is
// not wiped, so that nothing outside those folders is touched.
//
// Deletes Data0000 to Data001f inside folder; 0.
int File_WipeNumberedFiles(const char16_t* folder);
// For n = 0 .. 0xfffe: deletes the files Data0000..Data001f of the folder
// prefix+n (four hex digits) and then the folder when empty; 0.
int File_WipeNumberedDirs(const char16_t* prefix);
// Deletes a file or a folder with everything in it; 0.
int File_Wipe(const char16_t* path);
// Deletes the contents of a folder and keeps the folder; 0.
int File_WipeDirectory(const char16_t* path);
// Deletes one work file (never a folder); 0.
int File_WipeFile(const char16_t* path);
// Copies the folder from (with everything in it) into the folder to, as
// "cp -R from to" would; true on success.
bool Folder_CopyContents(const char16_t* from, const char16_t* to);

// There is no scripting component here: -50.
int LowRunAppleScript(const char* text, long length, void* result);

// ---------------------------------------------------------------------------
// File types

// The position of the extension mark ("/" before any "." scanning back), or
// the length of the name.
int separator(const char16_t* name);
// The numeric type of a name's extension ("OPM" 315, "BMP" 1692, "DAT"
// 4093), 0 for none or any other.
int File_GetType(const char16_t* name);
// Mac type and creator do not exist on this system: nothing is recorded.
void File_SetType(const char16_t* path, int type);
