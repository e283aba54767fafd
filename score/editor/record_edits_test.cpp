// Tests of inserting, amending and deleting records on the shown page: the
// channel bytes, the later pages' start offsets, the object boxes, the
// drawn index with its stave counts and the selection all follow an edit;
// barlines spread to every stave of the system; an edit that cannot get
// its memory or its box changes nothing.
#include "score/editor/record_edits.h"

#include <gtest/gtest.h>

#include "score/editor/core/pitch_spelling.h"
#include "score/editor/drawn_page_test_util.h"
#include "score/editor/record_templates.h"
#include "score/editor/undo.h"

namespace {

using namespace bar_records;
using namespace drawn_page;

// Stands in for MoreManMem through g_GrowChannel: every request for more channel memory fails,
// whatever its arguments.
bool refuseGrowth(int, int) { return false; }

class RecordEditsTest : public ::testing::Test {
 protected:
  // The edits read global settings, so both are fixed here. Pitch keeping is off because it makes
  // a clef change reach later clefs, and the zoom is 100 because a new box is shifted by an amount
  // that depends on it.
  void SetUp() override {
    savedKeeping = g_MaintainNotePitches;
    g_MaintainNotePitches = false;
    outimageZoom = 100;
  }
  // Counts, selection and channels are globals that outlive the fixture, so they are emptied here.
  // A test may therefore replace the growth hook or switch pitch keeping on without undoing it at
  // its own end.
  void TearDown() override {
    g_GrowChannel = MoreManMem;
    g_MaintainNotePitches = savedKeeping;
    nedmults = 0;
    InsertBefore = 0;
    layOut({});
    for (int s = 0; s < kDrawnStaveSlots; ++s) dstaven[s] = 0;
    openScan.numStaves = 0;
    pagenstaves = 0;
    emptyAllChannels();
    resetBarCorrection();
  }
  // The drawn stave counts as the page walk leaves them.
  static void countStaves(const std::vector<int>& firsts) {
    // Each entry is the index one past the stave's last object, which is where the next stave
    // begins. With nine objects, countStaves({0, 3, 6}) gives 3, 6 and 9.
    for (size_t s = 0; s < firsts.size(); ++s)
      dstaven[s] = s + 1 < firsts.size() ? firsts[s + 1] : ndrawndata;
  }
  // Puts the template into the edit block.
  static void edit(char* block, const Bytes& bytes, int orig) {
    // The block must be at least as long as bytes, since nothing here checks it. orig is the
    // length of the record being replaced, and 0 for an insertion.
    std::memcpy(block, bytes.data(), bytes.size());
    editBlock = block;
    OrigBytes = orig;
  }
  static std::vector<int> offsets() {
    std::vector<int> out;
    for (int n = 0; n < ndrawndata; ++n) out.push_back(drawndata[n].offset);
    return out;
  }
  bool savedKeeping = true;
};

// One stave of three quarters on page 1 of a two-page channel.
void layOutTwoPages(const Bytes& first, const Bytes& pageTwo) {
  const Bytes q = noteOf(kQuarter);
  layOut({{{first, 100, 110}, {q, 200, 210}, {q, 300, 310}}});
  Bytes c = channelBytes(1);
  // Taken before the end-of-page byte is appended, hence the + 1. With three 6-byte quarters the
  // mark lies at offset 18 and page two starts at 19.
  const int pageOneEnd = static_cast<int>(c.size()) + 1;
  c.push_back(kEndOfPage);
  c.insert(c.end(), pageTwo.begin(), pageTwo.end());
  setChannel(1, c);
  NumPages = 2;
  CurrentPage = 1;
  PagePtr[0][1] = 0;
  PagePtr[1][1] = pageOneEnd;
  // The entry after the last page holds the end of the channel, so it has to move with an edit
  // just as a page start does.
  PagePtr[2][1] = static_cast<int>(c.size());
  openScan.numStaves = 2;
}

// The eighth takes six bytes at offset 12, behind the second quarter. The third quarter goes from
// 12 to 18, page two from 19 to 25 and the channel's end from 31 to 37.
TEST_F(RecordEditsTest, AnInsertedNoteMovesTheLaterPagesAndFollowsInTheIndexAndBoxes) {
  const Bytes q = noteOf(kQuarter), e = noteRec({.value = kEighth, .heads = {20}});
  layOutTwoPages(q, cat({q, q}));
  countStaves({0});
  const int pageTwo = PagePtr[1][1], end = PagePtr[2][1];
  editrectn = 1;  // insert after the second quarter
  editstave = 0;
  pagedatax1 = 250;
  pagedatax2 = 260;
  pagedatay1 = 3;
  edit(ednotesBlock, e, 0);
  updateEditor({});

  EXPECT_EQ(channelBytes(1), cat({q, q, e, q, Bytes{kEndOfPage}, q, q}));
  EXPECT_EQ(PagePtr[0][1], 0) << "the shown page's start stays";
  EXPECT_EQ(PagePtr[1][1], pageTwo + 6);
  EXPECT_EQ(PagePtr[2][1], end + 6);
  EXPECT_EQ(editrectn, 2) << "the new note is selected";
  EXPECT_EQ(ndrawndata, 4);
  EXPECT_EQ(offsets(), (std::vector<int>{0, 6, 12, 18}));
  EXPECT_EQ(openScan.nBoxes, 4);
  // The new box is the placement box moved left by 4 units at zoom 100.
  EXPECT_EQ(boxLefts(), (std::vector<int>{100, 200, 246, 300}));
  // The right edge moves by the same 4 units as the left, 260 to 256, so the box keeps its width
  // of 10; its top edge is not shifted.
  EXPECT_EQ(openScan.boxes[2][1], 256);
  EXPECT_EQ(openScan.boxes[2][2], 3);
}

// A note record has five fixed bytes and one per head, so the chord takes 8 bytes and the single
// note 6. The records behind it move from 8 and 14 to 6 and 12, while the number of objects stays
// 3.
TEST_F(RecordEditsTest, AThreeNoteChordAmendedToOneGivesBackTwoBytes) {
  const Bytes chord = noteRec({.heads = {10, 12, 14}}), single = noteRec({.heads = {12}}), q = noteOf(kQuarter);
  layOutTwoPages(chord, q);
  const int pageTwo = PagePtr[1][1];
  // The size comes from the memory block itself, because the channel bytes alone would not show
  // whether the freed memory was given back.
  const int blockBefore = manuscriptArea_H[1]->size;
  editrectn = 0;
  edit(ednotesBlock, single, static_cast<int>(chord.size()));
  updateEditor({.amend = true});

  EXPECT_EQ(channelBytes(1), cat({single, q, q, Bytes{kEndOfPage}, q}));
  EXPECT_EQ(manuscriptArea_H[1]->size, blockBefore - 2) << "the channel's block shrinks by the two bytes";
  EXPECT_EQ(PagePtr[1][1], pageTwo - 2);
  EXPECT_EQ(offsets(), (std::vector<int>{0, 6, 12}));
  EXPECT_EQ(ndrawndata, 3);
}

// Three staves of one system, each with the records at x 100, 200, 300...
std::vector<int> layOutSystem(const std::vector<Bytes>& records) {
  std::vector<Placed> stave;
  for (size_t i = 0; i < records.size(); ++i)
    stave.push_back({records[i], 100 * static_cast<int>(i + 1), 100 * static_cast<int>(i + 1) + 10});
  std::vector<std::vector<Placed>> staves{stave, stave, stave};
  for (int s = 0; s < 3; ++s)
    for (Placed& p : staves[s]) {
      // The staves lie 100 apart, so the top edge of a box tells which stave it belongs to.
      p.y1 = 100 * s;
      p.y2 = 100 * s + 10;
    }
  const std::vector<int> firsts = layOut(staves);
  for (int s = 0; s < 3; ++s) {
    pagestaves[s] = {};
    pagestaves[s].y1 = static_cast<int16_t>(100 * s);
  }
  pagenstaves = 3;
  openScan.numStaves = 4;
  NumPages = 1;
  CurrentPage = 1;
  for (int c = 1; c <= 3; ++c) PagePtr[1][c] = manuscriptPtr[c];
  return firsts;
}

// The pointer at 150 lies between the first quarter at 100 and the note at 200 that sounds with
// it. Inserting there would part the two, so the barline lands behind both, at offset 12, on each
// stave.
TEST_F(RecordEditsTest, ABarlineGoesIntoEveryStaveOfTheSystem) {
  const Bytes q = noteOf(kQuarter), same = noteRec({.sameTime = true});
  // The first object right of the pointer is a note sounding with the one
  // before it: the barline goes after it.
  layOutSystem({q, same, q});
  countStaves({0, 3, 6});
  editrectn = 0;
  editstave = 0;
  placeposx = 150;
  pagedatax1 = 150;
  pagedatax2 = 152;
  pagedatay1 = 0;
  pagedatay2 = 24;
  edit(edbarlineBlock, barlineRec(), 0);
  updateEditor({});

  for (int c = 1; c <= 3; ++c) EXPECT_EQ(channelBytes(c), cat({q, same, barlineRec(), q})) << "channel " << c;
  EXPECT_EQ(ndrawndata, 12);
  EXPECT_EQ(openScan.nBoxes, 12);
  for (int s = 0; s < 3; ++s) {
    // Each stave now has four objects and the barline is its third, so the barlines have the
    // indexes 2, 6 and 10. The quarter behind is at offset 13 because a barline is one byte long.
    const int b = 4 * s + 2;
    EXPECT_EQ(drawndata[b].channel, s + 1);
    EXPECT_EQ(drawndata[b].offset, 12);
    EXPECT_EQ(drawndata[b + 1].offset, 13);
    EXPECT_EQ(openScan.boxes[b][0], 150);
    EXPECT_EQ(openScan.boxes[b][2], 100 * s) << "the box keeps its place on its own stave";
    EXPECT_EQ(dstaven[s], 4 * (s + 1));
  }
}

TEST_F(RecordEditsTest, DeletingTheThirdBarlineOfAStaveDeletesItOnEveryStave) {
  const Bytes q = noteOf(kQuarter), b = barlineRec();
  layOutSystem({q, b, q, b, q, b, q});
  countStaves({0, 7, 14});
  // Each stave has seven objects, with barlines at 1, 3 and 5, and the second stave starts at
  // index 7. The deletion has to find the barline by its count on the other staves; 21 objects
  // become 18.
  editrectn = 7 + 5;  // the third barline of the second stave
  editstave = 1;
  updateEditorDel({});
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(channelBytes(c), cat({q, b, q, b, q, q})) << "channel " << c;
  EXPECT_EQ(ndrawndata, 18);
  EXPECT_EQ(openScan.nBoxes, 18);
}

// The two ties differ only in byte 2, which holds the voice. Only the one in the deleted quarter's
// voice changes, and just its first byte, to that of a deleted group. It keeps its five bytes, so
// only the records behind the removed quarter move.
TEST_F(RecordEditsTest, DeletingANoteMarksTheTiesOfItsVoiceBeforeIt) {
  const Bytes q = noteOf(kQuarter), tie0{0x96, 0, 0x00, 0, 0}, tie1{0x96, 0, 0x40, 0, 0};
  const std::vector<int> firsts =
      layOut({{{q, 100, 110}, {tie0, 100, 200}, {tie1, 100, 200}, {q, 200, 210}, {q, 300, 310}}});
  countStaves(firsts);
  NumPages = 1;
  CurrentPage = 1;
  openScan.numStaves = 2;
  editrectn = 3;
  editstave = 0;
  updateEditorDel({});
  EXPECT_EQ(channelBytes(1), cat({q, Bytes{0xFE, 0, 0x00, 0, 0}, tie1, q}));
  EXPECT_EQ(offsets(), (std::vector<int>{0, 6, 11, 16}));
  EXPECT_EQ(boxLefts(), (std::vector<int>{100, 100, 100, 300}));
  EXPECT_EQ(dstaven[0], 4);
  EXPECT_EQ(editrectn, -1);
}

// A stave keeps a clef and a key at its start. The key byte 0x1A turns into 0x82: the kind in the
// low bits stays, bit 7 hides it and the bits between are cleared. The record is still one byte,
// so nothing behind it moves.
TEST_F(RecordEditsTest, TheFirstKeyOfAStaveBecomesInvisibleAndTheFirstClefStays) {
  const Bytes clef{0x09, 0x00}, key{0x1A}, q = noteOf(kQuarter);
  const std::vector<int> firsts = layOut({{{clef, 10, 20}, {key, 30, 40}, {q, 100, 110}}});
  countStaves(firsts);
  NumPages = 1;
  CurrentPage = 1;
  openScan.numStaves = 2;
  editrectn = 0;
  updateEditorDel({});
  EXPECT_EQ(channelBytes(1), cat({clef, key, q})) << "the first clef is not deleted";
  editrectn = 1;
  updateEditorDel({});
  EXPECT_EQ(channelBytes(1), cat({clef, Bytes{0x82}, q}));
  EXPECT_EQ(editrectn, -1);
}

TEST_F(RecordEditsTest, AClefChangedWithPitchKeepingChangesTheEqualClefsThatFollow) {
  g_MaintainNotePitches = true;
  const Bytes treble{0x09, 0x00}, bass{0x11, 0x00}, alto{0x19, 0x00}, q = noteOf(kQuarter);
  const std::vector<int> firsts = layOut({{{treble, 10, 20},
                                           {q, 100, 110},
                                           {treble, 150, 160},
                                           {q, 200, 210},
                                           {alto, 250, 260},
                                           {q, 300, 310},
                                           {treble, 350, 360}}});
  countStaves(firsts);
  NumPages = 1;
  CurrentPage = 1;
  openScan.numStaves = 2;
  editrectn = 0;
  edit(edclefBlock, bass, 2);
  updateEditor({.amend = true});
  const Bytes c = channelBytes(1);
  // Four clefs of 2 bytes and three notes of 6 make 26. This must stop the test on failure,
  // because clefAt below reads at fixed offsets (0, 8, 16 and 24) without a bounds check.
  ASSERT_EQ(c.size(), 4 * 2 + 3 * q.size());
  auto clefAt = [&](size_t o) { return Bytes(c.begin() + static_cast<long>(o), c.begin() + static_cast<long>(o) + 2); };
  EXPECT_EQ(clefAt(0), bass);
  EXPECT_EQ(clefAt(2 + q.size()), bass) << "the equal clef that follows";
  EXPECT_EQ(clefAt(4 + 2 * q.size()), alto) << "a different clef ends the change";
  EXPECT_EQ(clefAt(6 + 3 * q.size()), treble) << "past the different one nothing changes";
  EXPECT_EQ(editrectn, 0);
}

// Pitch keeping stays off here, so the replacement does not depend on it. The visible treble clef
// is overwritten, and the one hidden by 0x08 in its second byte is left alone.
TEST_F(RecordEditsTest, AnInsertedPercussionClefReplacesTheVisibleClefsThatFollow) {
  const Bytes treble{0x09, 0x00}, hidden{0x09, 0x08}, percussion{0x51, 0x00}, q = noteOf(kQuarter);
  const std::vector<int> firsts =
      layOut({{{q, 100, 110}, {treble, 150, 160}, {q, 200, 210}, {hidden, 250, 260}, {q, 300, 310}}});
  countStaves(firsts);
  NumPages = 1;
  CurrentPage = 1;
  openScan.numStaves = 2;
  editrectn = 0;
  edit(edclefBlock, percussion, 0);
  updateEditor({});
  EXPECT_EQ(channelBytes(1), cat({q, percussion, percussion, q, hidden, q}));
}

// The selection lists drawn indexes 0, 1 and 3. Deleting 1 sets its entry to -1, so that a caller
// walking the list can skip it, and turns 3 into 2; the entry before the deleted one stays.
TEST_F(RecordEditsTest, UnderAMultipleSelectionADeletionMarksItsPositionAndMovesTheLaterOnes) {
  const Bytes q = noteOf(kQuarter), r = restRec({});
  const std::vector<int> firsts = layOut({{{q, 100, 110}, {r, 200, 210}, {q, 300, 310}, {q, 400, 410}}});
  countStaves(firsts);
  NumPages = 1;
  CurrentPage = 1;
  openScan.numStaves = 2;
  nedmults = 3;
  editmultn[0] = 0;
  editmultn[1] = 1;
  editmultn[2] = 3;
  editrectn = 1;
  editstave = 0;
  currUndoStored = true;
  updateEditorDel({.storeUndo = true});
  EXPECT_EQ(channelBytes(1), cat({q, q, q}));
  EXPECT_EQ((std::vector<int16_t>{editmultn[0], editmultn[1], editmultn[2]}), (std::vector<int16_t>{0, -1, 2}));
  EXPECT_TRUE(currUndoStored) << "no undo step per record of a multiple selection";
  EXPECT_EQ(offsets(), (std::vector<int>{0, 6, 12}));
}

TEST_F(RecordEditsTest, AnEditWithoutASelectionChangesNothing) {
  const Bytes q = noteOf(kQuarter);
  const std::vector<int> firsts = layOut({{{q, 100, 110}}});
  countStaves(firsts);
  edit(ednotesBlock, q, 0);
  // With one object drawn these are no selection, the index just past the last object, and one far
  // beyond it. The edit block is filled beforehand, so only the index can stop the insertion.
  for (int selected : {-1, 1, 4096}) {
    editrectn = selected;
    updateEditor({});
    updateEditorDel({});
    EXPECT_EQ(channelBytes(1), q) << selected;
    EXPECT_EQ(ndrawndata, 1);
  }
}

TEST_F(RecordEditsTest, AnEditThatCannotGetItsMemoryOrBoxChangesNothing) {
  const Bytes q = noteOf(kQuarter), chord = noteRec({.heads = {10, 12, 14}});
  struct Case {
    const char* what;
    bool refuseMemory;
    bool fullBoxTable;
    int kind;  // the edit: 0 a note inserted, 1 a chord amended over a quarter, 2 a barline spread
    bool undoFails = false;
  };
  // Amending appears only in the memory case: the chord needs two bytes more than the quarter, but
  // it takes over the quarter's box, so a full box table does not hinder it.
  const Case cases[] = {
      {"a note inserted without memory", true, false, 0},
      {"a chord amended without memory", true, false, 1},
      {"a barline spread without memory", true, false, 2},
      {"a note inserted into a full box table", false, true, 0},
      {"a barline spread into a full box table", false, true, 2},
      {"a note whose undo step cannot be stored", false, false, 0, true},
      {"a barline whose undo step cannot be stored", false, false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh layout, so the full table or the missing pages of one case do
    // not reach the next.
    layOutSystem({q, q, q});
    countStaves({0, 3, 6});
    if (c.fullBoxTable) openScan.nBoxes = kMaxBoxes;
    if (c.undoFails) NumPages = 0;  // the undo ring stores no step of a score without pages
    const int boxesBefore = openScan.nBoxes;
    std::vector<Bytes> before;
    for (int k = 1; k <= 3; ++k) before.push_back(channelBytes(k));
    const std::vector<int> offsetsBefore = offsets();
    // Set only after the layout, which fills the channels itself, so the refusal meets nothing but
    // the edit under test.
    g_GrowChannel = c.refuseMemory ? refuseGrowth : MoreManMem;
    editrectn = 0;
    placeposx = 150;
    if (c.kind == 0) edit(ednotesBlock, q, 0);
    if (c.kind == 1) edit(ednotesBlock, chord, static_cast<int>(q.size()));
    if (c.kind == 2) edit(edbarlineBlock, barlineRec(), 0);
    updateEditor({.amend = c.kind == 1, .storeUndo = c.undoFails});
    // All three channels are compared, since a barline that fails must not remain on some staves
    // of the system and be absent from others.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(channelBytes(k), before[k - 1]) << "channel " << k;
    EXPECT_EQ(offsets(), offsetsBefore);
    EXPECT_EQ(openScan.nBoxes, boxesBefore);
    EXPECT_EQ(editrectn, 0);
    EXPECT_EQ(dstaven[2], 9);
    g_GrowChannel = MoreManMem;
  }
}

}  // namespace
