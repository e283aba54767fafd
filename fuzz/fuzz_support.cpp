// The fuzz targets' shared set-up (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/alerts.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace fuzz {

namespace {
// Gives the process a throwaway folder and the helpers that read, write and build files for the
// targets. g_folder is the shared state: empty until Setup has made the folder, then the root of
// the paths from PathOf and ColonPathOf, which call Setup themselves. Seeds pass through the same
// WriteFile but land in the folder named by the environment. A failed write ends the process
// through Check, like any other broken condition.
std::string g_folder;
}

const std::string& Setup() {
  if (!g_folder.empty()) return g_folder;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-fuzz-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer; the copied
  // characters lack the terminator.
  buf.push_back(0);
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_folder = buf.data();
  for (const char* sub : {"config", "data", "cache", "tmp", "pages"})
    std::filesystem::create_directories(g_folder + "/" + sub);
  setenv("TW_HEADLESS", "1", 1);
  setenv("HOME", g_folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_folder + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_folder + "/cache").c_str(), 1);
  // Redirected only after the caller's TMPDIR was used to place the folder itself.
  setenv("TMPDIR", (g_folder + "/tmp").c_str(), 1);
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix((g_folder + "/pages").c_str(), colon, kPathMax);
  Uni_strncpy(MusicPagesPath, colon, kPathMax);
  initialiseMusicPagesFolder(false);
  // The folder goes when the run ends.
  std::atexit([] {
    // The error code keeps a failed removal from throwing out of an exit handler. Since abort
    // skips these handlers, a failed Check leaves the folder on disk.
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
  });
  return g_folder;
}

std::string PathOf(const std::string& name) { return Setup() + "/" + name; }

std::u16string ColonPathOf(const std::string& name) {
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix(PathOf(name).c_str(), colon, kPathMax);
  return colon;
}

void WriteFile(const std::string& posixPath, const uint8_t* data, size_t size) {
  // The reader's folder may not be there yet (the settings' folder is made
  // by the first save): an input that never reached its reader would fuzz
  // nothing, so a file that cannot be written stops the run.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(posixPath).parent_path(), ec);
  std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a late write error is seen by the test that follows.
  out.close();
  Check(!out.fail(), "the input could not be written where its reader reads it");
}

Bytes ReadFile(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  // A file that cannot be opened gives an empty result, not an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string SeedFolder() {
  const char* folder = std::getenv("TW_FUZZ_WRITE_SEEDS");
  return folder && *folder ? folder : "";
}

void WriteSeed(const std::string& name, const Bytes& bytes) {
  const std::string folder = SeedFolder();
  std::filesystem::create_directories(folder);
  WriteFile(folder + "/" + name, bytes.data(), bytes.size());
}

void PutLE16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(Bytes& b, uint32_t v) {
  // Low half first: 0x12345678 is stored as 78 56 34 12.
  PutLE16(b, v & 0xFFFF);
  PutLE16(b, v >> 16);
}

Bytes PcmWave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames) {
  const uint32_t frameBytes = channels * (bits / 8u);
  const uint32_t bytes = frames * frameBytes;
  Bytes b{'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36. For 100
  // stereo 16-bit frames, 400 data bytes give 436.
  PutLE32(b, 36 + bytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE32(b, 16);
  PutLE16(b, 1);
  PutLE16(b, channels);
  PutLE32(b, rate);
  PutLE32(b, rate * frameBytes);
  PutLE16(b, frameBytes);
  PutLE16(b, bits);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutLE32(b, bytes);
  for (uint32_t i = 0; i < frames * channels; ++i) {
    // 8-bit samples are unsigned around 128 and run up to 191; 16-bit ones stay within 0 to 29700,
    // inside the signed range.
    if (bits == 8)
      b.push_back(static_cast<uint8_t>(128 + (i * 7) % 64));
    else
      PutLE16(b, static_cast<uint16_t>((i % 100) * 300));
  }
  return b;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
