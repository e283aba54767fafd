// The instrument dialogs' pieces that need no window: the readers of the
// instrument-name texts, on the shipped layout and on damaged texts; the
// removal of control characters from a name; moving instrument names
// between staves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/instrument_dialog.h"
#include "dialogs/score_instrument_setup_dialog.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"

namespace {

using Names = std::vector<std::string>;

// Takes numbers, so that marker and data bytes can be written as they stand in the text.
std::string Text(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
// The zero is appended as a character, because a zero inside a plain literal would end the string
// when it is converted.
std::string Z(const std::string& word) { return word + std::string(1, '\0'); }

// Two sections in the shipped layout: name, abbreviation, program record;
// the second entry with a second record and no abbreviation.
const std::string kTwoSections = Z("Piano") + Z("Pno.") + Text({1, 1}) + Z("Organ") + Text({1, 20, 2, 7}) +
                                 Text({3, 0}) + Z("Violin") + Z("Vln.") + Z("extra") + Text({1, 41}) +
                                 Text({3, 1}) + std::string(1, '\0');

// For section 0 the reader passes both records of "Organ" and stops at the first end mark. For
// section 2 it passes both end marks, meets the closing zero byte and returns nothing.
TEST(InstrumentTexts, SectionsFollowTheirEndMarks) {
  EXPECT_EQ(InstrumentNamesOfSection(kTwoSections, 0), (Names{"Piano", "Organ"}));
  EXPECT_EQ(InstrumentNamesOfSection(kTwoSections, 1), (Names{"Violin"}));
  EXPECT_EQ(InstrumentNamesOfSection(kTwoSections, 2), Names{}) << "beyond the last section";
}

// Each text breaks off or goes wrong at a different step of the walk. In the case of a record cut
// after its marker, the text is 7 bytes long and the marker is at 6, so the 2 bytes needed would
// end at 8 and the entry is dropped.
TEST(InstrumentTexts, DamagedTextsAreReadWithinTheirBytes) {
  struct Case {
    const char* what;
    std::string text;
    int section;
    Names names;
  };
  const std::string whole = kTwoSections;
  const Case cases[] = {
      {"empty", "", 0, {}},
      {"a name without its zero", "Piano", 0, {}},
      {"a name without its record", Z("Piano") + Z("Pno."), 0, {}},
      {"a record cut after its marker", Z("Piano") + Text({1}), 0, {}},
      {"the entry before a cut one stays", Z("Piano") + Text({1, 1}) + Z("Org"), 0, {"Piano"}},
      {"a section mark cut after its marker", Z("Piano") + Text({1, 1, 3}), 1, {}},
      {"no end byte: the block's end ends it", whole.substr(0, whole.size() - 1), 1, {"Violin"}},
      {"a zero where an entry begins ends the text", Z("Piano") + Text({1, 1, 0}) + Z("Organ") + Text({1, 1}), 0,
       {"Piano"}},
      {"a stray record is skipped", Text({2, 9}) + Z("Piano") + Text({1, 1}), 0, {"Piano"}},
      {"a negative section shows nothing", whole, -1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(InstrumentNamesOfSection(c.text, c.section), c.names) << c.what;
}

// Of the ten names S0 to S9 the last is left out. "Stri" has no ending zero, so it is dropped
// while the complete name before it stays.
TEST(InstrumentTexts, SectionNamesStopAtNineOrAtTheCutOne) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += Z("S" + std::to_string(i));
  EXPECT_EQ(InstrumentSectionNames(ten).size(), 9u);
  EXPECT_EQ(InstrumentSectionNames(Z("Keyboards") + "Stri"), Names{"Keyboards"});
  EXPECT_EQ(InstrumentSectionNames(""), Names{});
}

// Covers control characters inside, around and making up the whole name. The space, 32, is the
// lowest character kept, and letters beyond ASCII pass unchanged.
TEST(InstrumentNames, ControlCharactersAreRemoved) {
  struct Case {
    std::u16string typed, stored;
  };
  const Case cases[] = {{u"Harp\tI", u"HarpI"},
                        {u"\nViola\r\n", u"Viola"},
                        {u"\x1F\x01", u""},
                        {u"Alto Flute", u"Alto Flute"},
                        {u"Fl\u00FCgelhorn", u"Fl\u00FCgelhorn"}};
  for (const Case& c : cases) {
    std::u16string name = c.typed;
    StripControlCharacters(name.data());
    // Compared through c_str because the removal moves only the ending zero; the string object
    // keeps its old length.
    EXPECT_EQ(std::u16string(name.c_str()), c.stored);
  }
}

// Five staves named I1 to I5, each with its own number as line count, so a test can tell a moved
// name from a moved stave. The tables are globals, which is why every test starts by filling them
// again.
class MovingNames : public ::testing::Test {
 protected:
  void SetUp() override {
    openScan.numStaves = 6;
    for (int s = 1; s <= 5; ++s) {
      const std::u16string name = u"I" + std::u16string(1, char16_t(u'0' + s));
      std::copy(name.begin(), name.end() + 1, StaveInstrument[s]);
      StaveNumLines[s] = s;  // stays with its stave
    }
    currInst = 0;
  }
  static std::vector<std::u16string> Order() {
    std::vector<std::u16string> out;
    for (int s = 1; s <= 5; ++s) out.emplace_back(StaveInstrument[s]);
    return out;
  }
};

// The target is a gap in the old order, counted from 0: moving 2 to 4 puts I3 before I5. Targets
// beyond either end count as that end, and the gaps on both sides of the stave itself, 2 and 3,
// change nothing.
TEST_F(MovingNames, TheButtonsTargetsRenameTheStaves) {
  struct Case {
    const char* what;
    int from, to;
    std::vector<std::u16string> order;
  };
  const Case cases[] = {
      {"the third one down (before the fifth)", 2, 4, {u"I1", u"I2", u"I4", u"I3", u"I5"}},
      {"the third four down: the end", 2, 7, {u"I1", u"I2", u"I4", u"I5", u"I3"}},
      {"the third four up: the top", 2, -2, {u"I3", u"I1", u"I2", u"I4", u"I5"}},
      {"the first to the bottom", 0, 5, {u"I2", u"I3", u"I4", u"I5", u"I1"}},
      {"onto itself", 2, 2, {u"I1", u"I2", u"I3", u"I4", u"I5"}},
      {"just after itself", 2, 3, {u"I1", u"I2", u"I3", u"I4", u"I5"}},
  };
  for (const Case& c : cases) {
    // The cases share one test, so the order left by the previous case has to be reset by hand.
    SetUp();
    MoveInst(nullptr, nullptr, c.from, c.to);
    EXPECT_EQ(Order(), c.order) << c.what;
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(StaveNumLines[s], s) << c.what << ": the line counts stay";
  }
}

// currInst must keep pointing at the same name. Moving index 2 to gap 5 ends at 4, because taking
// the name out first shifts the later ones up by one. The order is not reset between the moves, as
// only the index is checked.
TEST_F(MovingNames, TheCurrentStaveFollowsItsName) {
  currInst = 2;
  MoveInst(nullptr, nullptr, 2, 5);
  EXPECT_EQ(currInst, 4) << "the moved one";
  currInst = 1;
  MoveInst(nullptr, nullptr, 0, 5);
  EXPECT_EQ(currInst, 0) << "crossed by the move: up one";
  currInst = 3;
  MoveInst(nullptr, nullptr, 4, 0);
  EXPECT_EQ(currInst, 4) << "crossed upwards: down one";
}

}  // namespace
