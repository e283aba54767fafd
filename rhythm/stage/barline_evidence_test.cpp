// The threaded barline search on made note lists where a musician knows the
// answer: the song tempo it leaves for a saved project and the barlines a
// track holding audio gets.
#include <cmath>
#include <vector>

#include "rhythm/stage/stage_calls.h"
#include "rhythm/stage/stage_test_song.h"

namespace {

// The bar lengths the search placed, from the score start on.
std::vector<float> barLengths() {
  const TunewrightTrack& t = StageTest::track();
  std::vector<float> out;
  float prev = t.scoreStart;
  for (unsigned i = 0; i < t.nBarlines; ++i) {
    out.push_back(t.barlineTime[i] - prev);
    prev = t.barlineTime[i];
  }
  return out;
}

// The song tempo a saved project stores is the tempo the found barlines
// give, in quarter notes a minute, whatever it was before the search.
TEST_F(StageTest, TheSongTempoBecomesTheTempoOfTheFoundBarlines) {
  const struct {
    const char* name;
    int num, den;
    void (*build)();
    unsigned tempo;
  } cases[] = {
      {"quarter notes at 120 in 4/4", 4, 4, [] { StageTest::addRun(32, 0.5f, 0.5f, 0.45f); }, 120},
      {"a waltz at 90 in 3/4", 3, 4, [] { StageTest::addWaltz(10, 1.0f); }, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setSignature(c.num, c.den);
    track().nSampleBlocks = 0;
    c.build();
    g_TQTempo = 72;
    TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
    ASSERT_GE(track().nBarlines, 4u);
    EXPECT_EQ(g_TQTempo, c.tempo);
  }
}

// The song tempo follows the first track with barlines; a later track's
// search leaves it alone.
TEST_F(StageTest, OnlyTheFirstTrackWithBarlinesSetsTheSongTempo) {
  track().nSampleBlocks = 0;
  addRun(32, 0.5f, 0.5f, 0.45f);
  // The searched track goes second, behind a track that has barlines.
  tunewrightTracks.nTracks = 2;
  tunewrightTracks.track[1] = track();
  TunewrightTrack& before = tunewrightTracks.track[0];
  before.notes = nullptr;
  before.nNotes = before.nNotesAllocated = 0;
  before.nBarlines = 1;
  before.barlineTime[0] = 2.0f;
  before.scoreStart = 0.0f;
  g_TQCurrentTrack = 1;
  g_TQTempo = 72;
  TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
  EXPECT_GE(tunewrightTracks.track[1].nBarlines, 4u);
  EXPECT_EQ(g_TQTempo, 72u);
  g_TQCurrentTrack = 0;
  tunewrightTracks.track[0] = tunewrightTracks.track[1];
  tunewrightTracks.track[1].notes = nullptr;
  tunewrightTracks.nTracks = 1;
}

// A track made from loaded or recorded audio gets no notation from the new
// notes of its analysis, but the rhythm detection that ends the load places
// its barlines with the same search.
TEST_F(StageTest, ATrackHoldingAudioGetsBarlinesFromTheSearch) {
  track().nSampleBlocks = 0;
  addRun(32, 0.5f, 0.5f, 0.45f);
  track().flags = kRhythmTrackNoRhythm;
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes), -1);
  EXPECT_EQ(track().nBarlines, 0u);
  track().scoreStart = 0.0f;
  EXPECT_EQ(TQRhythm_UpdateAllBarlines(0u, 0u, 0u), 1);
  ASSERT_GE(track().nBarlines, 8u);
  EXPECT_FLOAT_EQ(track().scoreStart, 0.5f);
  for (const float len : barLengths()) EXPECT_NEAR(len, 2.0f, 0.03f);
  EXPECT_EQ(note(0).notation.noteCount, 0) << "no notation on a track holding audio";
}

// A wave whose notes are never identified: every note weighs 0.1 less its
// doubt, and here only every fifth note is without doubt.
class DoubtfulNotes final : public IRhythmStageCalls {
 public:
  float TQNoteInstrumentBeatImportance(std::uint32_t note) override { return note % 5 == 4 ? 0.1f : 0.09f; }
};

// The clearer notes of such a wave are barline candidates too: the bars
// start with the music, not at the first note without doubt.
TEST_F(StageTest, NotesOfAnUnidentifiedWaveAreBarlineCandidatesFromTheFirst) {
  DoubtfulNotes doubtful;
  RhythmStage_InstallCalls(&doubtful);
  track().nSampleBlocks = 0;
  addRun(32, 0.5f, 0.5f, 0.45f);
  TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
  RhythmStage_InstallCalls(nullptr);
  ASSERT_GE(track().nBarlines, 8u);
  EXPECT_FLOAT_EQ(track().scoreStart, 0.5f);
  for (unsigned b = 0; b + 1 < track().nBarlines; ++b) EXPECT_NEAR(track().barlineTime[b], 2.5f + 2.0f * b, 0.02f) << b;
}

}  // namespace
