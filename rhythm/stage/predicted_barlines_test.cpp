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

constexpr int kWhole = 1024, kHalf = 512, kQuarter = 256, kEighth = 128, kDottedEighth = 192, kSixteenth = 64;

// A waltz at 90 quarter notes a minute: a half and a quarter, then a
// quarter and four eighths, bar after bar.
void waltz(unsigned bars) {
  const float q = 60.0f / 90;
  for (unsigned b = 0; b < bars; ++b) {
    const float s = b * 3 * q;
    if (b % 2 == 0) {
      StageTest::addNote(s, s + 2 * q - 0.03f, 67);
      StageTest::addNote(s + 2 * q, s + 3 * q - 0.03f, 64);
    } else {
      StageTest::addNote(s, s + q - 0.03f, 62);
      StageTest::addRun(4, s + q, q / 2, q / 2 - 0.03f, 60);
    }
  }
}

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

struct NoteCase {
  int length;    // written beat units of the note
  unsigned bar;  // bar of its first piece
};

// Each note's written length and bar, and every bar of every voice full.
void expectWritten(const std::vector<NoteCase>& notes) {
  ASSERT_EQ(StageTest::count(), notes.size());
  for (unsigned i = 0; i < StageTest::count(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    const NotesFound& n = StageTest::note(i);
    ASSERT_GE(n.notation.noteCount, 1);
    EXPECT_EQ(StageTest::writtenLength(n), notes[i].length);
    EXPECT_EQ(n.notation.notes[0].barIndex, notes[i].bar);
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

TEST_F(StageTest, AFirstRunPredictsBarsTempoAndNotationFromTheNotes) {
  const struct {
    const char* name;
    int num, den;
    void (*build)(unsigned);
    unsigned bars;
    double tempo;  // beats of the metre per minute
    std::vector<NoteCase> notes;
  } cases[] = {
      {"a waltz in 3/4 at 90", 3, 4, waltz, 6, 90,
       {{kHalf, 0}, {kQuarter, 0}, {kQuarter, 1}, {kEighth, 1}, {kEighth, 1}, {kEighth, 1}, {kEighth, 1},
        {kHalf, 2}, {kQuarter, 2}, {kQuarter, 3}, {kEighth, 3}, {kEighth, 3}, {kEighth, 3}, {kEighth, 3},
        {kHalf, 4}, {kQuarter, 4}, {kQuarter, 5}, {kEighth, 5}, {kEighth, 5}, {kEighth, 5}, {kEighth, 5}}},
      {"a 6/8 jig", 6, 8, jig, 4, 60,
       {{kEighth, 0}, {kEighth, 0}, {kEighth, 0}, {kDottedEighth, 0}, {kSixteenth, 0}, {kEighth, 0},
        {kEighth, 1}, {kEighth, 1}, {kEighth, 1}, {kEighth, 1}, {kEighth, 1}, {kEighth, 1},
        {kEighth, 2}, {kEighth, 2}, {kEighth, 2}, {kDottedEighth, 2}, {kSixteenth, 2}, {kEighth, 2},
        {kEighth, 3}, {kEighth, 3}, {kEighth, 3}, {kEighth, 3}, {kEighth, 3}, {kEighth, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setSignature(c.num, c.den);
    track().flags = kRhythmTrackPredicted;
    c.build(c.bars);
    EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, 0), -1) << "the predicted bars cover the notes";
    EXPECT_EQ(barlines(), every(2.0f, c.bars));
    EXPECT_EQ(BarlinePredictionParameters::Instance()->PerformedTempoCode(), 1u) << "bars came from the playing";
    EXPECT_EQ(BarlinePredictionParameters::Instance()->FirstBar(), 0u);
    const Talvest::CTimeSig sig(track().timeSigNumerator, track().timeSigDenominator);
    EXPECT_EQ(sig.numerator(), c.num);
    EXPECT_NEAR(TQRhythm_CalculateBPM(sig, track().barlineTime[1] - track().barlineTime[0]), c.tempo, 0.5);
    expectWritten(c.notes);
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

// Quarter notes at 120 in 4/4, a pickup melody, a chord progression and two
// voices on a grand staff: an even stream alone does not tell the bar, so
// the user fixes the first full bar and the predictor carries it on.
void quarters() { StageTest::addRun(24, 0.0f, 0.5f, 0.45f); }

void pickup() {
  StageTest::addNote(1.5f, 1.95f, 62);
  for (int bar = 0; bar < 4; ++bar) {
    StageTest::addRun(3, 2.0f + 2 * bar, 0.5f, 0.45f, 64);
    StageTest::addNote(3.5f + 2 * bar, 3.95f + 2 * bar, 62);
  }
  StageTest::addNote(10.0f, 11.9f, 67);
}

// Chords of three notes, a half and two quarters a bar.
void chords() {
  const float on[] = {0, 1.0f, 1.5f}, len[] = {0.95f, 0.45f, 0.45f};
  for (int bar = 0; bar < 5; ++bar)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        StageTest::addNote(bar * 2.0f + on[c] + 0.01f * k, bar * 2.0f + on[c] + len[c],
                           static_cast<uint8_t>(60 + 4 * k + c));
}

// A melody in quarters over a bass in halves, on a track of two staves.
void grandStaff() {
  StageTest::track().nStaves = 2;
  for (int i = 0; i < 24; ++i)
    StageTest::addNote(i * 0.5f, i * 0.5f + 0.45f, static_cast<uint8_t>(76 + i % 3));
  for (int i = 0; i < 12; ++i) StageTest::addNote(i * 1.0f, i * 1.0f + 0.95f, static_cast<uint8_t>(43 + i % 2 * 5));
  ensureTQNotesInChronologicalOrder(false, -1, true, 0, false, false);
}

unsigned barOf(float start) { return static_cast<unsigned>(start / 2.0f); }

TEST_F(StageTest, AFixedBarCarriesItsLengthOn) {
  const struct {
    const char* name;
    void (*build)();
    float scoreStart;
    std::vector<float> fixed;  // barlines the user placed
    unsigned bars;             // 2-second bars from 0 s to the last barline
    NoteCase (*written)(const NotesFound&);
  } cases[] = {
      {"quarter notes at 120 in 4/4", quarters, 0.0f, {2.0f}, 6,
       [](const NotesFound& n) { return NoteCase{kQuarter, barOf(n.startTime)}; }},
      // The pickup note is bar 0 by itself, from the score start to the
      // first barline.
      {"a melody with a pickup bar", pickup, 1.5f, {2.0f, 4.0f}, 6,
       [](const NotesFound& n) {
         return n.startTime < 2.0f || n.startTime >= 10.0f ? NoteCase{kWhole, barOf(n.startTime)}
                                                          : NoteCase{kQuarter, barOf(n.startTime)};
       }},
      {"a chord progression", chords, 0.0f, {2.0f}, 5,
       [](const NotesFound& n) {
         const bool downbeat = n.startTime == static_cast<float>(2 * barOf(n.startTime));
         return NoteCase{downbeat ? kHalf : kQuarter, barOf(n.startTime)};
       }},
      {"two voices on a grand staff", grandStaff, 0.0f, {2.0f}, 6,
       [](const NotesFound& n) { return NoteCase{n.pitch[0].midiPitch < 60 ? kHalf : kQuarter, barOf(n.startTime)}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    track().flags = kRhythmTrackPredicted;
    c.build();
    TQRhythm_ProcessNewNotes(0u, 0);
    track().scoreStart = c.scoreStart;
    std::copy(c.fixed.begin(), c.fixed.end(), track().barlineTime);
    track().nBarlines = static_cast<uint32_t>(c.fixed.size());
    BarlinePredictionParameters::Instance()->PerformedTempoCode(0);
    EXPECT_EQ(TQRhythm_ProcessBarlineChange(static_cast<int>(c.fixed.size()) - 1, 0, nullptr), -1);
    EXPECT_EQ(BarlinePredictionParameters::Instance()->PerformedTempoCode(), 1u) << "bars came from the playing";
    EXPECT_EQ(barlines(), every(2.0f, c.bars));
    EXPECT_FLOAT_EQ(track().scoreStart, c.scoreStart);
    EXPECT_NEAR(TQRhythm_CalculateBPM(Talvest::CTimeSig(4, 4), track().barlineTime[2] - track().barlineTime[1]), 120,
                0.5);
    std::vector<NoteCase> expected;
    for (unsigned i = 0; i < count(); ++i) expected.push_back(c.written(note(i)));
    expectWritten(expected);
    // Chords of notes sounding together, the first of each its base; every
    // note on stave 0, a bass under the melody in voice 1.
    EXPECT_EQ(track().nStaves, 1);
    for (unsigned i = 0; i < count(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      const NotesFound& n = note(i);
      const bool member = i > 0 && note(i - 1).startTime > n.startTime - 0.05f && n.pitch[0].midiPitch >= 60;
      const unsigned base = member ? static_cast<unsigned>(note(i - 1).chordBaseNote) : i;
      EXPECT_EQ(n.chordBaseNote, static_cast<float>(base));
      EXPECT_EQ(n.notation.restCount == -1, member);
      EXPECT_EQ(n.stave, 0);
      EXPECT_EQ(n.voice, n.pitch[0].midiPitch < 60 ? 1 : 0);
    }
  }
}

}  // namespace
