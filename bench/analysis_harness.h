// What the programs of this folder that analyse rendered waves in the
// process share: an engine set up in a data folder of its own, as the tests
// have it, and the wait for a wave load that runs the main thread's
// hand-offs meanwhile. The wave file a rendering is written to is in
// bench/pieces/wave_file.h.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/wave_loader.h"
#include "bench/pieces/wave_file.h"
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
