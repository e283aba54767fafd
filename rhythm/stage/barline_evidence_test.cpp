// The threaded barline search on made note lists where a musician knows the
// answer: the song tempo it leaves for a saved project and the barlines a
// track holding audio gets.
#include <cmath>
#include <string>
#include <vector>

#include "rhythm/stage/metre_evidence.h"
#include "rhythm/stage/stage_calls_null.h"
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

// The search from the onsets alone (notes without waves) on a fresh track
// of the metre, the notes made by `build`, the song tempo `tempo` before.
class OnsetSearch : public StageTest {
 protected:
  void search(int num, int den, void (*build)(), unsigned tempo = 120) {
    TearDown();
    SetUp();
    setSignature(num, den);
    track().nSampleBlocks = 0;
    build();
    g_TQTempo = tempo;
    TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
  }
};

// The song tempo a saved project stores is the tempo the found barlines
// give, in quarter notes a minute, whatever it was before the search.
TEST_F(OnsetSearch, TheSongTempoBecomesTheTempoOfTheFoundBarlines) {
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
    search(c.num, c.den, c.build, 72);
    ASSERT_GE(track().nBarlines, 4u);
    EXPECT_EQ(g_TQTempo, c.tempo);
  }
}

// A search that continues from a kept barline (an edit, the filler notes
// of a score) leaves the song tempo as it is.
TEST_F(OnsetSearch, ASearchFromAKeptBarlineLeavesTheSongTempo) {
  search(4, 4, [] { StageTest::addRun(32, 0.5f, 0.5f, 0.45f); });
  ASSERT_GE(track().nBarlines, 4u);
  EXPECT_EQ(g_TQTempo, 120u);
  g_TQTempo = 72;
  TQRhythm_ProcessBarlineChange(2, kRhythmKeepQuantising);
  EXPECT_GE(track().nBarlines, 4u);
  EXPECT_EQ(g_TQTempo, 72u);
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

// A chord of `keys` notes over [start, end).
void chord(float start, float end, unsigned keys) {
  for (unsigned k = 0; k < keys; ++k) StageTest::addNote(start, end, static_cast<uint8_t>(48 + 4 * k));
}

// The barlines the search finds from the onsets alone (notes without
// waves), where a musician hears them: the downbeat where the long chords
// are, bars of the track's metre at the played tempo however slow, and a
// pickup of rests only before music that begins off the downbeat.
TEST_F(OnsetSearch, TheSearchPlacesBarsWhereTheOnsetsPutTheDownbeats) {
  const struct {
    const char* name;
    int num, den;
    void (*build)();
    float scoreStart, firstBarline, barLength;
  } cases[] = {
      {"a quarter-note pickup before chords on the downbeats at 120 in 4/4", 4, 4,
       [] {
         StageTest::addNote(0.5f, 0.95f, 72);
         for (int bar = 0; bar < 8; ++bar) {
           const float d = 1.0f + 2.0f * bar;
           chord(d, d + 1.9f, 3);
           for (int beat = 0; beat < 4; ++beat) StageTest::addNote(d + 0.5f * beat, d + 0.5f * beat + 0.45f, 72);
         }
       },
       -1.0f, 1.0f, 2.0f},
      {"a slow 4/4 at 60: a chord a bar under halves and quarters", 4, 4,
       [] {
         for (int bar = 0; bar < 6; ++bar) {
           const float d = 0.5f + 4.0f * bar;
           chord(d, d + 3.9f, 3);
           StageTest::addNote(d, d + 1.9f, 72);
           StageTest::addNote(d + 2.0f, d + 2.9f, 74);
           StageTest::addNote(d + 3.0f, d + 3.9f, 76);
         }
       },
       0.5f, 4.5f, 4.0f},
      {"a 6/8 at sixty dotted quarters: chords on the beats, quavers above", 6, 8,
       [] {
         for (int bar = 0; bar < 8; ++bar) {
           const float d = 0.5f + 2.0f * bar;
           chord(d, d + 0.95f, 3);
           chord(d + 1.0f, d + 1.6f, 2);
           for (int q = 0; q < 6; ++q) StageTest::addNote(d + q / 3.0f, d + q / 3.0f + 0.3f, 76);
         }
       },
       0.5f, 2.5f, 2.0f},
      {"a missed and a late downbeat at 120 in 4/4 keep their barlines", 4, 4,
       [] {
         for (int bar = 0; bar < 10; ++bar) {
           const float d = 0.5f + 2.0f * bar;
           const float late = bar == 6 ? 0.18f : 0.0f;
           if (bar != 4) chord(d + late, d + 1.9f, 3);
           for (int beat = bar == 4 || bar == 6 ? 1 : 0; beat < 4; ++beat)
             StageTest::addNote(d + 0.5f * beat, d + 0.5f * beat + 0.45f, 72);
         }
       },
       0.5f, 2.5f, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    search(c.num, c.den, c.build);
    ASSERT_GE(track().nBarlines, 4u);
    EXPECT_NEAR(track().scoreStart, c.scoreStart, 0.03f);
    EXPECT_NEAR(track().barlineTime[0], c.firstBarline, 0.03f);
    const std::vector<float> lengths = barLengths();
    for (std::size_t b = 1; b + 1 < lengths.size(); ++b) EXPECT_NEAR(lengths[b], c.barLength, 0.03f) << "bar " << b;
  }
}

// A triad on `root` (root, major third, fifth) over [start, end).
void triad(float start, float end, uint8_t root) {
  for (const int step : {0, 4, 7}) StageTest::addNote(start, end, static_cast<uint8_t>(root + step));
}

// Roots of a chord a bar, changing every bar.
constexpr uint8_t kRoots[] = {48, 53, 55, 50, 48, 57, 53, 55};

// The metre where only the harmony and the bass tell it, and barlines
// where most onsets agree rather than at single late ones:
// - half notes at 160 in 4/4 fit bars twice as long nearly as well; the
//   chord changes every bar, so the bars are 1.5 s;
// - a bass root on each downbeat under a heavier backbeat of chords that
//   change at the downbeat: the downbeats are the roots, not the chords;
// - chords sounding 50 to 150 ms late on every downbeat under a tune in
//   time: the barlines stay with the tune's beats;
// - a last note dying away 60 ms after the end of the last bar adds no
//   bar.
TEST_F(OnsetSearch, TheHarmonyAndTheBassTellTheBarsAndLateChordsDoNotMoveThem) {
  const struct {
    const char* name;
    void (*build)();
    float scoreStart, barLength;
    unsigned bars;  // 0: not checked
  } cases[] = {
      {"half notes at 160, a new chord every bar",
       [] {
         const float beat = 0.375f;
         for (int bar = 0; bar < 12; ++bar) {
           const float d = 0.5f + 4 * beat * bar;
           const uint8_t root = kRoots[bar % 8];
           for (int half = 0; half < 2; ++half) {
             const float at = d + 2 * beat * half;
             triad(at, at + 1.9f * beat, root);
             StageTest::addNote(at, at + 1.9f * beat, static_cast<uint8_t>(root + 24 - 3 * half));
           }
         }
       },
       0.5f, 1.5f, 0},
      {"a bass root on the downbeats under a heavier backbeat at 120",
       [] {
         for (int bar = 0; bar < 10; ++bar) {
           const float d = 0.5f + 2.0f * bar;
           const uint8_t root = kRoots[bar % 8];
           StageTest::addNote(d, d + 0.45f, static_cast<uint8_t>(root - 12));
           StageTest::addNote(d + 0.5f, d + 0.95f, static_cast<uint8_t>(root - 5));
           StageTest::addNote(d + 1.0f, d + 1.45f, root);
           StageTest::addNote(d + 1.5f, d + 1.95f, static_cast<uint8_t>(root - 5));
           triad(d + 0.5f, d + 0.95f, static_cast<uint8_t>(root + 12));
           triad(d + 1.5f, d + 1.95f, static_cast<uint8_t>(root + 12));
         }
       },
       0.5f, 2.0f, 0},
      {"chords 50 to 150 ms late on every downbeat under a tune in time at 120",
       [] {
         for (int bar = 0; bar < 10; ++bar) {
           const float d = 0.5f + 2.0f * bar;
           const uint8_t root = kRoots[bar % 8];
           triad(d + 0.05f + 0.025f * static_cast<float>(bar * 7 % 5), d + 1.9f, root);
           if (bar == 0) StageTest::addNote(d, d + 0.45f, 76);
           for (int q = 1; q < 8; ++q) StageTest::addNote(d + 0.25f * q, d + 0.25f * q + 0.2f, 79);
         }
       },
       0.5f, 2.0f, 0},
      {"a last note dying away just after the last bar at 120",
       [] {
         for (int bar = 0; bar < 8; ++bar) {
           const float d = 0.5f + 2.0f * bar;
           triad(d, d + 1.9f, kRoots[bar % 8]);
           for (int q = 0; q < 4; ++q)
             StageTest::addNote(d + 0.5f * q, d + 0.5f * q + (bar == 7 && q == 3 ? 0.56f : 0.45f), 76);
         }
       },
       0.5f, 2.0f, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    search(4, 4, c.build);
    ASSERT_GE(track().nBarlines, 4u);
    EXPECT_NEAR(track().scoreStart, c.scoreStart, 0.03f);
    for (unsigned b = 0; b + 1 < track().nBarlines; ++b)
      EXPECT_NEAR(track().barlineTime[b], c.scoreStart + (b + 1) * c.barLength, 0.04f) << "barline " << b;
    if (c.bars) {
      EXPECT_EQ(track().nBarlines, c.bars);
    }
  }
}

// A performance that slows by 0.6 % a bar, 15 % over 24 bars: the
// barlines follow it, each within 70 ms of its downbeat.
TEST_F(OnsetSearch, TheBarlinesFollowASlowChangeOfTempo) {
  search(4, 4, [] {
    float d = 0.5f, length = 2.0f;
    for (int bar = 0; bar < 24; ++bar) {
      triad(d, d + 0.95f * length, kRoots[bar % 8]);
      for (int q = 0; q < 4; ++q)
        StageTest::addNote(d + length / 4 * q, d + length / 4 * (q + 0.9f), static_cast<uint8_t>(72 + q));
      d += length;
      length *= 1.006f;
    }
  });
  ASSERT_GE(track().nBarlines, 23u);
  float d = 0.5f, length = 2.0f;
  for (unsigned b = 0; b < 23; ++b) {
    d += length;
    length *= 1.006f;
    EXPECT_NEAR(track().barlineTime[b], d, 0.07f) << "barline " << b;
  }
}

// A tune at a steady 120 in 4/4 whose onsets the analysis found scattered:
// a chord on every downbeat (its notes up to 15 ms apart), a note on beat
// 2 up to 25 ms off, and every other bar a run of sixteenths over beats 3
// and 4 found 40 to 70 ms late (soft attacks). A barline that such onsets
// shift is no change of tempo: every barline of the 16 bars stays within
// 70 ms of its downbeat.
TEST_F(OnsetSearch, ScatteredOnsetsLeaveASteadyTempoAsItIs) {
  search(4, 4, [] {
    constexpr float kScatter[] = {0.0f, 0.03f, -0.02f, 0.045f, -0.035f, 0.01f, 0.05f, -0.04f, 0.02f, -0.01f};
    for (int bar = 0; bar < 16; ++bar) {
      const float d = 0.5f + 2.0f * bar;
      for (int k = 0; k < 3; ++k)
        StageTest::addNote(d + 0.3f * kScatter[(bar + k) % 10], d + 1.9f, static_cast<uint8_t>(48 + 4 * k));
      StageTest::addNote(d + 0.5f + 0.5f * kScatter[bar % 10], d + 0.95f, 72);
      if (bar % 2 == 0) {
        StageTest::addNote(d + 1.0f, d + 1.9f, 74);
        continue;
      }
      for (int q = 0; q < 8; ++q) {
        const float start = d + 1.0f + 0.125f * q + 0.04f + 0.015f * static_cast<float>((q * 7 + bar) % 3);
        StageTest::addNote(start, start + 0.11f, static_cast<uint8_t>(74 + q % 3));
      }
    }
  });
  ASSERT_GE(track().nBarlines, 16u);
  EXPECT_NEAR(track().scoreStart, 0.5f, 0.03f);
  for (unsigned b = 0; b < 16; ++b) EXPECT_NEAR(track().barlineTime[b], 2.5f + 2.0f * b, 0.07f) << "barline " << b;
}

// A wave whose notes are never identified: every note weighs 0.1 less its
// doubt, and here only every fifth note is without doubt.
class DoubtfulNotes final : public NullRhythmStageCalls {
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

// An arpeggio of quarter notes in every bar of 4/4 at 120, as the analysis
// of a wave finds it: each start a few milliseconds off the beat, every
// note of the same weight, six bars. The music beginning at the first bar
// start is no change of harmony there, so the bar starts do not alternate
// and the bars stay two seconds long from the first note.
TEST(MetreEvidence, TheFirstBarStartIsNoChangeOfHarmony) {
  const float starts[] = {0.499f, 0.998f, 1.498f, 2.003f,  2.502f,  3.001f,  3.500f,  4.000f,
                          4.499f, 4.998f, 5.497f, 6.002f,  6.502f,  7.001f,  7.500f,  7.999f,
                          8.499f, 8.998f, 9.503f, 10.002f, 10.501f, 11.000f, 11.500f, 11.999f};
  const float lengths[] = {0.412f, 0.418f, 0.412f, 0.412f, 0.412f, 0.412f, 0.407f, 0.412f,
                           0.406f, 0.418f, 0.412f, 0.413f, 0.406f, 0.412f, 0.406f, 0.412f,
                           0.412f, 0.418f, 0.406f, 0.412f, 0.412f, 0.413f, 0.406f, 0.412f};
  const int pitches[] = {60, 64, 67, 64};
  std::vector<MetreEvidence::Note> notes;
  for (int i = 0; i < 24; ++i) notes.push_back({starts[i], starts[i] + lengths[i], 0.1f, pitches[i % 4]});
  const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(4, 4));
  EXPECT_NEAR(opening.tempo, 120.0f, 2.0f);
  EXPECT_NEAR(opening.downbeat, 0.5f, 0.02f);
}

// Quarter notes in 4/4 at 100, the first found on time and every later
// one found a little early (the sound rising before the note was heard).
// Every beat then fits the downbeat alike a little off the first onset; the
// music does not begin off the downbeat, so there is no pickup: the first
// downbeat is where the music begins, give or take the early onsets.
TEST(MetreEvidence, OnsetsFoundEarlyAfterTheFirstMakeNoPickup) {
  for (const float early : {0.02f, 0.03f, 0.045f}) {
    SCOPED_TRACE(early);
    std::vector<MetreEvidence::Note> notes;
    for (int beat = 0; beat < 24; ++beat) {
      const float start = 0.5f + 0.6f * beat - (beat ? early : 0.0f);
      notes.push_back({start, start + 0.5f, 0.1f, 0});
    }
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(4, 4));
    EXPECT_NEAR(opening.tempo, 100.0f, 1.0f);
    EXPECT_NEAR(opening.downbeat, 0.5f, 0.07f);
  }
}

// Bars with a bass note on the first beat and a chord over it on the next
// (the harmony changing with every bass note) under a tune that runs on
// without a break. The tune and the chords fit bars half as long as well:
// where the bass starts tells the bar. Each case: the metre, the seconds a
// bar (from one bass note to the next), the tune's notes a bar, the seconds
// from the bass note to the chord and the tempo in beats of the metre a
// minute.
TEST(MetreEvidence, TheBassOnEveryOtherBeatStartsTheBar) {
  const struct {
    const char* name;
    int num, den;
    float bar;
    int tune;
    float chordAt;
    float tempo;
  } cases[] = {
      {"a jig in 6/8: quavers over a bass and a chord on the dotted beats", 6, 8, 1.5f, 6, 0.75f, 80.0f},
      {"a 4/4 in quarters over a bass and a chord on the half bars", 4, 4, 2.5f, 4, 1.25f, 96.0f},
      {"a slower 6/8: quavers over a bass and a chord on the dotted beats", 6, 8, 1.8f, 6, 0.9f, 66.67f},
  };
  const int roots[] = {48, 43, 45, 41, 48, 43, 41, 43};
  const int tunes[] = {79, 76, 74, 72, 74, 76, 81, 79, 77, 76, 74, 72};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MetreEvidence::Note> notes;
    for (int bar = 0; bar < 8; ++bar) {
      const float d = 0.3f + c.bar * static_cast<float>(bar);
      const int root = roots[bar];
      notes.push_back({d, d + 0.95f * c.chordAt, 0.08f, root});
      for (const int step : {16, 19, 24})
        notes.push_back({d + c.chordAt, d + 0.95f * c.chordAt * 2, 0.08f, root + step});
      const float step = c.bar / static_cast<float>(c.tune);
      for (int q = 0; q < c.tune; ++q) {
        const float at = d + step * static_cast<float>(q);
        notes.push_back({at, at + 0.8f * step, 0.1f, tunes[(bar * c.tune + q) % 12]});
      }
    }
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(c.num, c.den));
    EXPECT_NEAR(opening.tempo, c.tempo, 0.02f * c.tempo);
    EXPECT_NEAR(opening.downbeat, 0.3f, 0.03f);
  }
}

// A waltz at 120 in running quavers over a chord struck on every downbeat,
// the harmony changing every other bar: the bar starts alternate between a
// change of harmony and none, but the quavers fall between the beats of
// bars twice as long. The bars are the waltz's own, from its first note.
TEST(MetreEvidence, HarmonyChangingEveryOtherBarMakesNoDoubleBars) {
  const int roots[] = {48, 43, 45, 41};
  const int tunes[] = {79, 76, 74, 72, 74, 76, 81, 79, 77, 76, 74, 72};
  std::vector<MetreEvidence::Note> notes;
  for (int bar = 0; bar < 8; ++bar) {
    const float d = 0.3f + 1.5f * static_cast<float>(bar);
    for (const int step : {0, 16, 19, 24}) notes.push_back({d, d + 1.4f, 0.08f, roots[bar / 2 % 4] + step});
    for (int q = 0; q < 6; ++q) {
      const float at = d + 0.25f * static_cast<float>(q);
      notes.push_back({at, at + 0.2f, 0.1f, tunes[(bar * 6 + q) % 12]});
    }
  }
  const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(3, 4));
  EXPECT_NEAR(opening.tempo, 120.0f, 0.02f * 120.0f);
  EXPECT_NEAR(opening.downbeat, 0.3f, 0.03f);
}

// Triads in 2/4 at 150 over a bass, one struck on every downbeat and held
// through the bar, the harmony moving in pairs of bars: a new chord at
// every other bar start and, at the bar starts between, the same chord or
// the same chord with its top note and bass moved. The bar starts then
// alternate clearly between a change of harmony and a lesser one. Where
// the lesser one is itself a change of harmony, or where the changes fall
// at the second bar start and every other one after it (the music would
// open in the middle of a bar twice as long), the bars are the music's
// own; where the harmony stands still at every other bar start from the
// first, they are half bars and become twice as long.
TEST(MetreEvidence, BarStartsAlternatingInMarksMakeDoubleBarsOnlyWhereTheWeakerAreUnmarked) {
  const struct {
    const char* name;
    bool moved;   // the chord between the changes has its top note and bass moved
    int shifted;  // bars by which the pairs start late
    float tempo, downbeat;
  } cases[] = {
      {"the harmony moving a little between its changes", true, 0, 150.0f, 0.3f},
      {"the changes at the second bar start and every other one after it", false, 1, 150.0f, 0.3f},
      {"the harmony standing still between its changes", false, 0, 75.0f, 0.3f},
  };
  const int chords[][3] = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {57, 60, 64},
                           {62, 65, 69}, {55, 59, 62}, {60, 64, 67}, {53, 57, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MetreEvidence::Note> notes;
    for (int bar = 0; bar < 16; ++bar) {
      const float d = 0.3f + 0.8f * static_cast<float>(bar);
      const int* chord = chords[(bar + c.shifted) / 2 % 8];
      const bool move = c.moved && bar % 2 == 1;
      for (int k = 0; k < 3; ++k) notes.push_back({d, d + 0.78f, 0.1f, chord[k] + (move && k == 2 ? 2 : 0)});
      notes.push_back({d, d + 0.78f, 0.08f, chord[0] - 24 + (move ? 7 : 0)});
    }
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(2, 4));
    EXPECT_NEAR(opening.tempo, c.tempo, 0.02f * c.tempo);
    EXPECT_NEAR(opening.downbeat, c.downbeat, 0.03f);
  }
}

// Triads in 2/4 at 120 struck on the beats, as half notes, or a dotted
// quarter and an eighth, the chord changing every bar except three times,
// where the chord struck on the second beat is held on over the next
// barline, all three at bar starts of one parity. A note held over every
// other barline and never over the others would make those the middles of
// bars twice as long, but a chord held on is the harmony lasting past the
// bar, which it does over any barline: the bars keep their length.
TEST(MetreEvidence, AChordHeldOverTheBarlineKeepsTheBars) {
  const int roots[] = {48, 53, 55, 50, 45, 50, 55, 48, 53, 43, 48, 45, 50, 55, 48, 53, 43, 50, 55, 48};
  const auto held = [](int bar) { return bar == 3 || bar == 9 || bar == 15; };
  std::vector<MetreEvidence::Note> notes;
  for (int bar = 0; bar < 20; ++bar) {
    // Strokes of the bar: its beat and its length in beats.
    std::vector<std::pair<float, float>> strokes = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    if (held(bar))
      strokes = {{1.0f, 1.0f}};
    else if (held(bar + 1))
      strokes = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    else if (bar % 3 == 1)
      strokes = {{0.0f, 2.0f}};
    else if (bar % 3 == 2)
      strokes = {{0.0f, 1.5f}, {1.5f, 0.5f}};
    for (const auto& [beat, beats] : strokes) {
      const float at = 0.4f + static_cast<float>(bar) + 0.5f * beat;
      for (const int step : {12, 16, 19}) notes.push_back({at, at + 0.475f * beats, 0.1f, roots[bar] + step});
    }
  }
  const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(2, 4));
  EXPECT_NEAR(opening.tempo, 120.0f, 0.02f * 120.0f);
  EXPECT_NEAR(opening.downbeat, 0.4f, 0.03f);
}

// Running quavers in 6/8, every one the same length and weight and each on
// a pitch of its own, six bars from the first note. Nothing in the notes
// tells one beat of a bar from the other, and the music beginning at the
// first note is no change of harmony there: the bars start with the music
// rather than a beat after it. Each case, the quarter notes a minute.
TEST(MetreEvidence, BarsOfEvenQuaversStartWithTheMusic) {
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};
  for (const float quarters : {100.0f, 120.0f, 140.0f}) {
    SCOPED_TRACE(quarters);
    const float quaver = 30.0f / quarters;
    std::vector<MetreEvidence::Note> notes;
    for (int i = 0; i < 36; ++i) {
      const float at = 0.5f + quaver * static_cast<float>(i);
      notes.push_back({at, at + 0.9f * quaver, 0.1f, scale[i * 5 % 12]});
    }
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(6, 8));
    EXPECT_NEAR(opening.tempo, quarters / 1.5f, 0.02f * quarters / 1.5f);
    EXPECT_NEAR(opening.downbeat, 0.5f, 0.03f);
  }
}

// A single line from 0.4 s on, its notes `lengths` seconds apart, each
// sounding for nine tenths of that and the pitches walking up and down a
// scale; as triads, three notes start together at each onset. Or its
// notes written as the note values of a bar after bar ('4' a quarter, '8'
// an eighth; spaces and bars apart) at `quarters` a minute.
namespace {
enum class Texture { kSingleNotes, kTriads };
std::vector<MetreEvidence::Note> lineOfLengths(const std::vector<float>& lengths, Texture texture) {
  const int walk[] = {0, 2, 4, 5, 4, 2, 0, -1, 0, 2, 4, 7, 5, 4, 2, 4, 5, 7, 9, 7, 5, 4, 2, 0};
  std::vector<MetreEvidence::Note> notes;
  float at = 0.4f;
  int k = 0;
  for (const float length : lengths) {
    const int pitch = 62 + walk[k++ % 24];
    notes.push_back({at, at + 0.9f * length, 0.1f, pitch});
    if (texture == Texture::kTriads)
      for (const int step : {4, 7}) notes.push_back({at, at + 0.9f * length, 0.1f, pitch + step});
    at += length;
  }
  return notes;
}

std::vector<MetreEvidence::Note> lineOfValues(const char* values, float quarters, Texture texture) {
  std::vector<float> lengths;
  for (const char* v = values; *v; ++v)
    if (*v >= '1' && *v <= '9') lengths.push_back(60.0f / quarters * 4.0f / static_cast<float>(*v - '0'));
  return lineOfLengths(lengths, texture);
}
}  // namespace

// Melodies at a slow tempo made of running eighths and a few quarters,
// one note at a time. Their eighths fit the beats of bars half as long
// better than the divisions of their own beats, and nothing marks every
// other such bar start; but a melody's running notes divide its beat, and
// these hardly ever fall between their beats at the faster reading while
// the quarters hold for two of its beats: the bars are the music's own,
// from the first note. Tunes at their own tempo with eighths between the
// beats, and chords struck on the beats, keep their bars. Each case: the metre, the quarter notes a minute, the notes
// and the tempo in beats of the metre a minute.
TEST(MetreEvidence, RunningEighthsAtASlowTempoDivideTheBeat) {
  const struct {
    const char* name;
    int num, den;
    float quarters;
    const char* values;
    Texture texture;
    float tempo;
  } cases[] = {
      {"4/4 at 66, a quarter and running eighths a bar", 4, 4, 66.0f,
       "4888888 4888888 4888888 4888888 4888888 4888888 4888888 4888888", Texture::kSingleNotes, 66.0f},
      {"4/4 at 66, eighths and quarters", 4, 4, 66.0f,
       "488884 488488 4888888 48844 488884 488488 4888888 48844", Texture::kSingleNotes, 66.0f},
      {"3/4 at 81, eighths and quarters", 3, 4, 81.0f, "48888 48888 4884 48888 48888 48888 4884 48888 48888",
       Texture::kSingleNotes, 81.0f},
      {"4/4 at 89, eighths and quarters", 4, 4, 89.0f,
       "488884 488488 488884 4888888 488884 488488 488884 4888888 488884", Texture::kSingleNotes, 89.0f},
      {"2/4 at 70, eighths and quarters", 2, 4, 70.0f, "488 488 8888 44 488 488 8888 44 488 488 8888 44",
       Texture::kSingleNotes, 70.0f},
      {"4/4 at 140, quarters with eighths between the beats", 4, 4, 140.0f,
       "48844 44488 848848 4444 48844 44488 848848 4444 48844 44488 848848 4444", Texture::kSingleNotes, 140.0f},
      {"4/4 at 150, chords struck on the beats", 4, 4, 150.0f,
       "244 244 244 244 244 244 244 244 244 244 244 244", Texture::kTriads, 150.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<MetreEvidence::Note> notes = lineOfValues(c.values, c.quarters, c.texture);
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(c.num, c.den));
    EXPECT_NEAR(opening.tempo, c.tempo, 0.02f * c.tempo);
    EXPECT_NEAR(opening.downbeat, 0.4f, 0.03f);
  }
}

// Slow tunes in sixteenths, eighths and quarters whose phrases end on a
// note held for most of a bar. Their sixteenths fit the divisions of bars
// half as long better than their own bars' grid, and a quarter note at
// twice their tempo is nearer the usual; but read so, the notes that end
// the phrases last a bar and a half or more, which a tune's notes hardly
// ever do: the bars are the tune's own. A fast tune whose phrases end on
// notes a bar long keeps its tempo. Each case: the metre, the quarter
// notes a minute, the notes in sixteenths and the tempo in beats of the
// metre a minute.
TEST(MetreEvidence, NotesHeldOverBarsAndAHalfAreReadAtTheSlowerTempo) {
  const struct {
    const char* name;
    int num;
    float quarters;
    std::vector<int> phrase;  // sixteenths
    int phrases;
    float tempo;
  } cases[] = {
      {"4/4 at 64, two-bar phrases ending on a dotted half",
       4,
       64.0f,
       {2, 1, 1, 2, 2, 2, 1, 1, 4, 1, 1, 1, 1, 12},
       4,
       64.0f},
      {"4/4 at 150, phrases ending on a whole note",
       4,
       150.0f,
       {4, 2, 2, 4, 4, 2, 2, 2, 2, 4, 4, 4, 4, 8, 16},
       3,
       150.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> lengths;
    for (int p = 0; p < c.phrases; ++p)
      for (const int sixteenths : c.phrase) lengths.push_back(60.0f / c.quarters * static_cast<float>(sixteenths) / 4);
    const std::vector<MetreEvidence::Note> notes = lineOfLengths(lengths, Texture::kSingleNotes);
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(c.num, 4));
    EXPECT_NEAR(opening.tempo, c.tempo, 0.02f * c.tempo);
    EXPECT_NEAR(opening.downbeat, 0.4f, 0.03f);
  }
}

// Tunes in even quarter notes after a pickup or none, ending on a long
// note held to the end of the last bar (and a little past it, as a note
// dies away). Every beat fits the downbeat alike and the walking pitches
// mark bar starts here and there; the last note ends the last bar, so the
// downbeat is a whole number of bars before that end. Each case: the
// metre, the quarter notes a minute, the beats of the pickup and the
// notes after it.
TEST(MetreEvidence, TheLastNoteEndsTheLastBar) {
  const struct {
    const char* name;
    int num, den;
    float quarters, pickup;
    const char* values;
  } cases[] = {
      {"3/4 at 114 after a beat", 3, 4, 114.0f, 1.0f, "444 444 444 444 444 444 444 444 444 444 444 42"},
      {"3/4 at 140 without a pickup", 3, 4, 140.0f, 0.0f, "444 444 444 444 444 444 444 444 444 444 444 444 42"},
      {"4/4 at 100 after two beats", 4, 4, 100.0f, 2.0f, "4444 4444 4444 4444 4444 4444 4444 4444 1"},
      {"4/4 at 100 after an eighth", 4, 4, 100.0f, 0.5f, "4444 4444 4444 4444 4444 4444 4444 4444 442"},
      {"2/4 at 120 after a beat", 2, 4, 120.0f, 1.0f, "44 44 44 44 44 44 44 44 44 44 44 44 44 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float beat = 60.0f / c.quarters;
    std::string values = c.pickup == 1.0f ? "4 " : c.pickup == 2.0f ? "44 " : c.pickup == 0.5f ? "8 " : "";
    values += c.values;
    std::vector<MetreEvidence::Note> notes = lineOfValues(values.c_str(), c.quarters, Texture::kSingleNotes);
    const float lastValue = 60.0f / c.quarters * 4.0f / static_cast<float>(values.back() - '0');
    notes.back().end = notes.back().start + lastValue + 0.15f;
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(c.num, c.den));
    EXPECT_NEAR(opening.tempo, c.quarters, 0.02f * c.quarters);
    EXPECT_NEAR(opening.downbeat, 0.4f + c.pickup * beat, 0.03f);
  }
}

// Tunes in even quarter notes played legato, every note found sounding on
// past the next onset by its release: long as a voice's or strings' in a
// hall (up to half a beat here), or next to none as a plucked bass's. The
// last note ends the last bar and dies away a little longer than the
// others, so the end of the music lies past the final barline by more than
// their release; every beat fits the downbeat alike. Less the shortest
// release, the end of a tune that dies away slowly lies nearer the beat
// after the final barline than the barline: the release the notes show is
// taken off. Each case:
// the metre, the quarter notes a minute, the notes after a pickup of a
// beat, the seconds each note sounds on past the next onset and the
// seconds the last note sounds on past the final barline.
TEST(MetreEvidence, TheReleaseOfTheNotesLeavesTheFinalBarline) {
  const struct {
    const char* name;
    int num, den;
    float quarters;
    const char* values;
    float release, last;
  } cases[] = {
      {"4/4 at 120, dying away", 4, 4, 120.0f, "4444 4444 4444 4444 4444 4444 4444 4444 4444 1", 0.25f, 0.38f},
      {"3/4 at 100, dying away", 3, 4, 100.0f, "444 444 444 444 444 444 444 444 444 444 42", 0.3f, 0.45f},
      {"2/4 at 130, dying away", 2, 4, 130.0f, "44 44 44 44 44 44 44 44 44 44 44 44 44 2", 0.23f, 0.36f},
      {"4/4 at 140, stopping at once", 4, 4, 140.0f, "4444 4444 4444 4444 4444 4444 4444 4444 4444 4444 1", 0.02f,
       0.02f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float beat = 60.0f / c.quarters;
    const std::string values = std::string("4 ") + c.values;
    std::vector<MetreEvidence::Note> notes = lineOfValues(values.c_str(), c.quarters, Texture::kSingleNotes);
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) notes[i].end = notes[i + 1].start + c.release;
    const float lastValue = 60.0f / c.quarters * 4.0f / static_cast<float>(values.back() - '0');
    notes.back().end = notes.back().start + lastValue + c.last;
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(notes, Talvest::CTimeSig(c.num, c.den));
    EXPECT_NEAR(opening.tempo, c.quarters, 0.02f * c.quarters);
    EXPECT_NEAR(opening.downbeat, 0.4f + beat, 0.03f);
  }
}

// Tunes as the analysis of their waves found them, where the onsets alone
// fit bars of another length or phase a little better than the tune's own:
// each case, the time signature, the tempo (beats of the metre a minute)
// and the first downbeat of the tune's own bars (where it is found).
TEST(MetreEvidence, TunesAsTheAnalysisFoundThemGetTheirOwnBars) {
  constexpr float kDownbeatNotChecked = NAN;
  const struct {
    const char* name;
    std::vector<MetreEvidence::Note> notes;
    int num, den;
    float tempo, downbeat;
  } cases[] = {
      // Long and repeated notes, a few found split or overlapping the next,
      // every bar 1.714 s from the first note at 0.574 s. Bars twice as
      // long fit its onsets a little better, but a quarter note at 70 is
      // far slower than the music is written at.
      {"a flute tune in 4/4 at 140 with long notes",
       {
           {0.580f, 0.911f, 0.100f, 78},   {0.911f, 1.416f, 0.098f, 78},   {1.045f, 1.898f, 0.099f, 81},
           {1.898f, 2.107f, 0.099f, 81},   {2.107f, 2.328f, 0.100f, 81},   {2.328f, 2.548f, 0.100f, 81},
           {2.548f, 2.757f, 0.098f, 81},   {2.757f, 3.460f, 0.100f, 81},   {3.396f, 3.872f, 0.098f, 85},
           {3.611f, 4.203f, 0.100f, 83},   {3.918f, 4.034f, 0.069f, 88},   {3.942f, 4.365f, 0.099f, 81},
           {4.476f, 4.894f, 0.100f, 81},   {4.894f, 5.230f, 0.098f, 81},   {5.195f, 5.753f, 0.100f, 79},
           {5.753f, 7.030f, 0.100f, 81},   {7.030f, 7.570f, 0.098f, 81},   {7.338f, 8.081f, 0.100f, 73},
           {8.081f, 8.319f, 0.100f, 73},   {8.319f, 8.626f, 0.100f, 73},   {8.626f, 9.015f, 0.099f, 74},
           {9.172f, 9.584f, 0.100f, 74},   {9.584f, 9.810f, 0.099f, 74},   {9.810f, 10.025f, 0.100f, 74},
           {10.025f, 10.652f, 0.100f, 74}, {10.652f, 10.884f, 0.099f, 74}, {10.884f, 11.720f, 0.100f, 74},
           {11.720f, 12.347f, 0.099f, 74}, {12.185f, 14.617f, 0.100f, 83},
       },
       4,
       4,
       140.0f,
       0.574f},
      // Eighths and quarters with long notes held over the middle of a
      // bar after a half-bar pickup, the first downbeat at 1.862 s. Bars
      // half as long fit its onsets better (the eighths fall on their
      // beats), but notes sound on through every other of their bar starts
      // with no onset there and through none of the others: those are the
      // middles of the bars.
      {"a clarinet tune in 4/4 at 87 in eighths, long notes held over the middle of the bar",
       {
           {0.499f, 1.335f, 0.100f, 66},   {1.190f, 1.892f, 0.100f, 72},   {1.892f, 2.380f, 0.100f, 72},
           {2.560f, 4.644f, 0.100f, 64},   {4.632f, 4.975f, 0.100f, 67},   {4.975f, 5.497f, 0.099f, 66},
           {5.677f, 6.026f, 0.100f, 60},   {6.026f, 6.484f, 0.098f, 62},   {6.368f, 7.384f, 0.100f, 69},
           {7.401f, 8.069f, 0.098f, 67},   {8.069f, 9.456f, 0.100f, 66},   {9.456f, 9.619f, 0.099f, 66},
           {9.619f, 9.822f, 0.100f, 67},   {9.822f, 10.130f, 0.100f, 67},  {10.153f, 11.517f, 0.100f, 66},
           {11.517f, 12.597f, 0.098f, 67}, {12.562f, 12.910f, 0.099f, 72}, {12.916f, 13.334f, 0.100f, 69},
           {13.264f, 14.396f, 0.096f, 67}, {14.292f, 14.989f, 0.099f, 62}, {14.977f, 15.523f, 0.100f, 60},
           {15.685f, 16.045f, 0.100f, 57}, {16.033f, 16.312f, 0.100f, 59}, {16.364f, 16.707f, 0.098f, 62},
           {16.713f, 17.444f, 0.099f, 67}, {17.403f, 17.787f, 0.100f, 69}, {17.740f, 18.512f, 0.099f, 66},
           {18.431f, 19.336f, 0.098f, 72}, {19.807f, 20.149f, 0.100f, 67}, {20.149f, 20.689f, 0.100f, 66},
           {20.846f, 21.333f, 0.099f, 62}, {21.200f, 21.873f, 0.100f, 66}, {21.873f, 24.067f, 0.100f, 67},
       },
       4,
       4,
       87.0f,
       1.862f},
      // Sixteenths and eighths, phrases ending on notes held a beat and a
      // half to a bar, every bar 2.951 s from the first downbeat at
      // 0.644 s. Bars half as long fit its onsets better (the sixteenths
      // fall on their grid) and their quarter note is nearer the usual,
      // but read so its phrases end on notes of a bar and a half or more.
      {"a violin tune in 3/4 at 61 in sixteenths, phrases ending on long notes",
       {
           {0.662f, 1.631f, 0.100f, 77},   {2.154f, 2.548f, 0.100f, 75},   {2.641f, 2.873f, 0.100f, 75},
           {2.873f, 3.216f, 0.100f, 75},   {3.111f, 3.361f, 0.100f, 78},   {3.361f, 3.593f, 0.100f, 78},
           {3.599f, 4.830f, 0.100f, 80},   {5.584f, 5.822f, 0.100f, 80},   {5.822f, 6.060f, 0.100f, 80},
           {6.072f, 6.351f, 0.099f, 82},   {6.316f, 6.879f, 0.100f, 84},   {7.059f, 8.022f, 0.100f, 78},
           {8.539f, 9.096f, 0.100f, 73},   {9.282f, 9.497f, 0.100f, 75},   {9.514f, 10.780f, 0.100f, 77},
           {11.482f, 12.162f, 0.100f, 77}, {12.469f, 12.893f, 0.100f, 77}, {12.957f, 13.189f, 0.100f, 77},
           {13.206f, 13.427f, 0.100f, 77}, {13.427f, 14.855f, 0.100f, 78}, {15.679f, 15.958f, 0.100f, 73},
           {15.906f, 16.126f, 0.100f, 78}, {16.126f, 16.387f, 0.100f, 78}, {16.387f, 16.811f, 0.100f, 78},
           {16.892f, 17.850f, 0.100f, 80}, {18.367f, 20.132f, 0.100f, 78}, {21.316f, 21.867f, 0.100f, 78},
           {22.059f, 22.343f, 0.100f, 78}, {22.320f, 24.375f, 0.100f, 73},
       },
       3,
       4,
       61.0f,
       0.644f},
      // Dotted quarters, quarters and eighths in 6/8 with the dotted
      // quarter at 54.7, the first downbeat at 0.612 s. Its eighths fit a
      // bar of 6/8 a third as long (the eighths read as its beats) better
      // than its own bars, but at a quarter note three times faster than
      // the music is usually written. (Its downbeat is not yet found.)
      {"a violin tune in 6/8 at 82 quarter notes a minute",
       {
           {0.621f, 1.097f, 0.100f, 78},   {0.981f, 1.411f, 0.100f, 73},   {1.358f, 1.788f, 0.098f, 80},
           {1.718f, 2.728f, 0.100f, 81},   {2.810f, 3.413f, 0.100f, 81},   {3.413f, 3.820f, 0.097f, 81},
           {3.913f, 4.516f, 0.100f, 78},   {4.464f, 4.667f, 0.095f, 80},   {4.667f, 5.056f, 0.100f, 80},
           {5.056f, 5.445f, 0.100f, 80},   {5.381f, 5.776f, 0.100f, 81},   {5.735f, 5.939f, 0.100f, 83},
           {5.939f, 6.177f, 0.099f, 83},   {6.113f, 6.531f, 0.100f, 81},   {6.467f, 6.937f, 0.097f, 83},
           {6.862f, 7.245f, 0.097f, 85},   {7.163f, 7.407f, 0.100f, 83},   {7.407f, 7.732f, 0.100f, 83},
           {7.755f, 8.144f, 0.098f, 81},   {7.924f, 8.359f, 0.100f, 83},   {8.307f, 8.760f, 0.098f, 75},
           {8.493f, 8.800f, 0.100f, 81},   {8.661f, 9.027f, 0.099f, 73},   {9.027f, 9.549f, 0.100f, 73},
           {9.404f, 10.002f, 0.100f, 75},  {9.776f, 10.379f, 0.100f, 78},  {10.136f, 10.548f, 0.100f, 81},
           {10.524f, 10.675f, 0.095f, 85}, {10.681f, 10.971f, 0.098f, 81}, {10.861f, 11.302f, 0.100f, 80},
           {11.233f, 11.726f, 0.100f, 78}, {11.598f, 11.964f, 0.100f, 76}, {11.958f, 12.330f, 0.099f, 75},
           {12.324f, 12.754f, 0.100f, 76}, {12.725f, 13.102f, 0.097f, 85}, {13.055f, 13.473f, 0.100f, 83},
           {13.427f, 13.781f, 0.100f, 81}, {13.781f, 14.269f, 0.100f, 81}, {14.158f, 14.640f, 0.099f, 78},
           {14.518f, 14.994f, 0.100f, 75}, {14.884f, 15.308f, 0.100f, 81}, {15.255f, 15.674f, 0.100f, 78},
           {15.615f, 15.981f, 0.100f, 75}, {15.981f, 16.382f, 0.100f, 76}, {16.382f, 16.567f, 0.100f, 76},
           {16.567f, 16.765f, 0.100f, 76}, {16.765f, 16.962f, 0.100f, 76}, {16.962f, 17.148f, 0.100f, 76},
           {17.148f, 17.345f, 0.100f, 76}, {17.345f, 17.543f, 0.100f, 76}, {17.543f, 17.740f, 0.100f, 76},
           {17.740f, 17.943f, 0.100f, 76}, {17.943f, 18.442f, 0.100f, 76},
       },
       6,
       8,
       54.67f,
       kDownbeatNotChecked},
      // A slow 6/8 violin tune at 82 quarter notes a minute (the dotted
      // quarter at 54.7) in eighths, quarters, dotted quarters and a few
      // sixteenths, from 0.621 s. Beats a third shorter, the tune's
      // quarters read as dotted quarters, fit it nearly as well with more
      // marks at their bar starts, but at that reading the onsets between
      // the beats fall at half a beat rather than at its thirds: a 6/8 beat
      // is felt as three eighths.
      {"a violin tune in 6/8 at 82 in eighths and quarters",
       {
           {0.621f, 1.097f, 0.100f, 78},   {0.981f, 1.411f, 0.100f, 73},   {1.358f, 1.788f, 0.098f, 80},
           {1.718f, 2.728f, 0.100f, 81},   {2.810f, 3.820f, 0.100f, 81},   {3.913f, 4.516f, 0.099f, 78},
           {4.464f, 4.667f, 0.095f, 80},   {4.667f, 5.056f, 0.100f, 80},   {5.056f, 5.445f, 0.100f, 80},
           {5.381f, 5.776f, 0.100f, 81},   {5.735f, 6.177f, 0.100f, 83},   {6.113f, 6.531f, 0.100f, 81},
           {6.467f, 6.937f, 0.097f, 83},   {6.862f, 7.245f, 0.094f, 85},   {7.163f, 7.732f, 0.100f, 83},
           {7.755f, 8.144f, 0.097f, 81},   {7.924f, 8.359f, 0.100f, 83},   {8.307f, 8.678f, 0.098f, 75},
           {8.493f, 8.800f, 0.100f, 81},   {8.661f, 9.027f, 0.099f, 73},   {9.027f, 9.549f, 0.100f, 73},
           {9.404f, 10.002f, 0.100f, 75},  {9.776f, 10.379f, 0.100f, 78},  {10.136f, 10.548f, 0.100f, 81},
           {10.524f, 10.675f, 0.095f, 85}, {10.681f, 10.971f, 0.098f, 81}, {10.861f, 11.302f, 0.100f, 80},
           {11.233f, 11.726f, 0.100f, 78}, {11.598f, 11.964f, 0.100f, 76}, {11.958f, 12.330f, 0.099f, 75},
           {12.324f, 12.754f, 0.100f, 76}, {12.725f, 13.102f, 0.097f, 85}, {13.055f, 13.473f, 0.100f, 83},
           {13.427f, 13.781f, 0.100f, 81}, {13.781f, 14.269f, 0.100f, 81}, {14.158f, 14.640f, 0.099f, 78},
           {14.518f, 14.994f, 0.100f, 75}, {14.884f, 15.308f, 0.100f, 81}, {15.255f, 15.674f, 0.100f, 78},
           {15.615f, 15.981f, 0.100f, 75}, {15.981f, 18.442f, 0.100f, 76},
       },
       6,
       8,
       54.67f,
       0.621f},
      // Slow tunes in long notes, quarters, eighths and a few sixteenths,
      // from their first note. Bars half as long fit their onsets clearly
      // better (every onset falls on that grid, the sixteenths among them),
      // more than the usual tempo holds against a quarter note at 150; but
      // at that reading only a sixth to a quarter of the onsets fall
      // between the beats, at the music's own more than two in five: the
      // running notes divide the beat.
      {"a guitar tune in 2/4 at 77 in long notes and eighths",
       {
           {0.789f, 2.339f, 0.100f, 58},   {2.339f, 3.518f, 0.100f, 58},   {3.518f, 4.296f, 0.100f, 58},
           {4.296f, 4.940f, 0.100f, 58},   {5.462f, 6.037f, 0.100f, 59},   {6.037f, 6.618f, 0.100f, 59},
           {6.240f, 6.322f, 0.084f, 44},   {6.618f, 7.169f, 0.099f, 59},   {7.024f, 7.216f, 0.100f, 63},
           {7.210f, 7.326f, 0.083f, 44},   {7.216f, 7.599f, 0.099f, 63},   {7.599f, 7.796f, 0.100f, 63},
           {7.796f, 8.400f, 0.100f, 63},   {8.400f, 8.574f, 0.100f, 63},   {8.574f, 8.963f, 0.100f, 63},
           {8.615f, 8.702f, 0.055f, 44},   {8.957f, 9.085f, 0.074f, 44},   {8.963f, 9.305f, 0.098f, 63},
           {9.154f, 10.136f, 0.100f, 58},  {10.136f, 10.722f, 0.100f, 58}, {10.530f, 11.285f, 0.098f, 61},
           {11.285f, 12.812f, 0.100f, 61}, {12.812f, 13.241f, 0.100f, 61}, {13.241f, 13.746f, 0.100f, 61},
           {13.648f, 13.932f, 0.099f, 63}, {13.816f, 13.909f, 0.065f, 47}, {13.839f, 14.129f, 0.099f, 66},
           {14.037f, 15.046f, 0.100f, 56},
       },
       2,
       4,
       77.0f,
       0.782f},
      {"a flute tune in 3/4 at 75 in long notes, quarters and eighths",
       {
           {0.372f, 0.772f, 0.100f, 84},   {0.772f, 1.231f, 0.100f, 84},   {1.173f, 1.573f, 0.099f, 83},
           {1.573f, 2.183f, 0.100f, 83},   {1.974f, 2.873f, 0.099f, 81},   {2.798f, 3.257f, 0.097f, 89},
           {3.193f, 3.843f, 0.099f, 91},   {3.599f, 4.000f, 0.100f, 89},   {4.000f, 5.997f, 0.100f, 89},
           {5.997f, 6.502f, 0.099f, 89},   {6.403f, 6.751f, 0.100f, 88},   {6.803f, 7.204f, 0.100f, 88},
           {7.204f, 7.593f, 0.100f, 88},   {7.593f, 8.777f, 0.100f, 88},   {8.777f, 9.195f, 0.099f, 88},
           {9.195f, 9.979f, 0.100f, 88},   {9.979f, 10.617f, 0.100f, 88},  {10.617f, 11.053f, 0.097f, 88},
           {11.204f, 11.593f, 0.100f, 88}, {11.593f, 12.208f, 0.100f, 88}, {11.976f, 12.376f, 0.099f, 79},
           {12.376f, 12.574f, 0.100f, 79}, {12.574f, 12.771f, 0.100f, 79}, {12.771f, 13.369f, 0.100f, 79},
           {13.369f, 13.572f, 0.100f, 79}, {13.572f, 14.216f, 0.100f, 79}, {14.774f, 15.337f, 0.099f, 79},
           {15.174f, 15.575f, 0.100f, 77}, {15.575f, 16.341f, 0.100f, 77}, {16.161f, 16.370f, 0.100f, 81},
           {16.370f, 17.043f, 0.098f, 81}, {16.974f, 17.206f, 0.099f, 83}, {17.171f, 19.818f, 0.100f, 84},
       },
       3,
       4,
       75.0f,
       0.354f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MetreEvidence::Opening opening = MetreEvidence::openingFromNotes(c.notes, Talvest::CTimeSig(c.num, c.den));
    EXPECT_NEAR(opening.tempo, c.tempo, 0.02f * c.tempo);
    if (!std::isnan(c.downbeat)) {
      EXPECT_NEAR(opening.downbeat, c.downbeat, 0.07f);
    }
  }
}

// The grid's shift at a barline of 4/4 at 80 (a bar 3 s long, expected at
// 3 s): the onsets of the bar around it, given by their grid position and
// how far each lies from it. Of several onsets at one position the stroke
// counts, not the notes of it found late nor a held note found split just
// before it; a stroke whose notes all come late still moves the barline.
TEST(MetreEvidence, TheGridCountsOneStrokeAtAPosition) {
  struct Onset {
    int position;  // eighths from the expected barline
    float off;     // seconds from the position
  };
  const struct {
    const char* name;
    std::vector<Onset> onsets;
    float shift;
  } cases[] = {
      {"a bass found late under the melody note on the downbeat",
       {{-4, 0.04f}, {-2, 0.04f}, {0, 0.0f}, {0, 0.14f}, {2, -0.03f}},
       0.0f},
      {"a held note found split just before the downbeat",
       {{-4, -0.04f}, {-2, -0.04f}, {0, -0.13f}, {0, 0.0f}, {2, 0.03f}},
       0.0f},
      {"a downbeat played late, its bass found later still",
       {{-4, 0.1f}, {-2, 0.1f}, {0, 0.1f}, {0, 0.2f}, {2, 0.1f}},
       0.1f},
  };
  constexpr float kBar = 3.0f, kEighth = kBar / 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MetreEvidence::Note> notes;
    for (const Onset& o : c.onsets) {
      const float start = kBar + kEighth * static_cast<float>(o.position) + o.off;
      notes.push_back({start, start + kEighth, 0.1f, 60});
    }
    const MetreEvidence::BarGrid grid(notes, Talvest::CTimeSig(4, 4), kBar);
    const MetreEvidence::BarGrid::Step step = grid.barlineAfter(0.0f, kBar);
    EXPECT_NEAR(step.shift, c.shift, 0.005f);
    EXPECT_NEAR(step.barline, kBar + step.shift / 2, 0.005f);
  }
}

// The length the grid gives the next bar of 4/4 (2 s bars that opened
// at that length, the barline expected at 8 s), from quarter notes over the
// three bars before it and the half bar after: onsets that agree on a bar
// 2 % longer move the bar length there; onsets scattered 20 to 50 ms either
// side of a steady grid leave it.
TEST(MetreEvidence, TheGridFollowsOnsetsThatAgreeNotOnesThatScatter) {
  constexpr float kBar = 2.0f;
  constexpr float kScatter[] = {0.04f, -0.03f, 0.05f, -0.045f, 0.02f, -0.05f, 0.035f, -0.02f};
  const struct {
    const char* name;
    float played;    // the bar length the quarter notes are played at
    bool scattered;  // each onset found off its beat by kScatter
    float length;    // the length the grid gives the next bar
  } cases[] = {
      {"bars played 2 % longer", 2.04f, false, 2.04f},
      {"onsets scattered about a steady grid", 2.0f, true, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MetreEvidence::Note> notes;
    for (int q = 0; q < 18; ++q) {
      const float start = 2.0f + c.played / 4 * static_cast<float>(q) + (c.scattered ? kScatter[q % 8] : 0.0f);
      notes.push_back({start, start + 0.4f, 0.1f, 60 + q % 5});
    }
    const MetreEvidence::BarGrid grid(notes, Talvest::CTimeSig(4, 4), kBar);
    EXPECT_NEAR(grid.barlineAfter(6.0f, kBar).length, c.length, 0.005f);
  }
}

}  // namespace
