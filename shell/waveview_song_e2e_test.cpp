// End-to-end runs of the wave view, headless, on a two-track MIDI song
// opened as the Finder opens it: the notation's heads move with the
// horizontal scroll as its barlines do; the space bar plays the song as the
// Play menu does; Rhythm > Move Barlines is shaded; the song's MIDI save
// dialog saves the tracks chosen in it (read back by mido); after a cut
// the status bar no longer names the cut note; deleting the track's first
// note leaves a rest before the next one in the saved song (read back by
// mido). And on an
// analysed tone: a Play Original that cannot play leaves no copy of the
// wave behind and its button on Play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "platform/alerts.h"
#include "platform/audio_output.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/nav_dialog.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "shell/midi_file_test_writer.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"
#include "song/engine_settings.h"
#include "song/midi_files.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/status_texts.h"
#include "waveview/sub_toolbar.h"
#include "waveview/test_window.h"
#include "waveview/waveview_size.h"

namespace fs = std::filesystem;

namespace {

// A conductor track (120 a minute, 4/4) and two note tracks at 480 ticks a
// quarter: a flute playing sixteen quarters up and down a scale, a held
// bass under it.
std::vector<uint8_t> Song() {
  std::vector<uint8_t> f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0};
  SmfChunk(f, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> line{0x00, 0xC0, 73};
  const uint8_t keys[] = {72, 74, 76, 77, 79, 81, 83, 84, 83, 81, 79, 77, 76, 74, 72, 71};
  for (uint8_t k : keys) line.insert(line.end(), {0x00, 0x90, k, 96, 0x83, 0x60, 0x80, k, 0x00});
  line.insert(line.end(), {0x00, 0xFF, 0x2F, 0x00});
  SmfChunk(f, line);
  SmfChunk(f, {0x00, 0xC1, 32, 0x00, 0x91, 48, 80, 0xBC, 0x00, 0x81, 48, 0x00, 0x00, 0xFF, 0x2F, 0x00});  // 8 s
  return f;
}

// What a command outside the program wrote to its standard output.
std::string commandOutputOf(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  return out;
}

class WaveviewSongRun : public HeadlessShellTest {
 protected:
  void TearDown() override {
    TQoutputSaved = 1;  // nothing to ask at the end
    ShellShutDown();
    HeadlessShellTest::TearDown();
  }
  static void Steps(const std::string& script) { EXPECT_EQ(RunScriptSteps(script, "steps"), ""); }
  void OpenSong() {
    ASSERT_TRUE(ShellStartUp());
    const std::string path = root + "/scale.mid";
    const std::vector<uint8_t> bytes = Song();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Steps("open " + path + "\nwait-idle 2\n");
    ASSERT_TRUE(WindowExists(waveviewWin)) << "the song is shown in the wave view";
    ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  }
  // The window columns of the notation area that hold a head of the
  // current track's first voice, in a fresh picture of the screen.
  static std::set<int> HeadColumns() {
    RECT client{};
    GetClientRect(waveviewWin, &client);
    const int top = client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight;
    const int bottom = client.bottom - g_TQDisplay_BottomBorder;
    const RGBColor voice = PaletteColour[60];
    tb::GrafPtr screen = tb::ComposeScreen();
    std::set<int> columns;
    for (int x = waveviewTimeOrigin() + 12; x < client.right - g_TQDisplay_RightBorder - 20; ++x)
      for (int y = top; y < bottom; ++y) {
        const tb::Point g = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(x)});
        const tb::RGBColor c = tb::PixelColor(screen, tb::GetBufferPixel(screen, g.h, g.v));
        if (tb::Channel8(c.red) == tb::Channel8(voice.red) && tb::Channel8(c.green) == tb::Channel8(voice.green) &&
            tb::Channel8(c.blue) == tb::Channel8(voice.blue)) {
          columns.insert(x);
          break;
        }
      }
    return columns;
  }
  // Keeps a screenshot for a person to look at when TW_KEEP_SCREENSHOTS
  // names a folder.
  void Keep(const std::string& leaf) {
    Steps("screenshot " + root + "/" + leaf + "\n");
    if (const char* keep = std::getenv("TW_KEEP_SCREENSHOTS"))
      fs::copy_file(root + "/" + leaf, std::string(keep) + "/" + leaf, fs::copy_options::overwrite_existing);
  }
  // Shows the song at 128 pixels a second from its start and clicks the
  // middle of the block of the current track's note; the point clicked.
  static tb::Point ClickNote(uint32_t note) {
    waveviewTimeZoomFit = false;
    waveviewTimeZoom = 128.0f / waveviewTimeScale;
    waveviewHScroll = 0;
    Window_ForceWholeRedraw(waveviewWin);
    Steps("wait-idle 1\n");
    const NotesFound& n = TQCurrentTrack().notes[note];
    const int x = waveviewTimeOrigin() + static_cast<int>((n.harmonicStartTime + n.harmonicEndTime) / 2 * 128.0);
    const int y = TQTestNoteRow(n) + 1 - static_cast<int>(waveviewVScroll);
    const tb::Point at = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(x)});
    const std::string where = std::to_string(at.h) + " " + std::to_string(at.v);
    Steps("move " + where + "\nclick " + where + "\nwait-idle 1\n");
    return at;
  }
  // Whether the menu's item is enabled when the menu is shown.
  static bool ItemEnabled(int16_t menuId, int16_t item) {
    tb::MenuRef menu = tb::GetMenuHandle(menuId);
    if (!menu) return false;
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMenu, tb::kEventMenuEnableItems);
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeMenuRef, menu);
    Event_Dispatcher(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
    return tb::IsMenuItemEnabled(menu, item);
  }
};

TEST_F(WaveviewSongRun, NotationHeadsMoveWithTheHorizontalScroll) {
  ASSERT_NO_FATAL_FAILURE(OpenSong());
  waveviewTimeZoomFit = false;
  ScaleWaveview(waveviewMaxTimeZoomFactor / 2, true);
  waveviewHScroll = 0;
  Window_ForceWholeRedraw(waveviewWin);
  Steps("wait-idle 1\n");
  ASSERT_GT(waveviewHMax, 200) << "room to scroll";
  Keep("notation-unscrolled.png");
  const std::set<int> before = HeadColumns();
  ASSERT_GT(before.size(), 20u) << "heads are drawn";

  RECT client{};
  GetClientRect(waveviewWin, &client);
  const tb::Point middle = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(client.bottom - 60), int16_t(client.right / 2)});
  Steps("wheel " + std::to_string(middle.h) + " " + std::to_string(middle.v) + " -3 horizontal\nwait-idle 1\n");
  ASSERT_FLOAT_EQ(waveviewHScroll, 120) << "three units of 40 pixels";
  Keep("notation-scrolled.png");
  const std::set<int> after = HeadColumns();
  // Every head column after the scroll held a head 120 pixels further
  // right before it.
  int moved = 0, checked = 0;
  for (int x : after) {
    if (x + 120 >= client.right - g_TQDisplay_RightBorder - 20) continue;
    ++checked;
    moved += before.count(x + 120) || before.count(x + 119) || before.count(x + 121);
  }
  ASSERT_GT(checked, 10);
  EXPECT_GE(moved, checked * 9 / 10) << moved << " of " << checked << " head columns moved with the scroll";
}

TEST_F(WaveviewSongRun, TheSpaceBarPlaysTheSongAndAgainPausesIt) {
  audio_output::UseOutput(audio_output::Output::kMemory);
  ASSERT_NO_FATAL_FAILURE(OpenSong());
  tb::Rect content{};
  ASSERT_EQ(tb::GetWindowBounds(waveviewWin, tb::kWindowContentRgn, &content), 0);
  tb::SetGlobalMouse({int16_t(content.top + 150), int16_t(content.left + 300)}, false);
  Steps("key space\nwait 0.5\n");
  EXPECT_TRUE(TQPlaying(false)) << "the song plays";
  EXPECT_TRUE(TQPlayingMultiTrack(false)) << "every track, as the Play menu plays it";
  Steps("key space\nwait-idle 1\n");
  EXPECT_FALSE(TQPlaying(false)) << "a second press pauses it";
  Steps("menu 13904\nwait-idle 1\n");
  EXPECT_FALSE(TQPlaying(true));
}

TEST_F(WaveviewSongRun, MoveBarlinesIsShadedInTheRhythmMenu) {
  ASSERT_NO_FATAL_FAILURE(OpenSong());
  ASSERT_EQ(g_TQNoteMode, 4u) << "the song shows notes";
  EXPECT_FALSE(ItemEnabled(137, 1)) << "Move Barlines";
  EXPECT_TRUE(ItemEnabled(137, 2)) << "Time Signature… stays";
  EXPECT_NE(RunScriptSteps("menu 13701\n", "move barlines"), "") << "the command cannot be chosen";
}

TEST_F(WaveviewSongRun, TheMIDISaveDialogSavesTheTracksChosenInIt) {
  ASSERT_NO_FATAL_FAILURE(OpenSong());
  Filename_PosixToSemiPosix(root.c_str(), TQSaveDir, kPathMax);
  // In the dialog: the MIDI entry of the format pop-up (its second), the
  // "Current track" button, a name, and Save.
  const auto choose = [](const char* button, const std::string& name) {
    tb::InstallEventLoopTimer(0.05, 0, [button, name](tb::EventLoopTimerRef) {
      tb::DialogRef d = tb::FrontDialog();
      if (!d) return;
      tb::WindowRef w = tb::GetDialogWindow(d);
      tb::ControlRef popup = nullptr;
      tb::GetDialogItemAsControl(d, tb::kNavItemFormat, &popup);
      const tb::Point at =
          tb::LocalToGlobal(w, tb::Point{int16_t(popup->bounds.top + 4), int16_t(popup->bounds.left + 10)});
      tb::PostMouseDown(at);
      tb::PostMouseUp(tb::Point{int16_t(at.v + 1 * 20 + 6), at.h});
      tb::InstallEventLoopTimer(0.3, 0, [d, w, button, name](tb::EventLoopTimerRef) {
        for (int16_t item = 1; item <= tb::CountDITL(d); ++item) {
          tb::ControlRef c = nullptr;
          tb::GetDialogItemAsControl(d, item, &c);
          if (c && tb::GetControlTitle(c) == button)
            tb::PostClick(tb::LocalToGlobal(w, tb::Point{int16_t(c->bounds.top + 8), int16_t(c->bounds.left + 6)}));
        }
        tb::SetDialogItemText(d, tb::kNavItemName, name);
        tb::ControlRef ok = nullptr;
        tb::GetDialogItemAsControl(d, tb::kNavItemOK, &ok);
        tb::PostClick(tb::LocalToGlobal(w, tb::Point{int16_t(ok->bounds.top + 5), int16_t(ok->bounds.left + 5)}));
      });
    });
  };
  const auto noteTracks = [](const std::string& path) {
    return commandOutputOf("/usr/bin/python3 -c \"import mido,sys\n"
                           "m=mido.MidiFile(sys.argv[1])\n"
                           "print(sum(1 for t in m.tracks if any(x.type=='note_on' for x in t)))\" " +
                           path);
  };
  choose("Current track", "current.mid");
  Steps("menu 25305\nwait-idle 1\n");
  ASSERT_TRUE(fs::exists(root + "/current.mid"));
  EXPECT_EQ(g_TQSaveTracks, 0u) << "the choice is kept";
  EXPECT_EQ(noteTracks(root + "/current.mid"), "1\n") << "the current track only";

  // The dialog opens on the choice last made; all tracks again.
  choose("All tracks", "all.mid");
  Steps("menu 25305\nwait-idle 1\n");
  EXPECT_EQ(g_TQSaveTracks, 2u);
  EXPECT_EQ(noteTracks(root + "/all.mid"), "2\n") << "both tracks";
}

TEST_F(WaveviewSongRun, AfterACutTheStatusBarNamesWhatIsUnderThePointerNow) {
  ASSERT_NO_FATAL_FAILURE(OpenSong());
  // The pointer on the second note's block: a click selects it and the
  // status bar names it.
  const tb::Point at = ClickNote(1);
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  // The note's audition stopped, a move over it names it again.
  TQStopTempPlayback();
  Steps("move " + std::to_string(at.h) + " " + std::to_string(at.v + 1) + "\nwait-idle 1\n");
  ASSERT_FALSE(TQPlaying(true));
  const std::u16string overNote = g_TQWaveviewStatusObjectStr;
  ASSERT_FALSE(overNote.empty()) << "the status names the note";
  const uint32_t notes = TQCurrentTrack().nNotes;
  Steps("key x cmd\nwait-idle 1\n");
  ASSERT_EQ(TQCurrentTrack().nNotes, notes - 1) << "the note is cut";
  EXPECT_NE(std::u16string(g_TQWaveviewStatusObjectStr), overNote) << "the status no longer names the cut note";
  EXPECT_EQ(g_TQOverNote, -1);
}

TEST_F(WaveviewSongRun, SplittingTheNoteUnderThePointerCutsItWhereThePointerStands) {
  ASSERT_NO_FATAL_FAILURE(OpenSong());
  const tb::Point middle = ClickNote(2);
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  TQStopTempPlayback();
  const float start = TQCurrentTrack().notes[2].harmonicStartTime;
  const float end = TQCurrentTrack().notes[2].harmonicEndTime;
  // The pointer a quarter of the way into the note (128 pixels a second),
  // then Split Into 2.
  const float quarter = start + (end - start) / 4;
  const int back = static_cast<int>((end - start) / 4 * 128.0f);
  Steps("move " + std::to_string(middle.h - back) + " " + std::to_string(middle.v) + "\nwait-idle 1\n");
  ASSERT_EQ(g_TQOverNote, 2) << "the pointer is over the note";
  const uint32_t notes = TQCurrentTrack().nNotes;
  Steps("menu 13804\nwait-idle 1\n");
  ASSERT_EQ(TQCurrentTrack().nNotes, notes + 1) << "the note is split";
  const NotesFound& first = TQCurrentTrack().notes[2];
  const NotesFound& second = TQCurrentTrack().notes[3];
  EXPECT_NEAR(first.harmonicEndTime, quarter, 0.03) << "cut at the pointer, not in the middle";
  EXPECT_FLOAT_EQ(second.harmonicStartTime, first.harmonicEndTime);
  EXPECT_FLOAT_EQ(second.harmonicEndTime, end);
}

TEST_F(WaveviewSongRun, DeletingTheFirstNoteLeavesARestWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(OpenSong());
  ClickNote(0);
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  ASSERT_EQ(g_TQSelectedNotes[0].note, 0);
  Steps("key delete\nwait-idle 1\n");
  ASSERT_EQ(TQCurrentTrack().nNotes, 15u) << "the first note is deleted";

  // The song saved as MIDI in its score timing, as mido reads it: the
  // flute's notes (the bass holds 48) keep their places, a quarter's rest
  // standing where the deleted note was.
  Steps("answer-save " + root + "/deleted.mid 1\nmenu 25305\nwait-idle 1\n");
  std::istringstream read(commandOutputOf("/usr/bin/python3 -c \"import mido,sys\n"
                                          "t=0.0\n"
                                          "for msg in mido.MidiFile(sys.argv[1]):\n"
                                          "  t+=msg.time\n"
                                          "  if msg.type=='note_on' and msg.velocity>0 and msg.note!=48: print(msg.note,t)\" " +
                                          root + "/deleted.mid"));
  const uint8_t keys[] = {74, 76, 77, 79, 81, 83, 84, 83, 81, 79, 77, 76, 74, 72, 71};
  int key = 0;
  double start = 0;
  size_t k = 0;
  for (; read >> key >> start; ++k) {
    SCOPED_TRACE(k);
    ASSERT_LT(k, std::size(keys));
    EXPECT_EQ(key, keys[k]);
    EXPECT_NEAR(start, 0.5 * static_cast<double>(k + 1), 0.02) << "note " << k + 2 << " of the scale";
  }
  EXPECT_EQ(k, std::size(keys)) << "every other note is saved";
}

TEST_F(WaveviewSongRun, APlayOriginalThatCannotPlayLeavesNoCopyAndItsButtonOnPlay) {
  audio_output::UseOutput(audio_output::Output::kNone);  // no sound device
  ASSERT_TRUE(ShellStartUp());
  const std::string wave = root + "/tone.wav";
  ASSERT_TRUE(WriteToneWave(wave, 22050, {440.0}, 1.0));
  Steps("open " + wave + "\nwait-idle 2\n");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (TQWaveLoadInProgress() && std::chrono::steady_clock::now() < limit) tb::RunCurrentEventLoop(0.01);
  ASSERT_FALSE(TQWaveLoadInProgress());
  Alert_ClearHistory();
  Alert_QueueAnswer(1);
  Steps("menu 13901\nwait-idle 1\n");
  EXPECT_FALSE(TQPlaying(true));
  EXPECT_FALSE(g_TQPlayingOriginalWave);
  EXPECT_EQ(Alert_History().size(), 1u) << "the failure is said";
  char16_t copy[kPathMax] = {};
  MakeMusicPagesFileName(copy, u"TQ.wav");
  EXPECT_FALSE(fs::exists(Filename_SemiPosixToPosix(copy))) << "no copy of the wave is left";
  for (int i = 0; i < waveviewSubTBn; ++i) {
    if (waveviewSubTB[i].command != 13901) continue;
    EXPECT_EQ(waveviewSubTB[i].icon, tb_play) << "the button shows Play";
  }
  audio_output::UseOutput(audio_output::Output::kMemory);
}

}  // namespace
