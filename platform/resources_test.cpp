// Tests of the resource loader: the text format, blocks of other types,
// block parsers, and the errors a damaged or duplicated definition gives.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh folder of resource files for one test.
class ResourceFolder {
 public:
  // The process id keeps test programs running side by side apart, and the counter separates
  // folders within one process. remove_all clears what an earlier process with the same id may
  // have left.
  ResourceFolder() {
    static std::atomic<int> counter{0};
    m_path = fs::temp_directory_path() / ("tw-res-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  // Forgets the test's resources, so that later tests in this process read
  // the program's own folder again.
  ~ResourceFolder() {
    Res_Unload();
    fs::remove_all(m_path);
  }
  void Write(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the test loads it. Binary mode keeps bytes and line ends exactly as given.
    std::ofstream(m_path / name, std::ios::binary) << text;
  }
  std::string Path() const { return m_path.string(); }

 private:
  fs::path m_path;
};

// Takes the parsers of some block types away for one test and puts them
// back after it, so that the test sees raw blocks and leaves no parser of
// its own behind for the tests that run after it in the same process.
class WithoutParsers {
 public:
  // Declare it before the ResourceFolder of the test. Locals are destroyed in reverse order, so
  // the resources are then unloaded before the parsers return, and no parser is run on the test's
  // blocks.
  explicit WithoutParsers(std::vector<std::string> types) : m_types(std::move(types)) {
    // Saves one entry per type, an empty function where there was no parser, so that m_saved[i]
    // belongs to m_types[i]. The loop reads the member because the parameter has been moved from.
    for (const auto& type : m_types) m_saved.push_back(Res_UnregisterBlockType(type));
  }
  ~WithoutParsers() {
    for (size_t i = 0; i < m_types.size(); i++) {
      // Drops a parser the test itself may have registered. This matters for a type that had none
      // before, as nothing would overwrite it.
      Res_UnregisterBlockType(m_types[i]);
      // An empty function must not be registered: the loader would try to call it on the next
      // block of that type.
      if (m_saved[i]) Res_RegisterBlockType(m_types[i], m_saved[i]);
    }
  }

 private:
  std::vector<std::string> m_types;
  std::vector<ResBlockParser> m_saved;
};

bool HasErrorContaining(const std::vector<std::string>& errors, const std::string& part) {
  for (const auto& e : errors)
    if (e.find(part) != std::string::npos) return true;
  return false;
}

TEST(Resources, ReadsStringsListsAndEscapes) {
  ResourceFolder folder;
  folder.Write("a.txt",
               "# comment\n"
               "\n"
               "STR 661 \"Could not open the file %s.\"\n"
               "STR 662 \"Quote \\\" back \\\\ tab\\t nl\\n cr\\r end\"\n"
               "STR -5 \"Négatif ♪\"\n"
               "STR# 128\n"
               "  \"First item\"\n"
               "  # a comment inside\n"
               "  \"Second item\"\n"
               "end\n");
  // Uses number 661 again, so reading this file would give a duplicate error and fail the load
  // below. Only the .txt extension is taken.
  folder.Write("notes.md", "STR 661 \"not a resource file\"\n");
  std::vector<std::string> errors;
  ASSERT_TRUE(Res_LoadFolder(folder.Path(), &errors)) << (errors.empty() ? "" : errors[0]);

  std::u16string s;
  ASSERT_TRUE(Res_GetString(661, s));
  EXPECT_EQ(s, u"Could not open the file %s.");
  ASSERT_TRUE(Res_GetString(662, s));
  EXPECT_EQ(s, u"Quote \" back \\ tab\t nl\n cr\r end");
  ASSERT_TRUE(Res_GetString(-5, s));
  EXPECT_EQ(s, u"Négatif ♪");
  EXPECT_FALSE(Res_GetString(999, s));

  EXPECT_EQ(Res_CountListStrings(128), 2);
  ASSERT_TRUE(Res_GetListString(128, 2, s));
  EXPECT_EQ(s, u"Second item");
  // List indexes run from 1 to the count, here 2, so 0 and 3 are the nearest values outside on
  // either side.
  EXPECT_FALSE(Res_GetListString(128, 0, s));
  EXPECT_FALSE(Res_GetListString(128, 3, s));
  EXPECT_EQ(Res_CountListStrings(129), 0);
}

TEST(Resources, DuplicateNumbersAcrossFilesAreErrors) {
  ResourceFolder folder;
  folder.Write("one.txt", "STR 100 \"first\"\n");
  folder.Write("two.txt", "\nSTR 100 \"second\"\nSTR# 100\n\"a list may share the number\"\nend\n");
  std::vector<std::string> errors;
  EXPECT_FALSE(Res_LoadFolder(folder.Path(), &errors));
  // Exactly one error also proves that STR# 100 does not clash with STR 100.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("two.txt:2"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("one.txt:1"), std::string::npos) << errors[0];
  std::u16string s;
  ASSERT_TRUE(Res_GetString(100, s));
  EXPECT_EQ(s, u"first") << "the first definition stands";
  EXPECT_EQ(Res_CountListStrings(100), 1);
}

TEST(Resources, DamagedDefinitionsAreReportedWithTheirLine) {
  struct Damaged {
    const char* text;
    const char* error;
  } cases[] = {
      {"STR 1 unquoted\n", "a.txt:1: STR 1: a text in double quotes"},
      {"STR 1 \"open\n", "closing double quote"},
      {"STR 1 \"a\" trailing\n", "after the closing double quote"},
      {"STR 1 \"bad \\q escape\"\n", "unknown escape"},
      {"STR 1 \"\xFF\"\n", "not valid UTF-8"},
      {"STR x \"no number\"\n", "resource number"},
      {"STR 40000 \"too big\"\n", "resource number"},
      {"\n\nSTR# 2\n\"never closed\"\n", "a.txt:3: STR# 2 has no closing \"end\""},
      {"STR# 3\nnot quoted\nend\n", "a.txt:2: STR# 3"},
  };
  for (const Damaged& c : cases) {
    // A new folder for each case, so a.txt holds that case's text alone.
    ResourceFolder folder;
    folder.Write("a.txt", c.text);
    std::vector<std::string> errors;
    EXPECT_FALSE(Res_LoadFolder(folder.Path(), &errors)) << c.text;
    EXPECT_TRUE(HasErrorContaining(errors, c.error))
        << c.text << " gave: " << (errors.empty() ? "no error" : errors[0]);
  }
}

TEST(Resources, OtherTypesAreKeptAsRawBlocksForTheirOwnLoaders) {
  // With the parsers removed, blocks that a real loader might reject still load, and only the raw
  // form is tested.
  WithoutParsers raw({"MENU", "ALRT"});
  ResourceFolder folder;
  folder.Write("ui.txt",
               "MENU 172 \"File\"\n"
               "  item \"Open…\" key O\n"
               "\n"
               "  item \"Quit\" key Q\n"
               "end\n"
               "ALRT 130 120 40\n"
               "end\n");
  // Passing null for the errors is allowed; the messages are then available through
  // Res_LoadErrors.
  ASSERT_TRUE(Res_LoadFolder(folder.Path(), nullptr));
  ResRawBlock block;
  ASSERT_TRUE(Res_GetBlock("MENU", 172, block));
  EXPECT_EQ(block.header, "\"File\"");
  // The body has three lines, but the blank one is dropped. The indentation of the others is kept.
  ASSERT_EQ(block.lines.size(), 2u);
  EXPECT_EQ(block.lines[1], "  item \"Quit\" key Q");
  EXPECT_EQ(block.file, "ui.txt");
  EXPECT_EQ(block.line, 1);
  ASSERT_TRUE(Res_GetBlock("ALRT", 130, block));
  // "120 40" belongs to the header, so a block closed straight away by "end" is valid and has no
  // lines.
  EXPECT_TRUE(block.lines.empty());
  EXPECT_FALSE(Res_GetBlock("ALRT", 131, block));
  EXPECT_EQ(Res_Ids("MENU"), std::vector<int>{172});
}

TEST(Resources, CommentsNeedASpaceSoPixelRowsStartingBlackAreKept) {
  WithoutParsers raw({"PICT"});
  ResourceFolder folder;
  folder.Write("ui.txt",
               "#\n"
               "# a comment\n"
               "#\ta comment after a tab\n"
               "PICT 5 4 3\n"
               "  # a comment inside\n"
               "  #\n"
               "  ##oo\n"
               "#o..\n"
               "  .o##\n"
               "end\n");
  std::vector<std::string> errors;
  ASSERT_TRUE(Res_LoadFolder(folder.Path(), &errors)) << (errors.empty() ? "" : errors[0]);
  ResRawBlock block;
  ASSERT_TRUE(Res_GetBlock("PICT", 5, block));
  // Of the five body lines "# a comment inside" and "#" are dropped. "##oo" and "#o.." stay
  // because the character after the first "#" is neither a space nor a tab.
  EXPECT_EQ(block.lines, (std::vector<std::string>{"  ##oo", "#o..", "  .o##"}));
  EXPECT_EQ(block.line, 4);
}

TEST(Resources, RegisteredParsersCheckTheirBlocks) {
  // A type of the test's own, so that no real loader's parser is replaced.
  WithoutParsers afterwards({"XCUR"});
  ResourceFolder folder;
  folder.Write("ui.txt", "XCUR 1\n16 16\nend\nXCUR 2\nnonsense\nend\n");
  // Succeeds despite the "nonsense" line, since no parser for XCUR exists yet to check it.
  ASSERT_TRUE(Res_LoadFolder(folder.Path(), nullptr));
  auto parser = [](const ResRawBlock& block, std::string& error) {
    if (block.lines.size() == 1 && block.lines[0] == "16 16") return true;
    error = "a cursor is 16 by 16";
    return false;
  };
  EXPECT_FALSE(Res_RegisterBlockType("XCUR", parser));
  EXPECT_TRUE(HasErrorContaining(Res_LoadErrors(), "ui.txt:4: XCUR 2: a cursor is 16 by 16"));

  // Parsers registered first check the blocks while the files are read.
  std::vector<std::string> errors;
  // The second load clears the tables but not the parser, so the same block is now rejected during
  // reading.
  EXPECT_FALSE(Res_LoadFolder(folder.Path(), &errors));
  EXPECT_TRUE(HasErrorContaining(errors, "XCUR 2"));
}

TEST(Resources, MissingFolderIsReported) {
  std::vector<std::string> errors;
  EXPECT_FALSE(Res_LoadFolder("/nonexistent/tunewright/resources", &errors));
  EXPECT_TRUE(HasErrorContaining(errors, "was not found"));
  // There is no ResourceFolder here whose destructor would do this.
  Res_Unload();  // later tests read the program's own folder again
}

TEST(Resources, TheProgramsOwnResourcesLoadCleanly) {
  // Every resources/*.txt of the program: no damaged or duplicated number.
  Res_Unload();
  std::vector<std::string> errors;
  // After the unload Res_FolderPath searches for the default folder; before it, the path of the
  // last load would be returned. Parsers registered in this process check their blocks as well.
  bool ok = Res_LoadFolder(Res_FolderPath(), &errors);
  std::string all;
  // Joins all messages so that a failure shows every damaged definition at once.
  for (const auto& e : errors) all += e + "\n";
  EXPECT_TRUE(ok) << all;
}

}  // namespace
