// Tests of the voice assignment in a bar: the rules on each position, the
// splitting of marked notes, the search and its limits, and setVoices on
// the records.
#include <gtest/gtest.h>

#include "score/doc/score_channels.h"
#include "score/editor/core/bar_test_records.h"
#include "score/editor/core/voices_in_bar.h"

namespace {

using namespace bar_records;

class VoicesInBarTest : public ::testing::Test {
 protected:
  void SetUp() override { resetBarCorrection(); }
  void TearDown() override { resetBarCorrection(); }
  // Reads the bar and assigns its voices on stave 1.
  void assign(const Bytes& bar, int tsigtop = 4, int tsigbot = 5, int object = -1) {
    table.read(bar, object);
    VoiceSearchTables search;
    ASSERT_TRUE(search.ok());
    setVoicesMeat(table.rows.get(), table.counts, &table.positions, tsigtop, tsigbot, 1);
  }
  int voice(int p, int e) { return table.at(p, e).voice; }
  Table table;
};

TEST_F(VoicesInBarTest, OneVoiceOrATablatureStavePutsEverythingInVoiceZero) {
  const Bytes bar = cat({noteRec({.voice = 1, .stemDown = true}), noteRec({.sameTime = true}),
                         restRec({.voice = 3, .sameTime = true}), noteRec({.voice = 2})});
  OneVoice = true;
  assign(bar);
  EXPECT_EQ(voice(0, 0) + voice(0, 1) + voice(0, 2) + voice(1, 0), 0);
  OneVoice = false;
  TabStave[1] = 1;
  assign(bar);
  EXPECT_EQ(voice(0, 0) + voice(0, 1) + voice(0, 2) + voice(1, 0), 0);
}

TEST_F(VoicesInBarTest, ABarOfSingleEntriesIsOneVoice) {
  assign(cat({noteRec({.voice = 1, .stemDown = true}), restRec({.voice = 2}), noteRec({.voice = 3}), noteOf(5, 1)}));
  for (int p = 0; p < 4; ++p) EXPECT_EQ(voice(p, 0), 0) << p;
}

TEST_F(VoicesInBarTest, RulesOnOnePosition) {
  // Stems up and down on their own stave: voices 0 and 1, in either order.
  assign(cat({noteRec({.heads = {10}, .stemDown = true}), noteRec({.heads = {18}, .sameTime = true})}));
  EXPECT_EQ(voice(0, 0), 1);
  EXPECT_EQ(voice(0, 1), 0);

  // A rest beside a note whose stem points up goes below it, whichever
  // comes first.
  assign(cat({noteRec({}), restRec({.sameTime = true})}));
  EXPECT_EQ(voice(0, 0), 0);
  EXPECT_EQ(voice(0, 1), 1);
  assign(cat({restRec({}), noteRec({.sameTime = true})}));
  EXPECT_EQ(voice(0, 0), 1);
  EXPECT_EQ(voice(0, 1), 0);

  // Notes drawn on the staves above and below take the voice towards them.
  assign(cat({noteRec({.cross = 2}), noteRec({.sameTime = true, .stemDown = true, .cross = 1})}));
  EXPECT_EQ(voice(0, 0), 1);
  EXPECT_EQ(voice(0, 1), 0);
}

TEST_F(VoicesInBarTest, NotesWithoutStemsAreOrderedByHeight) {
  numberedBoxes(2);
  readScan.boxes[0][2] = 200;  // the first whole note is drawn lower
  readScan.boxes[0][3] = 210;
  readScan.boxes[1][2] = 100;
  readScan.boxes[1][3] = 110;
  assign(cat({noteOf(kWhole), noteRec({.value = kWhole, .sameTime = true})}), 4, 5, 0);
  EXPECT_EQ(voice(0, 0), 1);
  EXPECT_EQ(voice(0, 1), 0);
}

TEST_F(VoicesInBarTest, AMarkedNoteMovesToAPositionOfItsOwn) {
  const Bytes bar = cat(
      {noteOf(kQuarter), noteRec({.heads = {12}, .sameTime = true, .split = true}), noteOf(kHalf), noteOf(kQuarter)});
  assign(bar);
  ASSERT_EQ(table.positions, 4) << "one position more";
  EXPECT_EQ(table.counts[0], 1);
  EXPECT_EQ(table.at(1, 0).minLine, 12);

  BarBuffer buffer(bar);
  setVoices(buffer.data(), 0, buffer.length, -1, 4, 5, 1);
  const Bytes out = buffer.bar();
  EXPECT_EQ(out.size(), bar.size()) << "the bar keeps its length";
  EXPECT_EQ(out[6 + 1] & 1, 0) << "the split note no longer sounds with the one before";
}

TEST_F(VoicesInBarTest, TheSearchMovesASegmentWhenThatFillsTheBar) {
  // A half note with a quarter below it, then a quarter whose stem points
  // up although it continues the lower voice, then two halves together.
  const Bytes bar =
      cat({noteRec({.value = kHalf, .heads = {18}}), noteRec({.heads = {10}, .sameTime = true, .stemDown = true}),
           noteRec({.heads = {11}}), noteRec({.value = kHalf, .heads = {18}}),
           noteRec({.value = kHalf, .heads = {10}, .sameTime = true, .stemDown = true})});
  assign(bar);
  EXPECT_EQ(voice(1, 0), 1) << "in voice 1 both voices fill 4/4";
  int times[4];
  table.times(times);
  EXPECT_EQ(times[0], 1024);
  EXPECT_EQ(times[1], 1024);

  assign(bar, -1, -1);
  EXPECT_EQ(voice(1, 0), 0) << "without a time signature the voices already agree";
}

TEST_F(VoicesInBarTest, ASearchWithoutAPerfectResultKeepsTheRules) {
  // Two quarters together, then a quarter up and a quarter down: no
  // assignment fills 4/4, so the rules' voices stay.
  assign(cat({noteRec({.heads = {18}}), noteRec({.heads = {10}, .sameTime = true, .stemDown = true}),
              noteRec({.heads = {18}}), noteRec({.heads = {10}, .stemDown = true})}));
  EXPECT_EQ(voice(1, 0), 0);
  EXPECT_EQ(voice(2, 0), 1);
}

TEST_F(VoicesInBarTest, TheSearchIsBoundedInDepthAndCalls) {
  // Two voices at the start, then 40 single quarters: many segments.
  Bytes bar = cat({noteRec({.heads = {18}}), noteRec({.heads = {10}, .sameTime = true, .stemDown = true})});
  for (int i = 0; i < 40; ++i) bar = cat({bar, noteRec({.heads = {i % 2 ? 10 : 18}, .stemDown = i % 2 == 1})});
  assign(bar);
  // Past the budget each call returns at once; what is left of the open
  // branches (three at most per level) only counts.
  EXPECT_GT(g_nRecursionCalls, 2048);
  EXPECT_LE(g_nRecursionCalls, 2048 + 3 * kSearchTableLevels);

  VoiceSearchTables search;
  int best[kBarPositions];
  std::unique_ptr<BarTableRow[]> bestRows = allocBarTable();
  GVbestnri = bestRows.get();
  GVbestnnri = best;
  g_nRecursionCalls = 0;
  recurseVoices(table.rows.get(), table.counts, table.positions, 0, kSearchTableLevels);
  EXPECT_EQ(g_nRecursionCalls, 0) << "no 17th segment is ever searched";
  recurseVoices(table.rows.get(), table.counts, table.positions, table.positions, 0);
  EXPECT_EQ(g_nRecursionCalls, 0) << "nothing after the last position";
  GVbestnri = nullptr;
  GVbestnnri = nullptr;
}

TEST_F(VoicesInBarTest, SetVoicesWritesVoicesAndClearsTheMarkOnlyWithoutCorrection) {
  const Bytes bar = cat({noteRec({.heads = {10}, .stemDown = true, .mark = true}),
                         noteRec({.heads = {18}, .sameTime = true, .mark = true}), restRec({.value = kHalf})});
  AdvancedCorrection = true;
  BarBuffer kept(bar);
  setVoices(kept.data(), 0, kept.length, -1, 4, 5, 1);
  Bytes out = kept.bar();
  EXPECT_EQ(NoteRecord(&out[0]).voice(), 1);
  EXPECT_EQ(NoteRecord(&out[6]).voice(), 0);
  EXPECT_TRUE(NoteRecord(&out[0]).scaleFlag()) << "the mark is the rhythm correction's to clear";

  AdvancedCorrection = false;
  BarBuffer cleared(bar);
  setVoices(cleared.data(), 0, cleared.length, -1, 4, 5, 1);
  out = cleared.bar();
  EXPECT_EQ(out[1] & 2, 0);
  EXPECT_EQ(out[6 + 1] & 2, 0);
}

}  // namespace
