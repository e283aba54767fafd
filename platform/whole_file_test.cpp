// Tests of the whole-or-nothing core for a writer that writes over a while
// (a print session): files under way for the same target do not meet, the
// target changes only when one of them finishes whole, and one abandoned or
// given up leaves nothing behind. runtime/save_file_test.cpp shows the
// failures of the disc and the folder through the one-go save.
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/whole_file_test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(WholeFileTest, FilesUnderWayForOneTargetStayApartUntilOneFinishesWhole) {
  const fs::path folder = fs::temp_directory_path() / ("tw_whole_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path target = folder / "Score.pdf";
  std::ofstream(target) << "old";

  WholeFile first, second, third;
  ASSERT_TRUE(WholeFile_Begin(target.string(), &first).saved());
  ASSERT_TRUE(WholeFile_Begin(target.string(), &second).saved());
  ASSERT_TRUE(WholeFile_Begin(target.string(), &third).saved());
  EXPECT_NE(first.temporary, second.temporary);
  EXPECT_EQ(HiddenFilesIn(folder).size(), 3u) << "each under a hidden name of its own";
  std::fputs("first", first.stream);
  std::fputs("second", second.stream);
  std::fputs("third", third.stream);
  EXPECT_EQ(FileText(target), "old");

  WholeFile_Abandon(&first);
  const FileSaveResult gaveUp = WholeFile_Finish(&third, WholeFileEnd::GaveUp, FileSaveSync::Skip);
  EXPECT_EQ(gaveUp.failure, FileSaveFailure::WriterFailed);
  EXPECT_EQ(FileText(target), "old");
  EXPECT_TRUE(WholeFile_Finish(&second, WholeFileEnd::Whole, FileSaveSync::ToDisc).saved());
  EXPECT_EQ(FileText(target), "second");
  EXPECT_EQ(HiddenFilesIn(folder), std::vector<std::string>{});
  EXPECT_EQ(first.stream, nullptr);
  fs::remove_all(folder);
}

}  // namespace
