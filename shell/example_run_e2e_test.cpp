// End to end: what `make run` does, headless. The program is started with
// the bundled example recording on its command line and a script that
// waits until the program is idle, which includes the analysis of the
// opened wave; then it screenshots the screen and saves the analysis as a
// MIDI file. The MIDI file is read back by Python's mido (the notes of the
// song), and the screenshot is probed where the wave view showed its notes:
// each one's block is drawn there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "shell/shell.h"
#include "shell/test_picture.h"
#include "shell/test_readers.h"
#include "shell/test_support.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/test_window.h"
#include "waveview/waveview_size.h"

namespace fs = std::filesystem;

namespace {

// Where the wave view showed a note: the middle of its block, in screen
// pixels.
struct ShownNote {
  int x, y;
};

// The notes of the current track in view in the wave view as it stands,
// in screen coordinates.
std::vector<ShownNote> NotesInView() {
  std::vector<ShownNote> shown;
  if (!WindowExists(waveviewWin) || TQWaveLoadInProgress() || tunewrightTracks.nTracks == 0) return shown;
  RECT client{};
  GetClientRect(waveviewWin, &client);
  const TunewrightTrack& track = TQCurrentTrack();
  const double pixelsPerSecond = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
  const auto column = [&](double seconds) {
    return waveviewTimeOrigin() - 1 + static_cast<int>(seconds * pixelsPerSecond - waveviewHScroll);
  };
  for (uint32_t i = 0; i < track.nNotes; ++i) {
    const NotesFound& n = track.notes[i];
    const double middle = (n.harmonicStartTime + n.harmonicEndTime) / 2;
    const int x = column(middle);
    const int y = TQTestNoteRow(n) + 1 - static_cast<int>(waveviewVScroll);
    // Blocks wide enough to hold an outline and a fill, well inside the view.
    if ((n.harmonicEndTime - n.harmonicStartTime) * pixelsPerSecond < 6) continue;
    if (x < waveviewTimeOrigin() + 4 || x > client.right - 20 || y < g_TQDisplay_TopBorder + 8 ||
        y > client.bottom - 24)
      continue;
    const tb::Point g = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(x)});
    shown.push_back({g.h, g.v});
  }
  return shown;
}

class ExampleRun : public HeadlessShellTest {};

TEST_F(ExampleRun, TheExampleOnTheCommandLineIsAnalysedAndItsNotesShownInTheWaveView) {
  const std::string example = std::string(std::getenv("TW_SOURCE_DIR")) + "/examples/example.wav";
  ASSERT_TRUE(fs::exists(example));
  const std::string png = root + "/example.png", midi = root + "/example.mid", scriptPath = root + "/script.txt";
  // The script has no step that waits for the analysis: an idle wait sees
  // it through.
  std::ofstream(scriptPath) << "wait-idle 180\nwait 1\nscreenshot " << png << "\nanswer-save " << midi
                            << " 1\nmenu 25305\nwait-idle 5\nanswer-alert 3\nquit\n";
  setenv("TW_SCRIPT", scriptPath.c_str(), 1);

  // What the wave view shows, as the run ends: each turn after the
  // analysis, the notes in view (the last turns leave the view as it was
  // when the screenshot was taken).
  std::vector<ShownNote> shown;
  uint32_t notesInSong = 0;
  bool analysedBeforeScreenshot = false;
  const int observer = tb::AddTurnObserver([&] {
    if (fs::exists(png)) return;
    shown = NotesInView();
    notesInSong = tunewrightTracks.nTracks ? TQCurrentTrack().nNotes : 0;
    analysedBeforeScreenshot = !TQWaveLoadInProgress() && WindowExists(waveviewWin);
  });
  char name[] = "tunewright";
  std::string file = example;
  char* argv[] = {name, file.data(), nullptr};
  EXPECT_EQ(TunewrightMain(2, argv), 0) << "the script ran to its end";
  tb::RemoveTurnObserver(observer);
  unsetenv("TW_SCRIPT");

  EXPECT_TRUE(analysedBeforeScreenshot) << "the idle wait saw the analysis through";
  EXPECT_GT(notesInSong, 4u) << "the example was analysed into notes";
  const int written = MidoNotes(midi);
  EXPECT_GT(written, 4) << "the song's notes, read back by mido from the saved analysis";

  Picture picture;
  ASSERT_TRUE(ReadPicture(png, &picture));
  fs::copy_file(png, PictureBesideTestProgram("example_run.png"), fs::copy_options::overwrite_existing);
  ASSERT_GE(shown.size(), 3u) << "notes in view in the wave view";
  // A block is drawn over the backdrop and its semitone lines: rows of the
  // note's column around its middle differ from the colour most of that
  // row has across the notes' columns (faint blocks of quiet notes too).
  int left = picture.width, right = 0;
  for (const ShownNote& n : shown) {
    left = std::max(0, std::min(left, n.x));
    right = std::min(picture.width - 1, std::max(right, n.x));
  }
  const auto rowColour = [&](int y) {
    std::map<uint32_t, int> count;
    for (int x = left; x <= right; ++x) {
      const uint8_t* p = picture.at(x, y);
      ++count[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
    }
    return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  };
  const auto differs = [&](int x, int y, uint32_t backdrop) {
    const uint8_t* p = picture.at(x, y);
    return std::abs(p[0] - int(backdrop >> 16)) + std::abs(p[1] - int(backdrop >> 8 & 255)) +
               std::abs(p[2] - int(backdrop & 255)) >=
           12;
  };
  int drawn = 0;
  for (const ShownNote& n : shown) {
    if (n.x < 0 || n.x >= picture.width || n.y < 4 || n.y + 4 >= picture.height) continue;
    int rows = 0;
    for (int y = n.y - 4; y <= n.y + 4; ++y) rows += differs(n.x, y, rowColour(y));
    drawn += rows >= 3;
  }
  EXPECT_GE(drawn * 4, static_cast<int>(shown.size()) * 3)
      << drawn << " of " << shown.size() << " notes in view have their block drawn";
}

TEST_F(ExampleRun, WithoutAScriptTheHeadlessRunQuitsOnceTheExampleIsAnalysed) {
  // As `make run` without a display: no script, the example on the command
  // line. The run ends by itself, after the analysis, without anyone to
  // answer the question about the unsaved analysis. It says only what the
  // program has to say - no complaint of the sound libraries about devices
  // that are not there - and its last line sums the run up.
  const std::string example = std::string(std::getenv("TW_SOURCE_DIR")) + "/examples/example.wav";
  unsetenv("TW_SCRIPT");
  uint32_t notes = 0;
  bool analysing = true;
  const int observer = tb::AddTurnObserver([&] {
    analysing = TQWaveLoadInProgress();
    if (tunewrightTracks.nTracks) notes = TQCurrentTrack().nNotes;
  });
  char name[] = "tunewright";
  std::string file = example;
  char* argv[] = {name, file.data(), nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(TunewrightMain(2, argv), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  tb::RemoveTurnObserver(observer);
  EXPECT_FALSE(analysing) << "the analysis had ended";
  EXPECT_GT(notes, 4u) << "the example's notes";

  std::istringstream lines(said);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    EXPECT_EQ(line.rfind("Tunewright", 0), 0u) << "a line that is not the program's own: " << line;
    last = line;
  }
  const std::string summary = "Tunewright: opened " + fs::absolute(example).string() + ": " + std::to_string(notes) +
                              (notes == 1 ? " note" : " notes") + " in 1 track, no score, ";
  EXPECT_EQ(last.rfind(summary, 0), 0u) << "the last line sums the run up: " << said;
}

}  // namespace
