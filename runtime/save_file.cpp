// Saving a file whole or not at all (see save_file.h): the colon path made
// POSIX, the writer run through the file layer's buffer when asked, and the
// rest (temporary file, checks, flush, rename) left to the platform's core.
// A copy reads its source in pieces.
#include "runtime/save_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace {

constexpr short kMsgSavePathAndReason = 669;   // "%s: %s." the path and the system's reason
constexpr std::size_t kCopyPiece = 64 * 1024;  // bytes a copy moves at a time

FileSaveResult failed(FileSaveFailure failure, int error) { return FileSaveResult{failure, error}; }

// The system's text of an error number.
std::u16string reasonText(int error) {
  char buffer[256] = {};
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return Uni_FromUTF8(text ? text : "");
}

// Runs write with the file layer's buffer of bufferSize bytes on stream,
// then moves what the buffer still holds into the stream and lets the
// buffer go, so that the core's checks see every write. A write that failed
// leaves the stream's error mark and its errno.
bool writeThroughBuffer(FILE* stream, unsigned bufferSize, const std::function<bool(FILE*)>& write) {
  const bool buffered = File_CreateBuffer(bufferSize, stream, kFileAccessWrite);
  const bool whole = write(stream);
  if (!buffered) return whole;
  const int writeError = errno;
  errno = 0;
  const bool drained = std::ferror(stream) == 0 && whole ? File_WriteBuffer(stream) == nullptr : true;
  const int drainError = errno;
  File_FreeBuffer(stream);
  errno = drained ? writeError : drainError;
  return whole;
}

}  // namespace

FileSaveResult File_SaveReplacing(const char16_t* path, const std::function<bool(FILE*)>& write,
                                  const FileSaveOptions& options) {
  const std::string target = Filename_SemiPosixToPosix(path);
  if (options.bufferSize == 0) return WholeFile_Save(target, write, options.sync);
  return WholeFile_Save(
      target, [&](FILE* stream) { return writeThroughBuffer(stream, options.bufferSize, write); }, options.sync);
}

FileSaveResult File_SaveBytesReplacing(const char16_t* path, const void* bytes, std::size_t size,
                                       const FileSaveOptions& options) {
  return File_SaveReplacing(
      path,
      [&](FILE* stream) { return size == 0 || File_WriteBytes(stream, bytes, static_cast<long>(size)) == nullptr; },
      options);
}

FileSaveResult File_SaveCopyReplacing(const char16_t* path, const char16_t* source, const FileSaveOptions& options) {
  const std::string from = Filename_SemiPosixToPosix(source);
  FILE* in = from.empty() ? nullptr : std::fopen(from.c_str(), "rb");
  if (!in) return failed(FileSaveFailure::WriterFailed, 0);
  const FileSaveResult result = File_SaveReplacing(
      path,
      [in](FILE* stream) {
        char piece[kCopyPiece];
        for (;;) {
          const std::size_t n = std::fread(piece, 1, sizeof piece, in);
          // A plain write keeps the system's reason in errno for the result.
          if (n != 0 && std::fwrite(piece, 1, n, stream) != n) return false;
          if (n < sizeof piece) return std::ferror(in) == 0;
        }
      },
      options);
  std::fclose(in);
  return result;
}

void File_ReportSaveFailure(short id, const char16_t* path, const FileSaveResult& result) {
  char16_t message[512] = {};
  Msgs_Lookup(id, message, 512);
  const std::u16string shown = Filename_ForMessage(path);
  std::u16string text = message;
  bool named = false;
  for (std::size_t at = text.find(u"%s"); at != std::u16string::npos; at = text.find(u"%s", at + shown.size())) {
    text.replace(at, 2, shown);
    named = true;
  }
  if (result.error != 0) {
    char16_t format[128] = {};
    Msgs_Lookup(kMsgSavePathAndReason, format, 128);
    char16_t line[768] = {};
    _Uni_sprintf(line, 768, format, shown.c_str(), reasonText(result.error).c_str());
    text += u"\n";
    text += line;
  } else if (!named && !shown.empty()) {
    text += u"\n" + shown;
  }
  Msgs_Report(0, text.c_str());
}
