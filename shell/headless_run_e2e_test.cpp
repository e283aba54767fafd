// End to end: how a headless run ends and what it says. A run whose script
// is over ends by itself once nothing is left to do, even with a dialog
// the script left open; SIGTERM ends a run at once, saving nothing and
// keeping the crash backup; alerts nobody sees are printed with the answer
// they got; and the run's last line sums it up.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_io/wave_loader.h"
#include "dialogs/about_box.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "runtime/paths.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/song_model.h"

namespace fs = std::filesystem;

namespace {

class HeadlessRun : public HeadlessShellTest {
 protected:
  // Runs the program headless on files with the script; its exit status,
  // and what it printed on the standard error in said.
  int Run(const std::string& script, std::vector<std::string> files, std::string* said) {
    const std::string scriptPath = root + "/script.txt";
    std::ofstream(scriptPath) << script;
    setenv("TW_SCRIPT", scriptPath.c_str(), 1);
    std::vector<char*> argv{name};
    for (std::string& f : files) argv.push_back(f.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    const int status = TunewrightMain(int(argv.size()) - 1, argv.data());
    *said = testing::internal::GetCapturedStderr();
    unsetenv("TW_SCRIPT");
    return status;
  }
  std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  }
  std::string SongBackup() {
    char16_t path[kPathMax] = {};
    MakeTQBackupFileName(path);
    return Filename_SemiPosixToPosix(path);
  }
  char name[16] = "tunewright";
};

TEST_F(HeadlessRun, AScriptThatEndsWithADialogOpenEndsTheRunWithItsSummary) {
  // The About box stays open when the script ends: nothing more can come,
  // so the run ends by itself instead of waiting for ever.
  bool openAfterTheScript = false;
  const int observer = tb::AddTurnObserver([&] { openAfterTheScript |= !tb::ScriptRunning() && aboutDlg != nullptr; });
  std::string said;
  EXPECT_EQ(Run("menu 20001\n", {}, &said), 0);
  tb::RemoveTurnObserver(observer);
  EXPECT_TRUE(openAfterTheScript) << "the About box was open when the script ended";
  EXPECT_EQ(LastLine(said).rfind("Tunewright: opened nothing: ", 0), 0u) << said;
}

TEST_F(HeadlessRun, AlertsArePrintedWithTheirAnswerAndTheSummaryNamesTheFile) {
  const std::string wave = root + "/tone.wav";
  ASSERT_TRUE(WriteToneWave(wave, 22050, {440.0}, 1.0));
  // Making a score of a song without a notated track is refused with an
  // alert; headless it is printed, with the answer it got.
  std::string said;
  EXPECT_EQ(Run("wait-idle 60\nmenu 25313\n", {wave}, &said), 0);
  EXPECT_NE(said.find("Tunewright: alert: The song has no notated track to make a score from. (answered 1, \"OK\")\n"),
            std::string::npos)
      << said;
  const std::string last = LastLine(said);
  EXPECT_EQ(last.rfind("Tunewright: opened " + wave + ": ", 0), 0u) << last;
  EXPECT_NE(last.find(" in 1 track, no score, "), std::string::npos) << last;
}

TEST_F(HeadlessRun, SigtermEndsTheRunAtOnceSavingNothingAndKeepingTheCrashBackup) {
  const std::string wave = root + "/tone.wav";
  ASSERT_TRUE(WriteToneWave(wave, 22050, {440.0, 660.0}, 0.6));
  // Once the analysis has ended and written its crash backup, the run is
  // sent SIGTERM in the middle of a long wait; the unsaved analysis would
  // make a quit ask a question, which headless takes its default (Save).
  bool sent = false;
  const int observer = tb::AddTurnObserver([&] {
    if (sent || TQWaveLoadInProgress() || tunewrightTracks.nTracks == 0 || !fs::exists(SongBackup())) return;
    sent = true;
    std::raise(SIGTERM);
  });
  std::string said;
  EXPECT_EQ(Run("wait-idle 60\nwait 600\n", {wave}, &said), 0);
  tb::RemoveTurnObserver(observer);
  ASSERT_TRUE(sent) << said;
  EXPECT_NE(said.find("Tunewright: ended by SIGTERM; nothing was saved, the crash backups are kept.\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("alert:"), std::string::npos) << "no question was asked: " << said;
  EXPECT_TRUE(fs::exists(SongBackup())) << "the crash backup stays for the next start";
  EXPECT_EQ(LastLine(said).rfind("Tunewright: opened " + wave, 0), 0u) << said;
  EXPECT_EQ(signal(SIGTERM, SIG_DFL), SIG_DFL) << "the handler goes with the run";
}

}  // namespace
