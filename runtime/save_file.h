// Saving a file whole or not at all: every writer of a document, an export
// or a settings file goes through File_SaveReplacing.
//
// The bytes go to a new file of a unique hidden name in the target's own
// folder; every write and the close are checked, and only a whole file is
// renamed over the target, so that the target is at every moment either the
// old file or the new one, also when the program is killed half way. A
// failure removes the temporary file and leaves the target as it was. The
// save itself shows nothing: the writer reports the failure with its own
// message through File_ReportSaveFailure, which names the path the user
// chose, as the system writes it, and the system's reason.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

// The step a save failed at.
enum class FileSaveFailure {
  None,          // saved
  CannotCreate,  // the temporary file could not be made in the target's folder
  WriterFailed,  // the writer gave up (its own reason, no system error)
  WriteFailed,   // a write, or the flush of what was written, failed
  CloseFailed,   // the close failed
  RenameFailed,  // the whole file could not take the target's place
};

struct FileSaveResult {
  FileSaveFailure failure = FileSaveFailure::None;
  int error = 0;  // the system's error number of the failing call, 0 when none
  bool saved() const { return failure == FileSaveFailure::None; }
};

// Whether the new file is forced onto the disc before it replaces the old
// one. Documents the user saves are; scratch files the program writes often
// (undo steps, crash backups) need not survive a power cut and are not.
enum class FileSaveSync { ToDisc, Skip };

struct FileSaveOptions {
  // A memory buffer of this many bytes for the file layer's typed writes
  // (File_CreateBuffer); 0 for none.
  unsigned bufferSize = 0;
  FileSaveSync sync = FileSaveSync::ToDisc;
};

// Saves the colon path: write gets the open temporary file (it may seek,
// and returns false to give up); the file replaces the target only when
// write returned true and every write and the close succeeded. A new file
// gets the permissions a newly created file would; a replaced one keeps
// the old file's.
FileSaveResult File_SaveReplacing(const char16_t* path, const std::function<bool(FILE*)>& write,
                                  const FileSaveOptions& options = {});
// The same for bytes already in memory.
FileSaveResult File_SaveBytesReplacing(const char16_t* path, const void* bytes, std::size_t size,
                                       const FileSaveOptions& options = {});
// The same for a copy of the file at the colon path source (a render the
// program made in its data folder), read in pieces; a source that cannot
// be read is the writer giving up.
FileSaveResult File_SaveCopyReplacing(const char16_t* path, const char16_t* source,
                                      const FileSaveOptions& options = {});

// Shows message id in the stop alert of Msgs_Report, every "%s" of it
// replaced by the POSIX form of path, followed by the line of message 669
// naming the path and the system's reason when the failure has one.
void File_ReportSaveFailure(short id, const char16_t* path, const FileSaveResult& result);
