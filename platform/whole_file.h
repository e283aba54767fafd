// Writing a file whole or not at all: the one core under every writer of
// the program, whether it writes in one go (runtime/save_file.h, which adds
// colon paths, the file layer's buffers and the messages) or over a while
// (the PDF of a print session, platform/printing.cpp).
//
// The bytes go to a new file of a unique hidden name in the target's own
// folder; every write, the flush and the close are checked, and only a whole
// file is renamed over the target, so that the target is at every moment
// either the old file or the new one, also when the program is killed half
// way. A failure removes the temporary file and leaves the target as it was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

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

// How the writer ended: with everything it meant to write, or giving up.
enum class WholeFileEnd { Whole, GaveUp };

// A file being written in place of target. stream is open for reading and
// writing (a writer may seek back and read what it wrote) while the file is
// between WholeFile_Begin and WholeFile_Finish or WholeFile_Abandon.
struct WholeFile {
  std::string target, temporary;
  FILE* stream = nullptr;
};

// Makes the temporary file beside posixTarget and opens it into file. A new
// file gets the permissions a newly created file would; a replaced one keeps
// the old file's. Fails with CannotCreate, leaving file empty.
FileSaveResult WholeFile_Begin(const std::string& posixTarget, WholeFile* file);
// Ends the file: unless the writer gave up or a write failed, flushes it
// (with ToDisc onto the disc), closes it and renames it over the target; on
// any failure removes it. The failure of a write is read from the stream's
// error mark, with the errno its writer left. file is empty afterwards.
FileSaveResult WholeFile_Finish(WholeFile* file, WholeFileEnd end, FileSaveSync sync);
// Closes and removes an unfinished file; the target stays as it was.
void WholeFile_Abandon(WholeFile* file);

// The whole round for a writer that writes in one go: write gets the open
// temporary file (it may seek, and returns false to give up).
FileSaveResult WholeFile_Save(const std::string& posixTarget, const std::function<bool(FILE*)>& write,
                              FileSaveSync sync);
