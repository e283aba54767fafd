// A one-track song for the analysis tests: a track of the given sample rate
// with no analysed blocks, the analysis switches at their defaults, and the
// grid freed again afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/paths.h"
#include "runtime/threads/threads.h"

#include "song/engine.h"
#include "song/engine_test_fixture.h"
#include "song/hires_blocks.h"
#include "song/song_model.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/raw_samples.h"
#include "spectrum/recognition.h"

// Where used-up heap blocks go, so that the compiler keeps the calls.
inline void* volatile g_usedUp = nullptr;

// Runs fn in a child process whose address space is capped a little above
// what it uses and whose heap has then been used up, so that every further
// allocation fails; the child exits with fn's answer. A reserve of that
// many bytes is handed back to the heap last, for small allocations of the
// code around the one that is to fail.
inline void WithNoMemoryLeft(bool (*fn)(), std::size_t reserve = 0) {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{64} << 20);
  const rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
  void* kept = reserve ? std::malloc(reserve) : nullptr;
  // Large sizes first, then every small size, so that no free chunk of any
  // size class is left over.
  auto useUp = [](std::size_t size) {
    for (void* p = std::malloc(size); p; p = std::malloc(size)) g_usedUp = p;
  };
  for (std::size_t size = std::size_t{1} << 24; size > 1024; size /= 2) useUp(size);
  for (std::size_t size = 1024; size >= 1; --size) useUp(size);
  std::free(kept);
  _exit(fn() ? 0 : 1);
}

// A folder of the test's own, removed with everything in it at the end;
// holdWorkFiles makes it the data folder that work files go to until then.
struct TestFolder {
  TestFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/spectrum-XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TestFolder() {
    if (!dataFolder.empty()) std::copy(dataFolder.begin(), dataFolder.end(), MusicPagesPath);
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  bool holdWorkFiles() {
    dataFolder.assign(MusicPagesPath, MusicPagesPath + kPathMax);
    if (path.empty() || Filename_PosixToSemiPosix(path.c_str(), MusicPagesPath, kPathMax) != 0) return false;
    initialiseMusicPagesFolder(false);
    return true;
  }
  std::string path;
  std::u16string dataFolder;  // the data folder before
};

class AnalysisTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    g_NumberOfProcessorCores = 4;
    g_TQRawSamples = {};
    g_pFTFile = g_pFTIndexFile = g_pHiresFTFile = g_pHiresFTIndexFile = nullptr;
  }

  void TearDown() override {
    freeTrackWindow();
    deinitialiseFrequencyTable();
    clearBasicFFTSpectrum(true);
    TunewrightTrack& t = track();
    std::free(t.sampleBlockDurations);
    t.sampleBlockDurations = nullptr;
    t.nSampleBlockDurationsAllocated = 0;
    std::free(t.notes);
    t.notes = nullptr;
    t.nNotes = t.nNotesAllocated = 0;
    g_TQRawSamples = {};
    EngineTest::TearDown();
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }

  void useRate(uint32_t rate, uint16_t bits = 16) {
    TunewrightTrack& t = track();
    t.waveFormat.formatTag = 1;
    t.waveFormat.channels = 1;
    t.waveFormat.samplesPerSec = rate;
    t.waveFormat.bitsPerSample = bits;
    g_TQRawSamples.format = t.waveFormat;
  }

  void freeTrackWindow() {
    TunewrightTrack& t = track();
    std::free(t.ftLoudest);
    std::free(t.ftOriginalLoudest);
    std::free(t.ftDetected);
    t.ftLoudest = t.ftOriginalLoudest = nullptr;
    t.ftDetected = nullptr;
    t.ftFirstBlockInMem = t.ftEndBlockInMem = t.nSampleBlocks = 0;
  }

  // Gives the track a window of n empty blocks of duration d seconds.
  void makeWindow(uint32_t n, double d = 0.01) {
    freeTrackWindow();
    TunewrightTrack& t = track();
    t.sampleBlockDuration = d;
    t.ftLoudest = static_cast<LoudestFrequencies*>(std::calloc(n, sizeof(LoudestFrequencies)));
    t.ftOriginalLoudest = static_cast<LoudestFrequencies*>(std::calloc(n, sizeof(LoudestFrequencies)));
    t.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(n, sizeof(DetectedFrequencies)));
    t.ftEndBlockInMem = t.nSampleBlocks = n;
  }

  // Adds a peak to a block of the window (both lists).
  void addPeak(uint32_t block, float f, uint8_t amp) {
    for (LoudestFrequencies* lf : {ftBlock(block), ftOrigBlock(block)}) {
      LoudestFrequencyEntry& e = lf->entries[lf->nEntries++];
      e = {f, f * g_TQLoghalfsemitone, amp, amp, 0, 0};
    }
  }
};
