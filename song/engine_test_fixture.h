// The base fixture of the engine's tests: the engine's calls installed, its
// locks created, an empty song, and every subsystem's state that the tests
// touch put back to the program's start values, lowest layer first; the song
// is freed again at the end. The fixtures of the song, audio, analysis,
// pitch, harmonics and rhythm-stage tests derive from it and add only what
// is their own (a data folder, a track set up a certain way, tables).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/recognition.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TQInstallEngineCalls();
    TQCreateEngineMutexes();
    freeTQSongMemory({.keepTempFiles = true});
    TQResetSongModelState();
    TQResetRecognitionParameters();
    TQResetAnalysisModes();
  }
  void TearDown() override {
    // A load a test started may still be analysing: the song it reads goes
    // only after it has stopped, so that it cannot run on into the next test.
    TQStopWaveLoad(kTQAnalysisStopWaitMs);
    freeTQSongMemory({.keepTempFiles = true});
    // The waveform strip's table outlives the song; the next test starts
    // without one.
    std::free(g_TQWaveRedrawEntries);
    g_TQWaveRedrawEntries = nullptr;
    g_TQWaveRedrawNEntries = 0;
    if (!dataFolder_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dataFolder_, ec);
    }
  }

  // Makes a fresh folder under TMPDIR (named from prefix) the data folder of
  // this test, removed again at the end; its POSIX path.
  const std::string& useFreshDataFolder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) == nullptr) {
      ADD_FAILURE() << "no temporary folder " << pattern;
      return dataFolder_;
    }
    dataFolder_ = buf.data();
    EXPECT_EQ(Filename_PosixToSemiPosix(dataFolder_.c_str(), MusicPagesPath, kPathMax), 0);
    initialiseMusicPagesFolder(false);
    return dataFolder_;
  }

 private:
  std::string dataFolder_;
};
