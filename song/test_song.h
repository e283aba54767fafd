// A small song for the tests of the edit operations: one track of 10 ms
// blocks without a work wave on the engine's base fixture, its notes added
// through track storage.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "harmonics/note_cuts.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/engine_test_fixture.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/note_removal.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"

class SongEditTest : public EngineTest {
 protected:
  static constexpr double kBlock = 0.01;  // s per sample block

  void SetUp() override {
    EngineTest::SetUp();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.sampleBlockDuration = kBlock;
    t.sampleBlockSize = 441;
    t.nSampleBlocks = 1000;
    t.amplitudeScale = 1.0f;
    t.waveFormat.samplesPerSec = 44100;
    t.waveFormat.channels = 1;
    t.waveFormat.bitsPerSample = 16;
    t.flags = kTQTrackNoWorkWave;
    t.waveOwner = 0;
    g_TQApplicationActive = true;  // the engine works as the application
  }

  void TearDown() override {
    TunewrightTrack& t = tunewrightTracks.track[0];
    for (uint32_t i = 0; i < t.nNotes; ++i) freeTQNoteHarmonicGroupMemory(&t.notes[i], -1, TQRemovedGroup::Freed);
    std::free(t.notes);
    t.notes = nullptr;
    t.nNotes = t.nNotesAllocated = 0;
    for (uint32_t tr = 0; tr < kTQMaxTracks; ++tr) deallocateNoiseGroupsMemory(static_cast<int>(tr));
    EngineTest::TearDown();
    if (tempDir.size()) std::filesystem::remove_all(tempDir);
  }

  // Appends a one-pitch note over [start, end) seconds; with a group of
  // `harmonics` harmonics when asked.
  NotesFound& addNote(float start, float end, float frequency = 220.0f, bool group = true) {
    EXPECT_TRUE(TQAddNote(0));
    TunewrightTrack& t = tunewrightTracks.track[0];
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    n.startTime = n.origStartTime = n.harmonicStartTime = start;
    n.endTime = n.origEndTime = n.harmonicEndTime = end;
    n.purifiedStartTime = n.purifiedEndTime = -1.0f;
    n.pitch[0].frequency = frequency;
    n.pitch[0].pitchAmplitude = 1000;
    if (group) {
      EXPECT_TRUE(CreateHarmonicGroupForNotePitch(&n, 0, 1));
    }
    return n;
  }

  NotesFound& note(uint32_t i) { return tunewrightTracks.track[0].notes[i]; }
  uint32_t count() { return tunewrightTracks.track[0].nNotes; }

  // Points the data folder at a fresh temporary folder.
  void useTemporaryDataFolder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/songedit-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    tempDir = tmpl;
    ASSERT_EQ(Filename_PosixToSemiPosix(tempDir.c_str(), MusicPagesPath, kPathMax), 0);
  }

  std::string tempDir;
};
