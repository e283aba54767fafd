// Shared fixture of the song's tests: the engine's base fixture (locks, an
// empty song at start values) and a data folder of each test's own (work
// files and backups live there), so that tests running side by side never
// see one another's files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/paths.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/engine_test_fixture.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/track_storage.h"
#include "song/work_files.h"

class SongTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder_ = useFreshDataFolder("songtest");
  }

  // A colon path for a file name in this test's folder.
  std::u16string pathOf(const std::string& name) const {
    char16_t out[kPathMax];
    Filename_PosixToSemiPosix((folder_ + "/" + name).c_str(), out, kPathMax);
    return out;
  }
  // The POSIX path of a work file of the shared data folder.
  std::string workFile(uint32_t number, const char16_t* ext, uint8_t suffix = 0) const {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, number, ext, suffix);
    return Filename_SemiPosixToPosix(path);
  }

  std::string folder_;
};
