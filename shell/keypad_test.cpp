// Tests of the keypad palette's buttons, layouts and key exclusion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/keypad.h"
#include "shell/preferences.h"
#include "shell/test_support.h"

namespace {

// Fixture for the palette tests. The layout, voice and key flags are globals that outlive a test,
// so each test starts with them reset.
class Keypad : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakePrivateFolders();
    CurrOrvGrid = -1;
    OrvVoice = -1;
    std::fill(std::begin(OrvButtOn), std::end(OrvButtOn), false);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string root;
  // A click on a toggle key: the tracking turns it on, then the palette acts.
  void Press(int index) {
    // The palette is picked before the click, because a click can change CurrOrvGrid. Layout 5
    // uses the extended buttons, lower layouts the standard ones.
    OWNTB* bar = CurrOrvGrid >= 5 ? paletteexTB : paletteTB;
    // State 6 is on and 0 is off. The flip comes first because OrvPalClicked acts on the state the
    // tracking has left, so pressing a key twice turns it off again.
    bar[index].state = bar[index].state == 6 ? 0 : 6;
    OrvPalClicked(index);
  }
};

TEST_F(Keypad, StandardAndExtendedButtons) {
  createKeypad(false);
  EXPECT_EQ(paletteTBn, 10 + kOrvGridSize);
  EXPECT_EQ(paletteexTBn, 0);
  // Keys start at button 10, after the tabs, voices and toggle, so button 25 is cell 15.
  const OWNTB& tall = paletteTB[25];
  EXPECT_EQ(tall.x, 84);
  EXPECT_EQ(tall.y, 109);
  EXPECT_EQ(tall.width, 27);
  EXPECT_EQ(tall.height, 55);
  EXPECT_EQ(paletteTB[26].width, 55) << "the wide 0 key";
  EXPECT_EQ(paletteTB[9].kind, 1) << "the layout toggle is a plain button";
  EXPECT_EQ(paletteTB[10].kind, 2);
  // Building one palette sets the other's button count to 0.
  createKeypad(true);
  EXPECT_EQ(paletteTBn, 0);
  EXPECT_EQ(paletteexTBn, 10 + kOrvGridSizeExtended);
  EXPECT_EQ(paletteexTB[0].y, -100) << "tabs lie outside the extended window";
  EXPECT_EQ(paletteexTB[53].x, 196);
}

TEST_F(Keypad, ShowingALayoutSetsImagesTabsAndEmptyKeys) {
  ShowOrvPal(1);
  EXPECT_EQ(CurrOrvGrid, 1);
  EXPECT_EQ(paletteTB[1].state, 6) << "its tab";
  EXPECT_EQ(paletteTB[0].state, 0);
  EXPECT_EQ(OrvVoice, 0);
  EXPECT_EQ(paletteTB[5].state, 6) << "voice 1";
  EXPECT_EQ(paletteTB[11].image, 87);
  EXPECT_EQ(paletteTB[11].state, 3) << "an empty cell is disabled";
  EXPECT_EQ(paletteTB[15].state, 0);
  EXPECT_EQ(paletteTB[15].imageSet, 19);
  EXPECT_EQ(paletteToolWin.width, 112);
  ShowOrvPal(5);
  EXPECT_EQ(paletteToolWin.width, 336);
  EXPECT_EQ(paletteToolWin.height, 112);
  EXPECT_EQ(paletteexTB[10 + 43].image, 51);
}

TEST_F(Keypad, KeysOfOneGroupExcludeEachOther) {
  ShowOrvPal(0);
  Press(18);  // image 0, category 1
  // OrvButtOn is indexed by image code, not by button: button 18 (cell 8) sets entry 0.
  EXPECT_TRUE(OrvButtOn[0]);
  Press(19);  // image 3, category 1
  EXPECT_TRUE(OrvButtOn[3]);
  EXPECT_FALSE(OrvButtOn[0]);
  // Exclusion must clear the button's state as well as its OrvButtOn flag.
  EXPECT_EQ(paletteTB[18].state, 0);
  Press(11);  // image 6, category 0
  Press(12);  // image 8, category 0: category 0 keys do not exclude each other
  EXPECT_TRUE(OrvButtOn[6]);
  EXPECT_TRUE(OrvButtOn[8]);
  EXPECT_TRUE(OrvButtOn[3]) << "another category is untouched";
  EXPECT_TRUE(keypadSelected(0));
}

TEST_F(Keypad, PlusKeyCyclesLayoutsAndTheToggleSwitchesPalettes) {
  ShowOrvPal(4);
  // Button 21 steps forward through layouts 0 to 4 and button 17 steps back; layout 5 is reached
  // by the toggle, button 9.
  OrvPalClicked(21);
  EXPECT_EQ(CurrOrvGrid, 0) << "after layout 4 comes 0";
  OrvPalClicked(21);
  EXPECT_EQ(CurrOrvGrid, 1);
  OrvPalClicked(17);
  EXPECT_EQ(CurrOrvGrid, 0);
  // The toggle writes this global preference, so its value is kept and put back for later tests.
  bool was = g_ExtendedPalette;
  g_ExtendedPalette = false;
  OrvPalClicked(9);
  EXPECT_TRUE(g_ExtendedPalette);
  EXPECT_EQ(CurrOrvGrid, 5);
  g_ExtendedPalette = was;
}

}  // namespace
