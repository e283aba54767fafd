// A small song for the tests of score generation: tracks of 10 ms sample
// blocks with notes added through track storage, regular barlines and
// notation from the rhythm stage, on the engine's base fixture; and a way
// to read back what a track holds so that a test can see it unchanged.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/alerts.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "song/engine_test_fixture.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/song_model.h"

// A version-5 text record with an absolute place in 0.2 mm.
inline Bytes absoluteTextRecord(int type, unsigned x, unsigned y, const std::u16string& text) {
  Bytes payload{uint8_t(x & 0xFF), uint8_t(x >> 8), uint8_t(y & 0xFF), uint8_t(y >> 8)};
  for (char16_t c : text) {
    payload.push_back(uint8_t(c & 0xFF));
    payload.push_back(uint8_t(c >> 8));
  }
  return miscRecord(type, payload, 5);
}

class GenerationSongTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    IRhythmStorage_Destroy();
    Alert_ClearAnswers();
    Alert_ClearHistory();
  }

  void TearDown() override {
    IRhythmStorage_Destroy();
    Alert_ClearAnswers();
    EngineTest::TearDown();
  }

  // Adds a track of the score (4/4, one stave unless told).
  static uint32_t addTrack(int staves = 1) {
    const uint32_t t = tunewrightTracks.nTracks++;
    TunewrightTrack& track = tunewrightTracks.track[t];
    std::memset(static_cast<void*>(&track), 0, sizeof track);
    track.sampleBlockDuration = 0.01;
    track.sampleBlockSize = 441;
    track.nSampleBlocks = 6000;
    track.amplitudeScale = 1.0f;
    track.waveOwner = static_cast<uint8_t>(t);
    track.nStaves = static_cast<uint8_t>(staves);
    track.timeSigNumerator = 4;
    track.timeSigDenominator = 4;
    return t;
  }

  static TunewrightTrack& track(uint32_t t) { return tunewrightTracks.track[t]; }

  // Appends a note of one pitch over [start, end) seconds.
  static NotesFound& addNote(uint32_t t, float start, float end, uint8_t midi = 67, uint8_t stave = 0,
                             uint8_t voice = 0) {
    NotesFound* n = appendPlainNote(t, start, end, midi, stave, voice);
    EXPECT_NE(n, nullptr);
    return *n;
  }

  // Quarter notes at 120 a minute from 0 seconds, then the rhythm stage's
  // regular barlines and notation for the track.
  static void addNotatedQuarters(uint32_t t, unsigned count) {
    for (unsigned i = 0; i < count; ++i) addNote(t, 0.5f * i, 0.5f * i + 0.45f, static_cast<uint8_t>(60 + i % 12));
    const uint32_t current = g_TQCurrentTrack;
    g_TQCurrentTrack = t;
    g_TQTempo = 120;
    TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
    g_TQCurrentTrack = current;
  }

  // What a test compares to see a track unchanged: per note its times,
  // place, pitch and notation count, and the stems of its pieces.
  using NoteView = std::tuple<float, float, float, int, int, int, int, std::vector<int>>;
  static std::vector<NoteView> view(uint32_t t) {
    std::vector<NoteView> out;
    for (uint32_t i = 0; i < track(t).nNotes; ++i) {
      const NotesFound& n = track(t).notes[i];
      std::vector<int> stems;
      for (int k = 0; k < n.notation.noteCount && k < kTQNotationMaxPieces; ++k)
        stems.push_back(n.notation.notes[k].stemDirection);
      out.emplace_back(n.startTime, n.endTime, n.harmonicStartTime, n.stave, n.voice, n.pitch[0].midiPitch,
                       n.notation.noteCount, stems);
    }
    return out;
  }

  // The texts of the questions and messages shown so far, in order.
  static std::vector<std::u16string> alertsShown() {
    std::vector<std::u16string> texts;
    for (const AlertRecord& a : Alert_History()) texts.push_back(a.params[0]);
    return texts;
  }

  // The note heads of the chords of a channel of the score.
  static int chordHeads(int channel) {
    const char* area = manuscriptArea[channel];
    const int32_t length = area ? manuscriptPtr[channel] : 0;
    int heads = 0;
    for (int32_t at = 0; at < length;) {
      const int32_t n = getnumbytesBounded(area + at, length - at, CurrentScoreVersion);
      if (n == 0) break;
      if (recordKind(area + at) == kBlockNote) heads += NoteRecord(area + at).headCount();
      at += n;
    }
    return heads;
  }

  static std::u16string message(short id) {
    char16_t text[512];
    Msgs_Lookup(id, text, 512);
    return text;
  }
};
