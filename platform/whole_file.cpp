// Writing a file whole or not at all (see whole_file.h): a temporary file
// made with mkostemp beside the target, flushed, optionally synced, closed
// and renamed over the target; any failure unlinks the temporary file.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace {

constexpr std::size_t kNameMax = 255;  // bytes of one file name
constexpr mode_t kNewFileFallbackMode = 0644;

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

std::string folderOf(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
}

// The template of the temporary file: a hidden name made from the target's
// in the same folder, so that the rename stays on one file system.
std::string temporaryTemplate(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = folderOf(target);
  const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string suffix = ".XXXXXX";
  std::string name = "." + leaf + suffix;
  if (name.size() > kNameMax) name = ".tunewright-save" + suffix;
  return (folder == "/" ? folder : folder + "/") + name;
}

// Forces the folder's entry of the renamed file onto the disc.
void syncFolderOf(const std::string& target) {
  const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

FileSaveResult failed(FileSaveFailure failure, int error) { return FileSaveResult{failure, error}; }

}  // namespace

FileSaveResult WholeFile_Begin(const std::string& posixTarget, WholeFile* file) {
  *file = WholeFile{};
  if (posixTarget.empty()) return failed(FileSaveFailure::CannotCreate, ENAMETOOLONG);
  std::string temporary = temporaryTemplate(posixTarget);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failed(FileSaveFailure::CannotCreate, errno);
  struct stat old {};
  const bool replacing = ::stat(posixTarget.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  ::fchmod(fd, replacing ? old.st_mode & 07777 : newFileMode());
  FILE* stream = ::fdopen(fd, "w+b");
  if (!stream) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return failed(FileSaveFailure::CannotCreate, error);
  }
  *file = WholeFile{posixTarget, std::move(temporary), stream};
  return {};
}

FileSaveResult WholeFile_Finish(WholeFile* file, WholeFileEnd end, FileSaveSync sync) {
  const int writeError = errno;
  if (!file->stream) return failed(FileSaveFailure::CannotCreate, 0);
  FileSaveResult result;
  if (std::ferror(file->stream))
    result = failed(FileSaveFailure::WriteFailed, writeError);
  else if (end == WholeFileEnd::GaveUp)
    result = failed(FileSaveFailure::WriterFailed, 0);
  // What the C library still holds goes out, and with ToDisc onto the
  // disc, before the close: a failure here is a failed write.
  if (result.saved()) {
    errno = 0;
    if (std::fflush(file->stream) != 0 || (sync == FileSaveSync::ToDisc && ::fdatasync(::fileno(file->stream)) != 0))
      result = failed(FileSaveFailure::WriteFailed, errno);
  }
  errno = 0;
  if (std::fclose(file->stream) != 0 && result.saved()) result = failed(FileSaveFailure::CloseFailed, errno);
  file->stream = nullptr;
  if (result.saved() && ::rename(file->temporary.c_str(), file->target.c_str()) != 0)
    result = failed(FileSaveFailure::RenameFailed, errno);
  if (!result.saved())
    ::unlink(file->temporary.c_str());
  else if (sync == FileSaveSync::ToDisc)
    syncFolderOf(file->target);
  *file = WholeFile{};
  return result;
}

void WholeFile_Abandon(WholeFile* file) {
  if (file->stream) {
    std::fclose(file->stream);
    ::unlink(file->temporary.c_str());
  }
  *file = WholeFile{};
}

FileSaveResult WholeFile_Save(const std::string& posixTarget, const std::function<bool(FILE*)>& write,
                              FileSaveSync sync) {
  WholeFile file;
  const FileSaveResult begun = WholeFile_Begin(posixTarget, &file);
  if (!begun.saved()) return begun;
  errno = 0;
  const bool whole = write(file.stream);
  return WholeFile_Finish(&file, whole ? WholeFileEnd::Whole : WholeFileEnd::GaveUp, sync);
}
