// Tests of the object builders: the bytes each builds, a stand-alone object
// replacing a compatible selection or waiting to be placed, and an
// attached object inserted beside the first selected note with its span.
#include "score/editor/object_builders.h"

#include "score/editor/keypad_test_util.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;

using ObjectBuildersTest = KeypadPageTest;

// Copies the first n bytes of an edit block, so a snapshot taken before a build stays unchanged
// while the builders rewrite the block. n must not exceed the block.
Bytes heldBytes(const char* block, int n) { return Bytes(block, block + n); }

TEST_F(ObjectBuildersTest, WithNothingSelectedTheBuiltObjectWaitsToBePlaced) {
  // With no selected position and no multiple selection, executeObjectEdit and attachOrPlace both
  // go to PlaceObject instead of changing the page.
  editrectn = -1;
  keypad.voice = 2;
  // Each row binds its arguments in a captureless lambda, which converts to the plain function
  // pointer. Only as many leading bytes of the block are compared as the row lists.
  struct Case {
    const char* what;
    void (*build)();
    const char* block;
    Bytes bytes;
  };
  // The key count sits in the high bits: index 0 gives 7 - 0 = 7 flats (0x72), and index 14 gives
  // 14 - 7 = 7 sharps, which adds bit 0x08 (0x7A). Barline 2 maps to type 7, stored as 7 * 8 =
  // 0x38. Clef row 12 is type 7 with octave mark 1. Symbol 213 is ornament sign 213 - 211 = 2.
  const Case cases[] = {
      {"no accidentals", [] { CreateKeysig(7); }, edkeysigBlock, {0x02}},
      {"seven flats", [] { CreateKeysig(0); }, edkeysigBlock, {0x72}},
      {"seven sharps", [] { CreateMinKeysig(14); }, edkeysigBlock, {0x7A}},
      {"a 1023-bar rest in voice 2", [] { CreateRest(1023); }, edrestBlock, {0xFD, 0xBF}},
      {"cut time", [] { CreateTimesig(2, 6, true, false); }, edtimesigBlock, {0x13, 0x26}},
      {"3/4 shown on screen only", [] { CreateTimesig(3, 5, false, true); }, edtimesigBlock, {0x1B, 0x0D}},
      {"a final barline", [] { CreateBarline(2); }, edbarlineBlock, {0x38}},
      {"a bass clef an octave below", [] { CreateClef(12); }, edclefBlock, {0x39, 0x01}},
      {"a lower mordent", [] { CreateSymbol(213); }, edgroupingBlock, {0xE6, 0, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placeobject = false;
    // Starts armed so that the check below shows the builder itself ending adjust mode.
    OrvAdjust = true;
    c.build();
    EXPECT_EQ(heldBytes(c.block, static_cast<int>(c.bytes.size())), c.bytes);
    EXPECT_EQ(editBlock, c.block);
    EXPECT_TRUE(placeobject);
    EXPECT_FALSE(OrvAdjust);
  }
  // The last two digits choose the key: 9 is no accidentals (index 7), 11 is one sharp (11 - 3 =
  // 8), and 8 belongs to no key.
  EXPECT_EQ(KeysigIndexOfCommand(21109), 7);
  EXPECT_EQ(KeysigIndexOfCommand(21211), 8);
  EXPECT_EQ(KeysigIndexOfCommand(21108), -1);
}

// Barline 3 sets the edit block before it returns, while the rejected key and symbol return before
// touching any template. The order of the calls therefore shows that neither of them moves
// editBlock afterwards.
TEST_F(ObjectBuildersTest, ValuesOutsideTheTablesBuildNothing) {
  const Bytes barline = heldBytes(edbarlineBlock, 1), key = heldBytes(edkeysigBlock, 1);
  editrectn = -1;
  CreateBarline(3);
  CreateKeysig(-1);
  CreateSymbol(210);
  EXPECT_FALSE(placeobject);
  EXPECT_EQ(editBlock, edbarlineBlock) << "the barline template only becomes the edit block";
  EXPECT_EQ(heldBytes(edbarlineBlock, 1), barline);
  EXPECT_EQ(heldBytes(edkeysigBlock, 1), key);
}

// The replacement clef has the same length as the old one, so the drawn positions stay valid for
// the later selections on the same page.
TEST_F(ObjectBuildersTest, AClefReplacesASelectedClefButWaitsWhenANoteOrATimeSignatureIsSelected) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  const Bytes treble{0x09, 0x00}, bass{0x39, 0x00}, time = timeSigRec(4, 5), q = noteOf(kQuarter);
  page({{{treble, 10, 20}, {time, 30, 40}, {q, 100, 110}, {treble, 150, 160}, {q, 200, 210}}});
  select(3);
  CreateClef(3);
  EXPECT_EQ(stave(), cat({treble, time, q, bass, q}));
  EXPECT_FALSE(placeobject);
  EXPECT_FALSE(g_QuickEdit);

  select(1);
  CreateClef(0);
  EXPECT_EQ(stave(), cat({treble, time, q, bass, q})) << "nothing changes";
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(editBlock, edclefBlock);
  // loadFirstSelected reads the selection through the edit block, so it must put back both the
  // pointer and the template bytes.
  EXPECT_EQ(heldBytes(edclefBlock, 2), treble) << "the built clef waits, not the selected time signature";

  // Over a note (which may stand where a clef stands) it waits too: the
  // note is kept.
  placeobject = false;
  select(2);
  CreateClef(3);
  EXPECT_EQ(stave(), cat({treble, time, q, bass, q})) << "the note is not replaced";
  EXPECT_TRUE(placeobject);
  EXPECT_FALSE(g_QuickEdit);
}

// Without a multiple selection setSpan stops at the first later note of the same voice. From the
// quarter it skips the eighth and writes the half's 64. From the half no such note follows, so the
// span is 0, but a pedal mark is still inserted, unlike a slur.
TEST_F(ObjectBuildersTest, APedalMarkGoesInFrontOfTheSelectedNoteAndSpansTheNextNoteOfItsVoice) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  const Bytes q = noteOf(kQuarter), half = noteOf(kHalf), other = noteOf(kEighth, 1);
  struct Case {
    const char* what;
    int selected;
    int span;
  };
  // 32 for the half note; the eighth of another voice does not count.
  const Case cases[] = {{"before a half note", 0, 64}, {"on the last note of its voice", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page({{{q, 100, 110, 40, 50}, {other, 150, 160}, {half, 200, 210}, {other, 250, 260}}});
    select(c.selected);
    CreateSymbol(208);
    const Bytes pedal{0xD6, static_cast<uint8_t>(c.span), 0, 0, 0};
    std::vector<Bytes> records{q, other, half, other};
    records.insert(records.begin() + c.selected, pedal);
    Bytes expected;
    for (const Bytes& b : records) expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(stave(), expected);
    // The mark is inserted at the note's own position and pushes the note one further, so
    // AddSymbolToNote advances editrectn to follow it.
    EXPECT_EQ(editrectn, c.selected + 1) << "the note stays selected";
    EXPECT_EQ(heldBytes(edgroupingBlock, 5), (Bytes{0xD6, 0, 0, 0, 0})) << "the template is given back";
  }
}

TEST_F(ObjectBuildersTest, ASlurSpansTheSelectedNotesOfItsVoice) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  const Bytes q = noteOf(kQuarter), dotted = noteRec({.dots = 1}), e = noteOf(kEighth), after = noteOf(kHalf);
  page({{{q, 100, 110, 40, 50}, {dotted, 200, 210}, {e, 300, 310}, {q, 400, 410, 20, 30}, {after, 500, 510}}});
  select(0);
  // The multiple selection is filled in by hand; its last entry, position 3, is where setSpan
  // stops counting.
  nedmults = 4;
  for (int i = 0; i < 4; ++i) editmultn[i] = static_cast<int16_t>(i);
  CreateLine(2);
  // A dotted quarter 48, an eighth 16, a quarter 32; the half after the
  // selection does not count.
  EXPECT_EQ(stave(), cat({Bytes{0x8E, 96, 0, 64, 0x88}, q, dotted, e, q, after}));
  EXPECT_EQ(editrectn, 0) << "the new slur is selected";
  // AddSlurToNote clears the multiple selection before inserting, so insertAttached neither shifts
  // its entries nor adds the slur to it.
  EXPECT_EQ(nedmults, 0);
  // The slur runs between the middles of the end notes' boxes: (100 + 110) / 2 = 105 and (400 +
  // 410) / 2 = 405.
  EXPECT_EQ(openScan.boxes[0][0], 105);
  EXPECT_EQ(openScan.boxes[0][1], 405);
  EXPECT_EQ(openScan.boxes[0][3], 20 - 300 / 50) << "an upward slur ends above the last note";
}

// The two cases stop at different places. On the rest, attachOrPlace returns because a slur is
// built as noteOnly. On the last note, setSpan succeeds but counts no later note, so there is no
// right end to draw to and AddSlurToNote restores the template.
TEST_F(ObjectBuildersTest, ASlurOnARestOrOnTheLastNoteIsNotInserted) {
  const Bytes q = noteOf(kQuarter), r = restRec({});
  for (int selected : {0, 1}) {
    page({{{r, 100, 110}, {q, 200, 210}}});
    select(selected);
    CreateLine(3);
    EXPECT_EQ(stave(), cat({r, q})) << selected;
  }
}

TEST_F(ObjectBuildersTest, TheCodaTextIsEightBitUpToVersionTwoAndSixteenBitFrom) {
  editrectn = -1;
  // The version must be set before building, since it decides both the text width and the size of
  // the length field.
  CurrentScoreVersion = 2;
  CreateSymbol(224);
  // The length 9 is two placement bytes (0 and 7) plus seven 8-bit characters, in a one-byte
  // length field.
  EXPECT_EQ(heldBytes(edmiscBlock, 11), cat({Bytes{0x4F, 9, 0, 7}, Bytes{'T', 'o', ' ', 'C', 'o', 'd', 'a'}}));
  CurrentScoreVersion = 5;
  CreateSymbol(225);
  // The length 26 is two placement bytes plus twelve characters of two bytes each. The length
  // field now takes two bytes, so the payload starts at byte 3.
  EXPECT_EQ(heldBytes(edmiscBlock, 7), (Bytes{0x57, 26, 0, 0, 7, 'D', 0}));
  EXPECT_EQ(getnumbytes(edmiscBlock), 3 + 26);
}

// The misc templates of the attached objects, as their dialogs and the
// renderer expect them: a fingering of finger 1, a chord name, a chord
// diagram of C major, and a crescendo, whose first shape it takes when
// attached.
TEST_F(ObjectBuildersTest, TheAttachedObjectsTemplatesHoldTheirFirstValues) {
  editrectn = -1;
  CurrentScoreVersion = 5;
  const struct {
    const char* what;
    void (*build)();
    Bytes bytes;
  } cases[] = {
      {"fingering", [] { CreateFingering(); }, {0x7F, 5, 0, 1, 0, 0, 0, 0}},
      {"chord name", [] { CreateChordSymbol(); }, {0x77, 7, 0, 0, 7, 2, 0, 0, 0, 0}},
      {"crescendo before it is attached", [] { CreateLine(0); }, {0x97, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.build();
    EXPECT_EQ(heldBytes(edmiscBlock, static_cast<int>(c.bytes.size())), c.bytes);
  }
  CreateChordDiagram();
  // The payload follows a three-byte header, as the version is still 5 here.
  const GuitarChordPayload diagram(edmiscBlock + 3);
  EXPECT_TRUE(diagram.showsDiagram());
  EXPECT_FALSE(diagram.showsText());
  EXPECT_EQ(relativeTextY(reinterpret_cast<const uint8_t*>(edmiscBlock) + 3), 7);
  EXPECT_EQ(diagram.root(), 0);
  EXPECT_EQ(diagram.type(), 0);
  EXPECT_EQ(diagram.bass(), 0);

  // Attached to a note, the crescendo takes its first shape in front of it.
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  const Bytes q = noteOf(kQuarter);
  page({{{q, 100, 110, 40, 50}}});
  select(0);
  CreateLine(0);
  // AddLineToNote overwrites the zero payload with start height 5, length 30, end height 5 and
  // half opening 1, leaving the header as built.
  EXPECT_EQ(stave(), cat({Bytes{0x97, 7, 0, 0, 0, 5, 30, 0, 5, 1}, q}));
}

}  // namespace
