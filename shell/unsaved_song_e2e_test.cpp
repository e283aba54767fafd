// End to end, headless: unsaved work is never thrown away without a word.
// A file opened over a song with unsaved changes, by whichever road it
// comes (opened, dropped, a wave, a project, a MIDI or an MP3 file), first
// asks whether to save the song: Cancel keeps it, Don't Save lets it go,
// Save writes the project first. Save As while a wave is being analysed
// says why nothing can be saved yet.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio_io/mp3_export.h"
#include "audio_io/wave_loader.h"
#include "platform/alerts.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/midi_test_support.h"
#include "song/project_file.h"
#include "song/save_state.h"
#include "song/song_model.h"

namespace fs = std::filesystem;

namespace {

constexpr short kMsgOpenOverUnsaved = 4964;
constexpr short kMsgSaveWhileBusy = 4965;
constexpr int kSaveAnswer = 1, kCancelAnswer = 2, kDontSaveAnswer = 4;

std::u16string Message(short id) {
  char16_t text[512] = {};
  Msgs_Lookup(id, text, 512);
  return text;
}

// A MIDI file of one track: n notes of a quarter each from key, at 120
// beats a minute.
void WriteTune(const std::string& path, uint8_t key, int n) {
  Events conductor;
  conductor.tempo(0, 500000).timeSignature(0, 4, 2).end();
  Events line;
  for (int i = 0; i < n; ++i) line.on(0, static_cast<uint8_t>(key + i)).off(480, static_cast<uint8_t>(key + i));
  line.end();
  SMF file(1, 2, 480);
  file.chunk(conductor.b).chunk(line.b);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
}

std::u16string Colon(const std::string& posix) {
  char16_t out[kPathMax] = {};
  Filename_PosixToSemiPosix(posix.c_str(), out, kPathMax);
  return out;
}

class UnsavedSongRun : public HeadlessShellTest {
 protected:
  static std::string Steps(const std::string& script) { return RunScriptSteps(script, "steps"); }
  std::string DropStep(const std::string& path) const {
    return "drop 100 " + std::to_string(tb::GetMBarHeight() + 10) + " " + path + "\n";
  }
  // The song of unsaved.mid (four notes from middle C), imported and so
  // unsaved.
  void ImportUnsavedTune() {
    ASSERT_EQ(Steps("answer-alert " + std::to_string(kDontSaveAnswer) + "\nopen " + root + "/unsaved.mid\nwait-idle 5\n"),
              "");
    Alert_ClearAnswers();
    ASSERT_TRUE(IsUnsavedTune());
    ASSERT_EQ(TQoutputSaved, 0);
    Alert_ClearHistory();
  }
  static bool IsUnsavedTune() {
    return tunewrightTracks.nTracks == 1 && TQCurrentTrack().nNotes == 4 &&
           TQCurrentTrack().notes[0].pitch[0].midiPitch == 60;
  }
  // The save questions asked since the history was cleared.
  static int Questions() {
    int n = 0;
    for (const AlertRecord& a : Alert_History()) n += a.params[0] == Message(kMsgOpenOverUnsaved);
    return n;
  }
};

TEST_F(UnsavedSongRun, EveryRoadThatReplacesAnUnsavedSongAsksFirst) {
  ASSERT_TRUE(ShellStartUp());
  WriteTune(root + "/unsaved.mid", 60, 4);
  WriteTune(root + "/other.mid", 72, 3);
  ASSERT_TRUE(WriteToneWave(root + "/tone.wav", 22050, {440.0}, 1.0));
  {
    char16_t wave[kPathMax] = {}, mp3[kPathMax] = {};
    Filename_PosixToSemiPosix((root + "/tone.wav").c_str(), wave, kPathMax);
    Filename_PosixToSemiPosix((root + "/tone.mp3").c_str(), mp3, kPathMax);
    ASSERT_EQ(SaveAsMp3FromWavFile(wave, mp3), 0);
  }
  // A project of three notes from C5, saved, so that opening it replaces
  // the song with it.
  ASSERT_EQ(Steps("open " + root + "/other.mid\nwait-idle 5\n"), "");
  ASSERT_TRUE(SaveTQTTWFile(Colon(root + "/other.ttw").c_str(), {}, -1));

  struct Road {
    const char* name;
    std::string step;
    std::function<bool()> replaced;  // the song now is the file's
  };
  const auto audio = [] {
    return tunewrightTracks.nTracks == 1 && (TQCurrentTrack().flags & kTQTrackAnalysedAudio) != 0;
  };
  const auto otherTune = [] {
    return tunewrightTracks.nTracks == 1 && TQCurrentTrack().nNotes == 3 &&
           TQCurrentTrack().notes[0].pitch[0].midiPitch == 72;
  };
  const std::vector<Road> roads = {
      {"a wave opened", "open " + root + "/tone.wav\n", audio},
      {"a wave dropped", DropStep(root + "/tone.wav"), audio},
      {"a project opened", "open " + root + "/other.ttw\n", otherTune},
      {"a MIDI file opened", "open " + root + "/other.mid\n", otherTune},
      {"a MIDI file dropped", DropStep(root + "/other.mid"), otherTune},
      {"an MP3 file opened", "open " + root + "/tone.mp3\n", audio},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // Cancel: the question is asked once and the song stays, unsaved.
    ASSERT_NO_FATAL_FAILURE(ImportUnsavedTune());
    EXPECT_EQ(Steps("answer-alert " + std::to_string(kCancelAnswer) + "\n" + road.step + "wait-idle 10\n"), "");
    EXPECT_EQ(Questions(), 1);
    EXPECT_TRUE(IsUnsavedTune());
    EXPECT_EQ(TQoutputSaved, 0);
    // Don't Save: the file's song takes its place.
    Alert_ClearHistory();
    EXPECT_EQ(Steps("answer-alert " + std::to_string(kDontSaveAnswer) + "\n" + road.step + "wait-idle 10\n"), "");
    EXPECT_EQ(Questions(), 1);
    EXPECT_TRUE(road.replaced());
    Alert_ClearAnswers();
  }

  // Save: the unsaved song is written as a project first, then replaced.
  ASSERT_NO_FATAL_FAILURE(ImportUnsavedTune());
  EXPECT_EQ(Steps("answer-alert " + std::to_string(kSaveAnswer) + "\nanswer-save " + root + "/kept.ttw 0\nopen " +
                  root + "/other.mid\nwait-idle 5\n"),
            "");
  EXPECT_EQ(Questions(), 1);
  EXPECT_TRUE(otherTune());
  std::ifstream kept(root + "/kept.ttw", std::ios::binary);
  std::string magic(10, '\0');
  kept.read(magic.data(), 10);
  EXPECT_EQ(magic, "TTWProject") << "the unsaved song was saved before it went";

  // A song with nothing unsaved is replaced without a question.
  Alert_ClearHistory();
  ASSERT_TRUE(SaveTQTTWFile(Colon(root + "/other2.ttw").c_str(), {}, -1));
  EXPECT_EQ(Steps("open " + root + "/unsaved.mid\nwait-idle 5\n"), "");
  EXPECT_EQ(Questions(), 0);
  EXPECT_TRUE(IsUnsavedTune());

  tb::StartScript("answer-alert " + std::to_string(kDontSaveAnswer) + "\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(UnsavedSongRun, SaveAsDuringAnAnalysisSaysWhyNothingIsSaved) {
  ASSERT_TRUE(ShellStartUp());
  // Long enough that the analysis is still running at the next step.
  ASSERT_TRUE(WriteToneWave(root + "/long.wav", 22050, {220.0, 330.0, 440.0}, 40.0));
  bool loadingAtSaveAs = false;
  const int observer = tb::AddTurnObserver([&] {
    if (!Alert_History().empty() && Alert_History().back().params[0] == Message(kMsgSaveWhileBusy))
      loadingAtSaveAs = loadingAtSaveAs || TQWaveLoadInProgress();
  });
  EXPECT_EQ(Steps("open " + root + "/long.wav\nanswer-save " + root + "/during.ttw 0\nmenu 25305\n"), "");
  tb::RemoveTurnObserver(observer);
  const auto alerts = Alert_History();
  ASSERT_EQ(alerts.size(), 1u) << "Save As says why, once";
  EXPECT_EQ(alerts[0].params[0], Message(kMsgSaveWhileBusy));
  EXPECT_TRUE(loadingAtSaveAs || TQWaveLoadInProgress()) << "the analysis was running";
  EXPECT_FALSE(fs::exists(root + "/during.ttw"));
  TQStopWaveLoad(kTQAnalysisStopWaitMs);
  tb::StartScript("answer-alert " + std::to_string(kDontSaveAnswer) + "\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
