// End to end: the shell, headless, makes a score and saves it through the
// Save and Save As commands, the save dialog answered by scripts; each file
// is read back here from its bytes, and quitting after an export still asks
// about the unsaved score.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/script.h"
#include "runtime/errors.h"
#include "runtime/not_available.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

// The version byte of a score document, read from its layout: the magic,
// the edition text, then the version; 0 when it is not one.
int DocumentVersion(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
  if (b.size() < 11 || std::string(b.begin(), b.begin() + 9) != std::string("Manscrpt\0", 9)) return 0;
  size_t at = 9;
  while (at < b.size() && b[at]) ++at;
  return at + 1 < b.size() ? b[at + 1] : 0;
}

class SaveCommandsRun : public HeadlessShellTest {
 protected:
  // Runs a script of dialog answers, then the command.
  void Run(const std::string& answers, uint32_t command) {
    tb::StartScript(answers, "answers");
    while (tb::ScriptRunning()) tb::RunCurrentEventLoop(0.05);
    ASSERT_EQ(tb::ScriptError(), "");
    DoCommand(command);
  }
};

TEST_F(SaveCommandsRun, SaveAsEachFormatSaveRepeatsItAndCancelChangesNothing) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  ASSERT_FALSE(outputSaved) << "a new score is unsaved";

  // The score document formats: current version, 4 and 3.
  const struct {
    int format;
    int version;
  } documents[] = {{0, 5}, {1, 4}, {2, 3}};
  for (const auto& d : documents) {
    const std::string path = root + "/v" + std::to_string(d.version) + ".opt";
    Run("answer-save " + path + " " + std::to_string(d.format) + "\n", 25205);
    EXPECT_EQ(DocumentVersion(path), d.version) << path;
    EXPECT_EQ(SaveFilter, d.format + 1);
  }
  EXPECT_TRUE(outputSaved);

  // Save repeats the last format, version 3, without a dialog.
  const std::string v3 = root + "/v3.opt";
  fs::remove(v3);
  DoCommand(25204);
  EXPECT_EQ(DocumentVersion(v3), 3) << "written again at version 3";

  // Version 4, then Save twice: version 4 each time.
  const std::string v4 = root + "/again.opt";
  Run("answer-save " + v4 + " 1\n", 25205);
  for (int i = 0; i < 2; ++i) {
    fs::remove(v4);
    DoCommand(25204);
    EXPECT_EQ(DocumentVersion(v4), 4) << "save " << i;
  }

  // A cancelled Save As keeps the format and the remembered file.
  const std::u16string before(ManFileChecked);
  Run("answer-cancel\n", 25205);
  EXPECT_EQ(SaveFilter, 2);
  EXPECT_EQ(std::u16string(ManFileChecked), before);
  fs::remove(v4);
  DoCommand(25204);
  EXPECT_EQ(DocumentVersion(v4), 4) << "Save after the cancel writes version 4 again";

  tb::StartScript("quit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(SaveCommandsRun, ExportsLeaveTheScoreUnsavedSoQuitStillAsks) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  // Each export through its entry: the writers not built yet say so; none
  // marks the score saved, and a failed export remembers no file.
  NotAvailable_ClearCalls();
  const struct {
    int format;
    const char* name;
  } exports[] = {{3, "e.mid"}, {4, "e.qtm"}, {5, "e.xml"}, {6, "e.nif"}};
  for (const auto& e : exports) {
    Run("answer-save " + root + "/" + e.name + " " + std::to_string(e.format) + "\n", 25205);
    EXPECT_FALSE(outputSaved) << e.name;
    EXPECT_EQ(ManFileChecked[0], 0) << e.name;
  }
  const std::vector<std::string> calls = NotAvailable_Calls();
  for (const char* writer : {"SaveMIDIFile", "SaveMusicXMLFile", "SaveNIFFFile"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), writer), calls.end()) << writer;

  // Quitting asks about the unsaved score; cancelling keeps the program.
  Alert_ClearHistory();
  Alert_QueueAnswer(2);
  EXPECT_EQ(QuitApplication(), 1);
  char16_t question[256] = {};
  Msgs_Lookup(3475, question, 256);
  bool asked = false;
  for (const AlertRecord& a : Alert_History()) asked |= a.params[0] == question;
  EXPECT_TRUE(asked) << "the question about the unsaved score";

  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
