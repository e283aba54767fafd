// Tests of the transfers to the notation programs: the copy in the
// "Transfers" folder, its name, the message when no program is set, and
// the start of a program the settings name.
#include "score/doc/transfers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/alerts.h"
#include "platform/preferences.h"
#include "runtime/errors.h"
#include "runtime/notation_programs.h"
#include "runtime/paths.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

// Each test runs against a fresh music pages folder that also holds the settings folder, so no
// program is named unless the test names one. Score, file name and alert history are globals
// shared by the tests, which is why both ends of a test empty the channels.
class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    pages = useFreshMusicPagesFolder();
    config = pages / "config";
    fs::create_directories(config);
    // The variable has to point to the new folder before the settings are reloaded on the next
    // line.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    prefs::ReloadForTesting();
    NotationPrograms_ForgetForTesting();
    Alert_ClearHistory();
    Alert_ClearAnswers();
    // An empty path makes the score an unnamed one, for which Send looks up the default name.
    manscrptPath[0] = 0;
    emptyAllChannels();
  }
  void TearDown() override {
    emptyAllChannels();
    NotationPrograms_ForgetForTesting();
  }
  // A one-page score in memory.
  static void makeScore() {
    // Each channel holds nothing but end marks. That is enough, because Send asks only for
    // NumPages of at least 1, and setPageStats has to run after the channels are filled.
    CurrentScoreVersion = 5;
    openScan.numStaves = 1;
    for (int c = 0; c < kUsedChannels; ++c) setChannel(c, {kEndOfSegment, kEndOfPage, kEndOfScore});
    setPageStats();
  }
  // Builds the folder through the same call as Send, then turns the colon path into one
  // std::filesystem can use.
  fs::path transferFolder() const {
    char16_t p[kPathMax] = {};
    MakeMusicPagesFileName(p, u"Transfers");
    return Filename_SemiPosixToPosix(p);
  }
  // Returns the text with its %s still in place, for the test to fill in.
  static std::u16string messageText(short id) {
    char16_t text[512] = {};
    Msgs_Lookup(id, text, 512);
    return text;
  }
  fs::path pages, config;
};

TEST_F(Transfers, WithoutAProgramTheCopyIsWrittenAndTheMessageSaysWhere) {
  const struct {
    const char* name;
    void (*send)();
    const char16_t* scoreName;  // manscrptPath before the transfer
    const char* leaf;           // the copy written
    int message;
  } cases[] = {
      {"named score to Orvandel", SendToOrvandel, u"Tune", "Tune", 573},
      {"named score to V4", SendToV4, u"Tune", "Tune", 734},
      {"unnamed score gets the default name", SendToOrvandel, u"", "Untitled", 573},
  };
  makeScore();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alert_ClearHistory();
    Uni_strncpy(manscrptPath, c.scoreName, kPathMax);
    // With the folder gone, each case shows that Send creates it, and the "Tune" of the first case
    // cannot pass for that of the second.
    fs::remove_all(transferFolder());
    c.send();
    const fs::path copy = transferFolder() / c.leaf;
    ASSERT_TRUE(fs::is_regular_file(copy)) << "not a folder, not missing";
    // Stops the case here when there is no alert, since the next lines read entry 0.
    ASSERT_EQ(Alert_History().size(), 1u);
    EXPECT_EQ(Alert_History()[0].resourceId, 132);
    char16_t colon[kPathMax] = {};
    Filename_PosixToSemiPosix(copy.c_str(), colon, kPathMax);
    std::u16string expected = messageText(short(c.message));
    // The message names the file in colon form, as Send passed it. A text without %s would make
    // replace throw and so fail the test.
    expected.replace(expected.find(u"%s"), 2, colon);
    EXPECT_EQ(Alert_History()[0].params[0], expected);
    EXPECT_EQ(std::u16string(manscrptPath), c.scoreName) << "a transfer does not rename the score";
  }
}

TEST_F(Transfers, ASecondTransferReplacesTheFirstAndNoPagesSendNothing) {
  Uni_strncpy(manscrptPath, u"Tune", kPathMax);
  SendToOrvandel();
  EXPECT_FALSE(fs::exists(transferFolder() / "Tune")) << "no pages: nothing written";
  EXPECT_TRUE(Alert_History().empty());

  makeScore();
  // The first send returned before it made the folder, and ofstream does not create folders.
  fs::create_directories(transferFolder());
  std::ofstream(transferFolder() / "Tune") << "an earlier transfer";
  SendToOrvandel();
  std::ifstream in(transferFolder() / "Tune", std::ios::binary);
  // Eight zero bytes to start with, so a missing or shorter file fails the comparison.
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "Manscrpt");
}

TEST_F(Transfers, AProgramNamedInTheSettingsIsStartedWithTheFile) {
  // A stand-in program that writes down its arguments.
  const fs::path program = pages / "notation program";
  const fs::path record = pages / "arguments";
  // The script ends each argument with a bar, which shows where arguments begin and end. It writes
  // to a .part file and renames it, so the record is complete as soon as it exists.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record.string() << ".part'\nmv '" << record.string()
                         << ".part' '" << record.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(prefs::SetString(u"V4 program.", Uni_FromUTF8(program.string())));
  EXPECT_FALSE(OrvandelInstalled());
  EXPECT_TRUE(V4Installed());

  makeScore();
  // In a shell the semicolon would end the command and the spaces would split the name.
  Uni_strncpy(manscrptPath, u"Song; rm -rf x", kPathMax);
  SendToV4();
  EXPECT_TRUE(Alert_History().empty());
  // The program runs on its own, so the test waits for its record, at most 500 times 10 ms, or 5
  // seconds.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args, (transferFolder() / "Song; rm -rf x").string() + "|") << "one argument, never read by a shell";

  // A program that cannot be run counts as none.
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  // Makes the next call look at the program again now that its permissions have changed.
  NotationPrograms_ForgetForTesting();
  EXPECT_FALSE(V4Installed());
  SendToV4();
  // The history was empty after the first send, so this one alert comes from the second.
  ASSERT_EQ(Alert_History().size(), 1u);
}

}  // namespace
