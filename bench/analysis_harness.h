// What the programs of this folder that analyse rendered waves share: an
// engine set up in a data folder of its own, as the tests have it, the
// wave file a rendering is written to, and the wait for a wave load that
// runs the main thread's hand-offs meanwhile.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "spectrum/recognition.h"

// Makes a fresh data folder under TMPDIR named from prefix and sets the
// engine up in it for analysing waves; its POSIX path, empty on failure.
inline std::string PrepareAnalysisEngine(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) {
    std::fprintf(stderr, "%s: no temporary folder\n", prefix);
    return std::string();
  }
  const std::string folder = buffer.data();
  Filename_PosixToSemiPosix(folder.c_str(), MusicPagesPath, kPathMax);
  initialiseMusicPagesFolder(false);
  TQInstallEngineCalls();
  TQCreateEngineMutexes();
  TQCalculateEquivalentLoudnessPowerRatios();
  TQCalculateFundamentalHarmonicsBoosters();
  TQCreate16BitSineTable();
  TQMeasureFreeDiscSpace = [](const char16_t*) -> int64_t { return int64_t{1} << 40; };
  return folder;
}

// Writes mono 16-bit samples at `rate` as a RIFF WAVE file; false when
// the file cannot be written.
inline bool WriteMonoWave(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto le = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  le(36 + data, 4);
  out.write("WAVEfmt ", 8);
  le(16, 4);
  le(1, 2);
  le(1, 2);
  le(rate, 4);
  le(rate * 2, 4);
  le(2, 2);
  le(16, 2);
  out.write("data", 4);
  le(data, 4);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(data));
  return static_cast<bool>(out);
}

// Runs the main thread's hand-offs until no load is in progress; false when
// that takes more than `seconds`.
inline bool WaitForWaveLoad(double seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (TQWaveLoadInProgress()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    tb::RunCurrentEventLoop(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tb::RunCurrentEventLoop(0);
  return true;
}
