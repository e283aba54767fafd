// Tests of the score transposer: notes, the key signature and a chord
// symbol of a treble stave moved up a tone in place, and the key-signature
// check's insertion point.
#include "FileExporting/transposer.h"

#include <gtest/gtest.h>

#include "FileExporting/export_lookahead.h"
#include "FileExporting/stave_test_builder.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

using stave_test::Stave;

namespace transposer_test {

// Builds small scores in the global stave area, runs a reader over stave 1 and checks the records
// or the insertion point. SetUp makes the stave an ordinary five-line one, and TearDown empties
// the channels so that no score carries over to the next test. Marks give the offset of the next
// record added, which the checks use to find it again.
class Transposer : public ::testing::Test {
 protected:
  void SetUp() override {
    StaveNumLines[1] = 5;
    TabStave[1] = 0;
  }
  void TearDown() override { emptyAllChannels(); }
};

TEST_F(Transposer, NotesKeyAndChordSymbolMoveUpATone) {
  // Treble clef, G major, a G quarter with a sharp, a C chord symbol.
  Bytes payload(kGuitarChordPayload);
  setRelativeTextPlacement(payload.data(), 0, 7);
  GuitarChordPayloadWriter(payload.data()).setShowsText(true);
  Bytes chord = miscRecord(kMiscGuitarChord, payload, stave_test::kVersion);
  QLDocInterface::WriteGuitarChord(reinterpret_cast<char*>(chord.data()), 0, 0, 0);
  Stave s;
  // The key mark falls straight after the clef, which is also the expected insertion point.
  s.add(stave_test::clef(1)).mark("key").add(stave_test::key(true, 1)).add(stave_test::time(4, 5));
  s.mark("note").add(noteRecord(7, 0, {makeNotehead(14, 2)}));
  s.mark("chord").add(chord).add(stave_test::barline()).add(stave_test::endOfSystem()).add(stave_test::endOfScore());
  stave_test::installScore({&s});

  CTransposer transposer(CInterval(1, 0));
  // Both calls must come before TransposePart, which relies on the first block and stave they
  // leave set.
  transposer.PreOutputNewStaff({});
  transposer.SetFirstBlock(manuscriptArea[1], 1);
  // Starting from true shows that the call really stored false.
  bool missing = true;
  transposer.TransposePart(&missing);
  EXPECT_FALSE(missing);
  EXPECT_EQ(transposer.InsertionPoint(), manuscriptArea[1] + s.at["key"]) << "after the clef";

  const char* area = manuscriptArea[1];
  // G major has one sharp; a tone up adds two, making three.
  EXPECT_EQ(keyRecordCount(area + s.at["key"]), 3) << "A major";
  EXPECT_TRUE(keyRecordSharps(area + s.at["key"]));
  const uint8_t head = NoteRecord(area + s.at["note"]).head(0);
  EXPECT_EQ(noteheadStep(head), 15) << "G up a tone is A";
  EXPECT_EQ(noteheadAccidental(head), 2) << "the sharp stays written";
  // These start values differ from the expected 3, so a result left unset fails the test.
  unsigned root = 99, bass = 99, type = 99;
  QLDocInterface::ReadGuitarChord(manuscriptArea[1] + s.at["chord"], &root, &bass, &type);
  // Roots are not counted in semitones: C is 0, while D, two semitones higher, is 3.
  EXPECT_EQ(root, 3u) << "C becomes D";
  EXPECT_EQ(bass, 3u);
}

TEST_F(Transposer, CheckFindsAMissingKeyAndWhereItGoes) {
  Stave s;
  // The clef after the time signature must not replace the insertion point, and the rest ends the
  // scan before any key is found.
  s.mark("time").add(stave_test::time(4, 5)).add(stave_test::clef(1)).add(stave_test::rest()).add(stave_test::barline());
  s.add(stave_test::endOfSystem()).add(stave_test::endOfScore());
  stave_test::installScore({&s});
  CQLReaderCheckKeySig check;
  check.PreOutputNewStaff({});
  check.SetFirstBlock(manuscriptArea[1], 1);
  check.ReadScore(0);
  EXPECT_FALSE(check.HasKeySig());
  EXPECT_EQ(check.GetKeySigInsertionPoint(), manuscriptArea[1] + s.at["time"]) << "the time signature came first";
}

}  // namespace transposer_test
