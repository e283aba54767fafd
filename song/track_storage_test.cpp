// Tests of inserting and removing tracks and of note-array growth.
#include <fstream>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "song/song_test_support.h"

namespace {

void touch(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TrackStorageTest : public SongTest {};

TEST_F(TrackStorageTest, SixthTrackIsRefused) {
  for (uint32_t t = 0; t < 5; ++t) TQAddTrack(t, {.keepFiles = true});
  EXPECT_EQ(tunewrightTracks.nTracks, 5u);
  // Position 5 equals nTracks and so passes the position check; the track limit is what refuses
  // it. Position 7 below already fails the position check.
  TQAddTrack(5, {.keepFiles = true});
  EXPECT_EQ(tunewrightTracks.nTracks, 5u);
  TQAddTrack(7, {.keepFiles = true});  // past the end
  EXPECT_EQ(tunewrightTracks.nTracks, 5u);
}

TEST_F(TrackStorageTest, NewTrackDefaultsFollowTheMetronomeState) {
  struct Case {
    uint8_t state;
    // The second track differs from the first only in state 1. State 7 is no known case and must
    // give the same flags as 0.
    uint8_t firstFlags, secondFlags;
  } cases[] = {{1, 0x08, 0x09}, {0, 0, 0}, {2, 0x01, 0x01}, {7, 0, 0}};
  for (const Case& c : cases) {
    // Empties the song so that the first track added really is the first, which the flags for
    // state 1 depend on.
    freeTQSongMemory({.keepTempFiles = true});
    g_TQMetronomeState = c.state;
    TQAddTrack(0, {.keepFiles = true});
    TQAddTrack(1, {.keepFiles = true});
    EXPECT_EQ(tunewrightTracks.track[0].flags, c.firstFlags) << "state " << int(c.state);
    EXPECT_EQ(tunewrightTracks.track[1].flags, c.secondFlags) << "state " << int(c.state);
  }
  const TunewrightTrack& t = tunewrightTracks.track[1];
  EXPECT_EQ(t.waveOwner, 1);
  EXPECT_EQ(t.nStaves, 1);
  EXPECT_EQ(t.instrumentId, kTQNoInstrumentId);
  // A high index shows that the volume is set through the array and not just in its first entry.
  EXPECT_EQ(t.instrumentState[511].playbackVolume, 0xFF);
  EXPECT_EQ(t.instrumentName[0], u'P');
}

TEST_F(TrackStorageTest, InsertingAtTheFrontRenumbersFilesAndWaveOwners) {
  TQAddTrack(0, {.keepFiles = true});
  TQAddTrack(1, {.keepFiles = true});
  // Both tracks now name owner 0, so the insertion has to correct an owner that is not the track's
  // own index too.
  tunewrightTracks.track[1].waveOwner = 0;  // track 1 plays track 0's wave
  touch(workFile(0, kTQWaveExt), "wave of 0");
  touch(workFile(1, kTQFTDataExt), "table of 1");
  TQAddTrack(0, {.keepFiles = true});
  ASSERT_EQ(tunewrightTracks.nTracks, 3u);
  // Old track 0 is now 1 and old track 1 is now 2; each file must have followed its track.
  EXPECT_EQ(contents(workFile(1, kTQWaveExt)), "wave of 0");
  EXPECT_EQ(contents(workFile(2, kTQFTDataExt)), "table of 1");
  // The file was renamed, not copied, so the new track does not inherit the old wave.
  EXPECT_FALSE(std::filesystem::exists(workFile(0, kTQWaveExt)));
  EXPECT_EQ(tunewrightTracks.track[0].waveOwner, 0);
  // Old tracks 0 and 1 both had owner 0, which became 1 when that wave's track moved up.
  EXPECT_EQ(tunewrightTracks.track[1].waveOwner, 1);
  EXPECT_EQ(tunewrightTracks.track[2].waveOwner, 1);
}

TEST_F(TrackStorageTest, RemovingAWaveOwnerLeavesItsListenersWithoutWave) {
  for (uint32_t t = 0; t < 3; ++t) TQAddTrack(t, {.keepFiles = true});
  // Owners are now 0, 0 and 2. Removing track 0 leaves the second without a wave, and the third's
  // owner drops from 2 to 1 along with its index.
  tunewrightTracks.track[1].waveOwner = 0;
  tunewrightTracks.track[2].waveOwner = 2;
  touch(workFile(2, kTQSkeletonWaveExt), "percussion of 2");
  TQRemoveTrack(0);
  ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  EXPECT_EQ(tunewrightTracks.track[0].waveOwner, kTQNoWaveOwner);
  EXPECT_EQ(tunewrightTracks.track[1].waveOwner, 1);
  EXPECT_EQ(contents(workFile(1, kTQSkeletonWaveExt)), "percussion of 2");
  TQRemoveTrack(4);  // no such track: nothing changes
  EXPECT_EQ(tunewrightTracks.nTracks, 2u);
}

TEST_F(TrackStorageTest, NoteArraysGrowAndShrinkInStepsWithAMargin) {
  TQAddTrack(0, {.keepFiles = true});
  TunewrightTrack& t = tunewrightTracks.track[0];
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(TQAddNote(0));
  EXPECT_EQ(t.nNotesAllocated, 128u);
  // Note 129 no longer fits in 128, so the array grows by one step of 128.
  ASSERT_TRUE(TQAddNote(0));
  EXPECT_EQ(t.nNotesAllocated, 256u);
  // 129 + 128 = 257 notes, one more than 256 holds, which forces the next step to 384.
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(TQAddNote(0));
  EXPECT_EQ(t.nNotes, 257u);
  EXPECT_EQ(t.nNotesAllocated, 384u);
  while (t.nNotes > 97) ASSERT_TRUE(TQRemoveNote(0));
  // A step is given back when 160 places are spare: 384 - 224 = 160. At 97 notes 256 - 97 = 159,
  // so the array has not shrunk again yet.
  EXPECT_EQ(t.nNotesAllocated, 256u);  // 384 shrank once, at 224
  // Now 256 - 96 = 160, and the second step goes.
  ASSERT_TRUE(TQRemoveNote(0));
  EXPECT_EQ(t.nNotes, 96u);
  EXPECT_EQ(t.nNotesAllocated, 128u);
  while (t.nNotes > 1) ASSERT_TRUE(TQRemoveNote(0));
  // Removing the last note frees the array itself, so a further removal has nothing to work on and
  // fails.
  ASSERT_TRUE(TQRemoveNote(0));
  EXPECT_EQ(t.notes, nullptr);
  EXPECT_EQ(t.nNotesAllocated, 0u);
  EXPECT_FALSE(TQRemoveNote(0));
  // Track 3 does not exist in this song of one track.
  EXPECT_FALSE(TQAddNote(3));
}

TEST_F(TrackStorageTest, ANoteArrayThatCannotGrowKeepsItsNotesAndSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer stops on an impossible allocation instead of failing it";
#elif defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer maps an impossible allocation and the system kills the test";
#endif
  constexpr short kMsgNoMemoryForNotes = 1021;
  // A multiple of 128 that still fits in 32 bits after one more step, so it is the allocation that
  // fails and not the arithmetic.
  constexpr uint32_t kHuge = 0x7FFFFF00u;  // notes: growing by a step asks for terabytes
  TQAddTrack(0, {.keepFiles = true});
  TunewrightTrack& t = tunewrightTracks.track[0];
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(TQAddNote(0));
    t.notes[i].startTime = static_cast<float>(i + 1);
  }
  NotesFound* const notes = t.notes;
  const uint32_t count = t.nNotes, capacity = t.nNotesAllocated;
  // Two appends to a full array that cannot grow, then one once it can.
  Alert_ClearHistory();
  bool added[2];
  uint32_t counts[2], capacities[2];
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Count equal to capacity makes the array look full, which forces growth. The real array holds
    // three notes, so the true values must be back before the notes are read again.
    t.nNotes = t.nNotesAllocated = kHuge;
    added[attempt] = TQAddNote(0);
    counts[attempt] = t.nNotes;
    capacities[attempt] = t.nNotesAllocated;
    t.nNotes = count;  // the real array again
    t.nNotesAllocated = capacity;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(added[attempt]) << attempt;
    EXPECT_EQ(counts[attempt], kHuge) << "the notes are kept";
    EXPECT_EQ(capacities[attempt], kHuge);
  }
  // The same pointer as before: a failed growth must neither move nor free the array.
  ASSERT_EQ(t.notes, notes);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(t.notes[i].startTime, static_cast<float>(i + 1)) << "note " << i;
  char16_t text[256];
  UniLoadString(hInst, kMsgNoMemoryForNotes, text, 256);
  ASSERT_EQ(Alert_History().size(), 1u) << "one alert for failures in a row";
  EXPECT_EQ(Alert_History()[0].params[0], std::u16string(text));
  // This success ends the run of failures, so the next failure raises a second alert.
  EXPECT_TRUE(TQAddNote(0));
  EXPECT_EQ(t.nNotes, 4u);
  t.nNotes = t.nNotesAllocated = kHuge;
  EXPECT_FALSE(TQAddNote(0));
  // Four, not the earlier count of three, because the append above succeeded; the capacity did not
  // have to change for it.
  t.nNotes = 4;
  t.nNotesAllocated = capacity;
  EXPECT_EQ(Alert_History().size(), 2u) << "a failure after a success is told again";
}

TEST_F(TrackStorageTest, AppendedNotesAreZeroAndSetNumLeavesSpares) {
  TQAddTrack(0, {.keepFiles = true});
  TunewrightTrack& t = tunewrightTracks.track[0];
  // Zero notes on an empty track succeeds without allocating.
  EXPECT_TRUE(TQSetNumNotes(0, 0));
  EXPECT_EQ(t.notes, nullptr);
  ASSERT_TRUE(TQSetNumNotes(0, 10));
  // Setting a count reserves 32 spare places: 10 + 32 = 42.
  EXPECT_EQ(t.nNotesAllocated, 42u);
  // Leaves a stale value in the last note. Lowering the count to 9 and appending reuses that
  // place, which must read as zero again.
  t.notes[9].startTime = 5.0f;
  ASSERT_TRUE(TQSetNumNotes(0, 9));
  ASSERT_TRUE(TQAddNote(0));
  EXPECT_EQ(t.notes[9].startTime, 0.0f);
  // Track 2 does not exist, so the call fails.
  EXPECT_FALSE(TQSetNumNotes(2, 3));
}

TEST_F(TrackStorageTest, ANoteCountThatCannotBeMetKeepsTheNotes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer stops on an impossible allocation instead of failing it";
#elif defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer maps an impossible allocation and the system kills the test";
#endif
  constexpr uint32_t kImpossibleCount = 0x7FFFFF00u;  // notes: terabytes
  TQAddTrack(0, {.keepFiles = true});
  TunewrightTrack& t = tunewrightTracks.track[0];
  ASSERT_TRUE(TQSetNumNotes(0, 5));
  // Marks each note with its own value, so that lost or shifted notes would show after the refused
  // call.
  for (uint32_t i = 0; i < 5; ++i) t.notes[i].startTime = static_cast<float>(i + 1);
  const uint32_t capacity = t.nNotesAllocated;
  Alert_ClearHistory();
  EXPECT_FALSE(TQSetNumNotes(0, kImpossibleCount));
  EXPECT_EQ(t.nNotes, 5u) << "the notes are kept";
  EXPECT_EQ(t.nNotesAllocated, capacity);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(t.notes[i].startTime, static_cast<float>(i + 1)) << "note " << i;
  EXPECT_EQ(Alert_History().size(), 1u) << "the user is told";
  // Growing from 5 to 7 must keep note 4's value and zero the added notes 5 and 6, even after the
  // earlier failure.
  EXPECT_TRUE(TQSetNumNotes(0, 7)) << "a count that fits still works";
  EXPECT_EQ(t.notes[4].startTime, 5.0f);
  EXPECT_EQ(t.notes[6].startTime, 0.0f) << "new notes are zeroed";
}

}  // namespace
