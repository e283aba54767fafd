// End to end: files reach their loaders through the one open queue. A drop
// of a score document, a MIDI file and a wave (with a file of an unknown
// kind and an extensionless PDF) opens the three in sorted order, each by
// its own loader; a project named on the command line opens in the wave
// view with its notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/open_queue.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/save_state.h"
#include "song/song_model.h"

namespace fs = std::filesystem;

namespace {

class OpenRoadsRun : public HeadlessShellTest {
 protected:
  static void Steps(const std::string& script) { EXPECT_EQ(RunScriptSteps(script, "steps"), ""); }
  static std::string Leaf(const char16_t* path) {
    const std::string posix = Uni_ToUTF8(path);
    const size_t colon = posix.find_last_of(':');
    return colon == std::string::npos ? posix : posix.substr(colon + 1);
  }
  // Writes the made score as root/A.opt and the made song's MIDI file as
  // root/b.mid, then forgets both.
  void WriteScoreAndMIDI() {
    BuildMadeScoreSong();
    RunMakeScoreCommand();
    ASSERT_EQ(NumPages, 1);
    Steps("answer-save " + root + "/A.opt 0\n");
    DoCommand(25205);
    g_TQSaveTiming = 0;
    Steps("answer-save " + root + "/b.mid 1\n");
    DoCommand(25305);
    ASSERT_TRUE(fs::exists(root + "/A.opt"));
    ASSERT_TRUE(fs::exists(root + "/b.mid"));
    NoManscrpt();
    ASSERT_EQ(NumPages, 0);
  }
};

TEST_F(OpenRoadsRun, ADropOpensScoreMIDIAndWaveInSortedOrderAndSkipsWhatItCannotOpen) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_NO_FATAL_FAILURE(WriteScoreAndMIDI());
  ASSERT_TRUE(WriteToneWave(root + "/c.wav", 44100, {440.0}, 1.5));
  std::ofstream(root + "/x.xyz") << "notes of a kind nobody reads";
  std::ofstream(root + "/scan") << "%PDF-1.4 a scanned page";
  g_NRecentFiles = 0;

  // Dropped in no particular order onto the main toolbar strip. The wave,
  // opened after the MIDI file, replaces its unsaved song: the question is
  // answered Don't Save.
  Steps("answer-alert 4\ndrop 100 " + std::to_string(tb::GetMBarHeight() + 10) + " " + root + "/c.wav " + root + "/x.xyz " + root +
        "/A.opt " + root + "/scan " + root + "/b.mid\nwait-idle 60\n");
  EXPECT_FALSE(TQWaveLoadInProgress()) << "the idle wait saw the wave's analysis through";
  EXPECT_EQ(g_NFilesToOpen, 0);
  // The score document was loaded into the score.
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(Uni_ToUTF8(manscrptPath), "A");
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_GT(openScan.nBoxes, 0) << "the opened page's data, with its object boxes, came with the document";
  // The wave, opened last, holds the song: its A4.
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);
  ASSERT_GE(TQCurrentTrack().nNotes, 1u);
  EXPECT_EQ(TQCurrentTrack().notes[0].pitch[0].midiPitch, 69) << "the wave was analysed after the MIDI file";
  // The documents in the recent list, newest first: A.opt opened first.
  ASSERT_GE(g_NRecentFiles, 1);
  EXPECT_EQ(Leaf(g_RecentFileList[g_NRecentFiles - 1]), "A.opt");
  for (int i = 0; i < g_NRecentFiles; ++i) {
    EXPECT_NE(Leaf(g_RecentFileList[i]), "x.xyz");
    EXPECT_NE(Leaf(g_RecentFileList[i]), "scan");
  }

  tb::StartScript("answer-alert 3\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(OpenRoadsRun, AProjectNamedOnTheCommandLineOpensWithItsNotes) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  const uint32_t notes = TQCurrentTrack().nNotes;
  Steps("answer-save " + root + "/p.ttw 0\n");
  DoCommand(25305);
  ASSERT_TRUE(fs::exists(root + "/p.ttw"));
  ShellShutDown();
  ShellResetForTesting();

  // tunewright p.ttw: the notes of the song as the run ends.
  const std::string scriptPath = root + "/script.txt";
  std::ofstream(scriptPath) << "wait-idle 30\nquit\n";
  setenv("TW_SCRIPT", scriptPath.c_str(), 1);
  uint32_t opened = 0;
  bool shown = false;
  const int observer = tb::AddTurnObserver([&] {
    if (tunewrightTracks.nTracks == 0) return;
    opened = TQCurrentTrack().nNotes;
    shown = WindowExists(waveviewWin) && tb::IsWindowVisible(waveviewWin);
  });
  char name[] = "tunewright";
  std::string file = root + "/p.ttw";
  char* argv[] = {name, file.data(), nullptr};
  EXPECT_EQ(TunewrightMain(2, argv), 0);
  tb::RemoveTurnObserver(observer);
  unsetenv("TW_SCRIPT");
  EXPECT_EQ(opened, notes) << "the project's notes";
  EXPECT_TRUE(shown) << "the project is shown in the wave view";
}

}  // namespace
