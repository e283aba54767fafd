// Tests of the transcription: bars of known rhythms solved, transcribed and
// written back into the notes' notation blocks (values, dots, ties, rests,
// tuplets and beams), whole-bar rests, ties over barlines, the room of the
// notation block, and voices on every stave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rhythm/solver/seams_null.h"
#include "rhythm/solver/transcription_test_track.h"

using Talvest::CTimeSig;

namespace {

// One entry as text: its value as a fraction of a whole note ("4" a quarter),
// "." per dot, "[" "=" "]" for beam start, middle and end, and "(3:2,s)" for
// a tuplet entry with its actual:normal counts and state.
std::string Entry(const TQNotationNoteDuration& e, bool rest) {
  std::string s = rest ? "r" : "";
  if (rest && e.beamOrBars > 0) return "R" + std::to_string(e.beamOrBars);
  s += std::to_string(1 << (7 - e.valueCode));
  s += std::string(e.dots, '.');
  if (!rest) {
    static const char* beams[] = {"", "[", "=", "]"};
    if (e.beamOrBars >= 0 && e.beamOrBars <= 3) s += beams[e.beamOrBars];
  }
  if (e.tupletNormal != e.tupletActual)
    s += "(" + std::to_string(e.tupletActual) + ":" + std::to_string(e.tupletNormal) + "," +
         std::to_string(e.tupletState) + ")";
  return s;
}

// A note's block as text: its rests, then "|", then its pieces joined by "~".
std::string Describe(const TQNoteNotation& b) {
  std::string s;
  for (int i = 0; i < b.restCount; ++i) s += Entry(b.rests[i], true) + " ";
  s += "|";
  for (int i = 0; i < b.noteCount; ++i) s += (i ? "~" : "") + Entry(b.notes[i], false);
  return s;
}

}  // namespace

// Each case is one 2-second bar; note times are fractions of the bar.
TEST(Transcription, KnownRhythmsBecomeTheExpectedNotes) {
  struct Note {
    double start, end;
    unsigned tuplet = 0;
  };
  struct Case {
    const char* what;
    int num, den;
    std::vector<Note> notes;
    std::vector<std::string> want;
  } cases[] = {
      {"4/4 four quarters", 4, 4, {{0, .25}, {.25, .5}, {.5, .75}, {.75, 1}}, {"|4", "|4", "|4", "|4"}},
      {"4/4 whole note", 4, 4, {{0, 1}}, {"|1"}},
      {"4/4 eighths beamed by beat",
       4,
       4,
       {{0, .125}, {.125, .25}, {.25, .375}, {.375, .5}, {.5, 1}},
       {"|8[", "|8]", "|8[", "|8]", "|2"}},
      {"4/4 dotted quarter, eighth, half", 4, 4, {{0, .375}, {.375, .5}, {.5, 1}}, {"|4.", "|8", "|2"}},
      {"4/4 half rest before a half note", 4, 4, {{.5, 1}}, {"r2 |2"}},
      {"4/4 quarter rest between quarters", 4, 4, {{0, .25}, {.5, .75}, {.75, 1}}, {"|4", "r4 |4", "|4"}},
      {"4/4 quarter on the second eighth is one quarter",
       4,
       4,
       {{0, .125}, {.125, .375}, {.375, .5}, {.5, 1}},
       {"|8", "|4", "|8", "|2"}},
      {"4/4 quarter on the fourth eighth is two tied eighths",
       4,
       4,
       {{0, .375}, {.375, .625}, {.625, 1}},
       {"|4.", "|8~8", "|4."}},
      // Beams join within each beat, also across the tie.
      {"4/4 note from the second to the seventh sixteenth",
       4,
       4,
       {{0, .125}, {.125, .4375}, {.4375, .5}, {.5, 1}},
       {"|8[", "|8]~8.[", "|16]", "|2"}},
      {"3/4 three quarters", 3, 4, {{0, 1. / 3}, {1. / 3, 2. / 3}, {2. / 3, 1}}, {"|4", "|4", "|4"}},
      {"3/4 whole bar is a dotted half", 3, 4, {{0, 1}}, {"|2."}},
      {"3/4 half and quarter", 3, 4, {{0, 2. / 3}, {2. / 3, 1}}, {"|2", "|4"}},
      {"6/8 two dotted quarters", 6, 8, {{0, .5}, {.5, 1}}, {"|4.", "|4."}},
      {"6/8 six eighths beamed in threes",
       6,
       8,
       {{0, 1. / 6}, {1. / 6, 2. / 6}, {2. / 6, .5}, {.5, 4. / 6}, {4. / 6, 5. / 6}, {5. / 6, 1}},
       {"|8[", "|8=", "|8]", "|8[", "|8=", "|8]"}},
      {"6/8 quarter and eighth", 6, 8, {{0, 2. / 6}, {2. / 6, .5}, {.5, 1}}, {"|4", "|8", "|4."}},
      {"6/8 whole bar is a dotted half", 6, 8, {{0, 1}}, {"|2."}},
      {"9/8 three dotted quarters", 9, 8, {{0, 1. / 3}, {1. / 3, 2. / 3}, {2. / 3, 1}}, {"|4.", "|4.", "|4."}},
      {"12/8 four dotted quarters", 12, 8, {{0, .25}, {.25, .5}, {.5, .75}, {.75, 1}}, {"|4.", "|4.", "|4.", "|4."}},
      {"2/4 two quarters", 2, 4, {{0, .5}, {.5, 1}}, {"|4", "|4"}},
      {"2/4 four sixteenths beamed in one beat",
       2,
       4,
       {{0, .125}, {.125, .25}, {.25, .375}, {.375, .5}, {.5, 1}},
       {"|16[", "|16=", "|16=", "|16]", "|4"}},
      {"3/4 eighths beamed by quarter",
       3,
       4,
       {{0, 1. / 6}, {1. / 6, 2. / 6}, {2. / 6, .5}, {.5, 4. / 6}, {4. / 6, 1}},
       {"|8[", "|8]", "|8[", "|8]", "|4"}},
      {"9/8 eighths then two dotted quarters",
       9,
       8,
       {{0, 1. / 9}, {1. / 9, 2. / 9}, {2. / 9, 1. / 3}, {1. / 3, 2. / 3}, {2. / 3, 1}},
       {"|8[", "|8=", "|8]", "|4.", "|4."}},
      {"12/8 eighths beamed in threes",
       12,
       8,
       {{0, 1. / 12}, {1. / 12, 2. / 12}, {2. / 12, .25}, {.25, 4. / 12}, {4. / 12, 5. / 12}, {5. / 12, .5}, {.5, 1}},
       {"|8[", "|8=", "|8]", "|8[", "|8=", "|8]", "|2."}},
      {"4/4 dotted eighth and sixteenth",
       4,
       4,
       {{0, .1875}, {.1875, .25}, {.25, .5}, {.5, 1}},
       {"|8.[", "|16]", "|4", "|2"}},
      {"4/4 slightly early and late onsets land on the beats",
       4,
       4,
       {{.002, .25}, {.248, .502}, {.499, .75}, {.752, 1}},
       {"|4", "|4", "|4", "|4"}},
      {"4/4 eighth triplet on beat 2",
       4,
       4,
       {{0, .25}, {.25, .25 + 1. / 12, 1}, {.25 + 1. / 12, .25 + 2. / 12, 1}, {.25 + 2. / 12, .5, 1}, {.5, 1}},
       {"|4", "|8[(3:2,0)", "|8=(3:2,1)", "|8](3:2,2)", "|2"}},
      {"6/8 duplet of eighths on beat 1",
       6,
       8,
       {{0, .25, 1}, {.25, .5, 1}, {.5, 1}},
       {"|8[(2:3,0)", "|8](2:3,2)", "|4."}},
      {"4/4 triplet starting with a rest",
       4,
       4,
       {{0, .25}, {.25 + 1. / 12, .25 + 2. / 12, 1}, {.25 + 2. / 12, .5, 1}, {.5, 1}},
       {"|4", "r8(3:2,0) |8[(3:2,1)", "|8](3:2,2)", "|2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTrack track(CTimeSig(c.num, c.den), 2.0f, 1);
    for (const Note& n : c.notes)
      track.Add(static_cast<float>(n.start * 2), static_cast<float>(n.end * 2)).tuplet = n.tuplet;
    ASSERT_TRUE(track.SolveAndWrite(0, 0));
    for (unsigned i = 0; i < c.want.size(); ++i) EXPECT_EQ(Describe(track.block(i)), c.want[i]) << "note " << i;
  }
}

TEST(Transcription, NoteTiedOverTheBarline) {
  // 4/4, 2-second bars: three quarters, then a half note from beat 4 of bar 0
  // to beat 1 of bar 1, then a dotted half.
  TestTrack track(CTimeSig(4, 4), 2.0f, 2);
  track.Add(0.0f, 0.5f);
  track.Add(0.5f, 1.0f);
  track.Add(1.0f, 1.5f);
  track.Add(1.5f, 2.5f);
  track.Add(2.5f, 4.0f);
  ASSERT_TRUE(track.SolveAndWrite(0, 1));
  EXPECT_EQ(Describe(track.block(3)), "|4~4");
  EXPECT_EQ(track.block(3).notes[0].barIndex, 0u);
  EXPECT_EQ(track.block(3).notes[1].barIndex, 1u);
  EXPECT_EQ(Describe(track.block(4)), "|2.");
  EXPECT_EQ(track.block(4).notes[0].barIndex, 1u);
  // The second bar no longer lists the continuation on its own.
  const IBar* bar1 = IRhythmStorage::Instance()->Bar(1);
  ASSERT_NE(bar1, nullptr);
  EXPECT_FALSE(bar1->HasTiedFirstNote(0, 0));
}

TEST(Transcription, NoteHeldOverWholeBars) {
  // A note from beat 3 of bar 0 to the middle of bar 3: bars 1 and 2 hold only
  // it, get whole-bar note pieces and no rest.
  TestTrack track(CTimeSig(4, 4), 2.0f, 4);
  track.Add(0.0f, 1.0f);
  track.Add(1.0f, 7.0f);
  track.Add(7.0f, 8.0f);
  ASSERT_TRUE(track.SolveAndWrite(0, 3));
  EXPECT_EQ(Describe(track.block(1)), "|2~1~1~2");
  std::vector<std::uint32_t> bars;
  for (int i = 0; i < track.block(1).noteCount; ++i) bars.push_back(track.block(1).notes[i].barIndex);
  EXPECT_EQ(bars, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Describe(track.block(2)), "|2");
}

TEST(Transcription, EmptyBarsBecomeOneWholeBarRest) {
  // A quarter in bar 0, nothing in bars 1 and 2, a whole note in bar 3: the
  // whole note carries the rest of bar 0 and one whole-bar rest of 2 bars.
  TestTrack track(CTimeSig(4, 4), 2.0f, 4);
  track.Add(0.0f, 0.5f);
  track.Add(6.0f, 8.0f);
  ASSERT_TRUE(track.SolveAndWrite(0, 3));
  EXPECT_EQ(Describe(track.block(1)), "r4 r2 R2 |1");
  EXPECT_EQ(track.block(1).rests[2].barIndex, 1u);
  // Rests after a voice's last note are not stored anywhere.
  EXPECT_EQ(track.block(0).restCount, 0);
}

TEST(Transcription, BarThatFitsNoGridIsStoredEmpty) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 1);
  for (int i = 0; i < 5; ++i) track.Add(0.01f * i, 0.01f * i + 0.01f);
  track.Add(0.05f, 2.0f);
  EXPECT_FALSE(track.SolveAndWrite(0, 0));
  ASSERT_EQ(IRhythmStorage::Instance()->NumBarsStored(), 1u);
  // The unsolved bar holds no note; as an empty bar of the voice it gets a
  // whole-bar rest for the voice's next note.
  EXPECT_FALSE(IRhythmStorage::Instance()->Bar(0)->HasNote(0, 0));
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(track.block(i).noteCount, 0) << i;
  EXPECT_EQ(Describe(track.block(0)), "R1 |");
}

TEST(Transcription, UnsupportedTimeSignatureIsRefused) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 1);
  track.Add(0.0f, 2.0f);
  CSolution empty;
  EXPECT_EQ(IRhythmStorage::Instance()->StoreBarInIntermediateFormat(0, CTimeSig(5, 4), empty), -1);
  EXPECT_EQ(IRhythmStorage::Instance()->NumBarsStored(), 0u);
  EXPECT_FALSE(NotationLookup::Instance()->Create(CTimeSig(7, 8), 4));
  EXPECT_FALSE(NotationLookup::Instance()->ChangeTimeSignature(CTimeSig(3, 16)));
  EXPECT_EQ(NotationLookup::Instance()->GetResolution(), 16u);  // the 4/4 tables stay
}

TEST(Transcription, VoicesOnEveryStaveHaveTheirOwnState) {
  // Two staves, two voices each; the voice slot of stave 1 voice 1 is 3.
  TestTrack track(CTimeSig(4, 4), 2.0f, 1, 2);
  track.Add(0.0f, 0.5f, 0, 0);
  track.Add(0.5f, 2.0f, 0, 0);
  track.Add(0.0f, 1.0f, 0, 1);
  track.Add(1.0f, 2.0f, 1, 0);
  track.Add(1.5f, 2.0f, 1, 1);
  ASSERT_TRUE(track.SolveAndWrite(0, 0));
  EXPECT_EQ(Describe(track.block(0)), "|4");
  EXPECT_EQ(Describe(track.block(1)), "|2.");
  EXPECT_EQ(Describe(track.block(2)), "|2");
  EXPECT_EQ(Describe(track.block(3)), "r2 |2");
  EXPECT_EQ(Describe(track.block(4)), "r2 r4 |4");

  IState state(IBarSpec(0), CTimeSig(4, 4), 16);
  EXPECT_GE(state.VoiceSlots(), 4u);
}

// The block has room for 64 pieces and 16 rests: a bar whose notation would
// need more is refused (the bar waits as pending) and nothing is written past
// the end.
TEST(Transcription, NotationBlockRoomIsNeverOverrun) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 8);
  TestNote& full = track.Add(0.5f, 1.0f);  // needs a rest and a piece in bar 0
  TQNoteNotation& block = *full.notation;
  for (int i = 0; i < 64; ++i) block.notes[i].barIndex = 7;  // pieces of a later bar fill the room
  block.noteCount = 64;
  for (int i = 0; i < 16; ++i) block.rests[i].barIndex = 7;
  block.restCount = 16;
  const TQNoteNotation before = block;
  track.SolveAndWrite(0, 0);
  EXPECT_EQ(block.noteCount, 64);
  EXPECT_EQ(block.restCount, 16);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block.notes[i].barIndex, before.notes[i].barIndex);
  EXPECT_EQ(IRhythmStorage::Instance()->PendingBars(), (std::vector<unsigned>{0}));

  // With room again the next write-back retries the pending bar.
  block.noteCount = 2;
  block.restCount = 0;
  IRhythmStorage::Instance()->UpdateTunewrightFormat({0, 0}, 0);
  EXPECT_TRUE(IRhythmStorage::Instance()->PendingBars().empty());
  EXPECT_EQ(block.noteCount, 3);
  EXPECT_EQ(block.notes[0].barIndex, 0u);  // the new piece stands before the later bar's
  EXPECT_EQ(block.restCount, 1);
}

TEST(Transcription, DamagedCountsAreHeldToTheBlock) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 2);
  TestNote& n = track.Add(0.0f, 2.0f);
  n.notation->noteCount = 1000;  // as a damaged record might hold
  n.notation->restCount = 500;
  for (auto& e : n.notation->notes) e.barIndex = 1;
  for (auto& e : n.notation->rests) e.barIndex = 1;
  IRhythmStorage::Instance()->clearTqNotes({0, 0}, {1, 1}, 0);
  EXPECT_EQ(n.notation->noteCount, 0);
  EXPECT_EQ(n.notation->restCount, 0);
  // Rebuilding the store from a damaged block reads no more than the block.
  n.notation->noteCount = 1000;
  IRhythmStorage::Instance()->CreateIntermediateFormatFromTQArray();
  EXPECT_EQ(IRhythmStorage::Instance()->Bar(1)->List().GetSize(), 64u);
}

TEST(Transcription, ClearingBarsSplitsAWholeBarRest) {
  // A whole-bar rest covering bars 2 to 7 keeps bar 2 and bars 6 and 7 when
  // bars 3 to 5 are rewritten.
  TestTrack track(CTimeSig(4, 4), 2.0f, 10);
  TestNote& n = track.Add(16.0f, 18.0f);
  TQNoteNotation& b = *n.notation;
  b.restCount = 1;
  b.rests[0].barIndex = 2;
  b.rests[0].beamOrBars = 6;
  b.noteCount = 2;
  b.notes[0].barIndex = 1;
  b.notes[1].barIndex = 4;
  IRhythmStorage::Instance()->clearTqNotes({0, 0}, {3, 5}, 0);
  ASSERT_EQ(b.restCount, 2);
  EXPECT_EQ(b.rests[0].barIndex, 2u);
  EXPECT_EQ(b.rests[0].beamOrBars, 1);
  EXPECT_EQ(b.rests[1].barIndex, 6u);
  EXPECT_EQ(b.rests[1].beamOrBars, 2);
  ASSERT_EQ(b.noteCount, 1);
  EXPECT_EQ(b.notes[0].barIndex, 1u);
}

TEST(Transcription, ChordBaseHandsItsPiecesToItsMembers) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 1);
  TestNote& base = track.Add(0.0f, 1.0f);
  base.chordBase = 0;
  TestNote& member = track.Add(0.0f, 1.0f);
  member.chordBase = 0;
  member.notation->restCount = -1;
  track.Add(1.0f, 2.0f);
  ASSERT_TRUE(track.SolveAndWrite(0, 0));
  EXPECT_EQ(Describe(track.block(0)), "|2");
  EXPECT_EQ(track.block(1).noteCount, 1);
  EXPECT_EQ(track.block(1).notes[0].valueCode, kTQValueHalf);
  EXPECT_EQ(track.block(1).restCount, -1);
}

TEST(Transcription, RebuildingFromStoredNotationKeepsTheBlocks) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 2);
  track.Add(0.5f, 1.0f);
  track.Add(1.0f, 1.25f);
  track.Add(1.25f, 3.0f);
  ASSERT_TRUE(track.SolveAndWrite(0, 1));
  const std::string a = Describe(track.block(0)), b = Describe(track.block(1)), c = Describe(track.block(2));
  IRhythmStorage::Instance()->CreateIntermediateFormatFromTQArray();
  IRhythmStorage::Instance()->UpdateTunewrightFormat({0, 1}, 0);
  EXPECT_EQ(Describe(track.block(0)), a);
  EXPECT_EQ(Describe(track.block(1)), b);
  EXPECT_EQ(Describe(track.block(2)), c);
}

TEST(Transcription, NoteLongerThanTheBlockHoldsIsRefused) {
  // Held from beat 3 of bar 0 over 70 bars: one piece per bar would need more
  // than 64 pieces, so the note is refused whole rather than cut or overrun.
  const unsigned bars = 72;
  TestTrack track(CTimeSig(4, 4), 2.0f, bars);
  track.Add(0.0f, 1.0f);
  TestNote& held = track.Add(1.0f, 2.0f * 70 + 1.0f);
  ASSERT_TRUE(track.SolveAndWrite(0, bars - 1));
  EXPECT_EQ(held.notation->noteCount, 0);
  const auto& pending = IRhythmStorage::Instance()->PendingBars();
  EXPECT_NE(std::find(pending.begin(), pending.end(), 0u), pending.end());
  EXPECT_EQ(Describe(track.block(0)), "|2");
}

TEST(Transcription, WriteBackMergesAdjacentWholeBarRests) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 6);
  TestNote& n = track.Add(10.0f, 12.0f);  // bar 5
  TQNoteNotation& b = *n.notation;
  b.restCount = 2;
  b.rests[0].barIndex = 2;
  b.rests[0].beamOrBars = 1;
  b.rests[1].barIndex = 3;
  b.rests[1].beamOrBars = 1;
  ASSERT_TRUE(track.Solve(5));
  // Stored under its own index even though bars 0 to 4 never were.
  EXPECT_NE(IRhythmStorage::Instance()->Bar(5), nullptr);
  EXPECT_EQ(IRhythmStorage::Instance()->Bar(0), nullptr);
  IRhythmStorage::Instance()->UpdateTunewrightFormat({5, 5}, 0);
  EXPECT_EQ(Describe(b), "R2 |1");
  EXPECT_EQ(b.rests[0].barIndex, 2u);
}

TEST(Transcription, OneNotePerVoiceAllowsOnlyChordMembersTogether) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 1);
  track.Add(0.0f, 1.0f, 0, 0).chordBase = 0;
  TestNote& member = track.Add(0.0f, 1.0f, 0, 0);
  member.chordBase = 0;
  member.notation->restCount = -1;
  track.Add(0.0f, 1.0f, 0, 1);
  track.Add(0.5f, 1.0f, 0, 0);

  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 2.0);
  auto regionOf = [&](std::vector<unsigned> indices, std::list<CNote>& notes) {
    for (unsigned i : indices) notes.emplace_back(track.note(i).start, track.note(i).end, i, 0);
    return CAssignedRegion(CEventList(notes, bar), &tree, bar);
  };
  std::list<CNote> a, b;
  EXPECT_TRUE(regionOf({0, 1, 2}, a).onlyOneNotePerVoice());
  EXPECT_FALSE(regionOf({0, 2, 3}, b).onlyOneNotePerVoice());
}

TEST(Transcription, PairingStartsWithEnds) {
  TestTrack track(CTimeSig(4, 4), 2.0f, 1);
  track.Add(0.0f, 1.0f);
  track.Add(1.0f, 2.0f);
  const ITuplet plain(0, {0.0, 2.0}, 16);
  ITupletNotation notation(16);
  notation.AddEvent(IEvent({0.0f, 1}, {0, 0}, IPosition(0, 8), plain, 0), plain);
  // An end without its start outside tuplets is dropped; the pending start stays.
  notation.AddEvent(IEvent({2.0f, 0}, {0, 1}, IPosition(8, 8), plain, 0), plain);
  EXPECT_TRUE(notation.Empty());
  EXPECT_FALSE(notation.IsComplete());
  // The end of the bar closes the pending note with a tie onward.
  notation.Finalise(IPosition(16, 0));
  EXPECT_TRUE(notation.IsComplete());
  std::vector<INotation*> made;
  notation.AddNotationTo(made);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->GetLogicalPosition(), IPosition(0, 16));
  EXPECT_TRUE(made[0]->IsStartTie());
  EXPECT_FALSE(made[0]->IsEndTie());
  delete made[0];

  const IEvent none;
  EXPECT_EQ(none.GetAbsoluteTime(), -1.0f);
  const IEvent copy(none);
  EXPECT_EQ(copy.GetAbsoluteTime(), 0.0f);
}

// Without a track of its own a test program's solver sees an empty track; a
// program in which the rhythm stage installed no track stops at the first
// query, naming the interface.
TEST(TranscriptionTrackDeathTest, EmptyInTestsAndAStopWithoutTheRhythmStage) {
  EXPECT_EQ(RhythmTrack_NumNotes(), 0u);
  EXPECT_EQ(RhythmTrack_NumBarlines(), 0u);
  EXPECT_EQ(RhythmTrack_BarStartTime(0), 0.0);
  EXPECT_EQ(RhythmTrack_Current().RecalculateFixedBar(0), -1);
  EXPECT_DEATH(
      {
        RhythmTrack_InstallEmpty(nullptr);  // as in the program before start-up
        RhythmTrack_NumNotes();
      },
      "IRhythmTrack was called before the layer above installed it");
}
