// Fuzz target of the audio project reader (LoadTTWFile): any bytes are read
// as a project (as a backup when they carry the backup magic); a refused
// file must leave the song in memory exactly as it was.
#include <cstring>
#include <string>

#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_song.h"
#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "song/project_file.h"

namespace {

std::string g_before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  fuzz::StartEngine();
  fuzz::BuildSong();
  if (!fuzz::SeedFolder().empty()) {
    const std::u16string path = fuzz::ColonPathOf("seed.ttw");
    const std::string posix = fuzz::PathOf("seed.ttw");
    if (SaveTQTTWFile(path.c_str(), {}, -1)) fuzz::WriteSeed("project.ttw", fuzz::ReadFile(posix));
    if (SaveTQTTWFile(path.c_str(), {.quiet = true, .backupMagic = true}, -1))
      fuzz::WriteSeed("backup.ttw", fuzz::ReadFile(posix));
    if (SaveTQTTWFile(path.c_str(), {}, 1)) fuzz::WriteSeed("track1.ttw", fuzz::ReadFile(posix));
    freeTQSongMemory({.keepTempFiles = true});
    TQAddTrack(0, {.keepFiles = true});
    if (SaveTQTTWFile(path.c_str(), {}, -1)) fuzz::WriteSeed("empty.ttw", fuzz::ReadFile(posix));
    std::exit(0);
  }
  g_before = fuzz::SongSnapshot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = fuzz::PathOf("input.ttw");
  static const std::u16string path = fuzz::ColonPathOf("input.ttw");
  fuzz::WriteFile(posix, data, size);
  const bool backup = size >= 7 && std::memcmp(data, "Backup", 7) == 0;
  g_TQLastProjectMessage = 0;
  LoadTTWFile(path.c_str(), {.expectBackup = backup, .keepTempFiles = true});
  Alert_ClearHistory();
  if (g_TQLastProjectMessage != 0) {
    fuzz::Check(fuzz::SongSnapshot() == g_before, "a refused project changed the song in memory");
  } else {
    // The file was taken: put the song back for the next input.
    fuzz::BuildSong();
    g_before = fuzz::SongSnapshot();
  }
  return 0;
}
