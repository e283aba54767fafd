// Saving a file whole or not at all (see save_file.h): a temporary file made
// with mkostemp beside the target, written through the file layer, flushed,
// optionally synced, closed, and renamed over the target; any failure
// unlinks the temporary file. A copy reads its source in pieces.
#include "runtime/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace {

constexpr short kMsgSavePathAndReason = 669;  // "%s: %s." the path and the system's reason
constexpr std::size_t kNameMax = 255;         // bytes of one file name
constexpr mode_t kNewFileFallbackMode = 0644;
constexpr std::size_t kCopyPiece = 64 * 1024;  // bytes a copy moves at a time

// The permissions a file created now would get: 0666 less the process's
// umask, read from /proc because umask(2) can only be read by changing it.
mode_t newFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    } catch (...) {
      break;
    }
  }
  return kNewFileFallbackMode;
}

// The template of the temporary file: a hidden name made from the target's
// in the same folder, so that the rename stays on one file system.
std::string temporaryTemplate(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string suffix = ".XXXXXX";
  std::string name = "." + leaf + suffix;
  if (name.size() > kNameMax) name = ".tunewright-save" + suffix;
  return (folder == "/" ? folder : folder + "/") + name;
}

// Forces the folder's entry of the renamed file onto the disc.
void syncFolderOf(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

FileSaveResult failed(FileSaveFailure failure, int error) { return FileSaveResult{failure, error}; }

// The system's text of an error number.
std::u16string reasonText(int error) {
  char buffer[256] = {};
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return Uni_FromUTF8(text ? text : "");
}

}  // namespace

FileSaveResult File_SaveReplacing(const char16_t* path, const std::function<bool(FILE*)>& write,
                                  const FileSaveOptions& options) {
  const std::string target = Filename_SemiPosixToPosix(path);
  if (target.empty()) return failed(FileSaveFailure::CannotCreate, ENAMETOOLONG);
  std::string temporary = temporaryTemplate(target);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failed(FileSaveFailure::CannotCreate, errno);
  struct stat old {};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : newFileMode();
  ::fchmod(fd, mode);
  FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return failed(FileSaveFailure::CannotCreate, error);
  }
  if (options.bufferSize != 0) File_CreateBuffer(options.bufferSize, stream, kFileAccessWrite);

  FileSaveResult result;
  errno = 0;
  const bool whole = write(stream);
  if (std::ferror(stream))
    result = failed(FileSaveFailure::WriteFailed, errno);
  else if (!whole)
    result = failed(FileSaveFailure::WriterFailed, 0);
  // What the buffers still hold goes out, and with ToDisc onto the disc,
  // before the close: a failure here is a failed write.
  if (result.saved()) {
    errno = 0;
    const bool buffered = File_BufferHandleIndex(stream) >= 0;
    if ((buffered && File_WriteBuffer(stream) != nullptr) || std::fflush(stream) != 0 ||
        (options.sync == FileSaveSync::ToDisc && ::fdatasync(::fileno(stream)) != 0))
      result = failed(FileSaveFailure::WriteFailed, errno);
  }
  errno = 0;
  if (File_Close(stream) != nullptr && result.saved()) result = failed(FileSaveFailure::CloseFailed, errno);
  if (result.saved() && ::rename(temporary.c_str(), target.c_str()) != 0)
    result = failed(FileSaveFailure::RenameFailed, errno);
  if (!result.saved()) {
    ::unlink(temporary.c_str());
    return result;
  }
  if (options.sync == FileSaveSync::ToDisc) syncFolderOf(target);
  return result;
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
