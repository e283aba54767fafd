// Start-up's checks and the files it reads: the system version, and the
// six instrument texts of the Resources folder, both the ones the program
// ships (their layout as the instrument dialogs and the abbreviations read
// it) and a folder that lacks one of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/resources.h"
#include "runtime/memory.h"
#include "runtime/paths.h"
#include "shell/shell.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

// Checks the system version test, the loading of the instrument texts, the order of the score
// fonts and the General MIDI table. The fixture clears the global text anchors and the quit flag.
// A test then points CurrentFilePath at a program folder and calls VizodedEV_Initialise, which
// fills the anchors from that folder's Resources, so the path must be set first. The results are
// read back from those globals, the instrument texts through Block and ReadInstrumentText. The
// table test needs no fixture and reads its file directly.
TEST(StartUp, OnlySystemsOlderThan86AreTooOld) {
  EXPECT_TRUE(SystemTooOld(0x0850));
  EXPECT_TRUE(SystemTooOld(0x085F)) << "8.5.15 is still 8.5";
  EXPECT_FALSE(SystemTooOld(0x0860)) << "8.6";
  EXPECT_FALSE(SystemTooOld(SystemVersion())) << "the system this runs on";
}

// One instrument of an instrument text as the lists read it.
struct Instrument {
  std::string name, abbreviation;
  int program = 0;
};

// Reads an instrument text into its sections (the layout the instrument
// dialog and the abbreviations both rely on); fails the test on a fault.
std::vector<std::vector<Instrument>> ReadInstrumentText(const std::vector<unsigned char>& bytes, const char* file) {
  // The first section is open from the start, because a 3 stands only where a section ends.
  std::vector<std::vector<Instrument>> sections(1);
  size_t i = 0;
  auto text = [&]() {
    std::string s;
    while (i < bytes.size() && bytes[i] != 0) s += char(bytes[i++]);
    ++i;  // its zero
    return s;
  };
  while (i < bytes.size() && bytes[i] != 0) {
    if (bytes[i] == 3) {  // the end of a section
      i += 2;
      sections.emplace_back();
      continue;
    }
    EXPECT_GE(bytes[i], 4) << file << ": an entry at " << i << " must begin with a name";
    Instrument in;
    in.name = text();
    in.abbreviation = text();
    EXPECT_FALSE(in.abbreviation.empty()) << file << ": " << in.name;
    // Were the abbreviation left out, the record's leading 1 would be read as its first character.
    EXPECT_NE(in.abbreviation[0], '\x01') << file << ": " << in.name << " has an abbreviation";
    // at() throws on a text cut off here instead of reading past its end.
    EXPECT_EQ(bytes.at(i), 1) << file << ": " << in.name << " is followed by its record";
    // The bytes are unsigned, so program 128 reads as 128 and not as a negative number.
    in.program = bytes.at(i + 1);
    i += 2;
    sections.back().push_back(in);
  }
  // The loop stops at a zero or at the end of the bytes; only the first leaves i inside the block.
  EXPECT_LT(i, bytes.size()) << file << " ends with a zero byte";
  // A 3 after the last entry has opened one more section that holds nothing, which would spoil the
  // count.
  if (sections.back().empty()) sections.pop_back();
  return sections;
}

// Copies by the block's own size, since the zeros inside the text rule out strlen. The anchor must
// be loaded.
std::vector<unsigned char> Block(const char* anchor) {
  const size_t size = Mem_Size(const_cast<char*>(anchor));
  return std::vector<unsigned char>(anchor, anchor + size);
}

class InstrumentTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakePrivateFolders();
    ASSERT_TRUE(Res_Load());
    Alert_ClearHistory();
    saved = CurrentFilePath;
    // The anchors are globals: a text left by an earlier test would break the null checks of the
    // missing-file test.
    FreeTexts();
    quit = false;
  }
  void TearDown() override {
    FreeTexts();
    std::copy(saved.begin(), saved.end() + 1, CurrentFilePath);
    quit = false;
    fs::remove_all(root);
  }
  static void FreeTexts() {
    for (char** anchor : {&insttypetext, &instrtext, &insttypetextD, &instrtextD, &insttypetextI, &instrtextI})
      Mem_Free(*anchor);
  }
  // The program's folder: the one whose Resources subfolder is read.
  static void UseProgramFolder(const std::string& posix) {
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(Filename_PosixToSemiPosix((posix + "/").c_str(), CurrentFilePath, kPathMax), 0);
  }
  std::string root;
  std::u16string saved;
};

TEST_F(InstrumentTexts, TheShippedTextsListTheSameInstrumentsInNineSectionsInEachLanguage) {
  UseProgramFolder(Res_FolderPath());
  VizodedEV_Initialise();
  EXPECT_FALSE(quit);
  for (char* sections : {insttypetext, insttypetextD, insttypetextI}) {
    ASSERT_NE(sections, nullptr);
    std::vector<std::string> names;
    // The names stand one after another, each with its zero, and an empty name ends the list.
    for (const char* p = sections; *p; p += std::strlen(p) + 1) names.push_back(p);
    EXPECT_EQ(names.size(), 9u) << "the nine sections of the instrument dialog";
  }
  EXPECT_STREQ(insttypetext, "Keyboards");
  // Converted from the Windows character set: the German woodwind section
  // is "Holzbläser" with the Mac Roman a-umlaut (0x8A).
  const char* german = insttypetextD;
  // Two hops, over the first and second names, reach the third.
  german += std::strlen(german) + 1;
  german += std::strlen(german) + 1;
  EXPECT_STREQ(german,
               "Holzbl\x8A"
               "ser");

  const auto english = ReadInstrumentText(Block(instrtext), "instrtext");
  const auto deutsch = ReadInstrumentText(Block(instrtextD), "instrtextD");
  const auto italiano = ReadInstrumentText(Block(instrtextI), "instrtextI");
  ASSERT_EQ(english.size(), 9u);
  ASSERT_EQ(deutsch.size(), 9u);
  ASSERT_EQ(italiano.size(), 9u);
  for (size_t s = 0; s < english.size(); ++s) {
    // Stops the test on unequal sizes, as k indexes all three languages below.
    ASSERT_EQ(deutsch[s].size(), english[s].size()) << "section " << s;
    ASSERT_EQ(italiano[s].size(), english[s].size()) << "section " << s;
    for (size_t k = 0; k < english[s].size(); ++k) {
      // Entries are matched by position, because the names differ between languages.
      EXPECT_EQ(deutsch[s][k].program, english[s][k].program) << english[s][k].name;
      EXPECT_EQ(italiano[s][k].program, english[s][k].program) << english[s][k].name;
      EXPECT_GE(english[s][k].program, 1) << english[s][k].name;
      EXPECT_LE(english[s][k].program, 128) << english[s][k].name;
    }
  }
  EXPECT_EQ(english[1][0].name, "Violin");
  EXPECT_EQ(english[1][0].abbreviation, "Vln.");
  EXPECT_EQ(english[1][0].program, 41);
}

TEST_F(InstrumentTexts, TheScoreFontsAreClaimedInTheirOrder) {
  UseProgramFolder(Res_FolderPath());
  VizodedEV_Initialise();
  const int fonts[] = {
#define TW_LIST_FONT(name) name,
      TW_SCORE_FONTS(TW_LIST_FONT)
#undef TW_LIST_FONT
  };
  ASSERT_EQ(std::size(fonts), 33u);
  for (size_t i = 0; i < std::size(fonts); ++i) EXPECT_EQ(fonts[i], channelfont + int(i)) << "font " << i;
  // The loop above would still pass if list and values were reordered together; this holds two
  // named fonts 18 apart.
  EXPECT_EQ(lyricfont - serif12, 32 - 14);
}

TEST_F(InstrumentTexts, AMissingTextStopsTheStartAndTheLaterOnesAreNotRead) {
  // Lies under root, so TearDown removes it too.
  const fs::path program = fs::path(root) / "program";
  fs::create_directories(program / "Resources");
  const fs::path shipped = fs::path(Res_FolderPath()) / "Resources";
  // The first two files only: the German sections are missing.
  for (const char* name : {"insttypetext", "instrtext"}) fs::copy_file(shipped / name, program / "Resources" / name);
  UseProgramFolder(program.string());
  VizodedEV_Initialise();
  EXPECT_TRUE(quit) << "the start goes on to its end and the program then quits";
  EXPECT_NE(insttypetext, nullptr);
  EXPECT_NE(instrtext, nullptr);
  for (char* later : {insttypetextD, instrtextD, insttypetextI, instrtextI}) EXPECT_EQ(later, nullptr);
  const auto alerts = Alert_History();
  // Four files are missing here, so a single alert shows that reading stopped at the first of
  // them.
  ASSERT_EQ(alerts.size(), 1u) << "one message, for the missing file";
  std::string shown;
  for (const auto& p : alerts[0].params)
    for (char16_t c : p) shown += char(c);
  EXPECT_NE(shown.find("insttypetextD"), std::string::npos) << shown;
}

TEST(GeneralMidiTable, NamesEachOfThe128ProgramsOnceWithClefsAndPolyphony) {
  std::ifstream in(fs::path(Res_FolderPath()) / "Resources" / "General MIDI.txt");
  ASSERT_TRUE(in) << "the table ships with the program";
  std::map<int, std::string> first;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("//", 0) == 0 || line.empty()) continue;
    // atoi gives 0 for a line that does not begin with a number, which the next check rejects.
    const int program = std::atoi(line.c_str());
    ASSERT_GT(program, 0) << line;
    const size_t open = line.find('"'), close = line.find('"', open + 1);
    // Covers a missing opening quote too: open + 1 then wraps to 0, and the second search finds
    // nothing either.
    ASSERT_NE(close, std::string::npos) << line;
    EXPECT_EQ(line.find(','), std::string::npos) << "a comma would end the fields: " << line;
    // emplace refuses a number already in the map, so second is false for a repeat.
    EXPECT_TRUE(first.emplace(program, line.substr(open + 1, close - open - 1)).second) << "twice: " << line;
    // Higher numbers may appear, but only their number, name and lack of commas are checked.
    if (program > 128) continue;
    // Every field after the last name is a clef or a polyphony class.
    std::istringstream fields(line.substr(line.rfind('"') + 1));
    int clefs = 0, polyphony = 0;
    for (std::string field; fields >> field;) {
      // regex_match must fit the whole field, so ":8TREBLE" and ":TREBLE&BASS" pass while
      // ":TREBLE2" does not.
      static const std::regex clef(":(8|15)?(TREBLE&BASS|TREBLE|BASS)(8|15)?"), poly(":POLY_(NONE|SOME|MANY)");
      // A match adds 1, so the totals below catch a missing field as well as a doubled one.
      clefs += std::regex_match(field, clef);
      polyphony += std::regex_match(field, poly);
      EXPECT_TRUE(std::regex_match(field, clef) || std::regex_match(field, poly)) << line;
    }
    EXPECT_EQ(clefs, 1) << line;
    EXPECT_EQ(polyphony, 1) << line;
  }
  // Uses count, which adds nothing; the [] lookups below would insert an absent program, so they
  // come after.
  for (int program = 1; program <= 128; ++program) EXPECT_TRUE(first.count(program)) << "program " << program;
  EXPECT_EQ(first[1], "Acoustic Grand Piano");
  EXPECT_EQ(first[41], "Violin");
  EXPECT_EQ(first[74], "Flute");
  EXPECT_EQ(first[128], "Gunshot");
}

}  // namespace
