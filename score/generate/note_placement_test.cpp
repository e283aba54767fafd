// Tests of note placement: head widths and the room after a note, the 2 mm
// a head keeps from the previous step, accidentals within a bar, ties
// between the pieces of a split note, tuplet marks, a full note list, and
// the members of a chord that name it only by its first note's index.
#include "score/generate/note_placement.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FileExporting/key_accidentals.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/stave_groups.h"
#include "score/generate/layout_test_song.h"

namespace {

class NotePlacementTest : public LayoutSongTest {
 protected:
  void SetUp() override {
    LayoutSongTest::SetUp();
    UpdateAccidentals(table_, 0, 0, 1);
  }
  void TearDown() override {
    g_Rescoring = false;
    LayoutSongTest::TearDown();
  }

  // Places piece `piece` of note `index` at x on stave slot 0; the x after
  // and the right edge come back through x and edge.
  int place(unsigned index, unsigned piece, double* x, double* edge, bool render, double previousHeads = 0) {
    double heads = 0;
    short above = 0, below = 0;
    LayoutVariables& s = *state_;
    const PlacementStave where{&lists_.staves[0], 0, table_, Clef{2, 0}, track().keySignature, 0, false};
    const VoiceOpenMarks marks{s.slurOpen[0][0],       s.slurUnits[0][0], s.slurFirstNote[0][0],
                               s.slurAttachment[0][0], &s.tieOpen[0][0],  &s.tieFirstNote[0][0]};
    return addQuilloraNote(render ? &lists_.objects : nullptr, where, PlacedPiece{0, index, piece},
                           VoicePlace{x, edge, previousHeads, &heads, &above, &below}, marks, 1.0, 300,
                           render ? PlacementPass::Render : PlacementPass::Measure);
  }

  short table_[32] = {};
};

TQNotationNoteDuration placementPiece(int code, int dots, int beam, int stem) {
  TQNotationNoteDuration e = layoutEntry(code, dots);
  e.beamOrBars = beam;
  e.stemDirection = static_cast<uint8_t>(stem);
  return e;
}

// A kept note record of one head: a beamed grace note, at a line.
std::vector<unsigned char> placementGraceRecord(int line) {
  return {4 | (1 << 3), 5 << 2, 0, 0x80, 0x44, static_cast<unsigned char>(line)};
}

TEST_F(NotePlacementTest, HeadsAndTheRoomAfterThem) {
  std::vector<unsigned char> grace = placementGraceRecord(10);
  const struct {
    const char* name;
    std::function<void()> song;  // note 0 is placed; a later note follows unless the case says
    double head, room;           // mm: the right edge less x, the x after less the right edge
  } cases[] = {
      {"a quarter", [] { addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)}); }, 3.25, 2.0},
      {"a chord with a second puts heads on both sides of the stem",
       [] {
         addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)});
         addScored(0, 0.5f, 62, {placementPiece(5, 0, 0, 0)}, {}, 0, 0, 0);
       },
       5.55, 2.0},
      {"a chord of a third does not",
       [] {
         addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)});
         addScored(0, 0.5f, 64, {placementPiece(5, 0, 0, 0)}, {}, 0, 0, 0);
       },
       3.25, 2.0},
      {"one note of two pitches a second apart",
       [] {
         NotesFound& n = addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)});
         n.nPitches = 2;
         n.pitch[1].midiPitch = 62;
       },
       5.55, 2.0},
      {"a dotted eighth, stem up, unbeamed: its flag's 2 mm over its dot's 1.75",
       [] { addScored(0, 0.375f, 60, {placementPiece(4, 1, 0, 0)}); }, 5.25, 0.0},
      {"a beamed eighth has no flag", [] { addScored(0, 0.25f, 60, {placementPiece(4, 0, 1, 0)}); }, 3.25, 1.0},
      {"a dotted quarter makes room for its dot", [] { addScored(0, 0.75f, 60, {placementPiece(5, 1, 0, 0)}); }, 5.0,
       1.25},
      {"the first of two tied pieces makes room for the tie",
       [] {
         addScored(0, 1.5f, 60, {placementPiece(6, 0, 0, 0), placementPiece(5, 0, 0, 0)});
       },
       8.25, 0.0},
      {"a grace note of a rescored score",
       [&] {
         g_Rescoring = true;
         TQNotationNoteDuration p = placementPiece(4, 0, 1, 0);
         p.attachedRecords = grace.data();
         p.attachedLength = static_cast<uint32_t>(grace.size());
         addScored(0, 0.25f, 60, {p});
       },
       2.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.song();
    addScored(2.0f, 2.5f, 67, {placementPiece(5, 0, 0, 0)});
    double x = 10, edge = 0;
    EXPECT_EQ(place(0, 0, &x, &edge, false), 1);
    EXPECT_NEAR(edge - 10, c.head, 1e-9);
    EXPECT_NEAR(x - edge, c.room, 1e-9);
  }
}

TEST_F(NotePlacementTest, AHeadKeepsTwoMillimetresFromThePreviousStep) {
  addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)});
  double x = 10, edge = 0;
  place(0, 0, &x, &edge, false, 9.0);
  EXPECT_DOUBLE_EQ(edge, 11.0 + 3.25) << "moved from 10 to 11";
  x = 10;
  place(0, 0, &x, &edge, false, 7.0);
  EXPECT_DOUBLE_EQ(edge, 10.0 + 3.25) << "already clear";
}

TEST_F(NotePlacementTest, TheVoicesLastNoteLeavesThreeMillimetresMore) {
  addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)});
  addScored(0.5f, 1.0f, 62, {placementPiece(5, 0, 0, 0)});
  NotesFound& filler = addScored(2.0f, 2.1f, 62, {});
  filler.notation.noteCount = -1;  // a filler note at the score's end
  double x = 10, edge = 0;
  place(0, 0, &x, &edge, false);
  EXPECT_DOUBLE_EQ(x - edge, 2.0);
  x = 10;
  place(1, 0, &x, &edge, false);
  EXPECT_DOUBLE_EQ(x - edge, 2.0 + 3.0) << "only a filler note follows";
}

TEST_F(NotePlacementTest, AnAccidentalHoldsForTheRestOfTheBar) {
  addScored(0, 0.5f, 66, {placementPiece(5, 0, 0, 0)});  // F sharp
  addScored(0.5f, 1.0f, 66, {placementPiece(5, 0, 0, 0)});
  addScored(1.0f, 1.5f, 65, {placementPiece(5, 0, 0, 0)});  // F natural
  addScored(2.0f, 2.5f, 66, {placementPiece(5, 0, 0, 0)});
  auto accidentalOf = [&](unsigned index) {
    double x = 10, edge = 0;
    const int32_t at = lists_.nNotes;
    place(index, 0, &x, &edge, true);
    const ::note& n = lists_.notes[at];
    return n.nAttached ? n.attached[0].kind : 0;
  };
  EXPECT_EQ(accidentalOf(0), 129) << "a sharp";
  EXPECT_EQ(accidentalOf(1), 0) << "the second F sharp of the bar";
  EXPECT_EQ(accidentalOf(2), 128) << "a natural cancels it";
  UpdateAccidentals(table_, 0, 0, 1);  // the barline
  EXPECT_EQ(accidentalOf(3), 129) << "after the barline again";
  EXPECT_EQ(lists_.notes[0].line, 13);
}

// In five flats B is spelt C flat; struck with C it would sit on C's line,
// where one head's sign would misname the other and the C after it in the
// bar. The B is spelt B natural a line lower, and the later C needs no sign.
TEST_F(NotePlacementTest, TwoHeadsOfAChordNeverShareALine) {
  track().keySignature = -5;
  UpdateAccidentals(table_, 0, 5, 1);
  addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)});
  addScored(0, 0.5f, 59, {placementPiece(5, 0, 0, 0)}, {}, 0, 0, 0);
  addScored(1.0f, 1.5f, 60, {placementPiece(5, 0, 0, 0)});
  double x = 10, edge = 0;
  place(0, 0, &x, &edge, true);
  ASSERT_EQ(lists_.nNotes, 2);
  const ::note& c = lists_.notes[lists_.notes[0].line > lists_.notes[1].line ? 0 : 1];
  const ::note& b = lists_.notes[lists_.notes[0].line > lists_.notes[1].line ? 1 : 0];
  EXPECT_EQ(c.line, 10) << "C4";
  EXPECT_EQ(b.line, 9) << "B3 a line under it";
  EXPECT_EQ(c.nAttached, 0) << "C needs no sign in five flats";
  ASSERT_EQ(b.nAttached, 1);
  EXPECT_EQ(b.attached[0].kind, 128) << "a natural cancels the key's B flat";
  x = 30;
  place(2, 0, &x, &edge, true);
  ASSERT_EQ(lists_.nNotes, 3);
  EXPECT_EQ(lists_.notes[2].line, 10);
  EXPECT_EQ(lists_.notes[2].nAttached, 0) << "the later C is still C";
}

TEST_F(NotePlacementTest, ASplitNoteIsTiedFromPieceToPieceInEitherVoice) {
  for (uint8_t voice : {0, 1}) {
    SCOPED_TRACE(voice);
    TearDown();
    SetUp();
    useSlots({2});
    addScored(0, 1.5f, 67, {placementPiece(6, 0, 0, 0), placementPiece(5, 0, 0, 0)}, {}, 0, voice);
    addScored(2.0f, 2.5f, 67, {placementPiece(5, 0, 0, 0)}, {}, 0, voice);
    double x = 10, edge = 0;
    place(0, 0, &x, &edge, true);
    ASSERT_EQ(lists_.nNotes, 1);
    ASSERT_EQ(lists_.nSlurties, 1);
    const ::note& first = lists_.notes[0];
    ASSERT_EQ(first.nAttached, 1);
    EXPECT_EQ(first.attached[0].kind, 164);
    const slurtie& tie = lists_.slurties[0];
    EXPECT_EQ(tie.left, first.right);
    EXPECT_NEAR(tie.right - tie.left, layoutLengthToPixels(3.0), 1.0) << "a 3 mm stub";
    EXPECT_EQ(tie.number, 64);
    place(0, 1, &x, &edge, true);
    ASSERT_EQ(lists_.nNotes, 2);
    const ::note& second = lists_.notes[1];
    EXPECT_EQ(lists_.nSlurties, 1) << "the stub is completed, not doubled";
    EXPECT_EQ(tie.right, second.left);
    ASSERT_EQ(second.nAttached, 1);
    EXPECT_EQ(second.attached[0].kind, 167);
    EXPECT_EQ(second.attached[0].ref, 0);
  }
}

TEST_F(NotePlacementTest, TheFirstNoteOfATupletCarriesItsMark) {
  TQNotationNoteDuration p = placementPiece(4, 0, 1, 0);
  p.tupletNormal = 2;
  p.tupletActual = 3;
  p.tupletUnitCode = 4;
  addScored(0, 0.16f, 60, {p});
  p.tupletState = kTQTupletInside;
  addScored(0.17f, 0.33f, 62, {p});
  double x = 10, edge = 0;
  place(0, 0, &x, &edge, true);
  place(1, 0, &x, &edge, true);
  const ::note& first = lists_.notes[0];
  ASSERT_EQ(first.nAttached, 1);
  EXPECT_EQ(first.attached[0].kind, 192);
  EXPECT_EQ(first.attached[0].ref, 2 + 3 * 256 + 4 * 65536);
  EXPECT_EQ(first.top, lists_.staves[0].y1 - first.gap) << "one gap above the stave, the stem being up";
  EXPECT_EQ(first.bottom, first.top);
  EXPECT_EQ(lists_.notes[1].nAttached, 0);
}

TEST_F(NotePlacementTest, AFullNoteListRefusesTheChordButKeepsItsPlace) {
  addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)});
  addScored(0, 0.5f, 64, {placementPiece(5, 0, 0, 0)}, {}, 0, 0, 0);
  addScored(2.0f, 2.5f, 67, {placementPiece(5, 0, 0, 0)});
  double mx = 10, medge = 0;
  place(0, 0, &mx, &medge, false);
  lists_.nNotes = kMaxNotes - 1;
  double x = 10, edge = 0;
  EXPECT_EQ(place(0, 0, &x, &edge, true), 0) << "the second head does not fit";
  EXPECT_EQ(lists_.nNotes, kMaxNotes);
  EXPECT_DOUBLE_EQ(x, mx);
  EXPECT_DOUBLE_EQ(edge, medge);
}

TEST_F(NotePlacementTest, EveryMemberOfAChordIsPlacedWithIt) {
  // Note 0 is placed. A member joined to a note of its voice that starts
  // with it names that note's index, while the note itself may carry no
  // chord mark (-1); a member joined to a member names the member.
  const struct {
    const char* name;
    float baseMark;   // note 0's chord mark
    int secondOf;     // note 2 is a member of this note (-1: a note of its own, later)
    int heads;        // heads placed
  } cases[] = {
      {"the usual chord: its first note carries the mark", 0, 0, 3},
      {"the first note carries no mark", -1, 0, 3},
      {"a member of a member", -1, 1, 3},
      {"a note of its own stays out", -1, -1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    addScored(0, 0.5f, 60, {placementPiece(5, 0, 0, 0)}).chordBaseNote = c.baseMark;
    addScored(0, 0.5f, 64, {placementPiece(5, 0, 0, 0)}, {}, 0, 0, 0);
    if (c.secondOf >= 0)
      addScored(0, 0.5f, 67, {placementPiece(5, 0, 0, 0)}, {}, 0, 0, c.secondOf);
    else
      addScored(2.0f, 2.5f, 67, {placementPiece(5, 0, 0, 0)});
    double x = 10, edge = 0;
    EXPECT_EQ(place(0, 0, &x, &edge, true), 1);
    EXPECT_EQ(lists_.nNotes, c.heads);
  }
}

}  // namespace
