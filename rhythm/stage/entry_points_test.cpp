// The rhythm stage end to end on note lists made by the tests: barlines,
// tempo and time signature, the written notation of each bar, chords, voices
// and staves, and the entry points' results on empty tracks, tracks without
// rhythm and fixed barlines.
#include <cmath>
#include <string>
#include <vector>

#include "FileExporting/midi_programs.h"
#include "harmonics/note_cuts.h"
#include "platform/resources.h"
#include "rhythm/stage/chords.h"
#include "rhythm/stage/stage_test_song.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "song/note_edits.h"

namespace {

constexpr unsigned kRegularFromNotes = kRhythmRegularBarlines | kRhythmScoreStartFromNotes;

struct Written {
  int length;    // beat units of the note's pieces
  unsigned bar;  // bar of its first piece
};

struct ScoreCase {
  const char* name;
  int num, den, tempo;
  void (*build)();
  std::vector<float> barlines;
  float scoreStart;
  std::vector<Written> notes;
};

void quarters() { StageTest::addRun(8, 0.0f, 0.5f, 0.45f); }

void waltz() {
  const float q = 60.0f / 90;
  StageTest::addNote(0, 2 * q - 0.02f);
  StageTest::addNote(2 * q, 3 * q - 0.02f);
  StageTest::addRun(3, 3 * q, q, q - 0.05f);
  StageTest::addNote(6 * q, 9 * q - 0.05f);
}

void jig() {
  const float e = 2.0f / 6;
  StageTest::addRun(3, 0, e, e - 0.03f);
  StageTest::addNote(3 * e, 4.5f * e);
  StageTest::addNote(4.5f * e, 5 * e - 0.02f);
  StageTest::addNote(5 * e, 6 * e - 0.02f);
  StageTest::addRun(6, 6 * e, e, e - 0.03f);
}

void pickup() {
  StageTest::addNote(1.5f, 1.95f, 62);
  StageTest::addRun(4, 2.0f, 0.5f, 0.45f, 64);
  StageTest::addNote(4.0f, 5.9f, 67);
}

TEST_F(StageTest, RegularBarlinesAndTheWrittenNotationOfEachBar) {
  const std::vector<ScoreCase> cases = {
      {"quarter notes at 120 in 4/4",
       4,
       4,
       120,
       quarters,
       {2.0f, 4.0f},
       0.0f,
       {{kQuarter, 0},
        {kQuarter, 0},
        {kQuarter, 0},
        {kQuarter, 0},
        {kQuarter, 1},
        {kQuarter, 1},
        {kQuarter, 1},
        {kQuarter, 1}}},
      {"a waltz in 3/4 at 90",
       3,
       4,
       90,
       waltz,
       {2.0f, 4.0f, 6.0f},
       0.0f,
       {{kHalf, 0}, {kQuarter, 0}, {kQuarter, 1}, {kQuarter, 1}, {kQuarter, 1}, {kDottedHalf, 2}}},
      {"a 6/8 jig",
       6,
       8,
       60,
       jig,
       {2.0f, 4.0f},
       0.0f,
       {{kEighth, 0},
        {kEighth, 0},
        {kEighth, 0},
        {kDottedEighth, 0},
        {kSixteenth, 0},
        {kEighth, 0},
        {kEighth, 1},
        {kEighth, 1},
        {kEighth, 1},
        {kEighth, 1},
        {kEighth, 1},
        {kEighth, 1}}},
      // The pickup note is bar 0 by itself (from the score start to the
      // first barline); the melody proper starts in bar 1.
      {"a melody with a pickup bar",
       4,
       4,
       120,
       pickup,
       {2.0f, 4.0f, 6.0f},
       1.5f,
       {{kWhole, 0}, {kQuarter, 1}, {kQuarter, 1}, {kQuarter, 1}, {kQuarter, 1}, {kWhole, 2}}},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setSignature(c.num, c.den);
    g_TQTempo = static_cast<uint32_t>(c.tempo);
    c.build();
    EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRegularFromNotes), -1) << "the grid covers the notes";
    EXPECT_EQ(barlines(), c.barlines);
    EXPECT_FLOAT_EQ(track().scoreStart, c.scoreStart);
    EXPECT_EQ(track().timeSigNumerator, c.num);
    ASSERT_EQ(count(), c.notes.size());
    for (unsigned i = 0; i < count(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      EXPECT_EQ(note(i).voice, 0);
      EXPECT_EQ(note(i).stave, 0);
      ASSERT_GE(note(i).notation.noteCount, 1);
      EXPECT_EQ(writtenLength(note(i)), c.notes[i].length);
      EXPECT_EQ(note(i).notation.notes[0].barIndex, c.notes[i].bar);
    }
    for (const auto& [voice, bars] : unitsPerBar())
      for (const auto& [bar, units] : bars) EXPECT_EQ(units, barUnits()) << "bar " << bar << " is full";
  }
}

TEST_F(StageTest, AChordProgressionIsGroupedIntoChords) {
  const uint8_t chords[4][3] = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 3; ++k) addNote(c * 2.0f + 0.01f * k, c * 2.0f + 1.9f, chords[c][k]);
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRegularFromNotes), -1);
  EXPECT_EQ(barlines(), (std::vector<float>{2.0f, 4.0f, 6.0f, 8.0f}));
  for (unsigned i = 0; i < count(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    const unsigned base = i / 3 * 3;
    EXPECT_EQ(note(i).chordBaseNote, static_cast<float>(base));
    EXPECT_EQ(note(i).notation.restCount, i == base ? 0 : -1) << "members other than the base";
    EXPECT_FLOAT_EQ(note(i).startTime, base / 3 * 2.0f) << "members start with their chord";
    EXPECT_EQ(note(i).voice, 0);
    EXPECT_EQ(writtenLength(note(i)), kWhole);
    EXPECT_EQ(note(i).notation.notes[0].barIndex, base / 3);
  }
}

TEST_F(StageTest, AMelodyAloneInItsBarsIsWrittenInTheUpperVoice) {
  // Bar 1: quarters at E5 over a held C4, two voices. Bars 2 and 3: a lone
  // line near the held note, which the allocation would keep in the lower
  // voice under whole-bar rests of the upper one.
  for (int i = 0; i < 4; ++i) addNote(i * 0.5f, i * 0.5f + 0.45f, 76);
  addNote(0.0f, 1.95f, 60);
  for (int i = 0; i < 8; ++i) addNote(2.0f + i * 0.5f, 2.45f + i * 0.5f, static_cast<uint8_t>(62 + i % 2));
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRegularFromNotes), -1);
  ASSERT_GE(barlines().size(), 2u);
  for (unsigned i = 0; i < count(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    const bool held = note(i).pitch[0].midiPitch == 60;
    EXPECT_EQ(note(i).voice, held ? 1 : 0);
  }
}

TEST_F(StageTest, ATrackOfTwoStavesKeepsTheLowerOneWhileNotesGoThere) {
  const struct {
    const char* name;
    unsigned staves;      // staves of the track before
    uint8_t low;          // pitch of the half notes under the quarter-note melody (0: none)
    unsigned staveAfter;  // staves of the track after
    unsigned lowStave, lowVoice;
  } cases[] = {
      {"a grand staff: melody above, bass below", 2, 43, 2, 1, 0},
      // Nothing goes to the lower stave, so the track has no use for it.
      {"two staves with a melody alone", 2, 0, 1, 0, 0},
      // Only the two-stave allocations hold lower-stave voices.
      {"one stave with a bass under the melody", 1, 43, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    track().nStaves = static_cast<uint8_t>(c.staves);
    for (int i = 0; i < 8; ++i) addNote(i * 0.5f, i * 0.5f + 0.45f, static_cast<uint8_t>(76 + i % 3));
    for (int i = 0; c.low && i < 4; ++i) addNote(i * 1.0f, i * 1.0f + 0.95f, static_cast<uint8_t>(c.low + (i % 2) * 5));
    EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRegularFromNotes), -1);
    EXPECT_EQ(track().nStaves, c.staveAfter);
    for (unsigned i = 0; i < count(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      const bool low = note(i).pitch[0].midiPitch < 76;
      EXPECT_EQ(note(i).stave, low ? c.lowStave : 0u);
      EXPECT_EQ(note(i).voice, low ? c.lowVoice : 0u);
      EXPECT_EQ(writtenLength(note(i)), low ? kHalf : kQuarter);
    }
    const auto units = unitsPerBar();
    ASSERT_EQ(units.size(), c.low ? 2u : 1u) << "a voice for each line";
    for (const auto& [voice, bars] : units)
      for (const auto& [bar, u] : bars)
        EXPECT_EQ(u, barUnits()) << "stave " << voice.first << " voice " << voice.second << " bar " << bar;
  }
}

// Quarter notes at 120 bpm with an accented, longer downbeat (a bass note
// under it): the search finds 2-second bars of 4/4 from the first note.
void accentedQuarters(unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    const float s = 0.5f + i * 0.5f;
    const bool downbeat = i % 4 == 0;
    NotesFound& a = StageTest::addNote(s, s + (downbeat ? 0.45f : 0.3f), downbeat ? 60 : 67);
    a.pitch[0].pitchAmplitude = 1000;
    ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&a, 0, 1));
    if (downbeat) {
      NotesFound& b = StageTest::addNote(s, s + 0.45f, 48);
      b.pitch[0].frequency = 130.0f;
      ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&b, 0, 1));
    }
  }
}

TEST_F(StageTest, TheBarlineSearchFindsTempoBarsAndMetre) {
  accentedQuarters(32);
  const int result = TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
  const unsigned n = track().nBarlines;
  ASSERT_GE(n, 8u);
  EXPECT_EQ(result, static_cast<int>(n) - 1) << "the search always reports its last barline";
  EXPECT_FLOAT_EQ(track().scoreStart, 0.5f);
  EXPECT_EQ(track().timeSigNumerator, 4);
  EXPECT_EQ(track().timeSigDenominator, 4);
  for (unsigned b = 0; b + 1 < n; ++b) EXPECT_NEAR(track().barlineTime[b], 2.5f + 2.0f * b, 0.02f) << "barline " << b;
  EXPECT_NEAR(TQRhythm_CalculateBPM(Talvest::CTimeSig(4, 4), track().barlineTime[1] - track().barlineTime[0]), 120.0,
              1.0);
  EXPECT_GE(track().barlineTime[n - 1], note(count() - 1).endTime) << "the barlines cover the notes";
  // Downbeats are chords of two notes; every bar but the last is full.
  EXPECT_EQ(note(1).chordBaseNote, 0.0f);
  for (const auto& [voice, bars] : unitsPerBar())
    for (const auto& [bar, units] : bars)
      if (bar + 1 < n) {
        EXPECT_EQ(units, barUnits()) << "bar " << bar;
      }

  // Resuming from that barline finds the notes covered, places no barline
  // and reports that nothing is left to find.
  const std::vector<float> before = barlines();
  EXPECT_EQ(TQRhythm_ProcessBarlineChange(result, 0x640000, nullptr), -1);
  EXPECT_EQ(barlines(), before);
}

// Notes without waves (typed, imported or drawn in) leave the amplitude
// table silent: the search judges tempo and bars by the onsets alone, and
// bar 0 starts at the first note.
TEST_F(StageTest, TheBarlineSearchWithoutWavesFindsTempoBarsFromTheOnsets) {
  const struct {
    const char* name;
    int num, den;
    void (*build)();
    unsigned sampleBlocks;  // of the track; none: no table to build
    float first;            // start of the first note
    double tempo;           // beats of the metre per minute
  } cases[] = {
      {"quarter notes at 120 in 4/4", 4, 4, [] { StageTest::addRun(32, 0.5f, 0.5f, 0.45f); }, 6000, 0.5f, 120},
      {"a waltz at 90 in 3/4", 3, 4, [] { StageTest::addWaltz(10, 1.0f); }, 6000, 1.0f, 90},
      {"quarter notes on a track without audio", 4, 4, [] { StageTest::addRun(32, 0.5f, 0.5f, 0.45f); }, 0, 0.5f, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setSignature(c.num, c.den);
    track().nSampleBlocks = c.sampleBlocks;
    c.build();
    const int result = TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
    const unsigned n = track().nBarlines;
    EXPECT_GE(n, 8u);
    if (n < 2) continue;
    EXPECT_EQ(result, static_cast<int>(n) - 1) << "the search always reports its last barline";
    EXPECT_FLOAT_EQ(track().scoreStart, c.first);
    EXPECT_EQ(track().timeSigNumerator, c.num);
    for (unsigned b = 0; b + 1 < n; ++b) EXPECT_NEAR(track().barlineTime[b], c.first + 2.0f * (b + 1), 0.02f) << b;
    const Talvest::CTimeSig sig(c.num, c.den);
    EXPECT_NEAR(TQRhythm_CalculateBPM(sig, track().barlineTime[1] - track().barlineTime[0]), c.tempo, 1.0);
    EXPECT_GE(track().barlineTime[n - 1], note(count() - 1).endTime) << "the barlines cover the notes";
  }
}

TEST_F(StageTest, EntryPointsOnTracksWithoutNotesOrRhythm) {
  // An empty track.
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0.0f, 0), -1);
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, 0), 1);
  EXPECT_EQ(TQRhythm_ProcessNewNotes(5u, kRegularFromNotes), 1);
  EXPECT_EQ(TQRhythm_RecalculateRhythm(0.0f, 0), -1);
  EXPECT_EQ(TQRhythm_ProcessNoteChange(0u, kRhythmNoteMoved), 0);
  EXPECT_EQ(TQRhythm_ProcessNoteChange(0.0f, 1.0f, kRhythmNoteMoved), -1);
  EXPECT_EQ(TQRhythm_ProcessBarlineChange(0, 0, nullptr), -1);
  EXPECT_EQ(track().nBarlines, 0u);

  // A track holding audio gets no rhythm, and nothing changes.
  quarters();
  track().flags = kRhythmTrackNoRhythm;
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRegularFromNotes), -1);
  EXPECT_EQ(TQRhythm_RecalculateRhythm(0.0f, 0), -1);
  EXPECT_EQ(TQRhythm_ProcessNoteChange(0.0f, 1.0f, kRhythmNoteMoved | kRhythmForce), -1);
  EXPECT_EQ(track().nBarlines, 0u);
  EXPECT_EQ(note(0).notation.noteCount, 0);

  // Index past the last note.
  track().flags = 0;
  EXPECT_EQ(TQRhythm_ProcessNewNotes(8u, 0), 1);
  EXPECT_EQ(TQRhythm_ProcessNoteChange(8u, kRhythmNoteMoved), 0);

  // A change without a change kind does nothing.
  for (unsigned options : {0u, kRhythmKeepQuantising, kRhythmRegularBarlines}) {
    EXPECT_EQ(TQRhythm_ProcessNoteChange(0.0f, 4.0f, options), -1) << options;
    EXPECT_EQ(track().nBarlines, 0u) << options;
  }
}

TEST_F(StageTest, FixedBarlinesAreKeptWhenTheRhythmIsRecalculated) {
  quarters();
  const float fixed[] = {1.8f, 4.0f};
  for (float b : fixed) track().barlineTime[track().nBarlines++] = b;
  note(3).harmonicEndTime = note(3).endTime = 1.95f;
  EXPECT_EQ(TQRhythm_RecalculateRhythm(0.0f, kRhythmResetTempo), 1) << "no search ran: the last barline index";
  EXPECT_EQ(barlines(), (std::vector<float>{1.8f, 4.0f}));
  EXPECT_EQ(note(4).notation.notes[0].barIndex, 1u);
  for (const auto& [voice, bars] : unitsPerBar())
    for (const auto& [bar, units] : bars) EXPECT_EQ(units, barUnits()) << "bar " << bar;

  // A regular grid covers the notes: resuming from its last barline finds
  // nothing more to do.
  TearDown();
  SetUp();
  quarters();
  ASSERT_EQ(TQRhythm_ProcessNewNotes(0u, kRegularFromNotes), -1);
  EXPECT_EQ(TQRhythm_ProcessBarlineChange(1, 0x640000, nullptr), -1);
  EXPECT_EQ(barlines(), (std::vector<float>{2.0f, 4.0f}));
  // An edit of one note re-solves its bar and reports -1.
  note(5).startTime = note(5).harmonicStartTime = 2.55f;
  EXPECT_EQ(TQRhythm_ProcessNoteChange(5u, kRhythmNoteTiming), -1);
  EXPECT_EQ(writtenLength(note(5)), kQuarter);
}

TEST_F(StageTest, AZeroTempoPlacesNoRegularBarlines) {
  quarters();
  g_TQTempo = 0;
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRegularFromNotes), -1);
  EXPECT_EQ(track().nBarlines, 0u);
  EXPECT_EQ(TQRhythm_CalculateBPM(Talvest::CTimeSig(4, 4), 0.0), 0.0);
  EXPECT_EQ(TQRhythm_CalculateBarLength(Talvest::CTimeSig(4, 4), 0.0), 0.0);
}

TEST_F(StageTest, ANoteEndingAfterTheLastBarlineKeepsAUsableEnd) {
  addRun(7, 0.0f, 0.5f, 0.45f);
  addNote(3.5f, 4.6f);
  const float fixed[] = {2.0f, 4.0f};
  for (float b : fixed) track().barlineTime[track().nBarlines++] = b;
  TQRhythm_RecalculateRhythm(0.0f, 0);
  const NotesFound& last = note(count() - 1);
  EXPECT_FLOAT_EQ(last.startTime, 3.5f);
  EXPECT_TRUE(std::isfinite(last.endTime));
  EXPECT_GT(last.endTime, 4.0f) << "measured past the last barline, not against an unset one";
  EXPECT_LT(last.endTime, 6.0f);
  for (unsigned i = 0; i + 1 < count(); ++i) EXPECT_FLOAT_EQ(note(i).endTime, note(i).startTime + 0.5f) << i;
}

// A last note that starts on the downbeat after the music and dies away
// at once (a final stroke, a re-attack at the end of a held tone) is music
// of a bar of its own: the search places that bar, and the note is written.
// Only a note that began before the last barline may end a little after it
// without a new bar.
TEST_F(StageTest, AShortLastNoteOnTheNextDownbeatGetsItsBar) {
  const struct {
    const char* name;
    float start;  // of the last note; the quarter notes' bar ends at 16.5 s
  } cases[] = {{"on the downbeat", 16.5f}, {"a little before it", 16.47f}, {"a little after it", 16.52f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    addRun(32, 0.5f, 0.5f, 0.45f);
    addNote(c.start, c.start + 0.08f);
    TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
    const unsigned n = track().nBarlines;
    ASSERT_GE(n, 8u);
    EXPECT_GT(track().barlineTime[n - 1], 16.5f + 0.01f) << "the last note has a bar";
    EXPECT_GT(writtenLength(note(count() - 1)), 0) << "the last note is written";
    for (unsigned i = 0; i + 1 < count(); ++i) EXPECT_EQ(writtenLength(note(i)), kQuarter) << "note " << i;
  }
}

}  // namespace

namespace {

TEST_F(StageTest, ThreeChordsSoundingTogetherOnOneStaveAreAllWritten) {
  // Three long notes starting a sixteenth apart are three chords sounding
  // together: more than the two voices of one stave. The allocation gives
  // up on them; each is then placed where it cuts least, and all are
  // written with the bar's voices full.
  addNote(0.0f, 1.9f, 40);
  addNote(0.1f, 1.9f, 60);
  addNote(0.2f, 1.9f, 84);
  addRun(4, 2.0f, 0.5f, 0.45f, 67);
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes), -1);
  for (unsigned i = 0; i < count(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_LE(note(i).voice, 1);
    if (note(i).notation.restCount != -1) {
      EXPECT_GT(writtenLength(note(i)), 0);
    }
    if (note(i).startTime >= 2.0f) {
      EXPECT_EQ(writtenLength(note(i)), 256);
    }
  }
  for (const auto& [voice, bars] : unitsPerBar())
    for (const auto& [bar, units] : bars) EXPECT_EQ(units, barUnits()) << "bar " << bar << " is full";
}

TEST_F(StageTest, AnalysedChordsRingingIntoTheNextAreAllWritten) {
  // Triads of a recording as the analysis finds them: a repeated tone held
  // across two chords, a tone found late and short, chord tones whose ends
  // differ. Once one chord could not take a voice, every later one lost
  // its notation; now every note is written, and the chords stay chords.
  const struct {
    float start, end;
    uint8_t pitch;
  } notes[] = {{0.308f, 1.393f, 67},  {0.308f, 1.515f, 72},  {0.308f, 1.596f, 64},  {0.308f, 1.614f, 60},
               {1.634f, 2.949f, 64},  {1.634f, 2.966f, 60},  {1.634f, 4.301f, 57},  {2.961f, 4.290f, 60},
               {4.205f, 4.301f, 53},  {4.288f, 5.596f, 59},  {4.288f, 5.596f, 55},  {4.288f, 5.573f, 62},
               {5.614f, 6.943f, 60},  {5.614f, 6.711f, 67},  {5.614f, 6.943f, 64},  {6.941f, 7.053f, 57},
               {6.941f, 8.266f, 57},  {6.941f, 8.220f, 64},  {7.024f, 8.307f, 60},  {8.268f, 9.630f, 57},
               {8.268f, 9.247f, 53},  {8.268f, 9.613f, 60},  {9.677f, 10.310f, 55}, {9.677f, 10.989f, 59},
               {9.677f, 11.006f, 62}, {10.838f, 10.989f, 56}};
  for (const auto& n : notes) addNote(n.start, n.end, n.pitch);
  track().scoreStart = 0.308f;
  for (const float b : {1.63f, 2.96f, 4.29f, 5.61f, 6.94f, 8.27f, 9.59f, 10.92f, 12.25f})
    track().barlineTime[track().nBarlines++] = b;
  track().flags = kRhythmTrackRegular | kTQTrackFixedBarlines;
  const std::u16string name = u"Audio";  // the analysed recording's track name
  std::copy(name.begin(), name.end() + 1, track().instrumentName);
  ensureTQNotesInChronologicalOrder(0, {.assignChords = true, .decideChordUse = true});
  IRhythmStorage_CreateIntermediateFormatFromTQArray();
  TQRhythm_ProcessNoteChange(0.0f, 13.0f, kRhythmNotesAdded | kRhythmRegularBarlines);
  unsigned members = 0;
  for (unsigned i = 0; i < count(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_LE(note(i).voice, 1) << "every note has a voice";
    EXPECT_GE(note(i).notation.noteCount, 1) << "every note is written";
    members += note(i).notation.restCount == -1;
  }
  EXPECT_GE(members, 8u) << "chord tones are written as chords";
  // The second voice ends in bar 7 without a note after it to carry its
  // closing rest; score generation fills it there.
  for (const auto& [voice, bars] : unitsPerBar())
    for (const auto& [bar, units] : bars)
      if (bar < 7) {
        EXPECT_EQ(units, barUnits()) << "bar " << bar << " is full";
      }
}

TEST_F(StageTest, DeletingTheLastNotesFindsTheBarlinesAgain) {
  addRun(12, 0.0f, 0.5f, 0.45f);
  track().flags = kRhythmTrackRegular;
  ASSERT_EQ(TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes), -1);
  ASSERT_EQ(barlines(), (std::vector<float>{2.0f, 4.0f, 6.0f}));
  // The last four notes go; the change reaches past the last remaining note.
  for (int k = 0; k < 4; ++k) TQRemoveNote(0);
  TQRhythm_ProcessNoteChange(4.0f, 6.0f, kRhythmNotesDeleted | kRhythmRegularBarlines);
  EXPECT_LE(track().nBarlines, 3u);
  EXPECT_GE(track().barlineTime[track().nBarlines - 1], 4.0f - 0.001f) << "the remaining notes stay covered";
  for (unsigned i = 0; i < count(); ++i) EXPECT_EQ(writtenLength(note(i)), 256) << "note " << i;
}

TEST_F(StageTest, ChordsAreUsedOnlyForInstrumentsThatPlaySeveralNotesAtOnce) {
  char16_t table[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix((Res_FolderPath() + "/Resources/General MIDI.txt").c_str(), table, kPathMax), 0);
  MIDIPrograms_UseTableFile(table);
  struct Case {
    const char16_t* instrument;
    std::uint8_t noChords;
  } cases[] = {{u"Flute", 1},
               {u"Piano", 0},
               {u"Violin", 0},
               // A name the table does not list says nothing: the notes decide.
               {u"Kazoo", 0},
               {u"Audio", 0},
               {u"Harmonica", 1}};
  for (const Case& c : cases) {
    std::u16string name = c.instrument;
    std::copy(name.begin(), name.end() + 1, track().instrumentName);
    const std::uint8_t before = track().noChordsOnStave[0];
    EXPECT_EQ(decideChordUse(0, 0), before != c.noChords ? 1 : 0) << "whether a stave rule changed";
    EXPECT_EQ(track().noChordsOnStave[0], c.noChords) << Uni_ToUTF8(c.instrument);
    EXPECT_EQ(track().noChordsOnStave[1], c.noChords) << Uni_ToUTF8(c.instrument);
  }
  MIDIPrograms_UseTableFile(nullptr);
}

}  // namespace

namespace {

TEST_F(StageTest, EveryBarOfAnAnalysedMelodyReadAtHalfItsTempoIsWritten) {
  // A piano melody of running eighths as the analysis found it, with the
  // bars twice as long as played: a voice of one bar mixes a triplet and
  // sixteenths in one beat, and two notes of one voice were put at the same
  // start. The bar had no metrical solution and lost every note.
  const struct {
    float s, e;
    uint8_t p;
  } notes[] = {{0.813f, 1.306f, 71},   {1.300f, 2.014f, 69},   {2.014f, 2.502f, 69},   {2.310f, 2.728f, 71},
               {2.548f, 2.804f, 69},   {2.804f, 3.477f, 69},   {3.477f, 3.553f, 69},   {3.553f, 4.110f, 69},
               {3.808f, 4.284f, 73},   {4.284f, 4.685f, 73},   {4.685f, 5.277f, 73},   {5.166f, 5.642f, 69},
               {5.294f, 5.399f, 70},   {5.642f, 6.113f, 68},   {5.805f, 6.171f, 73},   {6.171f, 6.670f, 73},
               {6.310f, 7.297f, 75},   {6.682f, 6.757f, 64},   {7.175f, 7.506f, 69},   {7.297f, 8.243f, 76},
               {8.034f, 8.139f, 44},   {8.057f, 8.545f, 73},   {8.307f, 9.271f, 75},   {9.033f, 9.276f, 69},
               {9.276f, 9.805f, 68},   {9.689f, 11.749f, 71},  {11.494f, 11.587f, 72}, {11.807f, 12.562f, 75},
               {12.562f, 13.230f, 75}, {12.812f, 13.311f, 73}, {13.311f, 13.682f, 75}, {13.682f, 14.042f, 75},
               {13.804f, 14.292f, 78}, {14.060f, 14.547f, 71}, {14.298f, 14.663f, 69}, {14.663f, 15.052f, 69},
               {14.809f, 15.070f, 73}, {15.070f, 15.534f, 73}, {15.534f, 15.819f, 73}, {15.819f, 16.289f, 73},
               {15.882f, 15.993f, 48}, {16.045f, 16.643f, 75}, {16.312f, 16.678f, 73}, {16.643f, 17.119f, 75},
               {16.805f, 17.299f, 78}, {17.119f, 17.252f, 75}, {17.183f, 17.299f, 73}, {17.305f, 19.464f, 76}};
  for (const auto& n : notes) addNote(n.s, n.e, n.p);
  track().scoreStart = -2.702f;
  for (const float b : {1.30f, 5.30f, 9.29f, 13.29f, 17.30f, 21.31f}) track().barlineTime[track().nBarlines++] = b;
  track().flags = kRhythmTrackRegular | kTQTrackFixedBarlines;
  const std::u16string name = u"Audio";
  std::copy(name.begin(), name.end() + 1, track().instrumentName);
  ensureTQNotesInChronologicalOrder(0, {.assignChords = true, .decideChordUse = true});
  IRhythmStorage_CreateIntermediateFormatFromTQArray();
  TQRhythm_ProcessNoteChange(0.0f, 22.0f, kRhythmNotesAdded | kRhythmRegularBarlines);
  for (unsigned b = 0; b < track().nBarlines; ++b) EXPECT_GE(track().barScore[b], 0.0) << "bar " << b << " is solved";
  for (unsigned i = 0; i < count(); ++i) EXPECT_GE(note(i).notation.noteCount, 1) << "note " << i << " is written";
}

}  // namespace
