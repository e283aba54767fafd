// End to end: the shell, headless, makes a score from a song and plays it
// with the play command into the in-memory sound output: sound arrives,
// the score window shows the played bar, a second play command within half
// a second is ignored, the next one pauses, and the stop command ends the
// playback and removes its temporary MIDI file. With a note selected, play
// starts at its bar; from the last bar of a page it turns to the next.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FileExporting/midi_writer.h"
#include "FileExporting/score_playback.h"
#include "platform/audio_output.h"
#include "platform/midi_synth.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"
#include "shell/made_score_song.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

// A screenshot's RGB bytes, none when it does not read.
std::vector<uint8_t> ReadRgb(const std::string& path) {
  Picture p;
  return ReadPicture(path, &p) ? p.rgb : std::vector<uint8_t>{};
}

class ScorePlaybackRun : public HeadlessShellTest {};

TEST_F(ScorePlaybackRun, ThePlayCommandSoundsTheScoreAndShowsThePlayedBar) {
  if (!fs::exists(midisynth::kDefaultSoundFont)) GTEST_SKIP() << "no General MIDI SoundFont installed";
  audio_output::UseOutput(audio_output::Output::kMemory);
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  ASSERT_TRUE(WindowExists(outputWin));
  auto run = [](const std::string& script) {
    ASSERT_EQ(RunScriptSteps(script, "play"), "");
  };
  const std::string before = root + "/before.png", playing = root + "/playing.png";
  const std::string title = tb::GetWindowTitle(outputWin);
  run("wait-idle 1\nscreenshot " + before + " \"" + title + "\"\n");

  // The idle handlers run for the window under the pointer.
  tb::Rect content{};
  ASSERT_EQ(tb::GetWindowBounds(outputWin, tb::kWindowContentRgn, &content), 0);
  tb::SetGlobalMouse({int16_t(content.top + 150), int16_t(content.left + 150)}, false);

  // Play, and play again at once: the second is ignored.
  run("menu 25701\nmenu 25701\nwait 1.5\nscreenshot " + playing + " \"" + title + "\"\n");
  EXPECT_TRUE(PlayingMIDI(false)) << "still playing";
  const std::string temporary = ScorePlayback_TemporaryPath();
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_FALSE(playedBars.empty());
  EXPECT_GT(audio_output::MemoryPeak(), 0.001f) << "the score is heard";
  EXPECT_GE(playbackBar, 0) << "the cursor follows";
  const std::vector<uint8_t> a = ReadRgb(before), b = ReadRgb(playing);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b) << "the played bar is marked in the score window";
  fs::copy_file(playing, PictureBesideTestProgram("score_window_playing.png"), fs::copy_options::overwrite_existing);

  // Later, the play command pauses; stop ends it and its temporary goes.
  run("wait 0.6\nmenu 25701\nwait-idle 1\n");
  EXPECT_FALSE(PlayingMIDI(false));
  EXPECT_TRUE(PlayingMIDI(true)) << "paused";
  run("menu 25702\nwait-idle 1\n");
  EXPECT_FALSE(PlayingMIDI(true));
  EXPECT_FALSE(fs::exists(temporary));

  // With the last note of the score selected, playback starts at its bar,
  // the fourth, on its stave.
  int last = -1, closing = -1;
  for (int i = 0; i < ndrawndata; ++i) {
    if (drawndata[i].channel != 1) continue;
    if (closing < 0 || drawndata[i].x1 > drawndata[closing].x1) {
      last = closing;
      closing = i;
    } else if (last < 0 || drawndata[i].x1 > drawndata[last].x1) {
      last = i;
    }
  }
  ASSERT_GE(last, 0);
  editrectn = last;
  nedmults = 0;
  run("wait 0.6\nmenu 25701\nwait 0.3\n");
  EXPECT_TRUE(PlayingMIDI(false));
  EXPECT_EQ(midiStartStave, 0) << "the first system";
  EXPECT_EQ(midiStartBar, 3) << "the bar of the selected note";
  EXPECT_EQ(playStave[1], 1);
  run("menu 25702\nwait-idle 1\n");
  editrectn = -1;

  tb::StartScript("answer-alert 3\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(ScorePlaybackRun, PlayingFromTheLastBarOfAPageTurnsToTheNextPage) {
  if (!fs::exists(midisynth::kDefaultSoundFont)) GTEST_SKIP() << "no General MIDI SoundFont installed";
  audio_output::UseOutput(audio_output::Output::kMemory);
  ASSERT_TRUE(ShellStartUp());
  // A saved score of two dense piano pages, opened as the user would.
  dense_piano::buildDensePianoScore(2);
  const std::string opt = root + "/Two.opt";
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
  NoManscrpt();
  auto run = [](const std::string& script) {
    ASSERT_EQ(RunScriptSteps(script, "play"), "");
  };
  run("open " + opt + "\nwait-idle 5\n");
  ASSERT_EQ(NumPages, 2);
  ASSERT_TRUE(WindowExists(outputWin));
  ASSERT_EQ(CurrentPage, 1);
  ASSERT_GT(ndrawndata, 0) << "the first page is drawn";
  tb::Rect content{};
  ASSERT_EQ(tb::GetWindowBounds(outputWin, tb::kWindowContentRgn, &content), 0);
  tb::SetGlobalMouse({int16_t(content.top + 150), int16_t(content.left + 150)}, false);

  // The last chord of the page's treble: the fourth bar of the seventh
  // system.
  int last = -1;
  for (int i = 0; i < ndrawndata; ++i)
    if (drawndata[i].channel == 1 && manuscriptArea[1] && (manuscriptArea[1][drawndata[i].offset] & 7) == kBlockNote &&
        (last < 0 || drawndata[i].offset > drawndata[last].offset))
      last = i;
  ASSERT_GE(last, 0);
  editrectn = last;
  nedmults = 0;
  const std::string first = root + "/first.png", second = root + "/second.png";
  run("menu 25701\nwait 0.5\nscreenshot " + first + " \"" + tb::GetWindowTitle(outputWin) + "\"\n");
  EXPECT_EQ(midiStartStave, dense_piano::kSystems - 1);
  EXPECT_EQ(midiStartBar, dense_piano::kBarsPerSystem - 1);
  EXPECT_EQ(CurrentPage, 1);
  // One bar later the window shows the next page, the cursor on its first
  // bar.
  for (int i = 0; i < 400 && CurrentPage == 1; ++i) run("wait 0.05\n");
  EXPECT_EQ(CurrentPage, 2) << "the page turns to the bar being played";
  run("wait 0.3\nscreenshot " + second + " \"" + tb::GetWindowTitle(outputWin) + "\"\n");
  EXPECT_TRUE(PlayingMIDI(false));
  EXPECT_EQ(playbackStave, 0);
  EXPECT_EQ(playbackBar, 0);
  const std::vector<uint8_t> a = ReadRgb(first), b = ReadRgb(second);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b) << "the second page is shown";
  fs::copy_file(second, PictureBesideTestProgram("score_window_next_page.png"), fs::copy_options::overwrite_existing);
  run("menu 25702\nwait-idle 1\n");
  EXPECT_FALSE(PlayingMIDI(true));
  editrectn = -1;

  tb::StartScript("answer-alert 3\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
