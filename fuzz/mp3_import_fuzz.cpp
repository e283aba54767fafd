// Fuzz target of the MP3 import front end: any bytes are looked at as an
// MP3 file, as the importer does before decoding (by path and from an open
// file), and the part of the file a span of seconds asks for is worked out
// from the duration found; it must lie inside the file.
#include <mpg123.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_io/mp3_export.h"
#include "audio_io/mp3_import.h"
#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "runtime/files.h"

namespace {

mpg123_handle* g_handle = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    // The program's own MP3 writer makes the seeds from short waves.
    for (auto [rate, channels] : {std::pair<uint32_t, uint16_t>{44100, 2}, {22050, 1}}) {
      const fuzz::Bytes wave = fuzz::PcmWave(rate, channels, 16, rate / 4);
      fuzz::WriteFile(fuzz::PathOf("tone.wav"), wave.data(), wave.size());
      const std::string name = "tone-" + std::to_string(rate) + "-" + std::to_string(channels) + ".mp3";
      if (SaveAsMp3FromWavFile(fuzz::ColonPathOf("tone.wav").c_str(), fuzz::ColonPathOf(name).c_str()) == 0)
        fuzz::WriteSeed(name, fuzz::ReadFile(fuzz::PathOf(name)));
    }
    std::exit(0);
  }
  mpg123_init();
  int error = 0;
  g_handle = mpg123_new(nullptr, &error);
  if (g_handle) mpg123_param(g_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_handle) return 0;
  static const std::string posix = fuzz::PathOf("input.mp3");
  static const std::u16string path = fuzz::ColonPathOf("input.mp3");
  fuzz::WriteFile(posix, data, size);
  MP3INFO info;
  if (GetMp3Info(g_handle, posix.c_str(), &info) == 0) {
    const int64_t length = static_cast<int64_t>(size);
    // The spans the import dialog may ask for: the whole file, a part, and
    // a part beyond the end.
    for (auto [start, end] : {std::pair<float, float>{0.0f, 0.0f}, {0.1f, 0.2f}, {0.5f, 1e9f}}) {
      int64_t from = -1, to = -1;
      Mp3ByteSpan(start, end, info.duration, length, &from, &to);
      fuzz::Check(from >= 0 && from <= to && to <= length, "an MP3 span outside the file");
    }
  }
  if (FILE* f = File_Open(path.c_str(), kFileAccessRead, false, 0)) {
    GetMp3FileInfo(f, g_handle, &info);
    File_Close(f);
  }
  Alert_ClearHistory();
  return 0;
}
