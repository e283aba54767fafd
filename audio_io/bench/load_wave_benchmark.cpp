// Loading a 3-minute stereo 44.1 kHz wave (the 16-bit copy, the grid reads
// and the work wave) against reading the same file once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/track_storage.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 180;

// Building the fixture leaves a complete wave on disc: the output stream closes as the constructor
// returns, before a benchmark can open the file.
struct Fixture {
  std::string folder;
  std::string wave;
  char16_t path[kPathMax] = {};
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "audiobench-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    buf.push_back(0);
    folder = mkdtemp(buf.data());
    Filename_PosixToSemiPosix(folder.c_str(), MusicPagesPath, kPathMax);
    initialiseMusicPagesFolder(false);
    TQCreateEngineMutexes();
    // Reports 1 TiB free whatever the disc really holds.
    TQMeasureFreeDiscSpace = [](const char16_t*) -> int64_t { return int64_t{1} << 40; };
    wave = folder + "/bench.wav";
    const uint32_t frames = kRate * kSeconds;
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    // Values repeat within -10000..9999: i = 300 gives 11100 - 10000 = 1100. For i = 0 the
    // unsigned subtraction wraps, and the cast brings it back to -10000.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::ofstream out(wave, std::ios::binary);
    // Both writers copy host byte order, which matches RIFF only on a little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    Filename_PosixToSemiPosix(wave.c_str(), path, kPathMax);
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

// Built on the first call, ahead of the timed loops, then shared by both benchmarks; the folder
// goes at program exit.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ReadFileOnce(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::ifstream in(f.wave, std::ios::binary);
    size_t total = 0;
    // The final short read fails but still has a byte count, so gcount keeps the tail in the
    // total.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
      total += static_cast<size_t>(in.gcount());
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadFileOnce)->Unit(benchmark::kMillisecond);

void BM_LoadWave(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (!TQOpenWaveformFile(f.path)) state.SkipWithError("load refused");
    // This thread must keep running the event loop while it waits; the sleep can add about 200
    // microseconds to a measured load.
    while (TQWaveLoadInProgress()) {
      tb::RunCurrentEventLoop(0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Freeing the song stays outside the measured time.
    state.PauseTiming();
    freeTQSongMemory({});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadWave)->Unit(benchmark::kMillisecond);

}  // namespace
