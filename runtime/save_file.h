// Saving a file whole or not at all: every writer of a document, an export
// or a settings file goes through File_SaveReplacing, over the platform's
// core (platform/whole_file.h), which it gives colon paths and the file
// layer's buffers.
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

// The step a save failed at (FileSaveFailure), its result (FileSaveResult)
// and whether it is forced onto the disc (FileSaveSync): the core's.
#include "platform/whole_file.h"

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
