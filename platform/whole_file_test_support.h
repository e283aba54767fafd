// What the tests of the writers use to make a save fail the way a disc does
// (platform/whole_file.h): a file-size limit that cuts the writes short, a
// folder that cannot be written, and a look for temporary files left over.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// While it lives, no file of this process may grow beyond limit bytes: a
// write past it fails with EFBIG (SIGXFSZ is ignored, as the program
// ignores it) instead of ending the process.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit cut = m_old;
    cut.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &cut);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldHandler);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  sighandler_t m_oldHandler = SIG_DFL;
};

// While it lives, nothing can be created in folder: its permissions allow no
// writing and, for a process that writes anyway (root), it is marked
// immutable. writable() says whether a probe could still create a file
// there, in which case the test cannot show a refused save.
class ScopedUnwritableFolder {
 public:
  explicit ScopedUnwritableFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {
    chmod(m_folder.c_str(), 0555);
    if (probe()) setImmutable(true);
  }
  ~ScopedUnwritableFolder() {
    if (m_immutable) setImmutable(false);
    chmod(m_folder.c_str(), 0755);
  }
  ScopedUnwritableFolder(const ScopedUnwritableFolder&) = delete;
  ScopedUnwritableFolder& operator=(const ScopedUnwritableFolder&) = delete;
  bool writable() const { return probe(); }

 private:
  bool probe() const {
    const std::filesystem::path file = m_folder / ".probe";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(file.c_str());
    return true;
  }
  void setImmutable(bool on) {
    const int fd = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) m_immutable = on;
    }
    close(fd);
  }
  std::filesystem::path m_folder;
  bool m_immutable = false;
};

// The names of the hidden files in folder: a save's temporary files, which
// a finished save, failed or not, never leaves behind.
inline std::vector<std::string> HiddenFilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == '.') names.push_back(name);
  }
  return names;
}

// The whole of a file as text ("" when it cannot be read).
inline std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
