// The analysis thread and a song edit reaching the rhythm entry points at
// the same time, each under its own lock (the analysis under
// TQProcessingNotesMutex, the edit under TQNotesGroupsNoiseMutex): the rhythm
// lock keeps them apart, so the stored notation ends as a single thread
// would have left it, on the tempo grid and with predicted barlines.
#include <atomic>
#include <thread>
#include <vector>

#include "rhythm/stage/stage_test_song.h"

namespace {

struct Snapshot {
  std::vector<float> barlines;
  std::vector<std::vector<int>> pieces;  // per note: value code, dots, bar of each piece

  static Snapshot take() {
    Snapshot s;
    s.barlines = StageTest::barlines();
    for (unsigned i = 0; i < StageTest::count(); ++i) {
      const TQNoteNotation& n = StageTest::note(i).notation;
      std::vector<int> p{n.noteCount, n.restCount};
      for (int k = 0; k < n.noteCount; ++k)
        p.insert(p.end(), {n.notes[k].valueCode, n.notes[k].dots, static_cast<int>(n.notes[k].barIndex)});
      s.pieces.push_back(p);
    }
    return s;
  }
  bool operator==(const Snapshot& o) const { return barlines == o.barlines && pieces == o.pieces; }
};

// Two bars of a melody in 4/4 at 120 bpm, repeated.
void melody() {
  const float pattern[] = {0, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 3.5f};
  const float lengths[] = {0.45f, 0.2f, 0.2f, 0.45f, 0.45f, 0.95f, 0.45f, 0.45f};
  for (int rep = 0; rep < 6; ++rep)
    for (int k = 0; k < 8; ++k) StageTest::addNote(rep * 4.0f + pattern[k], rep * 4.0f + pattern[k] + lengths[k]);
}

constexpr unsigned kRegular = kRhythmRegularBarlines | kRhythmScoreStartFromNotes;

TEST_F(StageTest, AnalysisAndAnEditAtOnceLeaveTheNotationOfOneThread) {
  // A track on the tempo grid, and one whose barlines the bar-length
  // predictor places (its expected lengths are process-wide too).
  const struct {
    const char* name;
    std::uint8_t flags;
    unsigned options;
  } cases[] = {{"regular grid", 0, kRegular}, {"predicted barlines", kRhythmTrackPredicted, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    track().flags = c.flags;
    melody();
    ASSERT_EQ(TQRhythm_ProcessNewNotes(0u, c.options), -1);
    const Snapshot expected = Snapshot::take();
    ASSERT_FALSE(expected.pieces.empty());
    ASSERT_FALSE(expected.barlines.empty());

    std::atomic<bool> stop{false};
    std::thread analysis([&] {
      for (int round = 0; round < 40; ++round) {
        WaitForSingleObject(TQProcessingNotesMutex, kNTWaitForever);
        TQRhythm_ProcessNewNotes(0u, c.options);
        ReleaseMutex(TQProcessingNotesMutex);
      }
      stop = true;
    });
    // The edit nudges a note and puts it back, then asks for its bar again;
    // the note ends where it began, so the notation must too.
    int edits = 0;
    while (!stop || edits < 10) {
      WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
      const unsigned i = 8 + edits % 16;
      const float start = note(i).harmonicStartTime;
      note(i).harmonicStartTime = note(i).startTime = start + 0.01f;
      TQRhythm_ProcessNoteChange(i, kRhythmNoteTiming);
      note(i).harmonicStartTime = note(i).startTime = start;
      TQRhythm_ProcessNoteChange(i, kRhythmNoteTiming);
      ReleaseMutex(TQNotesGroupsNoiseMutex);
      ++edits;
    }
    analysis.join();
    ASSERT_EQ(TQRhythm_ProcessNewNotes(0u, c.options), -1);
    EXPECT_TRUE(Snapshot::take() == expected);
  }
}

// The threaded barline search while the edit thread waits for the notes
// lock: the search reports back without the caller sleep-polling, and the
// edit runs after it.
TEST_F(StageTest, TheBarlineSearchRunsWhileAnEditWaits) {
  melody();
  std::atomic<int> searched{-2};
  std::thread analysis([&] {
    WaitForSingleObject(TQProcessingNotesMutex, kNTWaitForever);
    searched = TQRhythm_ProcessNewNotes(0u, kRhythmScoreStartFromNotes);
    ReleaseMutex(TQProcessingNotesMutex);
  });
  for (int k = 0; k < 5; ++k) TQRhythm_ProcessNoteChange(0.0f, 8.0f, kRhythmNoteTiming | kRhythmForce);
  analysis.join();
  EXPECT_GE(searched.load(), 0) << "the search reports its last barline";
  ASSERT_GT(track().nBarlines, 0u);
  for (unsigned b = 1; b < track().nBarlines; ++b) EXPECT_GT(track().barlineTime[b], track().barlineTime[b - 1]);
}

}  // namespace
