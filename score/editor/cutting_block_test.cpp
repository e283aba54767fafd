// Tests of the cutting block: what a copy holds, what a paste writes over
// the selection, attaches to it or arms for placing, and which records may
// take each other's place.
#include "score/editor/cutting_block.h"

#include "platform/toolbox/cursor.h"
#include "score/editor/keypad_test_util.h"
#include "score/editor/undo.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;

// The undo ring and the cutting block are process-wide, so both are reset around a test to keep
// one test's copies and steps out of the next.
class CuttingBlockTest : public KeypadPageTest {
 protected:
  void SetUp() override {
    KeypadPageTest::SetUp();
    folder = useFreshMusicPagesFolder();
    resetUndoBuffer();
  }
  void TearDown() override {
    resetUndoBuffer();
    // Setting the count to zero is enough to empty the block here; the entry bytes themselves are
    // left as they are.
    nCuttingBlockEntries = 0;
    KeypadPageTest::TearDown();
  }
  // Lays one stave out with each record's drawn box from its page box.
  static void stavePage(const std::vector<std::vector<Placed>>& staves) {
    // The page boxes are ordered x1, x2, y1, y2, so slot 1 goes to x2 and slot 2 to y1. The
    // offsets that a copy records are checked against these numbers, so the drawn boxes must agree
    // with the page boxes.
    page(staves);
    for (int n = 0; n < ndrawndata; ++n) {
      drawndata[n].x1 = openScan.boxes[n][0];
      drawndata[n].x2 = openScan.boxes[n][1];
      drawndata[n].y1 = openScan.boxes[n][2];
      drawndata[n].y2 = openScan.boxes[n][3];
    }
  }
  // Takes the entry at its full stored length, so a comparison also catches bytes too many or too
  // few.
  static Bytes entry(int i) { return Bytes(cuttingBlock[i].begin(), cuttingBlock[i].end()); }
  // Copies drawn position n with all its notes.
  static void copy(int n) {
    select(n);
    fillCuttingBlock();
  }
  std::filesystem::path folder;
};

const Bytes kClef{0x09, 0};
const Bytes kTime = timeSigRec(3, 2);
const Bytes kRest = restRec({});
Bytes quarterOn(int line) { return noteRec({.heads = {line}}); }
// Builds a title whose payload starts with the four place bytes, followed by the text part. The
// letter is cut to one byte, so it must lie below 256.
Bytes titled(std::initializer_list<uint8_t> place, char16_t letter) {
  Bytes data(place);
  data.insert(data.end(), {9, static_cast<uint8_t>(letter), 0});
  return miscRecord(kMiscTitle, data, 5);
}

TEST_F(CuttingBlockTest, ACopyHoldsTheSelectedRecord) {
  const Bytes chord = noteRec({.heads = {10, 12, 14, 16}});
  const Bytes dynamic = miscRecord(kMiscDynamic, {0, 5, 'p', 0}, 5);
  struct Case {
    const char* what;
    Bytes record;
    std::vector<int> notes;  // the chord notes selected; empty for all
    Bytes copied;
  };
  // Indices 1 and 3 of the chord 10, 12, 14, 16 are the notes on 12 and 16. The tuplet's 600 is
  // 0x0258 and stands low byte first as 0x58, 0x02, while its last byte stops at 255.
  const Case cases[] = {
      {"a whole note record", quarterOn(16), {}, quarterOn(16)},
      {"two of four chord notes make a two-note chord", chord, {1, 3}, noteRec({.heads = {12, 16}})},
      {"a rest", kRest, {}, kRest},
      {"a clef", kClef, {}, kClef},
      {"a text", dynamic, {}, dynamic},
      {"a tuplet keeps its span in units, as much as the byte holds", tupletRec(600, 3, 1), {},
       Bytes{0x86, 0x58, 0x02, 3, 255}},
      {"a short tuplet", tupletRec(48, 3, 15), {}, Bytes{0x86, 48, 0, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clef takes drawn position 0 and puts the record under test at 1, so the original
    // position expected below differs from the entry's index 0.
    stavePage({{{kClef, 10, 20}, {c.record, 100, 110}}});
    select(1);
    if (!c.notes.empty()) {
      // Selecting the object selects its whole chord, so the notes are cleared before the wanted
      // ones are picked.
      deselectAllNotesInChord();
      for (int i : c.notes) selectNoteInChord(i);
    }
    fillCuttingBlock();
    // Stops the test here if nothing was copied, before the entry is read.
    ASSERT_EQ(nCuttingBlockEntries, 1);
    EXPECT_EQ(entry(0), c.copied);
    EXPECT_EQ(cuttingBlockOrigBlockN[0], 1);
    // A single object is itself the least x1 of the selection, so its offset is 0 although its box
    // starts at 100.
    EXPECT_EQ(cuttingBlockRelPos[0].x, 0);
  }
  // With nothing selected the copy keeps what the cutting block holds.
  editrectn = -1;
  fillCuttingBlock();
  // The bytes are those of the short tuplet, the last row of the table; a row added after it
  // changes what is expected here.
  EXPECT_EQ(entry(0), Bytes({0x86, 48, 0, 3, 3}));
}

TEST_F(CuttingBlockTest, ACopyOfSeveralObjectsKeepsTheNotesAndRestsOfTheFirstStave) {
  stavePage({{{kClef, 10, 20, 5, 30}, {quarterOn(16), 100, 110, 8, 30}, {kRest, 150, 160, 12, 20}},
             {{quarterOn(18), 120, 130, 2, 40}}});
  nedmults = 4;
  // Drawn positions 0 to 2 lie on the first stave and 3 on the second. The foreign note is picked
  // before the rest, so the copy has to skip it and still go on to the rest.
  const int16_t picked[] = {0, 1, 3, 2};
  std::copy(std::begin(picked), std::end(picked), editmultn);
  fillCuttingBlock();
  ASSERT_EQ(nCuttingBlockEntries, 2) << "the clef fixes the stave but is not copied, the other stave's note is left";
  EXPECT_EQ(entry(0), quarterOn(16));
  EXPECT_EQ(entry(1), kRest);
  // Offsets from the least x1 and y1 of every selected object.
  EXPECT_EQ(cuttingBlockRelPos[0].x, 90);
  // The least y1 is 2, from the second stave's note, which counts although it is not copied: 8 - 2
  // = 6 for the note and 12 - 2 = 10 for the rest. The least x1 is the clef's 10, which gives 90
  // and 140.
  EXPECT_EQ(cuttingBlockRelPos[0].y, 6);
  EXPECT_EQ(cuttingBlockRelPos[1].x, 140);
  EXPECT_EQ(cuttingBlockRelPos[1].y, 10);
  // The second entry came from drawn position 2, although the rest stood last in the list of
  // picked objects.
  EXPECT_EQ(cuttingBlockOrigBlockN[1], 2);
}

TEST_F(CuttingBlockTest, APasteWritesOverTheSelectionWhenTheyAreCompatible) {
  const Bytes q = quarterOn(16);
  struct Case {
    const char* what;
    Bytes copied, selected, after;
  };
  // In the last row the result has the place bytes 5, 6, 7, 8 of the selected title and the letter
  // B of the copied one.
  const Case cases[] = {
      {"a note over a rest", q, kRest, q},
      {"a rest over a note", kRest, quarterOn(20), kRest},
      {"a clef over a note", kClef, quarterOn(20), kClef},
      {"a note over a time signature changes nothing", q, kTime, kTime},
      {"a title over another keeps that title's place", titled({1, 2, 3, 4}, 'B'), titled({5, 6, 7, 8}, 'A'),
       titled({5, 6, 7, 8}, 'B')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copied record stays at position 0 and the paste goes to position 2. The note between
    // them shows that neighbours are left alone, and the copied object is no longer the selected
    // one.
    stavePage({{{c.copied, 10, 20}, {q, 100, 110}, {c.selected, 200, 210}}});
    copy(0);
    select(2);
    // Read after the copy, so the difference counts the paste alone.
    const int steps = Undo.count;
    pasteCuttingBlock();
    EXPECT_EQ(stave(), cat({c.copied, q, c.after}));
    EXPECT_EQ(Undo.count, steps + 1) << "an undo step either way";
    // The paste ends at once in these cases, even the refused one: nothing is left waiting to be
    // placed.
    EXPECT_FALSE(placeobject);
  }
}

TEST_F(CuttingBlockTest, APasteOntoANoteAttachesMarksAndTexts) {
  const Bytes q = quarterOn(16);
  const Bytes fingering = fingeringRec({1, 0, 0, 0, 0}, 5);
  stavePage({{{fingering, 10, 20}, {q, 100, 110}}});
  copy(0);
  select(1);
  pasteCuttingBlock();
  // Compares lengths alone, so the bytes and the place of the attached fingering are left open,
  // unlike the dynamic below.
  EXPECT_EQ(stave().size(), cat({fingering, q, fingering}).size()) << "a copy of the fingering joins the note";

  const Bytes dynamic = miscRecord(kMiscDynamic, {0, 5, 'p', 0}, 5);
  stavePage({{{dynamic, 10, 20}, {q, 100, 110}}});
  copy(0);
  select(1);
  // The beep count is a running total, so it is compared with its value before the paste; an
  // unchanged count means the paste was accepted without a warning sound.
  const int beeps = tb::BeepCount();
  pasteCuttingBlock();
  EXPECT_EQ(stave(), cat({dynamic, q, dynamic})) << "a copy of the dynamic follows the note";
  EXPECT_EQ(tb::BeepCount(), beeps);
}

TEST_F(CuttingBlockTest, APasteWithNothingElseSelectedWaitsToBePlaced) {
  const Bytes q = quarterOn(16);
  struct Case {
    const char* what;
    int copied, selected;
  };
  const Case cases[] = {
      {"nothing selected", 1, -1},
      {"the copied note itself still selected", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stavePage({{{kClef, 10, 20}, {q, 100, 110}}});
    copy(c.copied);
    // Sets the selection after the copy. With -1 there is no target; with 1 the target is the very
    // note that was copied, and the paste must not write it over itself.
    editrectn = c.selected;
    // Turned on beforehand so that adjust mode being off afterwards is the work of the paste.
    OrvAdjust = OrvCreate = true;
    pasteCuttingBlock();
    // The page is still unchanged at this point, as the note goes in when it is placed.
    EXPECT_EQ(stave(), cat({kClef, q}));
    EXPECT_TRUE(placeobject);
    EXPECT_TRUE(g_PastingObject);
    EXPECT_FALSE(OrvAdjust);
    // Compares just the record's own length, since the edit block may hold other bytes behind it.
    EXPECT_EQ(Bytes(editBlock, editBlock + q.size()), q) << "the entry waits in the edit block";
  }
}

TEST_F(CuttingBlockTest, ACutIsUndoneAndItsRecordStaysInTheCuttingBlock) {
  const Bytes q = quarterOn(16);
  stavePage({{{kClef, 10, 20}, {q, 100, 110}, {kRest, 200, 210}}});
  // A whole score of one page, as the undo ring writes and reads it back.
  setChannel(0, {kEndOfSegment, kEndOfPage, kEndOfScore});
  // Writes the same records again with the end marks behind them. The offsets of the drawn
  // positions stay valid because nothing is inserted before the records.
  setChannel(1, cat({kClef, q, kRest, {kEndOfSegment, kEndOfPage, kEndOfScore}}));
  openScan.numStaves = 2;
  StaveNumLines[1] = 5;
  InvisibleStave[0] = 1;
  InvisibleStave[1] = 0;
  // Runs once the channels hold their end marks, before the delete and the undo work on the page.
  setPageStats();
  const Bytes before = channelBytes(1);
  copy(1);
  // A cut is a copy followed by this delete, which acts on the selection the copy left.
  updateEditorDel({.storeUndo = true, .recalcAttached = true});
  // Must hold before the undo is tried: if the delete had done nothing, the channel would equal
  // its earlier bytes and the undo check would pass for no reason.
  ASSERT_EQ(channelBytes(1), cat({kClef, kRest, {kEndOfSegment, kEndOfPage, kEndOfScore}}));
  undoUndoBuffer();
  EXPECT_EQ(channelBytes(1), before);
  // The undo puts the page back but leaves the cutting block, so the note can still be pasted.
  EXPECT_EQ(entry(0), q);
}

TEST_F(CuttingBlockTest, CompatibleRecords) {
  const Bytes clef{0x09, 0}, q = noteOf(kQuarter), time = timeSigRec(3, 5), slur = slurRec(0),
              tuplet = tupletRec(2, 3, 4), title = miscRecord(kMiscTitle, {0, 0, 0, 0}, 5),
              composer = miscRecord(kMiscComposer, {0, 0, 0, 0}, 5), ending = miscRecord(kMiscEnding, {0, 5}, 5),
              dynamic = miscRecord(kMiscDynamic, {0, 5}, 5), cresc = miscRecord(kMiscCrescendo, Bytes(7), 5);
  // The first record is the one that would replace, the second the one replaced. The order
  // matters, as the relation does not hold both ways for an ending and a dynamic.
  auto c = [](const Bytes& a, const Bytes& b) {
    return compatibleObjects(reinterpret_cast<const char*>(a.data()), reinterpret_cast<const char*>(b.data()));
  };
  EXPECT_TRUE(c(clef, q));
  EXPECT_FALSE(c(q, time));
  EXPECT_TRUE(c(time, time));
  EXPECT_TRUE(c(slur, slur));
  // Being of the same kind is not enough: one tuplet may not replace another, while slurs and time
  // signatures may.
  EXPECT_FALSE(c(tuplet, tuplet));
  EXPECT_TRUE(c(title, composer));
  EXPECT_FALSE(c(title, dynamic));
  EXPECT_TRUE(c(ending, dynamic)) << "an ending may replace a text";
  EXPECT_FALSE(c(dynamic, ending)) << "but not be replaced by one";
  EXPECT_FALSE(c(cresc, dynamic));
}

}  // namespace
