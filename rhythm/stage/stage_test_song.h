// A small song for the rhythm stage's tests: one track of 10 ms sample
// blocks, notes added through track storage with a MIDI pitch (one by one,
// in runs or as a waltz) on the engine's base fixture, and readers of the
// written notation: the written length of a note or of a bar's voice in beat
// units (a whole note is 1024), and the note lengths in those units.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/engine_test_fixture.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"

// Written lengths in beat units.
constexpr int kWhole = 1024, kHalf = 512, kDottedHalf = 768, kQuarter = 256, kDottedQuarter = 384, kEighth = 128,
              kDottedEighth = 192, kSixteenth = 64;

class StageTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    TunewrightTrack& t = track();
    t.sampleBlockDuration = 0.01;
    t.sampleBlockSize = 441;
    t.nSampleBlocks = 6000;
    t.amplitudeScale = 1.0f;
    t.waveOwner = 0;
    t.nStaves = 1;
    setSignature(4, 4);
    IRhythmStorage_Destroy();
  }

  void TearDown() override {
    IRhythmStorage_Destroy();
    std::free(track().notes);
    track().notes = nullptr;
    track().nNotes = track().nNotesAllocated = 0;
    EngineTest::TearDown();
  }

  static TunewrightTrack& track() { return tunewrightTracks.track[0]; }
  static NotesFound& note(unsigned i) { return track().notes[i]; }
  static unsigned count() { return track().nNotes; }

  static void setSignature(int num, int den) {
    track().timeSigNumerator = static_cast<int16_t>(num);
    track().timeSigDenominator = static_cast<int16_t>(den);
  }

  // Appends a note of one pitch over [start, end) seconds.
  static NotesFound& addNote(float start, float end, uint8_t midi = 67) {
    NotesFound* n = appendPlainNote(0, start, end, midi);
    EXPECT_NE(n, nullptr);
    return *n;
  }

  // Notes every `step` seconds from `from`, each `length` long.
  static void addRun(unsigned n, float from, float step, float length, uint8_t midi = 67) {
    for (unsigned i = 0; i < n; ++i) addNote(from + i * step, from + i * step + length, midi);
  }

  // A waltz at 90 quarter notes a minute from `from` seconds: a half and a
  // quarter, then a quarter and four eighths, bar after bar.
  static void addWaltz(unsigned bars, float from = 0) {
    const float q = 60.0f / 90;
    for (unsigned b = 0; b < bars; ++b) {
      const float s = from + b * 3 * q;
      if (b % 2 == 0) {
        addNote(s, s + 2 * q - 0.03f, 67);
        addNote(s + 2 * q, s + 3 * q - 0.03f, 64);
      } else {
        addNote(s, s + q - 0.03f, 62);
        addRun(4, s + q, q / 2, q / 2 - 0.03f, 60);
      }
    }
  }

  static std::vector<float> barlines() {
    return std::vector<float>(track().barlineTime, track().barlineTime + track().nBarlines);
  }

  // Written length of a note's pieces, beat units.
  static int writtenLength(const NotesFound& n) {
    int total = 0;
    for (int k = 0; k < n.notation.noteCount; ++k) total += TQNotation_EntryBeatUnits(n.notation.notes[k]);
    return total;
  }

  // Beat units written in each bar by each voice (stave, voice): the pieces
  // and rests of the chord bases and single notes that stand in the bar.
  static std::map<std::pair<unsigned, unsigned>, std::map<unsigned, int>> unitsPerBar() {
    std::map<std::pair<unsigned, unsigned>, std::map<unsigned, int>> out;
    for (unsigned i = 0; i < count(); ++i) {
      const NotesFound& n = note(i);
      if (n.notation.restCount == -1 || n.voice > 1) continue;
      auto& voice = out[{n.stave, n.voice}];
      for (int k = 0; k < n.notation.noteCount; ++k)
        voice[n.notation.notes[k].barIndex] += TQNotation_EntryBeatUnits(n.notation.notes[k]);
      for (int k = 0; k < n.notation.restCount; ++k) {
        const TQNotationNoteDuration& r = n.notation.rests[k];
        voice[r.barIndex] += TQNotation_EntryBeatUnits(r);
      }
    }
    return out;
  }

  static int barUnits() { return kTQWholeNoteBeatUnits * track().timeSigNumerator / track().timeSigDenominator; }
};

// The listed notes of the track as the predictors see them.
inline void listNotes() {
  TQNotationWrapper::Instance()->SyncToTQ();
  updateBLPNoteArray();
}
