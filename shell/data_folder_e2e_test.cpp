// End to end, headless: the program touches nothing outside its own
// folders. Links planted in the data folder under the names of the folders
// and work files that start-up wipes, pointing outside it, lead no wipe
// there: the real program starts and quits, and every file in the links'
// targets is still there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

class DataFolderRun : public HeadlessShellTest {};

TEST_F(DataFolderRun, LinksPlantedInTheDataFolderLeadNoWipeOutsideIt) {
  const fs::path shared = fs::path(root) / "data" / "Tamberlyn" / "Tamberlyn Shared";
  const fs::path outside = fs::path(root) / "precious";
  std::vector<fs::path> kept;
  for (int i = 0; i < 0x20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Data%04x", i);
    kept.push_back(outside / name);
  }
  kept.push_back(outside / "letter.txt");
  kept.push_back(outside / "work.wav");
  fs::create_directories(outside);
  for (const fs::path& file : kept) std::ofstream(file) << "keep";
  fs::create_directories(shared);
  fs::remove_all(shared / "Transfers");
  fs::create_directory_symlink(outside, shared / "TDir0000");
  fs::create_directory_symlink(outside, shared / "Transfers");
  fs::create_symlink(outside / "work.wav", shared / "TQ.wav");

  const std::string script = root + "/script.txt";
  std::ofstream(script) << "wait-idle 2\nquit\n";
  setenv("TW_SCRIPT", script.c_str(), 1);
  char name[] = "tunewright";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(TunewrightMain(1, argv), 0);
  unsetenv("TW_SCRIPT");
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_symlink(shared / "TDir0000")) << "the link itself is left alone";
}

}  // namespace
