// The base fixture of the engine's tests: the engine's calls installed, its
// locks created, an empty song, and every subsystem's state that the tests
// touch put back to the program's start values, lowest layer first; the song
// is freed again at the end. The fixtures of the song, audio, analysis,
// pitch, harmonics and rhythm-stage tests derive from it and add only what
// is their own (a data folder, a track set up a certain way, tables).
#pragma once

#include <gtest/gtest.h>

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
    freeTQSongMemory(true, false);
    TQResetSongModelState();
    TQResetRecognitionParameters();
    TQResetAnalysisModes();
  }
  void TearDown() override { freeTQSongMemory(true, false); }
};
