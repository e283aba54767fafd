// Tests of the timed split and join of notes: where the parts start and
// end, which notes the handed-in measure sets, the notes after the edit
// keeping their records, and the cuts refused without a change.
#include "harmonics/note_cuts.h"

#include <vector>

#include "song/test_song.h"

namespace {

using NoteCuts = SongEditTest;

HarmonicGroup* cutGroupOf(uint32_t i) { return tunewrightTracks.track[0].notes[i].pitch[0].harmonicGroup; }

// The harmonic start of every note the measure was handed, in order.
std::vector<float> g_cutMeasured;
void recordCutMeasure(NotesFound* note, int pitch) {
  if (pitch == 0) g_cutMeasured.push_back(note->harmonicStartTime);
}

TEST_F(NoteCuts, ATimedSplitCutsWhereAskedOrRefusesAndMeasuresEachPart) {
  struct Case {
    const char* shows;
    uint32_t note;
    std::vector<double> cuts;
    int made;                   // parts added, -1 refused
    std::vector<float> starts;  // the track's note starts afterwards
  };
  const Case cases[] = {
      {"one cut in the middle", 0, {1.3}, 1, {1.0f, 1.3f, 2.0f}},
      {"a cut off the block grid is aligned to it", 0, {1.3 + 0.4 * kBlock}, 1, {1.0f, 1.3f, 2.0f}},
      {"two cuts, parts in time order", 0, {1.2, 1.4}, 2, {1.0f, 1.2f, 1.4f, 2.0f}},
      {"the last note", 1, {2.25}, 1, {1.0f, 2.0f, 2.25f}},
      {"a cut half a block after the start", 0, {1.0 + 0.5 * kBlock}, -1, {1.0f, 2.0f}},
      {"a cut half a block before the end", 0, {1.6 - 0.5 * kBlock}, -1, {1.0f, 2.0f}},
      {"one good and one bad cut change nothing", 0, {1.3, 1.7}, -1, {1.0f, 2.0f}},
      {"no such note", 2, {1.3}, -1, {1.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    TearDown();
    SetUp();
    addNote(1.0f, 1.6f, 220.0f);
    addNote(2.0f, 2.5f, 330.0f);
    HarmonicGroup* later = cutGroupOf(1);
    g_cutMeasured.clear();
    EXPECT_EQ(TQSplitNoteAtTimes(c.note, c.cuts, recordCutMeasure), c.made);
    ASSERT_EQ(count(), c.starts.size());
    for (uint32_t i = 0; i < count(); ++i) EXPECT_NEAR(note(i).harmonicStartTime, c.starts[i], 1e-4) << i;
    if (c.made < 0) {
      EXPECT_TRUE(g_cutMeasured.empty()) << "nothing measured";
      EXPECT_NEAR(note(0).harmonicEndTime, 1.6, 1e-6);
      continue;
    }
    // Each part ends where the next begins, the first and last keep the
    // note's ends, and every part is measured.
    const uint32_t first = c.note, last = c.note + static_cast<uint32_t>(c.made);
    for (uint32_t i = first; i < last; ++i)
      EXPECT_NEAR(note(i).harmonicEndTime, note(i + 1).harmonicStartTime, 1e-6) << i;
    EXPECT_EQ(g_cutMeasured.size(), static_cast<size_t>(c.made) + 1);
    for (uint32_t i = first; i <= last; ++i) {
      ASSERT_NE(cutGroupOf(i), nullptr) << i;
      if (i > first) {
        EXPECT_NE(cutGroupOf(i), cutGroupOf(i - 1)) << "part " << i << " has a group of its own";
      }
    }
    if (c.note == 0) {
      EXPECT_EQ(cutGroupOf(count() - 1), later) << "the note after keeps its group";
    }
  }
}

TEST_F(NoteCuts, APartCarriesItsSliceOfTheGroup) {
  addNote(1.0f, 1.8f, 100.0f);
  for (int b = 0; b < 80; ++b) cutGroupOf(0)->harmonics[0]->amplitudes[b] = static_cast<uint16_t>(b + 1);
  cutGroupOf(0)->candidates[0].instrumentId = 12;
  ASSERT_EQ(TQSplitNoteAtTimes(0, {1.5}, recordCutMeasure), 1);
  HarmonicGroup* before = cutGroupOf(0);
  HarmonicGroup* after = cutGroupOf(1);
  EXPECT_EQ(before->endBlock - before->startBlock, 50);
  EXPECT_EQ(after->endBlock - after->startBlock, 30);
  EXPECT_EQ(before->harmonics[0]->amplitudes[49], 50);
  EXPECT_EQ(after->harmonics[0]->amplitudes[0], 51) << "the second part starts at the cut";
  EXPECT_EQ(after->candidates[0].instrumentId, 12) << "the part keeps the instrument candidates";
  EXPECT_EQ(note(1).purifiedStartTime, -1.0f);
}

TEST_F(NoteCuts, AJoinTakesTheLaterNotesSoundAndMeasuresTheJoinedNote) {
  addNote(1.0f, 1.2f, 100.0f);
  addNote(1.3f, 1.5f, 101.0f);
  addNote(2.0f, 2.5f, 330.0f);
  HarmonicGroup* last = cutGroupOf(2);
  cutGroupOf(1)->harmonics[0]->amplitudes[3] = 555;
  g_cutMeasured.clear();
  TQJoinNoteOnto(0, 1, recordCutMeasure);
  ASSERT_EQ(count(), 2u);
  EXPECT_NEAR(note(0).harmonicEndTime, 1.5, 1e-6);
  EXPECT_NEAR(note(0).endTime, 1.5, 1e-6);
  ASSERT_EQ(g_cutMeasured.size(), 1u);
  EXPECT_NEAR(g_cutMeasured[0], 1.0, 1e-6) << "the joined note is measured";
  HarmonicGroup* g = cutGroupOf(0);
  ASSERT_EQ(g->endBlock, 50);
  EXPECT_EQ(g->harmonics[0]->amplitudes[25], 0) << "the gap is silent";
  EXPECT_EQ(g->harmonics[0]->amplitudes[33], 555) << "the later note's blocks follow";
  EXPECT_EQ(cutGroupOf(1), last) << "the note after moves down with its group";

  // A join onto a later note, or past the list, changes nothing.
  TQJoinNoteOnto(1, 0, recordCutMeasure);
  TQJoinNoteOnto(0, 5, recordCutMeasure);
  EXPECT_EQ(count(), 2u);
  EXPECT_EQ(g_cutMeasured.size(), 1u);
}

}  // namespace
