// End to end: the shell, headless, analyses a 220 Hz tone and plays the
// resynthesised song through the in-memory sound output with the play
// command: the tone is heard at 220 Hz, the cursor moves, play again
// pauses, and again resumes from where it paused; left alone the playback
// ends by itself. The song saved as a wave is read back by Python's wave
// module at the same length and pitch, and the original wave plays from its
// temporary copy.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_io/playback.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "audio_io/wave_playback.h"
#include "platform/alerts.h"
#include "platform/audio_output.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "platform/whole_file_test_support.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "waveview/sub_toolbar.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPlaybackRate = 44100;
constexpr double kPlaybackToneSeconds = 8.0;

class PlaybackRun : public HeadlessShellTest {
 protected:
  std::string WriteTone(double frequency) {
    const std::string path = root + "/tone.wav";
    EXPECT_TRUE(WriteToneWave(path, kPlaybackRate, {frequency}, kPlaybackToneSeconds));
    return path;
  }
  static void Steps(const std::string& script) { EXPECT_EQ(RunScriptSteps(script, "steps"), ""); }
  static bool WaitFor(bool (*done)(), double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      tb::RunCurrentEventLoop(0.01);
    }
    return true;
  }
};

// The loudest frequency of the left channel of interleaved stereo frames
// [from, to), in 1 Hz steps between 100 and 1000 Hz.
double LoudestFrequency(const std::vector<float>& frames, size_t from, size_t to) {
  double best = 0, bestPower = -1;
  for (int hz = 100; hz <= 1000; ++hz) {
    const double w = 2 * M_PI * hz / audio_output::kRate;
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
      re += frames[2 * i] * std::cos(w * static_cast<double>(i));
      im += frames[2 * i] * std::sin(w * static_cast<double>(i));
    }
    if (re * re + im * im > bestPower) {
      bestPower = re * re + im * im;
      best = hz;
    }
  }
  return best;
}

// The icon of the wave view's play button with this command.
tb::PicHandle PlayButtonIcon(uint32_t command) {
  for (int i = 0; i < waveviewSubTBn; ++i)
    if (waveviewSubTB[i].command == command) return waveviewSubTB[i].icon;
  return nullptr;
}

std::string RunPython(const std::string& script) {
  std::string out;
  FILE* p = popen(("/usr/bin/python3 -c '" + script + "'").c_str(), "r");
  if (!p) return out;
  char line[256];
  while (std::fgets(line, sizeof line, p)) out += line;
  pclose(p);
  return out;
}

TEST_F(PlaybackRun, ThePlayCommandPlaysPausesAndResumesTheResynthesisedSong) {
  audio_output::UseOutput(audio_output::Output::kMemory);
  ASSERT_TRUE(ShellStartUp());
  Steps("open " + WriteTone(220.0) + "\nwait-idle 2\n");
  ASSERT_TRUE(WaitFor([] { return !TQWaveLoadInProgress(); }, 120));
  tb::RunCurrentEventLoop(0.05);
  ASSERT_GT(TQCurrentTrack().nNotes, 0u) << "the tone was analysed into notes";
  ASSERT_TRUE(WindowExists(waveviewWin));
  g_TQPlaybackMode = 2;  // the notes resynthesised
  // The idle handlers run for the window under the pointer.
  tb::Rect content{};
  ASSERT_EQ(tb::GetWindowBounds(waveviewWin, tb::kWindowContentRgn, &content), 0);
  tb::SetGlobalMouse({int16_t(content.top + 150), int16_t(content.left + 150)}, false);

  // Play: the notes sound at 220 Hz and the cursor moves.
  Steps("menu 13903\nwait 0.7\n");
  EXPECT_TRUE(TQPlayingWave(false));
  const int32_t early = TQPlaybackCursorTime();
  Steps("wait 0.3\nscreenshot " + root + "/playing.png\n");
  const int32_t later = TQPlaybackCursorTime();
  EXPECT_GE(early, 0);
  EXPECT_GT(later, early) << "the cursor moves";
  EXPECT_EQ(PlayButtonIcon(13903), tb_pause) << "the song's button shows it plays";
  fs::copy_file(root + "/playing.png", PictureBesideTestProgram("waveview_playing.png"),
                fs::copy_options::overwrite_existing);
  const std::vector<float> heard = audio_output::MemorySamples();
  EXPECT_GT(audio_output::MemoryPeak(), 0.05f) << "the song is heard";

  // Play again pauses; nothing sounds, the position is kept.
  Steps("menu 13903\nwait-idle 1\n");
  ASSERT_GT(heard.size(), 2u * kPlaybackRate / 2);
  EXPECT_NEAR(LoudestFrequency(heard, kPlaybackRate / 10, kPlaybackRate / 2), 220.0, 2.0)
      << "a 220 Hz group sounds at 220 Hz";
  EXPECT_FALSE(TQPlayingWave(false));
  EXPECT_TRUE(TQPlayingWave(true)) << "paused";
  const float paused = g_TQWavePlaybackPauseTime;
  EXPECT_GT(paused, 0.8f);
  EXPECT_LT(paused, kPlaybackToneSeconds - 0.5) << "measured from the start of this playback";
  EXPECT_FALSE(audio_output::Running());
  EXPECT_EQ(PlayButtonIcon(13903), tb_playpause);

  // And again resumes from there.
  Steps("menu 13903\nwait 0.2\n");
  EXPECT_TRUE(TQPlayingWave(false));
  EXPECT_LT(g_TQWavePlaybackPauseTime, 0.0f);
  ASSERT_NE(g_TQLiveWavePlayer, nullptr);
  EXPECT_EQ(g_TQLiveWavePlayer->startBlock(), sampleBlockFromTime(paused));
  EXPECT_GE(TQPlaybackCursorTime(), static_cast<int32_t>(paused * 100));

  // Left alone it ends by itself and the player goes.
  EXPECT_TRUE(WaitFor([] { return !TQPlayingWave(true); }, 60));
  EXPECT_EQ(g_TQLiveWavePlayer, nullptr);
  EXPECT_EQ(TQPlaybackCursorTime(), -1);
  EXPECT_EQ(PlayButtonIcon(13903), tb_play);

  // The song saved as a wave: Python reads its length and pitch.
  const std::string saved = root + "/song.wav";
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(saved.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(SaveTQWaveFile(path));
  const std::string report = RunPython(
      "import wave,sys\n"
      "w = wave.open(sys.argv[1] if len(sys.argv) > 1 else \"" + saved + "\")\n"
      "n = w.getnframes(); r = w.getframerate(); b = w.readframes(n)\n"
      "s = [int.from_bytes(b[i:i+2], \"little\", signed=True) for i in range(0, len(b), 2)]\n"
      "m = s[r // 2 : r * 3 // 2]\n"
      "c = sum(1 for i in range(1, len(m)) if m[i-1] < 0 <= m[i])\n"
      "print(n, r, w.getnchannels(), w.getsampwidth(), c)\n");
  int frames = 0, rate = 0, channels = 0, width = 0, rises = 0;
  ASSERT_EQ(std::sscanf(report.c_str(), "%d %d %d %d %d", &frames, &rate, &channels, &width, &rises), 5) << report;
  EXPECT_EQ(rate, kPlaybackRate);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(width, 2);
  EXPECT_NEAR(frames, TQCurrentTrack().nSampleBlocks * TQCurrentTrack().sampleBlockSize, 2 * 256);
  EXPECT_NEAR(rises, 220, 3) << "one second of 220 Hz";

  // A wave export cut short by a full disc, or into a folder that cannot be
  // written, keeps the older file and leaves no temporary file; the folder
  // that refuses the file is named with its reason. (A full disc stops the
  // render in the data folder first, which ends as a cancelled render does.)
  const std::string locked = root + "/locked";
  fs::create_directories(locked);
  char16_t lockedPath[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix((locked + "/song.wav").c_str(), lockedPath, kPathMax), 0);
  char16_t said[256] = {};
  UniLoadString(hInst, kMsgSoundSaveFailed, said, 256);
  for (const bool fullDisc : {true, false}) {
    SCOPED_TRACE(fullDisc ? "a disc that fills up" : "a folder that cannot be written");
    { std::ofstream(locked + "/song.wav") << "old"; }
    Alert_ClearHistory();
    bool exported = true;
    if (fullDisc) {
      ScopedFileSizeLimit cut(4096);
      exported = SaveTQWaveFile(lockedPath);
    } else {
      ScopedUnwritableFolder unwritable(locked);
      if (unwritable.writable()) continue;  // this process writes into any folder
      exported = SaveTQWaveFile(lockedPath);
    }
    EXPECT_FALSE(exported);
    EXPECT_EQ(FileText(locked + "/song.wav"), "old");
    EXPECT_TRUE(HiddenFilesIn(locked).empty());
    if (fullDisc) continue;
    ASSERT_EQ(Alert_History().size(), 1u);
    const std::u16string text = Alert_History()[0].params[0];
    EXPECT_EQ(text.rfind(std::u16string(said) + u"\n" + Uni_FromUTF8(locked + "/song.wav") + u": ", 0), 0u)
        << Uni_ToUTF8(text);
  }
  Alert_ClearHistory();

  // Analysed again, the saved song gives the same notes.
  std::vector<int> pitches;
  for (uint32_t i = 0; i < TQCurrentTrack().nNotes; ++i)
    pitches.push_back(TQCurrentTrack().notes[i].pitch[0].midiPitch);
  // Opening another wave may ask to save the song first: open without.
  Alert_QueueAnswer(3);
  Steps("open " + saved + "\nwait-idle 2\n");
  Alert_ClearAnswers();
  ASSERT_TRUE(WaitFor([] { return !TQWaveLoadInProgress(); }, 120));
  tb::RunCurrentEventLoop(0.05);
  std::vector<int> again;
  for (uint32_t i = 0; i < TQCurrentTrack().nNotes; ++i) again.push_back(TQCurrentTrack().notes[i].pitch[0].midiPitch);
  EXPECT_NE(tb::GetWindowTitle(waveviewWin).find("song"), std::string::npos) << "the saved song is the one shown";
  EXPECT_FALSE(again.empty());
  EXPECT_EQ(again, pitches) << "re-analysing the resynthesised song";

  // The original wave: written to "TQ.wav", played from there at its own
  // pitch, and the file goes when the playback ends by itself.
  Steps("menu 13901\nwait 0.5\n");
  EXPECT_TRUE(TQPlayingWave(false));
  EXPECT_TRUE(g_TQPlayingOriginalWave);
  char16_t copy[kPathMax] = {};
  MakeMusicPagesFileName(copy, u"TQ.wav");
  const std::string copyPath = Filename_SemiPosixToPosix(copy);
  EXPECT_TRUE(fs::exists(copyPath));
  const std::vector<float> original = audio_output::MemorySamples();
  EXPECT_TRUE(WaitFor([] { return !TQPlayingWave(true); }, 60));
  EXPECT_FALSE(fs::exists(copyPath));
  ASSERT_GT(original.size(), 2u * kPlaybackRate / 4);
  EXPECT_NEAR(LoudestFrequency(original, 0, kPlaybackRate / 4), 220.0, 2.0);

  // Quitting while the song plays stops it first.
  Steps("menu 13903\nwait 0.3\n");
  EXPECT_TRUE(TQPlayingWave(false));
  Alert_ClearAnswers();
  Alert_QueueAnswer(3);  // quit without saving, should the song ask
  tb::StartScript("quit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
  EXPECT_EQ(g_TQLiveWavePlayer, nullptr);
  EXPECT_FALSE(audio_output::Running());
}

}  // namespace
