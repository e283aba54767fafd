// Tests of the editor's selection: the insertion point and edit block that
// seteditBlock finds on a small drawn stave, the multiple selection after a
// deletion, the chord-note flags, and the line and note hit tests.
#include "score/editor/selection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"
#include "score/doc/score_test_util.h"
#include "score/editor/editor_calls_null.h"
#include "score/editor/record_templates.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

namespace {

// One stave (channel 1, drawn stave 0): a clef, a chord with a note and a
// rest sounding with it and an attached text, a rest, a slur and a
// barline, then the end markers.
const Bytes kStave = cat({{0x09, 0x00},               // 0 clef
                          {0x0C, 0x14, 0, 0, 0, 16},  // 2 note
                          {0x0C, 0x15, 0, 0, 0, 18},  // 8 note sounding with it
                          {0xD5, 0x00},               // 14 rest sounding with it
                          {0x07, 1, 0, 'a'},          // 16 attached text
                          {0x55, 0x00},               // 20 rest
                          {0x8E, 0, 0, 0x40, 0x88},   // 22 slur
                          {0x08},                     // 27 barline
                          {kEndOfSegment, kEndOfPage, kEndOfScore}});
// The index of each entry becomes its drawn position, which the expected values below refer to:
// position 5 is the rest at offset 20, and position 8 is the end-of-score marker at offset 30. The
// four objects at x 100 share one place in time.
const struct {
  int x, offset;
} kDrawn[] = {{10, 0}, {100, 2}, {100, 8}, {100, 14}, {100, 16}, {200, 20}, {250, 22}, {300, 27}, {320, 30}};

// The fixed voice 2 lets the template test recognise the keypad's value in the note and rest
// bytes.
struct VoiceCalls : NullEditorCalls {
  int keypadVoice() override { return 2; }
};

class Selection : public ::testing::Test {
 protected:
  // Rebuilds the globals that the selection code reads, so that tests may change staves,
  // selections and templates freely. The pointer starts over no object (selrectn is -1), which
  // makes seteditBlock look for an insertion point unless a test sets selrectn.
  void SetUp() override {
    CurrentScoreVersion = 5;
    setChannel(1, kStave);
    InvisibleStave[1] = 0;
    StaveNumLines[1] = 5;
    TabStave[1] = SmallStave[1] = 0;
    ndrawndata = 0;
    // Each object is 8 units wide and spans y 80 to 120 on drawn stave 0, channel 1.
    for (const auto& d : kDrawn) updatedrawndata(d.x, d.x + 8, 80, 120, 0, 1, d.offset);
    ndstaves = 1;
    // dstaven holds the position just past the stave's last object, so it must be set after the
    // objects have been added.
    dstaven[0] = ndrawndata;
    dstavey[0] = -100;  // the middle line at Y 100
    currStave = 0;
    selrectn = -1;
    nedmults = 0;
    editrectn = -1;
    screen_delta = {1, 1};
    outimageZoom = 100;
    outimageDispy = 77;
    openScan.dpi = 300;
    openScan.nBoxes = 0;
    CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
    // With zoom 1 and this origin, window x equals document x, which the first test asserts before
    // relying on it.
    CScoreRenderer::SetWindowOrigin(1, 1);
    Editor_InstallCalls(&voice);
    setupEditor();
  }
  void TearDown() override {
    // The installed pointer refers to a member of this fixture, so it is withdrawn before the
    // fixture is destroyed.
    Editor_InstallCalls(nullptr);
    DisposeManHandle(1);
    manuscriptPtr[1] = 0;
    ndrawndata = 0;
    ndstaves = 0;
  }
  static void pointAt(int x) { crectx1 = irectx1 = x; }
  // The window y whose upward document Y is y.
  static int windowY(double y) { return static_cast<int>(std::lround(CScoreRenderer::DocYToWindowY(y))); }
  VoiceCalls voice;
};

// At x 150 the nearest objects to the left are positions 1 to 4, and the result is 4, so the new
// object does not split the chord from what belongs to it. At x 260 the slur at 250 is passed over
// in favour of the rest at position 5.
TEST_F(Selection, NewObjectGoesAfterTheNearestObjectLeftOfThePointer) {
  ASSERT_EQ(CScoreRenderer::WindowXToDocX(150), 150);
  const struct {
    const char* name;
    int x;
    int editrectn;
    int insertBefore;
  } cases[] = {
      {"past the note, the rest and the text that belong with the chord", 150, 4, 0},
      {"left of every object: before the first", 5, 0, 1},
      {"right of the last object: after the end marker", 400, 8, 0},
      {"over a slur: among the other records", 260, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pointAt(c.x);
    // A nonzero start value shows that seteditBlock itself resets the length to 0 for a new
    // object.
    OrigBytes = 9;
    EXPECT_TRUE(seteditBlock(false));
    EXPECT_EQ(editrectn, c.editrectn);
    EXPECT_EQ(InsertBefore, c.insertBefore);
    EXPECT_EQ(OrigBytes, 0);
    EXPECT_EQ(placeposx, c.x);
    EXPECT_EQ(pagedatax1, c.x + 1);
    EXPECT_EQ(pagedatax2, c.x + 1 + 30);
    EXPECT_EQ(pagedatay1, 77);
  }
}

TEST_F(Selection, NewObjectTemplatesTakeTheKeypadVoiceUnlessKept) {
  ednotesBlock[1] = 0x15;  // same-time flag set
  edrestBlock[0] = static_cast<char>(0xD5);
  pointAt(150);
  // The keeping call has to come first, since the other one clears the flag that this checks.
  ASSERT_TRUE(seteditBlock(true));
  EXPECT_EQ(static_cast<uint8_t>(ednotesBlock[1]), 0x15);
  ASSERT_TRUE(seteditBlock(false));
  // Only bit 0 of the note's second byte is lost (0x15 to 0x14), and the voice goes into byte 4 as
  // 2 << 3 = 16. The rest loses its top bit (0xD5 to 0x55) and takes the voice in byte 1 as 2 << 6
  // = 128.
  EXPECT_EQ(static_cast<uint8_t>(ednotesBlock[1]), 0x14);
  EXPECT_EQ(static_cast<uint8_t>(ednotesBlock[4]), 2 << 3);
  EXPECT_EQ(static_cast<uint8_t>(edrestBlock[0]), 0x55);
  EXPECT_EQ(static_cast<uint8_t>(edrestBlock[1]), 2 << 6);
}

TEST_F(Selection, NoInsertionPointOnAnInvisibleOrMissingStave) {
  pointAt(150);
  InvisibleStave[1] = 1;
  EXPECT_FALSE(seteditBlock(false));
  EXPECT_EQ(editrectn, -1);
  InvisibleStave[1] = 0;
  // One stave is drawn, so 3 and 99 lie past the last one and -1 stands for none.
  for (int stave : {-1, 3, 99}) {
    currStave = stave;
    EXPECT_FALSE(seteditBlock(false)) << stave;
  }
  currStave = -2;  // the page texts: every drawn object is a candidate
  EXPECT_TRUE(seteditBlock(false));
}

TEST_F(Selection, ObjectUnderThePointerBecomesTheEditBlock) {
  selrectn = 5;
  ASSERT_TRUE(seteditBlock(false));
  EXPECT_EQ(editrectn, 5);
  // The kind is the low three bits of the record's first byte: 0x55 gives 5, which selects the
  // rest template. The length 2 is the distance from offset 20 to the slur at 22.
  EXPECT_EQ(editMode, 5);
  EXPECT_EQ(editBlock, edrestBlock);
  EXPECT_EQ(OrigBytes, 2);
  EXPECT_EQ(currNLine, -1);
  EXPECT_EQ(hloutputx1, 200 - 4);
  EXPECT_EQ(hloutputx2, 208 + 4);

  // The end-of-score marker reaches the end of the channel: selected, its
  // bytes not copied.
  selrectn = 8;
  // Both this 9 and the barline byte below are markers that must survive, showing that selecting
  // the end marker replaces neither the length nor the template.
  OrigBytes = 9;
  edbarlineBlock[0] = 0x08;
  ASSERT_TRUE(seteditBlock(false));
  EXPECT_EQ(editrectn, 8);
  EXPECT_EQ(OrigBytes, 9);
  EXPECT_EQ(edbarlineBlock[0], 0x08);
}

TEST_F(Selection, DeletedEntriesLeaveTheMultipleSelection) {
  const struct {
    const char* name;
    std::vector<int16_t> entries;
    int editrectn;
    std::vector<int16_t> left;
  } cases[] = {
      {"one left becomes the single selection", {-1, 7, -1}, 7, {}},
      {"none left", {-1, -1}, -1, {}},
      {"two left stay a multiple selection", {3, -1, 9}, -1, {3, 9}},
      {"a single entry without deletions", {4}, 4, {}},
  };
  // When one entry or none is left, nedmults must end at 0, so the single and the multiple
  // selection are not both in force. Survivors keep their order: 3, -1, 9 becomes 3, 9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editrectn = -1;
    nedmults = static_cast<int>(c.entries.size());
    std::copy(c.entries.begin(), c.entries.end(), editmultn);
    removeDeletedSelections();
    EXPECT_EQ(editrectn, c.editrectn);
    ASSERT_EQ(nedmults, static_cast<int>(c.left.size()));
    EXPECT_TRUE(std::equal(c.left.begin(), c.left.end(), editmultn));
  }
}

TEST_F(Selection, QueriesOverTheSingleAndMultipleSelection) {
  editrectn = 5;
  EXPECT_TRUE(ObjectSelected(1, 20));
  EXPECT_FALSE(ObjectSelected(1, 22));
  EXPECT_FALSE(ObjectSelected(2, 20)) << "not drawn";
  EXPECT_EQ(firstSelectedObject(), 5);
  editrectn = -1;
  nedmults = 3;
  // The entries are deliberately unsorted: the first and last selected objects are the least and
  // greatest positions, not the ends of the list.
  editmultn[0] = 6, editmultn[1] = 2, editmultn[2] = 4;
  EXPECT_TRUE(ObjectSelected(1, 8));
  EXPECT_EQ(firstSelectedObject(), 2);
  EXPECT_EQ(lastSelectedObject(), 6);
  EXPECT_TRUE(IsPositionSelected(4, manuscriptArea[1] + 16));
  EXPECT_FALSE(IsPositionSelected(5, manuscriptArea[1] + 20));
  EXPECT_EQ(getrectn(1, 27), 7);
  // Offset 3 lies inside the note record that starts at 2, and only the start of a drawn record is
  // found.
  EXPECT_EQ(getrectn(1, 3), -1);
}

TEST_F(Selection, DrawnStaveOfAPosition) {
  ndstaves = 2;
  // Each entry is an exclusive end: stave 0 holds positions 0 to 4 and stave 1 holds 5 to 8, so
  // position 5 already belongs to stave 1.
  dstaven[0] = 5;
  dstaven[1] = 9;
  EXPECT_EQ(getdstave(3), 0);
  EXPECT_EQ(getdstave(5), 1);
  EXPECT_EQ(getdstave(9), kNoDrawnStave) << "a page text after the last stave";
  ndstaves = 0;
  EXPECT_EQ(getdstave(0), kNoDrawnStave);
}

TEST_F(Selection, DrawnExtentOfAStaveTakesInPageWideObjects) {
  // The band is narrower than the objects at 80 to 120, so the expected extent can only come from
  // the objects.
  dstavey1[0] = 90;  // the stave's own band
  dstavey2[0] = 110;
  EXPECT_EQ(findMinDrawnCoordForStave(0), 80);
  EXPECT_EQ(findMaxDrawnCoordForStave(0), 120);
  // Drawn stave -1 marks the object as page-wide, so its 20 to 130 widens the result, while the 10
  // to 200 of the object on stave 1 must not.
  updatedrawndata(0, 50, 20, 130, -1, 0, 0);  // a page text above the stave
  updatedrawndata(0, 50, 10, 200, 1, 2, 0);   // another stave's object
  EXPECT_EQ(findMinDrawnCoordForStave(0), 20);
  EXPECT_EQ(findMaxDrawnCoordForStave(0), 130);
  // A stave number outside the table yields 0 for both queries.
  EXPECT_EQ(findMinDrawnCoordForStave(-1), 0);
  EXPECT_EQ(findMaxDrawnCoordForStave(kDrawnStaveSlots), 0);
}

TEST_F(Selection, ChordNotes) {
  // The low three bits of the first byte are the kind (4) and the bits above them the note count:
  // 0x14 holds two notes, 0x04 none.
  const Bytes chord{0x14, 0x14, 0, 0, 0, 16, 20};  // two notes
  const Bytes empty{0x04, 0x14, 0, 0, 0};
  // Toggling the last note off deselects the object under the pointer, so selrectn has to name the
  // same position as editrectn.
  editrectn = selrectn = 1;
  selectAllNotesInChord();
  EXPECT_TRUE(allNotesSelected(rec(chord)));
  EXPECT_TRUE(IsPositionSelected(1, rec(chord)));
  toggleNoteInChord(0, rec(chord));
  EXPECT_FALSE(allNotesSelected(rec(chord)));
  EXPECT_FALSE(IsPositionSelected(1, rec(chord))) << "a chord with one head selected draws its heads alone";
  EXPECT_EQ(firstSelectedNoteInChord(rec(chord)), 1);
  EXPECT_EQ(editrectn, 1);
  toggleNoteInChord(1, rec(chord));
  EXPECT_EQ(editrectn, -1) << "the last selected note deselects the chord";
  // With no flag set, the result is the note count, one past the last valid index, so a caller
  // must compare it with the count before using it.
  EXPECT_EQ(firstSelectedNoteInChord(rec(chord)), 2);

  // In a multiple selection the chord leaves the list.
  nedmults = 3;
  // The middle entry equals selrectn, so it is the one removed, and 7 moves down into its place.
  editmultn[0] = 3, editmultn[1] = 1, editmultn[2] = 7;
  selectSingleNoteInChord(1);
  toggleNoteInChord(1, rec(chord));
  ASSERT_EQ(nedmults, 2);
  EXPECT_EQ(editmultn[0], 3);
  EXPECT_EQ(editmultn[1], 7);

  // Indices outside 0 to 31 are ignored; a chord without notes counts as
  // all selected.
  deselectAllNotesInChord();
  selectNoteInChord(32);
  selectNoteInChord(-1);
  selectSingleNoteInChord(40);
  // The result 2, the note count, shows that none of the three calls above set a flag.
  EXPECT_EQ(firstSelectedNoteInChord(rec(chord)), 2);
  EXPECT_TRUE(allNotesSelected(rec(empty)));
  EXPECT_EQ(firstSelectedNoteInChord(rec(empty)), 0);
}

// On five lines, neighbouring positions are 3 units apart and position 16 is at Y 100. Y 101 is a
// third of a step up and stays at 16, while 102 is two thirds up and gives 17; 148 is 16 steps up
// and gives 32. On a tablature stave the result is not limited to the strings, so -1 and 6 are
// possible with six strings and callers must check the range.
TEST_F(Selection, LineUnderThePointer) {
  const struct {
    const char* name;
    int lines;
    bool tab;
    double y;
    int line;
  } cases[] = {
      {"the middle line", 5, false, 100, 16},
      {"nearer the middle line than the space above", 5, false, 101, 16},
      {"nearer the space above", 5, false, 102, 17},
      {"eight gaps above the middle line", 5, false, 148, 32},
      {"below the lowest band", 5, false, 54, 0},
      {"three lines: every position higher by g/2 + 1", 3, false, 104, 16},
      {"string 0", 6, true, 77, 0},
      {"string 1", 6, true, 86, 1},
      {"past the last string", 6, true, 126, 6},
      {"before the first string", 6, true, 72, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StaveNumLines[1] = c.lines;
    TabStave[1] = c.tab;
    EXPECT_EQ(getNoteLine(0, windowY(c.y), 1, 0), c.line);
  }
  EXPECT_EQ(getNoteLine(0, windowY(100), 1, 1), 0) << "no stave drawn below";
  // Without a drawn stave there is no base line to measure from, and the result is 0.
  currStave = -1;
  EXPECT_EQ(noteBaseY(1), 0);
}

TEST_F(Selection, NoteOfAChordUnderThePointer) {
  // Notes 16 and 20 are drawn at Y 100 and 112, as four positions of 3 units lie between them.
  const Bytes chord{0x14, 0x14, 0, 0, 0, 16, 20};
  const Bytes empty{0x04, 0x14, 0, 0, 0};
  // The window y is lifted by one document unit and 0.8 before the test.
  EXPECT_EQ(getNoteClicked(0, windowY(102), 1, 0, rec(chord)), 0);
  EXPECT_EQ(getNoteClicked(0, windowY(113), 1, 0, rec(chord)), 1);
  // Y 106 is midway between the two notes and too far from both.
  EXPECT_EQ(getNoteClicked(0, windowY(106), 1, 0, rec(chord)), -1);
  EXPECT_EQ(getNoteClicked(0, windowY(102), 1, 0, rec(empty)), -1);
  EXPECT_EQ(getNoteClickedStrict(0, windowY(100), 1, 0, rec(chord)), 0);
  EXPECT_EQ(getNoteClickedStrict(0, windowY(104), 1, 0, rec(chord)), -1);
  EXPECT_EQ(getNoteClickedStrict(0, windowY(100), 1, 0, rec(empty)), -1);
}

}  // namespace
