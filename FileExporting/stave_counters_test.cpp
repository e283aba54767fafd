// Tests of the divisions and drum-sound counters over whole stave channels.
#include "FileExporting/stave_counters.h"

#include <gtest/gtest.h>

#include <vector>

#include "FileExporting/export_lookahead.h"
#include "FileExporting/stave_test_builder.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

using stave_test::Stave;

namespace stave_counters_test {

// Duration codes rise by doubling up to the whole note at 7, so 5 is a quarter and 4 an eighth.
// The step counts from the bottom line, 0 being a head on that line.
Bytes Note(int code, int dots = 0, int step = 0) {
  Bytes r(kNoteHeaderBytes + 1);
  const NoteRecordWriter note(r.data());
  note.setHeadCount(1);
  note.setDurationCode(code);
  note.setDots(dots);
  note.setHead(0, makeNotehead(step + kNoteheadBottomLine, 0));
  return r;
}
// Unit code 4 gives 1 << 4 = 16, an eighth in 128ths, so the group spans 32, one quarter.
Bytes Triplet(int unitCode) {
  // Three notes in the time of two of the unit, over 2 units of 128ths.
  const int unit128 = 1 << (unitCode);
  Bytes r = groupRecord(kGroupTuplet, 2 * unit128, 0);
  const GroupRecordWriter tuplet(r.data());
  tuplet.setTupletCount(3);
  tuplet.setTupletUnit(unit128);
  return r;
}
Bytes WholeRest() {
  Bytes r{kBlockRest, 0};
  RestRecordWriter(r.data()).setDurationCode(7);
  return r;
}

class StaveCounters : public ::testing::Test {
 protected:
  // These arrays are global and tests change them, so channel 1 is made a five-line stave without
  // tablature before each test.
  void SetUp() override {
    LookAhead_InstallReaders(&ExportLookAheadReaders());
    StaveNumLines[1] = 5;
    TabStave[1] = 0;
    StaveInstrument[1][0] = 0;
  }
  void TearDown() override {
    LookAhead_InstallReaders(nullptr);
    emptyAllChannels();
  }
  // The given records form the first bar. A second page with a whole rest follows, so the
  // calculator has to read on past the end of a staff and a page to finish.
  int Divisions(std::vector<Bytes> records) {
    Stave s;
    for (const Bytes& r : records) s.add(r);
    s.add(stave_test::barline()).add(stave_test::endOfSystem()).add(stave_test::endOfPage());
    s.add(WholeRest()).add(stave_test::barline()).add(stave_test::endOfSystem());
    s.add(stave_test::endOfScore());
    stave_test::installScore({&s});
    // The reader needs its staff prepared and its start set before GetDivisions, which begins
    // reading at once.
    CQLReaderDivisionsCalculator calc;
    calc.PreOutputNewStaff({});
    calc.SetFirstBlock(manuscriptArea[1], 1);
    return calc.GetDivisions();
  }
};

TEST_F(StaveCounters, DivisionsAreTheLeastCommonMultipleOverAQuarter) {
  EXPECT_EQ(Divisions({Note(7)}), 1) << "whole notes";
  EXPECT_EQ(Divisions({Note(5), Note(4), Note(4), Note(6)}), 2) << "quarters and eighths";
  // Quarters, eighths and eighth triplets: 1/4, 1/8 and 1/12 need 6.
  EXPECT_EQ(Divisions({Note(5), Note(4), Note(4), Triplet(4), Note(4), Note(4), Note(4), Note(5)}), 6);
  // A dotted eighth is 3/16, so the common denominator is 16 and 16 / 4 gives 4.
  EXPECT_EQ(Divisions({Note(4, 1), Note(3), Note(6), Note(5)}), 4) << "dotted eighth";
  // A bar holding only an eighth is padded: eighth, then rests.
  EXPECT_EQ(Divisions({Note(4)}), 2);
}

TEST_F(StaveCounters, DrumSoundsNumberedByPosition) {
  StaveNumLines[1] = 1;
  Stave s;
  s.add(Note(5, 0, 3)).add(Note(5, 0, -2)).add(Note(5, 0, 3)).add(Note(5)).add(stave_test::barline());
  s.add(stave_test::endOfSystem()).add(stave_test::endOfScore());
  stave_test::installScore({&s});
  StaveNumLines[1] = 1;
  bool used[32];
  int sound[32];
  CQLReaderDrumSoundEnumerator drums;
  drums.PreOutputNewStaff({});
  drums.SetFirstBlock(manuscriptArea[1], 1);
  drums.GetDrumInfo(used, sound);
  for (int p = 0; p < 32; ++p) {
    // Reading adds 12 to the pitch, so steps -2, 0 and 3 land on 10, 12 and 15. Step 3 comes first
    // and twice, yet gets the single number 3, because GetDrumInfo renumbers from the lowest
    // position once the reading is done.
    const int expected = p == 10 ? 1 : p == 12 ? 2 : p == 15 ? 3 : -1;
    EXPECT_EQ(sound[p], expected) << p;
    EXPECT_EQ(used[p], expected > 0) << p;
  }

  // With four lines or more only a percussion program makes a drum stave, so the same notes are
  // now refused.
  StaveNumLines[1] = 5;
  CQLReaderDrumSoundEnumerator notDrums;
  notDrums.PreOutputNewStaff({});
  notDrums.SetFirstBlock(manuscriptArea[1], 1);
  EXPECT_THROW(notDrums.GetDrumInfo(used, sound), CNiffWriterError);
}

}  // namespace stave_counters_test
