// Tests of the clef choice and the key estimate: the clef a stave starts
// with for low, high and mixed notes and for instrument clef lists, the
// look-ahead that changes clef only when enough notes want it, and the key
// signature heard in scales and melodies. Songs are built on the engine's
// base fixture with the song model's own calls.
#include "harmonics/note_cuts.h"
#include "score/generate/clef_choice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "score/editor/core/pitch_spelling.h"
#include "song/engine_test_fixture.h"
#include "song/harmonic_group.h"
#include "song/note_edits.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

constexpr Clef kClefTestTreble{kClefKindTreble, kClefOctaveNone};
constexpr Clef kClefTestBass{kClefKindBass, kClefOctaveNone};
constexpr Clef kClefTestNone{kClefKindNone, kClefOctaveNone};

// MIDI pitches used below, with their raw lines in the treble clef.
constexpr uint8_t kPitchD3 = 50;  // line 4 (bass: 16, the middle line)
constexpr uint8_t kPitchG4 = 67;  // line 14

bool sameClefs(Clef a, Clef b) { return a.kind == b.kind && a.octave == b.octave; }

::testing::AssertionResult clefIs(Clef got, Clef want) {
  if (sameClefs(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "clef (" << got.kind << ", " << got.octave << "), wanted (" << want.kind
                                       << ", " << want.octave << ")";
}

class ClefChoiceSongTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    useTracks(1);
  }

  static void useTracks(uint32_t n) {
    tunewrightTracks.nTracks = n;
    for (uint32_t t = 0; t < n; ++t) {
      TunewrightTrack& tr = tunewrightTracks.track[t];
      tr.sampleBlockDuration = 0.01;
      tr.sampleBlockSize = 441;
      tr.nSampleBlocks = 6000;
      tr.amplitudeScale = 1.0f;
      tr.waveOwner = static_cast<uint8_t>(t);
      tr.nStaves = 2;
    }
  }

  // Appends a note of the given pitches (a chord when more than one) at
  // the track's next quarter second, 0.2 s long.
  static NotesFound& addChord(uint32_t track, std::initializer_list<uint8_t> pitches, uint8_t stave = 0,
                              uint8_t voice = 0) {
    TunewrightTrack& t = tunewrightTracks.track[track];
    const float start = 0.25f * static_cast<float>(t.nNotes);
    EXPECT_TRUE(TQAddNote(track));
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, static_cast<int>(pitches.size()));
    n.startTime = n.origStartTime = n.harmonicStartTime = n.purifiedStartTime = start;
    n.endTime = n.origEndTime = n.harmonicEndTime = n.purifiedEndTime = start + 0.2f;
    int p = 0;
    for (uint8_t pitch : pitches) n.pitch[p++].midiPitch = pitch;
    n.stave = stave;
    n.voice = voice;
    return n;
  }
  static void addNotes(uint32_t track, std::initializer_list<uint8_t> pitches, uint8_t stave = 0) {
    for (uint8_t pitch : pitches) addChord(track, {pitch}, stave);
  }
  static void addRun(uint32_t track, uint8_t pitch, int count) {
    for (int i = 0; i < count; ++i) addChord(track, {pitch});
  }
};

// ---------------------------------------------------------------------------
// The stand-in pitch spelling the clef choice stands on
// ---------------------------------------------------------------------------

TEST(ClefChoiceRawLine, SpellsAndPlacesPitchesAsTheStaveDoes) {
  struct Case {
    const char* what;
    uint8_t pitch;
    int8_t key;
    int clef, octave, line;
  } cases[] = {
      {"middle C, treble", 60, 0, 2, 0, 10},
      {"middle C as B sharp in four sharps", 60, 4, 2, 0, 9},
      {"B as C flat in four flats", 71, -4, 2, 0, 17},
      {"G as F double sharp in five sharps", 67, 5, 2, 0, 13},
      {"G stays G in six sharps", 67, 6, 2, 0, 14},
      {"D as C double sharp in six sharps", 62, 6, 2, 0, 10},
      {"G2 on the bass clef's bottom line", 43, 0, 8, 0, 12},
      {"G2 in bass an octave below", 43, 0, 8, 1, 19},
      {"alto clef", 53, 0, 5, 0, 12},
      {"treble two octaves up", 84, 0, 2, 4, 10},
      {"percussion places as treble", 64, 0, 11, 0, 12},
  };
  for (const Case& c : cases) EXPECT_EQ(calcRawLine(c.pitch, c.key, c.clef, c.octave), c.line) << c.what;
}

TEST(ClefChoiceRawLine, TransposesKeySignatures) {
  struct Case {
    int8_t key, semitones, result;
  } cases[] = {{0, 1, -5}, {0, 6, -6}, {0, -6, 6}, {0, 7, 1}, {-6, -12, 6}, {-1, 2, 1}, {2, 0, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(calcTransposedFromRawKeySig(c.key, c.semitones, 0), c.result) << int(c.key) << " by " << int(c.semitones);
  EXPECT_EQ(calcTransposedFromRawKeySig(1, 2, 1), -1);  // inverted: down a tone
}

// ---------------------------------------------------------------------------
// Ranges and fit of a note against a clef
// ---------------------------------------------------------------------------

TEST(ClefChoiceRanges, HigherClefLeavesLowNotesAndLowerClefHighNotes) {
  const Clef treble15ma{kClefKindTreble, kClefTwoOctavesAbove};
  const Clef gLine1Up15{1, kClefTwoOctavesAbove};
  const Clef alto{5, kClefOctaveNone};
  struct Case {
    const char* what;
    Clef clef, other;
    int lower, upper;
  } cases[] = {
      {"treble alone", kClefTestTreble, kClefTestTreble, 1, 31},
      {"treble over bass", kClefTestTreble, kClefTestBass, 7, 31},
      {"bass under treble", kClefTestBass, kClefTestTreble, 1, 25},
      {"alto under treble", alto, kClefTestTreble, 1, 25},
      {"alto over bass", alto, kClefTestBass, 7, 31},
      {"treble two octaves up always reaches 31", treble15ma, gLine1Up15, 1, 31},
  };
  for (const Case& c : cases) {
    int upper = -1, lower = -1;
    setClefBoundaries(c.clef, c.other, upper, lower);
    EXPECT_EQ(lower, c.lower) << c.what;
    EXPECT_EQ(upper, c.upper) << c.what;
  }
  EXPECT_EQ(compareClefPitch(kClefTestTreble, kClefTestBass), 12);
  EXPECT_EQ(compareClefPitch(kClefTestBass, kClefTestTreble), -12);
}

TEST_F(ClefChoiceSongTest, NoteFitsClefWithinItsRange) {
  addNotes(0, {kPitchG4, 40});  // G4: bass line 26; E2: treble line -2
  // G4 lies above the bass clef's range under treble, but on a written line.
  EXPECT_FALSE(fitNoteOnClef(0, kClefTestBass, kClefTestTreble, 0, 0, 0, true));
  EXPECT_TRUE(fitNoteOnClef(0, kClefTestBass, kClefTestTreble, 0, 0, 0, false));
  // An octave down by transposition it sits within the range.
  EXPECT_TRUE(fitNoteOnClef(0, kClefTestBass, kClefTestTreble, 0, -12, 0, true));
  EXPECT_FALSE(fitNoteOnClef(0, kClefTestTreble, kClefTestTreble, 0, 0, 1, false));
  EXPECT_FALSE(fitNoteOnClef(0, kClefTestNone, kClefTestTreble, 0, 0, 0, false));
  // Against a treble stave, treble holds G4 nearer its range's centre.
  EXPECT_TRUE(compareClefs(kClefTestTreble, kClefTestBass, kClefTestTreble, 0, 0, 0, 0));
  EXPECT_FALSE(compareClefs(kClefTestBass, kClefTestTreble, kClefTestTreble, 0, 0, 0, 0));
  // The form by pitch measures against the middle line.
  EXPECT_TRUE(compareClefs(kClefTestBass, kClefTestTreble, 0, 0, kPitchD3, 0));
  EXPECT_FALSE(compareClefs(kClefTestTreble, kClefTestBass, 0, 0, kPitchD3, 0));
}

// ---------------------------------------------------------------------------
// The starting clef
// ---------------------------------------------------------------------------

TEST_F(ClefChoiceSongTest, DefaultPairFollowsTheNotes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> pitches;
    Clef primary, secondary;
  } cases[] = {
      {"no notes", {}, kClefTestTreble, kClefTestBass},
      {"high notes", {72, 76, 79, 84}, kClefTestTreble, kClefTestBass},
      {"low notes", {48, 40, 43, 45}, kClefTestBass, kClefTestTreble},
      // Neither clef holds every note (C2 and C6), so the bulk decides.
      {"mostly low, one very high", {36, 40, 43, 45, 48, 84}, kClefTestBass, kClefTestTreble},
      {"mostly high, one very low", {36, 72, 76, 79, 84, 96}, kClefTestTreble, kClefTestBass},
  };
  for (const Case& c : cases) {
    freeTQSongMemory({.keepTempFiles = true});
    useTracks(1);
    for (uint8_t p : c.pitches) addChord(0, {p});
    const ClefInfo info = setupClefs(0, 0, 0, 0, nullptr);
    EXPECT_TRUE(clefIs(info.primary, c.primary)) << c.what;
    EXPECT_TRUE(clefIs(info.secondary, c.secondary)) << c.what;
    EXPECT_TRUE(clefIs(info.current, c.primary)) << c.what;
    // "Treble or bass" first in the instrument's list is the same choice.
    const ClefsForInstrument either{{kClefKindTrebleOrBass, 0, 0, 0}, {0, 0, 0, 0}, 1};
    EXPECT_TRUE(clefIs(setupClefs(0, 0, 0, 0, &either).current, c.primary)) << c.what;
  }
}

TEST_F(ClefChoiceSongTest, DefaultClefBetterCountsOnlyTheStavesOwnMainNotes) {
  ClefInfo info{kClefTestTreble, kClefTestTreble, kClefTestBass};
  EXPECT_TRUE(defaultClefBetter(info, 0, 0, 0, 0));  // no notes at all
  addNotes(0, {84, 88, 91}, 1);                      // high notes on the lower stave only
  EXPECT_TRUE(defaultClefBetter(info, 0, 0, 0, 0));  // none on stave 0
  addNotes(0, {40, 43});
  EXPECT_FALSE(defaultClefBetter(info, 0, 0, 0, 0));
  // High chord members and third and fourth voices do not outvote them.
  addChord(0, {96}).notation.restCount = kTQRestCountChordMember;
  addChord(0, {96}).notation.restCount = kTQRestCountChordMember;
  addChord(0, {96}, 0, 2);
  addChord(0, {96}, 0, 3);
  EXPECT_FALSE(defaultClefBetter(info, 0, 0, 0, 0));
  addChord(0, {96}, 0, 1);
  addChord(0, {96}, 0, 1);
  addChord(0, {96}, 0, 1);
  EXPECT_TRUE(defaultClefBetter(info, 0, 0, 0, 0));
  // A transposition moves every note: two octaves down, all sit in bass.
  EXPECT_FALSE(defaultClefBetter(info, 0, 0, 0, -36));
}

TEST_F(ClefChoiceSongTest, InstrumentClefsComeFirst) {
  const ClefsForInstrument bassThenTreble{{kClefKindBass, kClefKindTreble, 0, 0}, {0, 0, 0, 0}, 2};
  const ClefsForInstrument bassOnly{{kClefKindBass, 0, 0, 0}, {0, 0, 0, 0}, 1};
  const ClefsForInstrument altoDown{{5, 0, 0, 0}, {kClefOctaveBelow, 0, 0, 0}, 1};
  const ClefsForInstrument noClefKind{{0, kClefKindTreble, 0, 0}, {0, 0, 0, 0}, 2};

  // G4 to D5 are written in the bass clef (lines 26-30), though treble
  // would centre them better: the first clef holds them, so it stays.
  addNotes(0, {67, 69, 71, 72, 74});
  ClefInfo info = setupClefs(0, 0, 0, 0, &bassThenTreble);
  EXPECT_TRUE(clefIs(info.current, kClefTestBass));
  EXPECT_TRUE(clefIs(info.secondary, kClefTestTreble));

  // G6 is beyond the bass clef; treble holds everything and comes first.
  addNotes(0, {91});
  info = setupClefs(0, 0, 0, 0, &bassThenTreble);
  EXPECT_TRUE(clefIs(info.current, kClefTestTreble));
  EXPECT_TRUE(clefIs(info.primary, kClefTestTreble));
  EXPECT_TRUE(clefIs(info.secondary, kClefTestBass));

  // One clef only: it stays even when the notes leave it, never the
  // missing second clef.
  info = setupClefs(0, 0, 0, 0, &bassOnly);
  EXPECT_TRUE(clefIs(info.current, kClefTestBass));
  EXPECT_TRUE(clefIs(info.secondary, kClefTestNone));

  // The octave mark comes with the clef.
  info = setupClefs(0, 0, 0, 0, &altoDown);
  EXPECT_TRUE(clefIs(info.current, Clef{5, kClefOctaveBelow}));

  // A list that starts with no clef is no list: treble and bass.
  info = setupClefs(0, 0, 0, 0, &noClefKind);
  EXPECT_TRUE(clefIs(info.current, kClefTestTreble));
  EXPECT_TRUE(clefIs(info.secondary, kClefTestBass));
}

TEST_F(ClefChoiceSongTest, NewBestClefFallsBackOnTrebleOrBassWithOctaveMarks) {
  struct Case {
    const char* what;
    uint8_t pitch;
    Clef want;
  } cases[] = {
      {"in the stave's clef", 50, kClefTestBass},
      {"G6 above bass", 91, kClefTestTreble},
      {"C7 on treble line 31", 96, kClefTestTreble},
      {"C8 an octave up", 108, Clef{kClefKindTreble, kClefOctaveAbove}},
      {"G9 two octaves up", 127, Clef{kClefKindTreble, kClefTwoOctavesAbove}},
      {"C1 on the bass clef's line 1", 24, kClefTestBass},
      {"B0 an octave down", 23, Clef{kClefKindBass, kClefOctaveBelow}},
      {"C-1 two octaves down", 0, Clef{kClefKindBass, kClefTwoOctavesBelow}},
  };
  ClefInfo bassOnly{kClefTestBass, kClefTestBass, kClefTestNone};
  int note = 0;
  for (const Case& c : cases) {
    addChord(0, {c.pitch});
    EXPECT_TRUE(clefIs(calcNewBestClef(0, bassOnly, 0, 0, note++), c.want)) << c.what;
  }
  // With a second clef that holds the note (G6), that clef is taken first.
  const Clef treble8va{kClefKindTreble, kClefOctaveAbove};
  ClefInfo pair{kClefTestBass, kClefTestBass, treble8va};
  EXPECT_TRUE(clefIs(calcNewBestClef(0, pair, 0, 0, 1), treble8va));
}

// ---------------------------------------------------------------------------
// The look-ahead for the next clef
// ---------------------------------------------------------------------------

TEST_F(ClefChoiceSongTest, ClefChangesOnlyForARunOfNotesThatWantIt) {
  // A bass stave gone over to treble; a run of D3 (line 4 in treble, the
  // bass clef's middle line) between G4s. The run must be eight notes long
  // to bring the bass clef back.
  struct Case {
    int run;
    Clef want;
  } cases[] = {
      {1, kClefTestTreble}, {6, kClefTestTreble}, {7, kClefTestTreble}, {8, kClefTestBass}, {12, kClefTestBass}};
  for (const Case& c : cases) {
    freeTQSongMemory({.keepTempFiles = true});
    useTracks(1);
    addRun(0, kPitchG4, 3);
    addRun(0, kPitchD3, c.run);
    addRun(0, kPitchG4, 12);
    ClefInfo info{kClefTestTreble, kClefTestBass, kClefTestTreble};
    EXPECT_TRUE(clefIs(calcNextClef(info, 0, 0, 0, 0, 0), kClefTestTreble)) << "run " << c.run;
    // Asked twice: the look-ahead leaves nothing behind that changes it.
    for (int again = 0; again < 2; ++again)
      EXPECT_TRUE(clefIs(calcNextClef(info, 0, 0, 0, 0, 3), c.want)) << "run " << c.run << " ask " << again;
    EXPECT_TRUE(sameClefs(info.current, kClefTestTreble));  // the caller moves the clef, not this
  }
}

TEST_F(ClefChoiceSongTest, NextClefKeepsNotesWithinOneLedgerLine) {
  // Bass in force under a treble stave pair, each note the last of its
  // track: C4 and D4 (bass lines 22 and 23) stay in bass, E4 (line 24)
  // goes to treble; on the other side B3 (treble line 9) stays in treble
  // and A3 (line 8) goes to bass.
  struct Case {
    const char* what;
    uint8_t pitch;
    ClefInfo info;
    Clef want;
  } cases[] = {
      {"C4 in bass", 60, {kClefTestBass, kClefTestTreble, kClefTestBass}, kClefTestBass},
      {"D4 in bass", 62, {kClefTestBass, kClefTestTreble, kClefTestBass}, kClefTestBass},
      {"E4 in bass", 64, {kClefTestBass, kClefTestTreble, kClefTestBass}, kClefTestTreble},
      {"B3 in treble", 59, {kClefTestTreble, kClefTestBass, kClefTestTreble}, kClefTestTreble},
      {"A3 in treble", 57, {kClefTestTreble, kClefTestBass, kClefTestTreble}, kClefTestBass},
  };
  for (Case& c : cases) {
    freeTQSongMemory({.keepTempFiles = true});
    useTracks(1);
    addNotes(0, {c.pitch});
    EXPECT_TRUE(clefIs(calcNextClef(c.info, 0, 0, 0, 0, 0), c.want)) << c.what;
  }
}

TEST_F(ClefChoiceSongTest, NextClefForNotesOffTheStaveOrPastTheEnd) {
  // B0 cannot be written in treble at all: the clef it wants comes at
  // once, whatever follows.
  addNotes(0, {23});
  addRun(0, kPitchG4, 10);
  ClefInfo info{kClefTestTreble, kClefTestTreble, kClefTestBass};
  EXPECT_TRUE(clefIs(calcNextClef(info, 0, 0, 0, 0, 0), Clef{kClefKindBass, kClefOctaveBelow}));
  // Past the last note: the stave's first clef.
  info.current = kClefTestBass;
  EXPECT_TRUE(clefIs(calcNextClef(info, 0, 0, 0, 0, 11), kClefTestTreble));
  EXPECT_TRUE(clefIs(calcNextClef(info, 0, 5, 0, 0, 0), kClefTestTreble));  // no such track
}

// A step whose heads (every voice's chord) reach past lines 1-31 of the
// clef the look-ahead keeps gets a clef that gives each head its line; the
// look-ahead's clef stands when the heads fit it or none holds them.
TEST_F(ClefChoiceSongTest, AStepGetsAClefThatHoldsEveryHead) {
  const Clef treble8va{kClefKindTreble, kClefOctaveAbove};
  struct Case {
    const char* what;
    ClefInfo info;
    PitchSpan heads;
    Clef want;
  } cases[] = {
      {"E4 to B4 stay in treble", {kClefTestTreble, kClefTestTreble, kClefTestBass}, {64, 71}, kClefTestTreble},
      {"G#2 to B4 go to bass", {kClefTestTreble, kClefTestTreble, kClefTestBass}, {44, 71}, kClefTestBass},
      {"C3 to F#5 go to treble", {kClefTestBass, kClefTestBass, kClefTestTreble}, {48, 78}, kClefTestTreble},
      {"G2 to F#5 take a C clef", {kClefTestBass, kClefTestBass, kClefTestTreble}, {43, 78},
       Clef{kClefKindAlto, kClefOctaveNone}},
      {"E4 to C8 take the octave clef", {kClefTestTreble, kClefTestTreble, kClefTestBass}, {64, 108}, treble8va},
      {"C1 to C8 fit no clef", {kClefTestTreble, kClefTestTreble, kClefTestBass}, {24, 108}, kClefTestTreble},
      {"no heads", {kClefTestTreble, kClefTestTreble, kClefTestBass}, {256, -1}, kClefTestTreble},
  };
  for (Case& c : cases) {
    freeTQSongMemory({.keepTempFiles = true});
    useTracks(1);
    addRun(0, kPitchG4, 3);
    EXPECT_TRUE(clefIs(calcStepClef(c.info, 0, 0, 0, 0, 0, c.heads), c.want)) << c.what;
  }
}

TEST_F(ClefChoiceSongTest, LookAheadIsBoundedAndLeavesNoDepthBehind) {
  // A long track of notes that all want the other clef: each call looks a
  // bounded way ahead, and calls in any order give the same answers.
  addRun(0, kPitchD3, 400);
  ClefInfo info{kClefTestTreble, kClefTestBass, kClefTestTreble};
  std::vector<int> firstPass;
  for (unsigned i = 0; i < 400; i += 37) firstPass.push_back(calcNextClef(info, 0, 0, 0, 0, i).kind);
  std::vector<int> secondPass;
  for (unsigned i = 0; i < 400; i += 37) secondPass.push_back(calcNextClef(info, 0, 0, 0, 0, i).kind);
  EXPECT_EQ(firstPass, secondPass);
  for (int kind : firstPass) EXPECT_EQ(kind, kClefKindBass);

  // A short run then: the same threshold as on a fresh start.
  freeTQSongMemory({.keepTempFiles = true});
  useTracks(1);
  addRun(0, kPitchD3, 7);
  addRun(0, kPitchG4, 5);
  EXPECT_TRUE(clefIs(calcNextClef(info, 0, 0, 0, 0, 0), kClefTestTreble));
}

TEST_F(ClefChoiceSongTest, LookAheadReadsOnlyTheStavesPresentNotes) {
  // The D3 run is broken up by G4s on the other stave and by G4s not heard
  // at the current sensitivity: neither keeps the treble clef.
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.flags = kTQTrackFilterAsAnalysed;
  g_TQSensitivity = 100.0f;
  addRun(0, kPitchG4, 2);
  for (int i = 0; i < 8; ++i) {
    addChord(0, {kPitchD3});
    addChord(0, {kPitchG4}, 1);
    addChord(0, {kPitchG4}).sensitivity[2] = 255;  // not heard
  }
  addRun(0, kPitchG4, 5);
  ClefInfo info{kClefTestTreble, kClefTestBass, kClefTestTreble};
  EXPECT_TRUE(clefIs(calcNextClef(info, 0, 0, 0, 0, 2), kClefTestBass));
}

// ---------------------------------------------------------------------------
// The key estimate
// ---------------------------------------------------------------------------

class ClefChoiceKeyTest : public ClefChoiceSongTest {
 protected:
  // The key estimated for every track, 99 where nothing was written.
  static std::vector<int> keysOfAllTracks(std::vector<int8_t> intervals = {}) {
    intervals.resize(kTQMaxTracks, 0);
    int8_t keys[kTQMaxTracks];
    std::memset(keys, 99, sizeof keys);
    calcKeySignature(intervals.data(), keys, false, -1.0f, -1.0f, nullptr);
    return std::vector<int>(keys, keys + kTQMaxTracks);
  }
  static int keyOfTrack0() { return keysOfAllTracks()[0]; }
};

TEST_F(ClefChoiceKeyTest, ScalesAndMelodiesGiveTheirKeys) {
  struct Case {
    const char* what;
    std::vector<uint8_t> pitches;
    int key;
  } cases[] = {
      {"C major scale", {60, 62, 64, 65, 67, 69, 71, 72}, 0},
      {"D major scale", {62, 64, 66, 67, 69, 71, 73, 74}, 2},
      {"D major melody", {62, 66, 69, 74, 73, 71, 69, 66, 64, 62, 69, 67, 66, 64, 62}, 2},
      {"F major scale", {65, 67, 69, 70, 72, 74, 76, 77}, -1},
      {"F major melody", {65, 69, 72, 70, 69, 67, 65, 70, 74, 72, 70, 69, 67, 65}, -1},
      {"F# and C# with F heavier than E: three sharps", {66, 73, 65, 65, 66, 73, 69}, 3},
      {"F# and C# with E heavier than F: two sharps", {66, 73, 64, 64, 66, 73, 69}, 2},
      {"B flat and E flat", {70, 63, 62, 65, 67, 70, 63, 72}, -2},
  };
  for (const Case& c : cases) {
    freeTQSongMemory({.keepTempFiles = true});
    useTracks(1);
    for (uint8_t p : c.pitches) addChord(0, {p});
    EXPECT_EQ(keyOfTrack0(), c.key) << c.what;
  }
}

TEST_F(ClefChoiceKeyTest, EmptySongAndTracksGiveNoAccidentals) {
  tunewrightTracks.nTracks = 0;
  int8_t keys[kTQMaxTracks] = {9, 9, 9, 9, 9};
  const int8_t intervals[kTQMaxTracks] = {};
  unsigned counts[12];
  std::memset(counts, 0xFF, sizeof counts);
  calcKeySignature(intervals, keys, true, -1.0f, -1.0f, counts);
  EXPECT_EQ(keys[0], 0);
  for (unsigned n : counts) EXPECT_EQ(n, 0u);

  useTracks(3);
  EXPECT_EQ(keysOfAllTracks(), (std::vector<int>{0, 0, 0, 99, 99}));
}

TEST_F(ClefChoiceKeyTest, EachTrackGetsTheKeyTransposedByItsInterval) {
  useTracks(3);
  addNotes(0, {65, 67, 69, 70, 72});  // F major
  addNotes(1, {65, 70, 74});
  tunewrightTracks.track[2].flags = kTQTrackAnalysedAudio;  // takes no part in the score
  addNotes(2, {66, 61, 66, 61, 66, 61});
  // One flat; written a tone up for a B flat instrument: G major.
  EXPECT_EQ(keysOfAllTracks({0, 2, 0}), (std::vector<int>{-1, 1, 99, 99, 99}));

  // The current track alone, into keys[0].
  tunewrightTracks.track[2].flags = 0;
  g_TQCurrentTrack = 2;
  int8_t keys[kTQMaxTracks] = {99, 99, 99, 99, 99};
  const int8_t intervals[kTQMaxTracks] = {0, 0, 0, 0, 0};
  calcKeySignature(intervals, keys, true, -1.0f, -1.0f, nullptr);
  EXPECT_EQ(keys[0], 2);  // F# and C# alone: two sharps
  EXPECT_EQ(keys[1], 99);
}

TEST_F(ClefChoiceKeyTest, CountsEveryPitchOfChordsButNotPercussionOrUnheardNotes) {
  addChord(0, {60, 64, 67});
  addChord(0, {62, 65, 69, 72});
  addChord(0, {70});
  // A percussive note and one below the sensitivity add nothing.
  NotesFound& drum = addChord(0, {70});
  ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&drum, 0, 1));
  drum.pitch[0].harmonicGroup->flags |= kTQGroupPercussive;
  tunewrightTracks.track[0].flags = kTQTrackFilterAsAnalysed;
  g_TQSensitivity = 100.0f;
  addChord(0, {70}).sensitivity[2] = 255;

  unsigned counts[12];
  int8_t keys[kTQMaxTracks] = {};
  const int8_t intervals[kTQMaxTracks] = {};
  calcKeySignature(intervals, keys, false, -1.0f, -1.0f, counts);
  const unsigned want[12] = {2, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0};
  for (int pc = 0; pc < 12; ++pc) EXPECT_EQ(counts[pc], want[pc]) << "pitch class " << pc;
  EXPECT_EQ(keys[0], -1);  // B flat against no B
}

TEST_F(ClefChoiceKeyTest, ReadsTheFirstFiftyNotesOrTheTimeWindow) {
  // 50 notes of C major, then B flats from 12.5 s on.
  for (int i = 0; i < 50; ++i) addChord(0, {static_cast<uint8_t>(i % 2 ? 60 : 65)});
  for (int i = 0; i < 10; ++i) addChord(0, {70});
  EXPECT_EQ(keyOfTrack0(), 0);  // no end time: the first 50 notes only

  const int8_t intervals[kTQMaxTracks] = {};
  struct Case {
    const char* what;
    float from, to;
    int key;
  } cases[] = {
      {"whole track", -1.0f, 100.0f, -1},
      {"ends before the B flats", -1.0f, 12.0f, 0},
      {"from the B flats on", 12.4f, 100.0f, -1},
      {"window before the B flats", 3.0f, 12.0f, 0},
  };
  for (const Case& c : cases) {
    int8_t keys[kTQMaxTracks] = {};
    calcKeySignature(intervals, keys, false, c.from, c.to, nullptr);
    EXPECT_EQ(keys[0], c.key) << c.what;
  }
}

TEST_F(ClefChoiceKeyTest, NotesFromTheSlicesWeighByLoudnessAndLength) {
  // Two plain B flats against A and B that came from the slices, loud and
  // half a second long: the B flats are outweighed, no key. On a track
  // without analysis values every note weighs 1 and the B flat is heard.
  addChord(0, {70});
  addChord(0, {70});
  for (uint8_t pitch : {69, 71}) {
    NotesFound& n = addChord(0, {pitch});
    n.purifiedEndTime = n.purifiedStartTime + 0.8f;
    ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&n, 0, 1));
    n.pitch[0].harmonicGroup->flags |= kTQGroupFromSlices;
    n.pitch[0].pitchAmplitude = 100;
  }
  EXPECT_EQ(keyOfTrack0(), 0);
  tunewrightTracks.track[0].flags = kTQTrackNoAnalysisValues;
  EXPECT_EQ(keyOfTrack0(), -1);
}

TEST(ClefChoiceTonic, MapsAccidentalPatterns) {
  const int pairs[][2] = {{16, 0},  {64, 10}, {72, 7},  {96, 5}, {100, 2}, {112, 0}, {120, 7},
                          {124, 4}, {60, 11}, {4, 8},   {36, 5}, {12, 1},  {76, 10}, {28, 6},
                          {24, 3},  {52, 8},  {108, 1}, {0, 3},  {44, 3}};
  for (const auto& p : pairs) EXPECT_EQ(calcTonic(static_cast<unsigned>(p[0])), p[1]) << p[0];
}

}  // namespace
