// Tests of the keypad's edits of the selection: values, dots, marks,
// accidentals and note-rest conversions rebuilt from the keypad's flags or
// toggled by one key, the tie in front of a note, and the splitting and
// joining of chords when the keypad's voice moves notes.
#include "score/editor/apply_edits.h"

#include "score/editor/keypad_test_util.h"
#include "score/editor/undo.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;

using ApplyEditsTest = KeypadPageTest;

// Runs each row on the middle one of three records. The half notes around it show that a record
// that grows or shrinks leaves its neighbours whole.
TEST_F(ApplyEditsTest, AKeyRebuildsOrTogglesTheSelectedRecord) {
  const Bytes dottedQuarter = noteRec({.dots = 1});
  Bytes staccato = noteOf(kQuarter);
  // Staccato is code 5 in the top three bits of byte 2, which gives 160.
  staccato[2] = 5 << 5;
  Bytes sharp = noteOf(kQuarter);
  // The first head is byte 5: step 16 with the sharp's code 2 above it gives 16 + 64 = 80.
  sharp[5] = 16 | (2 << 5);
  struct Case {
    const char* what;
    Bytes before;
    std::vector<int> flags;
    int function;
    bool toggle;
    Bytes after;
  };
  const Case cases[] = {
      {"the eighth key makes a dotted quarter an undotted eighth", dottedQuarter, {1}, 1, false,
       noteRec({.value = kEighth})},
      {"with the dot flag too and every flag applied, a dotted eighth", dottedQuarter, {1, 5}, -1, false,
       noteRec({.value = kEighth, .dots = 1})},
      {"the dot key off takes the dot away", dottedQuarter, {}, 5, false, noteOf(kQuarter)},
      {"the sharp key sharpens the note", noteOf(kQuarter), {13}, 13, false, sharp},
      {"the sharp key off takes the sharp away", sharp, {}, 13, false, noteOf(kQuarter)},
      {"the staccato key toggles staccato on", noteOf(kQuarter), {8}, 8, true, staccato},
      {"and off again", staccato, {8}, 8, true, noteOf(kQuarter)},
      {"rebuilt from the flags, staccato goes when its flag is off", staccato, {}, -1, false, noteOf(kQuarter)},
      {"the rest key makes a note a rest of its value", noteOf(kQuarter), {128}, 128, false, restRec({})},
      {"the rest key off makes a rest a note with its stem down", restRec({.dots = 1}), {}, 128, false,
       noteRec({.dots = 1, .stemDown = true})},
      {"the half key makes a quarter rest a half rest", restRec({}), {3}, 3, false, restRec({.value = kHalf})},
      {"the fermata key puts a fermata on a rest", restRec({}), {9}, 9, true, Bytes{0x55, 0x04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page({{{noteOf(kHalf), 50, 60}, {c.before, 100, 110}, {noteOf(kHalf), 200, 210}}});
    // The flags last from one case to the next unless they are cleared.
    keypad.on.fill(false);
    for (int f : c.flags) keypad.on[f] = true;
    select(1);
    applyEditing(c.function, {.amend = true, .toggle = c.toggle});
    EXPECT_EQ(stave(), cat({noteOf(kHalf), c.after, noteOf(kHalf)}));
    EXPECT_EQ(editrectn, 1);
    EXPECT_EQ(OrigBytes, static_cast<int>(c.after.size())) << "the stored length";
  }
}

TEST_F(ApplyEditsTest, AccidentalsGoOnlyOnTheSelectedNotesAndNeverOnTablature) {
  const Bytes chord = noteRec({.heads = {10, 12, 14}});
  for (bool tab : {false, true}) {
    page({{{chord, 100, 110}}});
    TabStave[1] = tab;
    select(0);
    // Selects the middle head, step 12, so both ends of the accidental range are 1.
    selectSingleNoteInChord(1);
    keypad.on[12] = true;  // flat
    applyEditing(12, {.amend = true});
    Bytes expected = chord;
    // The heads start at byte 5, so note 1 is byte 6. Step 12 with the flat's code 3 gives 12 + 96
    // = 108; on tablature the record stays as it was.
    if (!tab) expected[6] = static_cast<uint8_t>(12 | (3 << 5));
    EXPECT_EQ(stave(), expected) << (tab ? "tablature" : "normal stave");
  }
}

TEST_F(ApplyEditsTest, ABreveBecomesTwoWholeRestsAQuarterInchApart) {
  page({{{noteOf(kHalf), 50, 60}, {noteOf(8), 100, 110}}});
  keypad.on[128] = true;
  select(1);
  applyEditing(128, {.amend = true});
  // The first hex digit is the value code: 7 for a whole rest, against 5 in the quarter rest 0x55
  // of the first test.
  const Bytes whole{0x75, 0x00};
  EXPECT_EQ(stave(), cat({noteOf(kHalf), whole, whole}));
  // Box 2 is read next, so the test stops if the second rest is missing. At 300 dpi the rests are
  // placed 75 apart, and the box offset leaves 72.
  ASSERT_EQ(ndrawndata, 3);
  // A new rest's box is set 3 units left of where it is placed.
  EXPECT_EQ(openScan.boxes[2][0] - openScan.boxes[1][0], 300 / 4 - 3);
}

TEST_F(ApplyEditsTest, TheTieKeyAddsATieInFrontOfTheNoteAndTakesItAwayAgain) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  const Bytes q = noteOf(kQuarter), down = noteRec({.stemDown = true});
  page({{{q, 100, 110, 20, 30}, {down, 200, 210, 20, 30}}});
  keypad.on[29] = true;
  select(1);
  applyEditing(29, {.amend = true});
  // Extent 1, voice 0, peak 64, then height 10 with the high bit set for a curve upward.
  const Bytes tie{0x96, 1, 0, 64, 0x8A};
  EXPECT_EQ(stave(), cat({q, tie, down})) << "a downward stem gives a tie curving upward";
  EXPECT_EQ(editrectn, 2) << "the note stays selected";

  // The same key finds the tie in front of the note and deletes it, and the note moves from
  // position 2 back to 1.
  applyEditing(29, {.amend = true});
  EXPECT_EQ(stave(), cat({q, down}));
  EXPECT_EQ(editrectn, 1);
}

TEST_F(ApplyEditsTest, UnderAMultipleSelectionTheAddedTieJoinsTheSelection) {
  const Bytes q = noteOf(kQuarter);
  page({{{q, 100, 110}, {q, 200, 210}, {q, 300, 310}}});
  // Positions 1 and 2 are selected, and the note at 2 is the one being edited.
  nedmults = 2;
  editmultn[0] = 1;
  editmultn[1] = 2;
  keypad.on[29] = true;
  select(2);
  applyEditing(29, {.amend = true, .toggle = true});
  // The note's stem is up here, so the high bit of the last byte is clear and the tie curves down.
  EXPECT_EQ(stave(), cat({q, q, Bytes{0x96, 1, 0, 64, 0x0A}, q}));
  EXPECT_EQ(nedmults, 3);
  // The tie takes position 2, which moves the edited note's entry to 3. The tie itself is appended
  // behind the older entries.
  EXPECT_EQ((std::vector<int16_t>{editmultn[0], editmultn[1], editmultn[2]}), (std::vector<int16_t>{1, 3, 2}));
}

TEST_F(ApplyEditsTest, AVoiceKeyOnOneNoteOfAChordSplitsItFromTheOthers) {
  const Bytes chord = noteRec({.heads = {10, 12, 14}});
  page({{{noteOf(kHalf), 50, 60}, {chord, 100, 110}, {noteOf(kHalf), 200, 210}}});
  select(1);
  selectSingleNoteInChord(1);
  keypad.voice = 1;
  // With -2 no attribute key is pressed, so the chord changes only through the split and the new
  // voice.
  applyEditing(-2, {.amend = true, .applyVoice = true});
  // Voice 1 turns the stem of the moved note down.
  const Bytes moved = noteRec({.heads = {12}, .voice = 1, .stemDown = true});
  // The other two notes become a record behind the moved one, flagged to stand at its time. The
  // two differ in voice, so the join that follows the store leaves them apart.
  const Bytes stayed = noteRec({.heads = {10, 14}, .sameTime = true});
  EXPECT_EQ(stave(), cat({noteOf(kHalf), moved, stayed, noteOf(kHalf)}));
  EXPECT_EQ(editrectn, 1);
  EXPECT_EQ(openScan.boxes[2][0], 100) << "the rest of the chord stands where the chord stood";
}

TEST_F(ApplyEditsTest, NotesAtOneTimeJoinWhenTheirValuesMatchWhateverTheirDots) {
  struct Case {
    const char* what;
    Bytes other;
    bool joined;
  };
  const Case cases[] = {
      {"a dotted quarter joins a quarter", noteRec({.heads = {20}, .dots = 1, .sameTime = true}), true},
      {"an eighth does not", noteRec({.value = kEighth, .heads = {20}, .sameTime = true}), false},
      {"nor a quarter of another voice", noteRec({.heads = {20}, .voice = 2, .sameTime = true}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes q = noteOf(kQuarter);
    page({{{noteOf(kHalf), 50, 60}, {q, 100, 110}, {c.other, 100, 110}, {noteOf(kHalf), 200, 210}}});
    // Position 2 is the later of the two records. The join loads what it needs itself, so no
    // selection is made first.
    editrectn = 2;
    handleNoteVoiceChange_NoteJoining();
    if (c.joined)
      EXPECT_EQ(stave(), cat({noteOf(kHalf), noteRec({.heads = {16, 20}}), noteOf(kHalf)}));
    else
      EXPECT_EQ(stave(), cat({noteOf(kHalf), q, c.other, noteOf(kHalf)}));
    // The later record goes into the earlier one, so the selected note is then found at 1, with
    // head 20 added behind 16 and the dot of the joined record gone.
    EXPECT_EQ(editrectn, c.joined ? 1 : 2) << "the note stays selected";
  }
}

TEST_F(ApplyEditsTest, NothingHappensWithoutASelectionOrOnOtherKinds) {
  const Bytes clef{0x09, 0x00}, q = noteOf(kQuarter);
  page({{{clef, 10, 20}, {q, 100, 110}}});
  keypad.on[1] = true;
  // A valid edit block leaves the position of -1 as the only reason for the first call to do
  // nothing.
  editBlock = ednotesBlock;
  editrectn = -1;
  applyEditing(1, {.amend = true});
  // Now there is a selection, but a clef is neither note, rest nor group, so it is refused by its
  // kind.
  select(0);
  applyEditing(1, {.amend = true});
  EXPECT_EQ(stave(), cat({clef, q}));
}

TEST_F(ApplyEditsTest, TheVisibilityCommandTogglesOnlyRests) {
  const Bytes r = restRec({}), q = noteOf(kQuarter), multi = multiRestRec(3);
  page({{{r, 100, 110}, {q, 200, 210}, {multi, 300, 310}}});
  // Marks the undo copy as already taken, so the command does not store one here.
  currUndoStored = true;
  nedmults = 3;
  // A normal rest, a note and a multirest are all selected, and only the first may change.
  for (int i = 0; i < 3; ++i) editmultn[i] = static_cast<int16_t>(i);
  ToggleNotesVisibility();
  EXPECT_EQ(stave(), cat({restRec({.hidden = true}), q, multi}));
  // Called directly on the note, the function reports that nothing changed.
  EXPECT_FALSE(ToggleNoteVisibility(1));
}

}  // namespace
