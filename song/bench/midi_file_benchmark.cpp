// Speed of the song's Standard MIDI Files: importing a file of 10,000 notes
// on five tracks (with its final rhythm pass), and the real-time export with
// bends of a three-minute song of 600 notes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileExporting/midi_file_values.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/midi_files.h"
#include "song/midi_tracker.h"
#include "song/time_edits.h"
#include "song/track_storage.h"
#include "song/waveview_calls_null.h"

namespace {

// Pastes blank time by adding it to the song, as the wave view does.
struct TimeAddingWaveview : NullWaveviewCalls {
  int pasteTimeFromClipboard(float time, int, float duration, bool) override {
    return addTimeToSong(time, duration, false);
  }
  int pasteWavesFromClipboard(uint32_t, int, uint32_t) override { return 1; }
};

std::string g_folder;
TimeAddingWaveview g_waveview;

void prepare() {
  if (!g_folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "midibench-XXXXXX").string();
  g_folder = mkdtemp(pattern.data());
  Filename_PosixToSemiPosix(g_folder.c_str(), MusicPagesPath, kPathMax);
  initialiseMusicPagesFolder(false);
  TQInstallEngineCalls();
  TQCreateEngineMutexes();
  Waveview_InstallCalls(&g_waveview);
  initialiseMIDILiveInput();
}

void put(std::vector<uint8_t>& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void varLen(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t bytes[4];
  b.insert(b.end(), bytes, bytes + encodeVarLen(v, bytes));
}

// A file of `tracks` note tracks of `perTrack` notes each, a note every
// `step` ticks at 480 ticks a quarter and 120 beats a minute.
std::u16string writeFile(const char* leaf, int tracks, int perTrack, uint32_t step) {
  std::vector<uint8_t> f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  put(f, static_cast<uint32_t>(tracks + 1), 2);
  put(f, 480, 2);
  const std::vector<uint8_t> conductor{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  f.insert(f.end(), {'M', 'T', 'r', 'k'});
  put(f, static_cast<uint32_t>(conductor.size()), 4);
  f.insert(f.end(), conductor.begin(), conductor.end());
  for (int t = 0; t < tracks; ++t) {
    std::vector<uint8_t> e;
    for (int i = 0; i < perTrack; ++i) {
      const uint8_t key = static_cast<uint8_t>(48 + (i * 7 + t * 3) % 36);
      e.insert(e.end(), {0x00, 0x90, key, 90});
      varLen(e, step);
      e.insert(e.end(), {0x80, key, 0x00});
    }
    e.insert(e.end(), {0x00, 0xFF, 0x2F, 0x00});
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    put(f, static_cast<uint32_t>(e.size()), 4);
    f.insert(f.end(), e.begin(), e.end());
  }
  const std::string path = g_folder + "/" + leaf;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix(path.c_str(), colon, kPathMax);
  return colon;
}

void BM_ImportTenThousandNotesOnFiveTracks(benchmark::State& state) {
  prepare();
  const std::u16string path = writeFile("big.mid", 5, 2000, 120);  // 250 s a track
  for (auto _ : state) {
    if (LoadMIDIFile(path.c_str()) != 1) state.SkipWithError("the file was not read");
  }
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_ImportTenThousandNotesOnFiveTracks)->Unit(benchmark::kMillisecond);

void BM_ExportThreeMinutesWithBends(benchmark::State& state) {
  prepare();
  // 600 notes over 180 s on two tracks.
  const std::u16string source = writeFile("song.mid", 2, 300, 576);
  if (LoadMIDIFile(source.c_str()) != 1) state.SkipWithError("the song was not read");
  char16_t out[kPathMax];
  Filename_PosixToSemiPosix((g_folder + "/out.mid").c_str(), out, kPathMax);
  for (auto _ : state) {
    if (!SaveTQMIDIFile(out, {.withBends = true}, 0, -1.0f, -1.0f)) state.SkipWithError("the file was not written");
  }
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_ExportThreeMinutesWithBends)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
