/*
 * Checks the instrument states, colours, beat weights and note allocation against a small made-up
 * song. The first group of tests builds notes or bare harmonic groups, writes candidates into them
 * by hand and compares the resulting colour channels or weights with worked values. The second
 * group swaps in its own selection array and, where notes change track, a recorder for the song's
 * track calls. Shared state such as the selection, the edit mode and the installed calls has to be
 * put back after each test, or later tests would see it.
 */
#include "instruments/instrument_states.h"

#include "instruments/instrument_calls_null.h"
#include "instruments/percussion_editing.h"
#include "instruments/test_instruments.h"

namespace {

using StatesTest = InstrumentTest;

unsigned r8(const RGBColor& c) { return GetR(c); }
unsigned g8(const RGBColor& c) { return GetG(c); }
unsigned b8(const RGBColor& c) { return GetB(c); }

TEST_F(StatesTest, InstrumentListPositions) {
  // Pairs of id and expected list position; -1 stands for an id that has no place in the list.
  const int cases[][2] = {{0, 0}, {9, 1}, {11, 2}, {6, 10}, {1, 12}, {15, -1}, {19, -1}, {600, -1}};
  for (const auto& c : cases) EXPECT_EQ(TQInstrumentPositionFromId(static_cast<uint16_t>(c[0])), c[1]) << c[0];
}

TEST_F(StatesTest, DisabledBitsIgnoreIdsBeyondTheTable) {
  EXPECT_FALSE(TQInstrumentIdDisabled(600));
  // Disabling an id outside the table must neither write anywhere nor show up in the query.
  TQDisableInstrument(600);
  EXPECT_FALSE(TQInstrumentIdDisabled(600));
  TQDisableInstrument(9);
  EXPECT_TRUE(TQInstrumentIdDisabled(9));
  TQEnableAllInstruments();
  EXPECT_FALSE(TQInstrumentIdDisabled(9));
}

// A score of 0.85 is just enough for full strength. A score of 0.1 falls to the floor of 64/255,
// which turns light pink's 255 into 64 and its 176 into 44.
TEST_F(StatesTest, ProbabilityColourScalesWithTheTopScore) {
  struct Case {
    uint16_t id;
    float score;
    unsigned r, g, b;
  } cases[] = {
      {9, 0.85f, 255, 176, 176},                        // light pink at full strength
      {11, 0.85f, 255, 64, 64},                         // light red
      {9, 0.1f, 255 * 64 / 255, 176 * 64 / 255, 44},    // scaled by Faded's red
      {0xFFFF, 0.0f, 64 * 64 / 255, 64 * 64 / 255, 16},  // no candidate: Faded, scaled
  };
  HarmonicGroup g{};
  for (const Case& c : cases) {
    g.candidates[0] = {c.id, 5, 0, c.score};
    const RGBColor colour = getNoteColourFromInstrumentProbability(&g);
    EXPECT_EQ(r8(colour), c.r) << c.id << " " << c.score;
    EXPECT_EQ(g8(colour), c.g) << c.id << " " << c.score;
    EXPECT_EQ(b8(colour), c.b) << c.id << " " << c.score;
  }
  // Disabling "Unset" lowers the floor to VeryFaded's red (32).
  TQDisableInstrument(0);
  g.candidates[0] = {9, 5, 0, 0.1f};
  // With the floor at 32/255 the red of 255 comes down to 32.
  EXPECT_EQ(r8(getNoteColourFromInstrumentProbability(&g)), 255u * 32 / 255);
  // Without a group the plain Faded colour is returned, not dimmed any further.
  EXPECT_EQ(r8(getNoteColourFromInstrumentProbability(nullptr)), 64u);
}

TEST_F(StatesTest, InstrumentColours) {
  EXPECT_EQ(r8(TQColourForInstrumentId(12)), 255u);
  EXPECT_EQ(g8(TQColourForInstrumentId(14)), 128u);
  // Id 300 has no case of its own and takes the default grey.
  EXPECT_EQ(r8(TQColourForInstrumentId(300)), 64u);
  TQDisableInstrument(12);
  EXPECT_EQ(r8(TQColourForInstrumentId(12)), 32u);
}

TEST_F(StatesTest, BeatImportanceOfNotes) {
  struct Case {
    uint16_t id;
    uint8_t sensitivity;
    float importance;
  } cases[] = {
      {20, 0, 0.0f},    {19, 0, 1.0f},      {3, 0, 0.7f},       {13, 51, 0.4f}, {100, 0, 0.5f},
      {0xFFFF, 0, 0.1f}, {0xFFFF, 51, 0.08f}, {0, 255, 0.0f},
  };
  for (const Case& c : cases) {
    NotesFound& n = madeNote(0.1f, 0.2f, kFluteSpectrum, 440);
    n.sensitivity[2] = c.sensitivity;
    n.pitch[0].harmonicGroup->candidates[0] = {c.id, 5, 0, 1.0f};
    // The note just added is the last one, hence count() - 1.
    EXPECT_NEAR(TQNoteInstrumentBeatImportance(count() - 1), c.importance, 1e-6) << c.id;
  }
  addNote(0.3f, 0.4f, 440, false);  // a note without a group (typed or imported)
  EXPECT_EQ(TQNoteInstrumentBeatImportance(count() - 1), 0.1f);
}

TEST_F(StatesTest, ResetEmptiesNotesAndSections) {
  NotesFound& n = madeNote(0.1f, 0.2f, kFluteSpectrum, 440);
  // A lower-ranked candidate is filled on purpose: a reset that cleared only the top one would
  // fail here.
  n.pitch[0].harmonicGroup->candidates[3] = {9, 5, 0, 0.5f};
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.nSkeletonSections = 1;
  t.skeletonSections[0].instrument = 19;
  t.skeletonSections[0].level = 1;
  TQResetInstrumentAllocations();
  EXPECT_EQ(n.pitch[0].harmonicGroup->candidates[3].instrumentId, 0xFFFF);
  EXPECT_EQ(t.skeletonSections[0].instrument, 0xFFFF);
  EXPECT_EQ(t.skeletonSections[0].level, 0.0f);
}

TEST_F(StatesTest, SliceColourEdges) {
  // The group covers blocks 10 to 14, so 9 and 15 are the nearest blocks outside it on either
  // side.
  HarmonicGroup* g = madeGroup(10, 5, kFluteSpectrum, 440);
  EXPECT_EQ(r8(getNoteColourFromInstrumentCharacteristicsSlice(g, 9)), 255u);
  EXPECT_EQ(r8(getNoteColourFromInstrumentCharacteristicsSlice(g, 15)), 255u);
  g->flags |= kTQGroupPercussive;
  EXPECT_EQ(r8(getNoteColourFromInstrumentCharacteristicsSlice(g, 12)), 0u);
  // The percussive flag has to go again, or the measured colour below would be black as well.
  g->flags = 0;
  const RGBColor c = getNoteColourFromInstrumentCharacteristicsSlice(g, 12);
  // Most energy in the fundamental: little share of harmonics 2 to 4.
  EXPECT_LT(b8(c), 128u);
  // This group belongs to no note, so the test releases its contents and then the group itself.
  freeHarmonicGroupMemory(g, false);
  std::free(g);
}

TEST_F(StatesTest, TimbreColourOfABlock) {
  HarmonicGroup* flute = madeGroup(10, 20, kFluteSpectrum, 523.25f);
  HarmonicGroup* clarinet = madeGroup(10, 20, kClarinetSpectrum, 523.25f);
  // Without stored timbres: "Unset" at its dimmest; outside the group faded.
  EXPECT_EQ(r8(getNoteColourFromInstrumentProbability(flute, 12)), 64u * 64 / 255);
  // The group ends before block 30, so this is the undimmed Faded, against 16 for a block inside
  // it.
  EXPECT_EQ(r8(getNoteColourFromInstrumentProbability(flute, 30)), 64u);
  EXPECT_EQ(r8(getNoteColourFromInstrumentProbability(nullptr, 12)), 64u);
  // From here on there are stored timbres to match, so the same call now has to give the colour of
  // the learnt instrument at full strength.
  teach(9, 72, kFluteSpectrum);
  teach(11, 72, kClarinetSpectrum);
  const RGBColor pink = getNoteColourFromInstrumentProbability(flute, 12);
  EXPECT_EQ(r8(pink), 255u);
  EXPECT_EQ(g8(pink), 176u);
  const RGBColor red = getNoteColourFromInstrumentProbability(clarinet, 29);  // the last block's window
  EXPECT_EQ(r8(red), 255u);
  EXPECT_EQ(g8(red), 64u);
  for (HarmonicGroup* g : {flute, clarinet}) {
    freeHarmonicGroupMemory(g, false);
    std::free(g);
  }
}

TEST_F(StatesTest, SkeletonAndNoteColours) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.instrumentState[0].playbackVolume = 0;
  EXPECT_EQ(r8(HMColourForSkeletonInstrumentId(0)), 32u) << "silent: very faded";
  // Skeleton id 0 takes its volume straight from state 0, so this one field switches the colour.
  t.instrumentState[0].playbackVolume = 100;
  EXPECT_EQ(r8(HMColourForSkeletonInstrumentId(0)), 64u) << "the colour of instrument 0";
  // 70000 does not fit in 16 bits and must not be cut down to another id.
  EXPECT_EQ(r8(HMColourForSkeletonInstrumentId(70000)), 32u);
  // A note of four equal harmonics: no deviation or decrease, spread 1.25.
  NotesFound& n = madeNote(1.0f, 1.2f, {1000, 1000, 1000, 1000}, 100.0f);
  const RGBColor c = getNoteColourFromInstrumentCharacteristicsNote(&n);
  EXPECT_EQ(r8(c), 0u);
  EXPECT_EQ(g8(c), 0u);
  EXPECT_EQ(b8(c), 5u);
  NotesFound& bare = addNote(2.0f, 2.2f, 100.0f, false);
  EXPECT_EQ(r8(getNoteColourFromInstrumentCharacteristicsNote(&bare)), 64u);
}

}  // namespace

namespace {

// Points the global selection at an array of its own, so that a test can select notes by index
// without the wave view.
class AllocationTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    previous_ = g_TQSelectedNotes;
    g_TQSelectedNotes = selection_;
    g_TQnSelectedNotes = 0;
  }
  void TearDown() override {
    g_TQSelectedNotes = previous_;
    g_TQnSelectedNotes = 0;
    g_TQEditSkeletonMode = false;
    // Frees the notes of every track after the first, since a test may leave some there; the first
    // track is not touched here. It must run before the base class's own tear-down.
    for (uint32_t tr = 1; tr < tunewrightTracks.nTracks; ++tr) {
      TunewrightTrack& t = tunewrightTracks.track[tr];
      for (uint32_t i = 0; i < t.nNotes; ++i) freeTQNoteHarmonicGroupMemory(&t.notes[i], -1, TQRemovedGroup::Freed);
      std::free(t.notes);
      t.notes = nullptr;
      t.nNotes = t.nNotesAllocated = 0;
    }
    InstrumentTest::TearDown();
  }
  // The array has room for eight notes, which is the limit for one test.
  void select(int32_t note) { selection_[g_TQnSelectedNotes++] = {note, 0}; }
  TQSelectedNote selection_[8]{};
  TQSelectedNote* previous_ = nullptr;
};

TEST_F(AllocationTest, AudioTrackNotesTakeTheInstrumentInPlace) {
  tunewrightTracks.track[0].flags |= kTQTrackAnalysedAudio;
  madeNote(0.1f, 0.3f, kFluteSpectrum, 440);
  madeNote(0.5f, 0.7f, kFluteSpectrum, 440);
  note(1).pitch[0].harmonicGroup->candidates[1] = {11, 3, 0, 0.5f};
  select(1);
  TQDisableInstrument(0xFFFF);
  // Id 0 means no instrument and is stored as 0xFFFF, but with a score of 1, which tells a
  // deliberate choice from the untouched note 0 with its score of 0.
  TQSetInstrumentAllocationsToSelection(0, -1);
  const HarmonicGroupInstrumentCandidate* c = note(1).pitch[0].harmonicGroup->candidates;
  EXPECT_EQ(c[0].instrumentId, 0xFFFF);
  EXPECT_EQ(c[0].score, 1.0f);
  EXPECT_EQ(c[1].instrumentId, 11) << "the other candidates stay";
  EXPECT_EQ(note(0).pitch[0].harmonicGroup->candidates[0].instrumentId, 0xFFFF);
  EXPECT_EQ(note(0).pitch[0].harmonicGroup->candidates[0].score, 0.0f);
  EXPECT_EQ(tunewrightTracks.nTracks, 1u) << "an audio track keeps its notes";

  // The track still holds analysed audio, so in this mode neither the candidates nor the track of
  // the note may change.
  g_TQEditSkeletonMode = true;
  TQSetInstrumentAllocationsToSelection(9, -1);
  EXPECT_EQ(c[0].instrumentId, 0xFFFF) << "skeleton editing changes no candidates";
}

// The song's track calls, recorded.
class RecordedTrackCalls final : public NullInstrumentCalls {
 public:
  // Only instrument 11 has a track, number 3; any other id makes the caller ask for a new one,
  // which is always number 2.
  int TrackWithInstrumentId(uint16_t id) override { return id == 11 ? 3 : -1; }
  int CreateTrackForInstrument(uint16_t id, uint32_t source) override {
    made.push_back({id, source});
    return 2;
  }
  bool MoveSelectedNotesToTrack(uint32_t target, bool copy, bool) override {
    moved.push_back({target, copy});
    return true;
  }
  std::vector<std::pair<uint32_t, uint32_t>> made, moved;
};

TEST_F(AllocationTest, NotesMoveToTheInstrumentsTrackMadeWhenThereIsNone) {
  RecordedTrackCalls calls;
  // Must come before the allocation, which fetches the installed calls each time it needs them.
  Instruments_InstallCalls(&calls);
  madeNote(0.1f, 0.3f, kFluteSpectrum, 440);
  madeNote(0.5f, 0.7f, kFluteSpectrum, 440);
  select(1);
  TQDisableInstrument(9);
  TQSetInstrumentAllocationsToSelection(9, -1);
  EXPECT_EQ(note(1).pitch[0].harmonicGroup->candidates[0].instrumentId, 9);
  EXPECT_FALSE(TQInstrumentIdDisabled(9)) << "the chosen instrument is enabled";
  // Instrument 9 has no track, so one is requested with track 0 as the source, and the notes are
  // then moved, not copied, to track 2.
  EXPECT_EQ(calls.made, (std::vector<std::pair<uint32_t, uint32_t>>{{9, 0}}));
  EXPECT_EQ(calls.moved, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}));
  // An instrument with a track of its own gets the notes there.
  TQSetInstrumentAllocationsToSelection(11, -1);
  // Still one: the second allocation found track 3 and asked for no new track.
  EXPECT_EQ(calls.made.size(), 1u);
  EXPECT_EQ(calls.moved.back(), (std::pair<uint32_t, uint32_t>{3, 0}));
  // The recorder is a local object, so it is taken out before it goes out of scope, and the
  // engine's own calls are put back for the tests that follow.
  Instruments_InstallCalls(nullptr);
  TQInstallEngineCalls();
}

}  // namespace
