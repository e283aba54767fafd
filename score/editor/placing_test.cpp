// Tests of the keypad's keys on the selection and of arming a waiting
// object, and of which records may take each other's place.
#include "score/editor/placing.h"

#include "score/editor/keypad_test_util.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;

using PlacingTest = KeypadPageTest;

constexpr int kStaccatoKey = 12;  // the key index the fake keypad gives staccato

TEST_F(PlacingTest, AKeyWithNothingSelectedArmsTheAdjustMode) {
  page({{{noteOf(kQuarter), 100, 110}}});
  editrectn = -1;
  currStave = 0;
  DoOrvEdit(3, 18);
  EXPECT_TRUE(placeobject);
  EXPECT_TRUE(OrvAdjust);
  EXPECT_FALSE(OrvCreate);
  EXPECT_EQ(OrvMode, 3);
  EXPECT_EQ(placestave, 0);
  EXPECT_EQ(stave(), noteOf(kQuarter));
}

TEST_F(PlacingTest, TheLayoutTabsAndTheEnterKeyAreNotEdits) {
  page({{{noteOf(kQuarter), 100, 110}}});
  editrectn = -1;
  for (int index : {0, 4, 10}) DoOrvEdit(0, index);
  EXPECT_FALSE(placeobject);
}

TEST_F(PlacingTest, UnderAMultipleSelectionAKeyTogglesItsMarkOnEachObject) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  Bytes staccato = noteOf(kQuarter);
  staccato[2] = 5 << 5;
  const Bytes q = noteOf(kQuarter);
  page({{{staccato, 100, 110}, {q, 200, 210}, {q, 300, 310}}});
  keypad.keys.assign(10, -1);
  keypad.keys[kStaccatoKey - 10] = 8;
  keypad.on[8] = true;
  nedmults = 2;
  editmultn[0] = 0;
  editmultn[1] = 1;
  placeobject = true;
  DoOrvEdit(0, kStaccatoKey);
  EXPECT_EQ(stave(), cat({q, staccato, q}));
  EXPECT_EQ(nedmults, 2) << "the selection stays";
  EXPECT_FALSE(placeobject);
}

TEST_F(PlacingTest, WithOneObjectSelectedTheKeysRebuildIt) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  page({{{noteRec({.dots = 1}), 100, 110}, {noteOf(kHalf), 200, 210}}});
  keypad.keys = {-1, 1};  // key 11: the eighth
  keypad.on[1] = true;
  select(0);
  DoOrvEdit(0, 11);
  EXPECT_EQ(stave(), cat({noteOf(kEighth), noteOf(kHalf)}));
  EXPECT_FALSE(g_UndoStorageRequired) << "the edit stored its undo step";
}

TEST_F(PlacingTest, ArmingAnObjectDropsASelectionThatIsNotANoteOrRest) {
  page({{{Bytes{0x09, 0}, 10, 20}, {noteOf(kQuarter), 100, 110}}});
  for (int selected : {0, 1}) {
    select(selected);
    PlaceObject();
    EXPECT_EQ(editrectn, selected == 0 ? -1 : 1) << selected;
    EXPECT_TRUE(placeobject);
    EXPECT_FALSE(g_PastingObject);
  }
}

TEST_F(PlacingTest, CompatibleRecords) {
  const Bytes clef{0x09, 0}, q = noteOf(kQuarter), time = timeSigRec(3, 5), slur = slurRec(0),
              tuplet = tupletRec(2, 3, 4), title = miscRecord(kMiscTitle, {0, 0, 0, 0}, 5),
              composer = miscRecord(kMiscComposer, {0, 0, 0, 0}, 5), ending = miscRecord(kMiscEnding, {0, 5}, 5),
              dynamic = miscRecord(kMiscDynamic, {0, 5}, 5), cresc = miscRecord(kMiscCrescendo, Bytes(7), 5);
  auto c = [](const Bytes& a, const Bytes& b) {
    return compatibleObjects(reinterpret_cast<const char*>(a.data()), reinterpret_cast<const char*>(b.data()));
  };
  EXPECT_TRUE(c(clef, q));
  EXPECT_FALSE(c(q, time));
  EXPECT_TRUE(c(time, time));
  EXPECT_TRUE(c(slur, slur));
  EXPECT_FALSE(c(tuplet, tuplet));
  EXPECT_TRUE(c(title, composer));
  EXPECT_FALSE(c(title, dynamic));
  EXPECT_TRUE(c(ending, dynamic)) << "an ending may replace a text";
  EXPECT_FALSE(c(dynamic, ending)) << "but not be replaced by one";
  EXPECT_FALSE(c(cresc, dynamic));
}

}  // namespace
