// Barlines from the bar-length predictor, end to end through the entry
// points: the first run of a track predicts its bars from the notes alone;
// once the user has fixed a bar, the predictor carries its length on. Each
// case checks the barlines, the tempo and metre they give, and the written
// notation, chords, voices and staves of every bar.
#include <algorithm>
#include <string>
#include <vector>

#include "rhythm/stage/prediction.h"
#include "rhythm/stage/stage_test_song.h"

namespace {

void waltz(unsigned bars) { StageTest::addWaltz(bars); }

// A jig in 6/8, dotted quarter at 60: three eighths and a dotted eighth,
// sixteenth and eighth, then six eighths.
void jig(unsigned bars) {
  const float e = 1.0f / 3;
  for (unsigned b = 0; b < bars; ++b) {
    const float s = b * 2.0f;
    if (b % 2 == 0) {
      StageTest::addRun(3, s, e, e - 0.03f);
      StageTest::addNote(s + 3 * e, s + 4.5f * e - 0.02f);
      StageTest::addNote(s + 4.5f * e, s + 5 * e - 0.02f);
      StageTest::addNote(s + 5 * e, s + 6 * e - 0.03f);
    } else {
      StageTest::addRun(6, s, e, e - 0.03f, 72);
    }
  }
}

// Quarter notes at 120 in 4/4.
void quarters(unsigned bars) { StageTest::addRun(4 * bars, 0.0f, 0.5f, 0.45f); }

// A melody with a pickup: a quarter note before the first full bar, which
// the rest before it fills (the score starts at 0), then three Es and a D a
// bar, and a last G.
void pickup(unsigned bars) {
  StageTest::addNote(1.5f, 1.95f, 62);
  for (unsigned bar = 1; bar + 1 < bars; ++bar) {
    StageTest::addRun(3, 2.0f * bar, 0.5f, 0.45f, 64);
    StageTest::addNote(2.0f * bar + 1.5f, 2.0f * bar + 1.95f, 62);
  }
  StageTest::addNote(2.0f * (bars - 1), 2.0f * bars - 0.1f, 67);
}

// Chords of three notes, a half and two quarters a bar.
void chords(unsigned bars) {
  const float on[] = {0, 1.0f, 1.5f}, len[] = {0.95f, 0.45f, 0.45f};
  for (unsigned bar = 0; bar < bars; ++bar)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        StageTest::addNote(bar * 2.0f + on[c] + 0.01f * k, bar * 2.0f + on[c] + len[c],
                           static_cast<uint8_t>(60 + 4 * k + c));
}

// A melody in quarters over a bass in halves, on a track of two staves.
void grandStaff(unsigned bars) {
  StageTest::track().nStaves = 2;
  for (unsigned i = 0; i < 4 * bars; ++i)
    StageTest::addNote(i * 0.5f, i * 0.5f + 0.45f, static_cast<uint8_t>(76 + i % 3));
  for (unsigned i = 0; i < 2 * bars; ++i)
    StageTest::addNote(i * 1.0f, i * 1.0f + 0.95f, static_cast<uint8_t>(43 + i % 2 * 5));
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}

struct WrittenNote {
  int length;          // written beat units of the note
  unsigned bar;        // bar of its first piece
  unsigned stave = 0;  // stave and voice it is written in
  unsigned voice = 0;
  bool member = false;  // a chord member under the note before it
};

// Each note's written length, bar, stave, voice and chord, and every bar of
// every voice full.
void expectWritten(WrittenNote (*written)(unsigned, const NotesFound&)) {
  for (unsigned i = 0; i < StageTest::count(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    const NotesFound& n = StageTest::note(i);
    const WrittenNote w = written(i, n);
    ASSERT_GE(n.notation.noteCount, 1);
    EXPECT_EQ(StageTest::writtenLength(n), w.length);
    EXPECT_EQ(n.notation.notes[0].barIndex, w.bar);
    EXPECT_EQ(n.stave, w.stave);
    EXPECT_EQ(n.voice, w.voice);
    const float base = w.member ? StageTest::note(i - 1).chordBaseNote : static_cast<float>(i);
    EXPECT_EQ(n.chordBaseNote, base);
    EXPECT_EQ(n.notation.restCount == -1, w.member);
  }
  for (const auto& [voice, bars] : StageTest::unitsPerBar())
    for (const auto& [bar, units] : bars)
      EXPECT_EQ(units, StageTest::barUnits()) << "stave " << voice.first << " voice " << voice.second << " bar " << bar;
}

std::vector<float> every(float step, unsigned n, float from = 0) {
  std::vector<float> out;
  for (unsigned k = 1; k <= n; ++k) out.push_back(from + k * step);
  return out;
}

unsigned barOf(float start) { return static_cast<unsigned>(start / 2.0f); }

TEST_F(StageTest, AFirstRunPredictsBarsTempoAndNotationFromTheNotes) {
  const struct {
    const char* name;
    int num, den;
    void (*build)(unsigned);
    float scoreStart;  // where bar 0 starts: the bars count from there
    unsigned bars;
    double tempo;  // beats of the metre per minute
    unsigned staves;
    WrittenNote (*written)(unsigned, const NotesFound&);
  } cases[] = {
      // Two bars: a half and a quarter, then a quarter and four eighths.
      {"a waltz in 3/4 at 90", 3, 4, waltz, 0.0f, 6, 90, 1,
       [](unsigned i, const NotesFound&) {
         const unsigned k = i % 7;
         return WrittenNote{k == 0 ? kHalf : k < 3 ? kQuarter : kEighth, 2 * (i / 7) + (k >= 2)};
       }},
      // Two bars: three eighths, a dotted eighth, a sixteenth and an eighth,
      // then six eighths.
      {"a 6/8 jig", 6, 8, jig, 0.0f, 4, 60, 1,
       [](unsigned i, const NotesFound&) {
         const unsigned k = i % 12;
         return WrittenNote{k == 3 ? kDottedEighth : k == 4 ? kSixteenth : kEighth, 2 * (i / 12) + (k >= 6)};
       }},
      // An even stream fits a 4 s bar of eighths as well as a 2 s bar of
      // quarters: the quarters at 120 stand.
      {"quarter notes at 120 in 4/4", 4, 4, quarters, 0.0f, 6, 120, 1,
       [](unsigned, const NotesFound& n) {
         return WrittenNote{kQuarter, barOf(n.startTime)};
       }},
      // The score starts with the first note, half a second in (as the
      // analysis sets it): the first note is a downbeat.
      {"quarter notes from half a second", 4, 4, [](unsigned bars) { StageTest::addRun(4 * bars, 0.5f, 0.5f, 0.45f); },
       0.5f, 6, 120, 1,
       [](unsigned, const NotesFound& n) {
         return WrittenNote{kQuarter, barOf(n.startTime - 0.5f)};
       }},
      // The score starts at 0, 1.5 s before the first note: the pickup
      // stands at the end of bar 0, after a half and a quarter rest.
      {"a melody with a pickup bar", 4, 4, pickup, 0.0f, 6, 120, 1,
       [](unsigned, const NotesFound& n) {
         return WrittenNote{n.startTime >= 10.0f ? kWhole : kQuarter, barOf(n.startTime)};
       }},
      {"a chord progression", 4, 4, chords, 0.0f, 5, 120, 1,
       [](unsigned i, const NotesFound& n) {
         const bool downbeat = n.startTime == static_cast<float>(2 * barOf(n.startTime));
         return WrittenNote{downbeat ? kHalf : kQuarter, barOf(n.startTime), 0, 0, i % 3 != 0};
       }},
      // The melody on the upper stave, the bass on the lower.
      {"two voices on a grand staff", 4, 4, grandStaff, 0.0f, 6, 120, 2,
       [](unsigned, const NotesFound& n) {
         const bool bass = n.pitch[0].midiPitch < 60;
         return WrittenNote{bass ? kHalf : kQuarter, barOf(n.startTime), bass ? 1u : 0u, 0};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setSignature(c.num, c.den);
    track().flags = kRhythmTrackPredicted;
    track().scoreStart = c.scoreStart;
    c.build(c.bars);
    EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, 0), -1) << "the predicted bars cover the notes";
    EXPECT_EQ(barlines(), every(2.0f, c.bars, c.scoreStart));
    EXPECT_FLOAT_EQ(track().scoreStart, c.scoreStart);
    EXPECT_EQ(BarlinePredictionParameters::Instance()->PerformedTempoCode(), 1u) << "bars came from the playing";
    EXPECT_EQ(BarlinePredictionParameters::Instance()->FirstBar(), 0u);
    const Talvest::CTimeSig sig(track().timeSigNumerator, track().timeSigDenominator);
    EXPECT_EQ(sig.numerator(), c.num);
    EXPECT_EQ(sig.denominator(), c.den);
    for (unsigned b = 1; b < c.bars; ++b)
      EXPECT_NEAR(TQRhythm_CalculateBPM(sig, track().barlineTime[b] - track().barlineTime[b - 1]), c.tempo, 0.5);
    EXPECT_EQ(track().nStaves, c.staves);
    expectWritten(c.written);
  }
}

TEST_F(StageTest, NewNotesContinueThePredictedBars) {
  setSignature(3, 4);
  track().flags = kRhythmTrackPredicted;
  waltz(6);
  ASSERT_EQ(TQRhythm_ProcessNewNotes(0u, 0), -1);
  ASSERT_EQ(barlines(), every(2.0f, 6));
  // The analysis hands over four more bars: the predictor steps back three
  // bars and carries the bar length on from there, without a restart.
  const unsigned firstNew = count();
  const float q = 60.0f / 90;
  for (unsigned b = 6; b < 10; ++b) {
    addNote(b * 3 * q, b * 3 * q + 2 * q - 0.03f, 67);
    addNote(b * 3 * q + 2 * q, b * 3 * q + 3 * q - 0.03f, 64);
  }
  EXPECT_EQ(TQRhythm_ProcessNewNotes(firstNew, 0), -1);
  EXPECT_EQ(barlines(), every(2.0f, 10));
  EXPECT_EQ(BarlinePredictionParameters::Instance()->FirstBar(), 0u) << "no restart";
  for (unsigned i = firstNew; i < count(); ++i) {
    EXPECT_EQ(writtenLength(note(i)), (i - firstNew) % 2 ? kQuarter : kHalf) << i;
    EXPECT_EQ(note(i).notation.notes[0].barIndex, 6 + (i - firstNew) / 2) << i;
  }
}

TEST_F(StageTest, ALimitedLookAheadFindsPredictedBarsStepByStep) {
  setSignature(3, 4);
  track().flags = kRhythmTrackPredicted;
  waltz(20);
  // The first call stops at eight barlines, once bars come from the
  // playing; the live updater resumes from the barline it reports, each time
  // up to six barlines past it.
  int next = TQRhythm_ProcessNewNotes(0u, kRhythmLimitedLookAhead);
  EXPECT_EQ(next, 7);
  EXPECT_EQ(barlines(), every(2.0f, 8));
  std::vector<int> resumed;
  while (next >= 0 && resumed.size() < 10) {
    next = TQRhythm_ProcessBarlineChange(next, 0x640000, nullptr);
    resumed.push_back(next);
  }
  EXPECT_EQ(resumed, (std::vector<int>{12, 17, -1}));
  EXPECT_EQ(barlines(), every(2.0f, 20));
  for (const auto& [voice, bars] : unitsPerBar())
    for (const auto& [bar, units] : bars) EXPECT_EQ(units, barUnits()) << "bar " << bar;
}

// The user fixes a bar (and the score start before a pickup), and the
// predictor carries the fixed bar's length on, whatever it would have
// predicted from the notes.
TEST_F(StageTest, AFixedBarCarriesItsLengthOn) {
  const struct {
    const char* name;
    void (*build)(unsigned);
    float scoreStart;
    std::vector<float> fixed;  // barlines the user placed
    std::vector<float> barlines;
    WrittenNote (*written)(unsigned, const NotesFound&);
  } cases[] = {
      // Bars of 4 s make the quarter notes eighths at 60.
      {"quarter notes in 4 s bars",
       quarters,
       0.0f,
       {4.0f},
       every(4.0f, 3),
       [](unsigned, const NotesFound& n) {
         return WrittenNote{kEighth, static_cast<unsigned>(n.startTime / 4)};
       }},
      // The pickup is bar 0 by itself, from the score start to the first
      // barline; the full bar after it sets the length.
      {"a melody with a pickup bar",
       pickup,
       1.5f,
       {2.0f, 4.0f},
       every(2.0f, 6),
       [](unsigned, const NotesFound& n) {
         return WrittenNote{n.startTime < 2.0f || n.startTime >= 10.0f ? kWhole : kQuarter, barOf(n.startTime)};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    track().flags = kRhythmTrackPredicted;
    c.build(6);
    TQRhythm_ProcessNewNotes(0u, 0);
    track().scoreStart = c.scoreStart;
    std::copy(c.fixed.begin(), c.fixed.end(), track().barlineTime);
    track().nBarlines = static_cast<uint32_t>(c.fixed.size());
    BarlinePredictionParameters::Instance()->PerformedTempoCode(0);
    EXPECT_EQ(TQRhythm_ProcessBarlineChange(static_cast<int>(c.fixed.size()) - 1, 0, nullptr), -1);
    EXPECT_EQ(BarlinePredictionParameters::Instance()->PerformedTempoCode(), 1u) << "bars came from the playing";
    EXPECT_EQ(barlines(), c.barlines);
    EXPECT_FLOAT_EQ(track().scoreStart, c.scoreStart);
    expectWritten(c.written);
  }
}

}  // namespace
