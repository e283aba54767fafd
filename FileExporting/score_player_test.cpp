// Tests of the score's playback: where a paused playback resumes, play,
// pause, resume and stop with the temporary MIDI file they make and
// remove, the sound that arrives in the in-memory output, the idle
// handler's cursor and page turns, the start chosen from a selection, and
// a machine without a sound device.
#include "FileExporting/score_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FileExporting/recorded_lengths.h"
#include "FileExporting/score_playback_calls_null.h"
#include "FileExporting/stave_test_builder.h"
#include "platform/audio_output.h"
#include "platform/midi_file_player.h"
#include "platform/midi_synth.h"
#include "platform/resources.h"
#include "platform/utf8.h"
#include "score/doc/score_channels.h"

namespace fs = std::filesystem;

namespace {

using namespace stave_test;

TEST(ScorePlaybackResume, APausedPlaybackResumesAtTheStartOfTheBarPlaying) {
  std::vector<PlayedBar> everyTwoSeconds;
  for (int i = 0; i < 10; ++i) everyTwoSeconds.push_back({2.0 * (i + 1), i, 0, 1});
  const struct {
    double paused;
    int bar;  // index of the bar to resume at; -1: start afresh
  } times[] = {{12.34, 6}, {0.0, 0}, {13.99, 6}, {14.0, 7}, {19.99, 9}, {20.0, -1}, {35.0, -1}};
  for (const auto& t : times) EXPECT_EQ(playedBarAt(everyTwoSeconds, t.paused), t.bar) << t.paused;
  EXPECT_EQ(everyTwoSeconds[size_t(playedBarAt(everyTwoSeconds, 12.34))].endSeconds, 14.0);
  EXPECT_EQ(playedBarAt({}, 1.0), -1);

  // The timeline counts from the start of the last playback on its first
  // page and from each later page's start.
  const struct {
    PlayedBar resume;
    int32_t page, system, bar;  // the start before
    int32_t toPage, toSystem, toBar;
    const char* what;
  } starts[] = {
      {{0, 3, 0, 2}, 2, 1, 2, 2, 1, 5, "in the start system the bar counts on from the start bar"},
      {{0, 1, 2, 2}, 2, 1, 2, 2, 3, 1, "a later system of the start page"},
      {{0, 4, 1, 3}, 2, 1, 2, 3, 1, 4, "a later page counts from its own start"},
  };
  for (const auto& s : starts) {
    int32_t page = s.page, system = s.system, bar = s.bar;
    resumeStartAt(s.resume, &page, &system, &bar);
    EXPECT_EQ(page, s.toPage) << s.what;
    EXPECT_EQ(system, s.toSystem) << s.what;
    EXPECT_EQ(bar, s.toBar) << s.what;
  }
}

// What the shell would do, seen by the test: a clock it sets, the play
// button's icons, messages, page turns and redraws, and a selection.
class FakeCalls : public NullScorePlaybackCalls {
 public:
  bool canPlayback() override { return true; }
  void updatePlayButton(int kind) override { buttons.push_back(kind); }
  bool scoreWindowOpen() override { return true; }
  void redrawStaveInOutput(int system) override { redrawn.push_back(system); }
  void showTurnedPage() override { ++turned; }
  bool selectedStart(uint8_t* staves, int* channel, int32_t* offset) override {
    if (selectedChannel < 0) return false;
    staves[selectedChannel] = 1;
    *channel = selectedChannel;
    *offset = selectedOffset;
    return true;
  }
  void reportProblem(const std::u16string& text) override { problems.push_back(text); }
  int64_t now() override { return clock; }
  bool performanceMode() override { return performance; }
  bool performanceSection(int* first, int* last) override {
    *first = sectionFirst;
    *last = sectionLast;
    return true;
  }
  void sendScoreKey(int key) override { keys.push_back(key); }
  void redrawScoreWindow() override { ++wholeRedraws; }

  int64_t clock = 100000;
  std::vector<int> buttons, redrawn;
  std::vector<std::u16string> problems;
  int turned = 0;
  int selectedChannel = -1;
  int32_t selectedOffset = 0;
  bool performance = false;
  int sectionFirst = 0, sectionLast = 0;
  std::vector<int> keys;
  int wholeRedraws = 0;
};

Bytes wholeNote(int position) { return {0x0C, 7 << 2, 0, 0, 0, static_cast<uint8_t>(position)}; }

// Two staves of whole notes in 4/4 at 100 a minute (2.4 s a bar): three
// systems of two bars on page 1, one of two bars on page 2.
class ScorePlayback : public ::testing::Test {
 protected:
  Stave one, two;
  NoRecordedLengths noRecordedLengths;

  void SetUp() override {
    if (!fs::exists(midisynth::kDefaultSoundFont)) GTEST_SKIP() << "no General MIDI SoundFont installed";
    Res_Load();
    std::string error;
    ASSERT_TRUE(midi_file_player::LoadSynth(midisynth::kDefaultSoundFont, &error)) << error;
    audio_output::UseOutput(audio_output::Output::kMemory);
    folder = useFreshMusicPagesFolder().parent_path();
    for (Stave* s : {&one, &two}) {
      const int p = s == &one ? 12 : 5;
      s->add(wholeNote(p)).add(barline()).add(wholeNote(p)).add(barline()).add(endOfSystem());
      s->add(wholeNote(p)).add(barline()).mark("third system");
      s->add(wholeNote(p)).add(barline()).add(endOfSystem());
      s->add(wholeNote(p)).add(barline()).mark("second bar").add(wholeNote(p)).add(barline()).add(endOfSystem());
      s->add(endOfPage()).add(wholeNote(p)).add(barline()).add(wholeNote(p)).add(barline()).add(endOfSystem());
      s->add(endOfScore());
    }
    // The third system's second bar, as the marks name it.
    one.at["selected"] = one.at["second bar"];
    installScore({&one, &two});
    ASSERT_EQ(NumPages, 2);
    ScorePlayback_InstallCalls(&calls);
    MIDIWriter_InstallRecordedLengths(&noRecordedLengths);
    g_PlaybackSystems = true;
    g_LastPlayStartStopTime = 0;
    playbackBar = playbackStave = -1;
  }
  void TearDown() override {
    StopMIDI();
    // A later save of the score starts from its beginning again.
    midiStartPage = midiStartStave = midiStartBar = 0;
    ScorePlayback_InstallCalls(nullptr);
    audio_output::UseOutput(audio_output::Output::kMemory);
    emptyAllChannels();
    fs::remove_all(folder);
  }
  void at(double seconds) { calls.clock = midiStartTime + static_cast<int64_t>(seconds * 100); }
  void poll() { MIDIRedrawHandler(nullptr, nullptr); }
  static bool soundArrives() {
    for (int i = 0; i < 150 && audio_output::MemoryPeak() < 0.001f; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return audio_output::MemoryPeak() >= 0.001f;
  }

  FakeCalls calls;
  fs::path folder;
};

TEST_F(ScorePlayback, PlayPauseResumeAndStopWithTheirTemporaryFile) {
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI(false));
  EXPECT_EQ(calls.buttons.back(), 2) << "the button shows pause";
  const std::string first = ScorePlayback_TemporaryPath();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(playedBars.size(), 8u);
  EXPECT_TRUE(soundArrives()) << "the score is heard";

  calls.clock += 20;
  PlayMIDI();
  EXPECT_TRUE(PlayingMIDI(false)) << "a second play within half a second is ignored";

  at(3.2);
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI(false));
  EXPECT_TRUE(PlayingMIDI(true)) << "paused";
  EXPECT_NEAR(g_MIDIPlaybackPauseTime, 3.21, 1e-4);
  EXPECT_EQ(calls.buttons.back(), 1) << "the button shows play-pause";
  EXPECT_FALSE(fs::exists(first));

  calls.clock += 100;
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI(false));
  EXPECT_EQ(midiStartBar, 1) << "from the start of the bar that was playing";
  EXPECT_EQ(playedBars.size(), 7u);
  const std::string second = ScorePlayback_TemporaryPath();
  EXPECT_TRUE(fs::exists(second));

  StopMIDI();
  EXPECT_FALSE(PlayingMIDI(true));
  EXPECT_FALSE(fs::exists(second)) << "the temporary goes at the stop";
  EXPECT_EQ(calls.buttons.back(), 0);
  EXPECT_TRUE(calls.problems.empty());
}

TEST_F(ScorePlayback, TheCursorFollowsTheBarsTurnsThePageAndStopsAtTheEnd) {
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI(false));
  const std::string temporary = ScorePlayback_TemporaryPath();
  const struct {
    double seconds;
    int bar, system, page;
  } times[] = {{0.5, 0, 0, 1}, {2.5, 1, 0, 1}, {5.0, 0, 1, 1}, {10.0, 0, 2, 1}, {13.0, 1, 2, 1}};
  for (const auto& t : times) {
    at(t.seconds);
    poll();
    EXPECT_EQ(playbackBar, t.bar) << t.seconds;
    EXPECT_EQ(playbackStave, t.system) << t.seconds;
    EXPECT_EQ(CurrentPage, t.page) << t.seconds;
  }
  EXPECT_EQ(calls.redrawn, (std::vector<int>{0, 0, 0, 1, 1, 2, 2}))
      << "the rows of the system left and of the system reached";
  at(14.5);
  poll();
  EXPECT_EQ(CurrentPage, 2) << "the page turns to the bar being played";
  EXPECT_EQ(calls.turned, 1);
  poll();
  EXPECT_EQ(playbackStave, 0);
  EXPECT_EQ(playbackBar, 0);
  at(19.3);
  poll();
  EXPECT_FALSE(PlayingMIDI(true)) << "the last bar's time has passed";
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ScorePlayback, InPerformanceModeTheFollowerTurnsSectionsAndPagesByKeys) {
  // The section shows the first system: the second one asks for the next
  // section, page 2 for the next page; the window itself is never turned.
  calls.performance = true;
  calls.sectionFirst = calls.sectionLast = 0;
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI(false));
  const struct {
    double seconds;
    std::vector<int> keys;
  } times[] = {{0.5, {}}, {5.0, {10414}}, {14.5, {10414, 10414}}};
  for (const auto& t : times) {
    at(t.seconds);
    poll();
    EXPECT_EQ(calls.keys, t.keys) << t.seconds;
  }
  EXPECT_EQ(CurrentPage, 1) << "performance mode turns its own pages";
  EXPECT_EQ(calls.turned, 0);
  EXPECT_TRUE(calls.redrawn.empty()) << "the window is redrawn whole";
  EXPECT_EQ(calls.wholeRedraws, 2);
  StopMIDI();
}

TEST_F(ScorePlayback, ASelectionStartsAtItsBarOnItsStaves) {
  calls.selectedChannel = 1;
  calls.selectedOffset = one.at["selected"];
  g_PlaybackSystems = false;
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI(false));
  EXPECT_EQ(midiStartStave, 2);
  EXPECT_EQ(midiStartBar, 1);
  EXPECT_EQ(playStave[1], 1);
  EXPECT_EQ(playStave[2], 0) << "only the selected stave";
  EXPECT_EQ(playedBars.size(), 3u) << "the last bar of the page and page 2";
  EXPECT_EQ(playedBars[0].endSeconds, 2.4);
  StopMIDI();

  g_PlaybackSystems = true;
  calls.clock += 100;
  PlayMIDI();
  EXPECT_EQ(playStave[2], 1) << "every stave, as the preference says";
}

TEST_F(ScorePlayback, StavesEmptyWhereTheSelectionStartsDoNotKeepTheOthersSilent) {
  // Stave two rests through the second system; a selection on stave one
  // there plays every stave, one in the first system only its own.
  emptyAllChannels();
  Stave a, b;
  a.add(wholeNote(12)).add(barline()).mark("first").add(endOfSystem());
  a.add(wholeNote(12)).add(barline()).mark("second").add(endOfSystem()).add(endOfScore());
  b.add(wholeNote(5)).add(barline()).add(endOfSystem());
  b.add(endOfSystem()).add(endOfScore());
  installScore({&a, &b});
  g_PlaybackSystems = false;
  calls.selectedChannel = 1;
  for (const char* mark : {"first", "second"}) {
    SCOPED_TRACE(mark);
    calls.selectedOffset = a.at[mark];
    calls.clock += 100;
    PlayMIDI();
    ASSERT_TRUE(PlayingMIDI(false));
    EXPECT_EQ(playStave[1], 1);
    EXPECT_EQ(playStave[2], std::string(mark) == "second" ? 1 : 0);
    StopMIDI();
  }
}

TEST_F(ScorePlayback, WithoutASoundDeviceTheUserIsToldAndTheButtonReturnsToPlay) {
  audio_output::UseOutput(audio_output::Output::kNone);
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI(true));
  ASSERT_EQ(calls.problems.size(), 1u);
  EXPECT_NE(calls.problems[0].find(u"no sound output device"), std::u16string::npos)
      << Utf8_FromUtf16(calls.problems[0]);
  EXPECT_EQ(calls.buttons.back(), 0);
  EXPECT_TRUE(ScorePlayback_TemporaryPath().empty());
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind("Temp0001", 0), std::string::npos) << entry.path();
}

}  // namespace
