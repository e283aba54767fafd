// Instrument recognition in a whole headless run: start-up loads the
// shipped instrument files without a message, and the first quit writes the
// empty instrument harmonic-group store and no instrument data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "instruments/instrument_table.h"
#include "platform/alerts.h"
#include "runtime/paths.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "spectrum/instrument_models.h"

namespace {

class InstrumentsRun : public HeadlessShellTest {};

TEST_F(InstrumentsRun, StartUpLoadsTheShippedFilesAndTheFirstQuitWritesAnEmptyStore) {
  const std::string store = Filename_SemiPosixToPosix(MusicPagesFilePath(u"Default.ihg").c_str());
  ASSERT_FALSE(std::filesystem::exists(store));
  ASSERT_TRUE(ShellStartUp());
  EXPECT_EQ(g_TQnInstruments, 0u) << "the shipped TQInst.dat has no definitions";
  EXPECT_GT(g_TQnTimbreDescs, 100u) << "the shipped idat's timbres";
  EXPECT_EQ(std::u16string(g_TQInstrumentDescs[11]->name), u"Clarinet");
  for (const AlertRecord& a : Alert_History()) ADD_FAILURE() << "alert " << a.resourceId;
  tb::StartScript("wait-idle 1\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
  EXPECT_EQ(tb::ScriptError(), "");
  std::ifstream in(store, std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes, std::vector<char>(8, 0)) << "next id 0 and no groups";
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(MusicPagesFilePath(u"idat").c_str())));
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(MusicPagesFilePath(u"idat_training").c_str())));
  EXPECT_EQ(g_TQnTimbreDescs, 0u) << "freed at shut-down";
}

}  // namespace
