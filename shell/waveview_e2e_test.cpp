// End-to-end run of the wave view, headless: a short two-tone wave opened
// as the Finder opens it is analysed, the wave view comes up with its menu
// bar, toolbar, scroll bars and sub-toolbar, a wheel turn scrolls it, and
// scripted clicks select its notes.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "instruments/instrument_table.h"
#include "audio_io/work_waves.h"
#include "platform/audio_output.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/window.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "song/harmonic_group.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/scrolling.h"
#include "waveview/status_texts.h"
#include "waveview/sub_toolbar.h"
#include "waveview/test_window.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kRate = 44100;
constexpr double kToneSeconds = 1.5;  // each of the two tones

class WaveviewRun : public HeadlessShellTest {
 protected:
  // Two tones, A4 then E5, at half scale, as a 16-bit mono wave.
  std::string WriteTwoTones() {
    const std::string path = root + "/tones.wav";
    EXPECT_TRUE(WriteToneWave(path, kRate, {440.0, 659.25}, kToneSeconds));
    return path;
  }
  static void Steps(const std::string& script) {
    EXPECT_EQ(RunScriptSteps(script, "steps"), "");
  }
  // Stops an audition still playing; a short one may have ended by itself.
  static void StopAnyAudition() {
    if (TQPlaying(true)) Steps("menu 13904\n");
    Steps("wait-idle 1\n");
  }
  static bool WaitForAnalysis(double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (TQWaveLoadInProgress()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      tb::RunCurrentEventLoop(0.01);
    }
    tb::RunCurrentEventLoop(0.05);
    return true;
  }
  // The colour at a point of the wave view's content in a fresh picture of
  // the screen.
  static tb::RGBColor ScreenPixel(tb::Point local, tb::WindowRef window = waveviewWin) {
    const tb::Point global = tb::LocalToGlobal(window, local);
    tb::GrafPtr screen = tb::ComposeScreen();
    return tb::PixelColor(screen, tb::GetBufferPixel(screen, global.h, global.v));
  }
  static std::vector<tb::RGBColor> Row(int y, int from, int to) {
    std::vector<tb::RGBColor> row;
    for (int x = from; x < to; x += 3) row.push_back(ScreenPixel(tb::Point{int16_t(y), int16_t(x)}));
    return row;
  }
};

bool SameColours(const std::vector<tb::RGBColor>& a, const std::vector<tb::RGBColor>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
  return true;
}

TEST_F(WaveviewRun, AnOpenedWaveShowsTheWaveViewAndTheWheelScrollsIt) {
  ASSERT_TRUE(ShellStartUp());
  const std::string wave = WriteTwoTones();
  tb::SetGlobalMouse(tb::Point{0, 0}, false);  // on the menu bar, off the view
  Steps("open " + wave + "\nwait-idle 2\n");
  ASSERT_TRUE(WaitForAnalysis(120)) << "the analysis did not finish";
  ASSERT_TRUE(WindowExists(waveviewWin)) << "opening a wave makes the wave view";
  EXPECT_TRUE(tb::IsWindowVisible(waveviewWin));
  EXPECT_LT(tb::GlobalToLocal(waveviewWin, tb::GetGlobalMouse()).v, 0) << "the pointer stays off the view";
  // With nothing under the pointer the load's read-out is gone once it ends.
  EXPECT_EQ(g_TQWaveviewStatusObjectStr[0], 0) << "the status still names the load";
  EXPECT_EQ(g_TQWaveviewStatusTimeStr[0], 0);
  EXPECT_EQ(g_TQWaveviewStatusTimeToStr[0], 0);
  EXPECT_GT(TQCurrentTrack().nNotes, 0u) << "the tones were analysed into notes";

  const std::vector<int16_t> bar176{200, 253, 130, 131, 132, 133, 136, 137, 138, 139, 142, 147, 258};
  EXPECT_EQ(tb::GetMenuBarIDs(), bar176) << "the wave view's menu bar while it is in front";
  ASSERT_TRUE(waveviewBar && tb::IsWindowVisible(waveviewBar)) << "its toolbar";
  EXPECT_GE(waveviewTBn, 8) << "the toolbar's buttons";
  EXPECT_EQ(waveviewSubTBn, 6) << "three sub-toolbar bars of two buttons";
  tb::Rect barBounds{}, windowBounds{};
  tb::GetWindowBounds(waveviewBar, tb::kWindowContentRgn, &barBounds);
  tb::GetWindowBounds(waveviewWin, tb::kWindowContentRgn, &windowBounds);
  EXPECT_EQ(barBounds.top, windowBounds.top) << "the toolbar sits on the wave view's top edge";
  EXPECT_EQ(barBounds.bottom - barBounds.top, 26);

  RECT client{};
  GetClientRect(waveviewWin, &client);
  for (ControlRef bar : {waveviewWinData[0], waveviewWinData[1], notationWinData[0]}) ASSERT_NE(bar, nullptr);
  tb::Rect h{};
  tb::GetControlBounds(waveviewWinData[1], &h);
  EXPECT_EQ(h.top, client.bottom - 15) << "the time bar along the bottom";
  EXPECT_EQ(h.right - h.left, client.right - 13);
  tb::Rect v{};
  tb::GetControlBounds(waveviewWinData[0], &v);
  EXPECT_GT(v.bottom - v.top, 0) << "the frequency bar has the frequency area's height";

  Steps("screenshot " + root + "/opened.png\n");
  // The toolbar is drawn in front of the wave view: its header colour right
  // of its last button, not the wave view's backdrop.
  const tb::RGBColor header = ScreenPixel(tb::Point{12, int16_t(barBounds.right - barBounds.left - 40)}, waveviewBar);
  EXPECT_EQ(header.red, kToolbarBackground.red);
  EXPECT_EQ(header.blue, kToolbarBackground.blue);

  // The Zoom menu: 200 %, then a step in and a step out.
  const struct {
    int command;
    float zoom;
  } zooms[] = {{14203, 8.0f}, {14205, 32.0f / 3.0f}, {14206, 8.0f}, {14202, 4.0f}};
  for (const auto& z : zooms) {
    Steps("menu " + std::to_string(z.command) + "\nwait-idle 1\n");
    EXPECT_FLOAT_EQ(waveviewTimeZoom, z.zoom) << z.command;
    EXPECT_FALSE(waveviewTimeZoomFit);
  }

  // Zoomed in so that the song is wider than the window: a wheel turn
  // down the horizontal axis moves the view 40 pixels a unit.
  waveviewTimeZoomFit = false;
  ScaleWaveview(waveviewMaxTimeZoomFactor, true);
  waveviewHScroll = 0;
  Window_ForceWholeRedraw(waveviewWin);
  Steps("wait-idle 1\n");
  ASSERT_GT(waveviewHMax, 200) << "room to scroll";
  const float before = waveviewHScroll;
  const int probeY = g_TQDisplay_TopBorder + (client.bottom - g_TQDisplay_TopBorder) / 3;
  const auto rowBefore = Row(probeY, waveviewTimeOrigin() + 10, client.right - 40);
  const tb::Point middle = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(probeY), int16_t(client.right / 2)});
  Steps("wheel " + std::to_string(middle.h) + " " + std::to_string(middle.v) +
        " -3 horizontal\nwait-idle 1\nscreenshot " + root + "/scrolled.png\n");
  EXPECT_FLOAT_EQ(waveviewHScroll, before + 120) << "three units of 40 pixels";
  EXPECT_EQ(tb::GetControlValue(waveviewWinData[1]), static_cast<int>(waveviewHScroll));
  EXPECT_FALSE(SameColours(rowBefore, Row(probeY, waveviewTimeOrigin() + 10, client.right - 40)))
      << "the picture moved";

  TQoutputSaved = 1;  // nothing to ask at the end
  ShellShutDown();
}

// ---- Editing ----

class WaveviewEditingRun : public WaveviewRun {
 protected:
  static TunewrightTrack& Track() { return TQCurrentTrack(); }
  static double PixelsPerSecond() { return static_cast<double>(waveviewTimeZoom) * waveviewTimeScale; }
  // The window column of a time.
  static int Column(double seconds) {
    return waveviewTimeOrigin() - 1 + static_cast<int>(std::ceil(seconds * PixelsPerSecond() - waveviewHScroll));
  }
  // The window row of the middle of a note's first pitch.
  static int NoteRow(uint32_t note) { return TQTestNoteRow(Track().notes[note]) + 1 - waveviewVScroll; }
  // A point of the wave view in the script's global coordinates.
  static std::string At(int x, int y) {
    const tb::Point g = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(x)});
    return std::to_string(g.h) + " " + std::to_string(g.v);
  }
  static std::string AtNote(uint32_t note) {
    const NotesFound& n = Track().notes[note];
    return At(Column((n.harmonicStartTime + n.harmonicEndTime) / 2), NoteRow(note));
  }
  // Starts the program, opens the two tones and waits for their notes; the
  // view at 128 pixels a second from the start, both notes in view.
  void OpenTwoTones() {
    audio_output::UseOutput(audio_output::Output::kMemory);  // auditions really play
    ASSERT_TRUE(ShellStartUp());
    const std::string wave = WriteTwoTones();
    Steps("open " + wave + "\nwait-idle 2\n");
    ASSERT_TRUE(WaitForAnalysis(120)) << "the analysis did not finish";
    ASSERT_TRUE(WindowExists(waveviewWin));
    ASSERT_GE(Track().nNotes, 2u);
    ASSERT_EQ(Track().notes[0].pitch[0].midiPitch, 69) << "A4 first";
    ASSERT_EQ(Track().notes[1].pitch[0].midiPitch, 76) << "then E5";
    // Whatever zoom an earlier run left.
    waveviewTimeZoomFit = false;
    waveviewTimeZoom = 128.0f / waveviewTimeScale;
    waveviewHScroll = 0;
    Window_ForceWholeRedraw(waveviewWin);
    Steps("wait-idle 1\n");
    RECT client{};
    GetClientRect(waveviewWin, &client);
    ASSERT_LT(Column(Track().notes[1].harmonicEndTime), client.right) << "both notes in view";
  }
  // The current track's work wave as an independent reader sees it: its
  // samples, and whether its RIFF and data sizes agree with the file and
  // with the samples.
  struct WorkWave {
    std::vector<short> samples;
    bool sizesAgree = false;
  };
  static WorkWave ReadWorkWave() {
    char16_t colon[kPathMax] = {};
    TQWorkWavePath(colon, false, g_TQCurrentTrack);
    char posix[kPosixPathMax] = {};
    Filename_SemiPosixToPosix(colon, posix, sizeof posix);
    WorkWave w;
    SF_INFO info{};
    SNDFILE* f = sf_open(posix, SFM_READ, &info);
    EXPECT_NE(f, nullptr) << posix << ": " << sf_strerror(nullptr);
    if (!f) return w;
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, kRate);
    w.samples.resize(static_cast<size_t>(info.frames));
    EXPECT_EQ(sf_read_short(f, w.samples.data(), info.frames), info.frames);
    sf_close(f);
    // The chunk sizes, read as bytes.
    std::ifstream in(posix, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&bytes](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
      return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return w;
    bool riff = u32(4) == bytes.size() - 8, data = false;
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((u32(at + 4) + 1) & ~1u))
      if (bytes.compare(at, 4, "data") == 0) data = u32(at + 4) == w.samples.size() * sizeof(short);
    w.sizesAgree = riff && data;
    return w;
  }
  // The track's notes as pitch and times, in their order.
  struct NoteTimes {
    int pitch;
    float start, end;
  };
  static std::vector<NoteTimes> Notes() {
    std::vector<NoteTimes> out;
    for (uint32_t i = 0; i < Track().nNotes; ++i) {
      const NotesFound& n = Track().notes[i];
      out.push_back({n.pitch[0].midiPitch, n.harmonicStartTime, n.harmonicEndTime});
    }
    return out;
  }
  // Which of the Edit menu's Undo, Redo, Cut, Copy, Paste, Delete, Select
  // All and Deselect are enabled when the menu is shown, as 1 and 0.
  static std::string EditItems() {
    tb::MenuRef edit = tb::GetMenuHandle(130);
    if (!edit) return "no Edit menu";
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMenu, tb::kEventMenuEnableItems);
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeMenuRef, edit);
    Event_Dispatcher(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
    std::string on;
    for (int16_t item : {1, 2, 4, 5, 6, 7, 8, 9}) on += tb::IsMenuItemEnabled(edit, item) ? '1' : '0';
    return on;
  }
  static std::string Describe(const std::vector<NoteTimes>& notes) {
    std::string out;
    for (const NoteTimes& n : notes)
      out += std::to_string(n.pitch) + " " + std::to_string(n.start) + "-" + std::to_string(n.end) + "; ";
    return out;
  }
};

TEST_F(WaveviewEditingRun, AClickSelectsANoteAndShiftExtendsTheSelection) {
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  // The rows across note 0's block that the outline of a selected note
  // changes.
  const auto across = [this] {
    std::vector<tb::RGBColor> column;
    for (int y = NoteRow(0) - 8; y <= NoteRow(0) + 8; ++y)
      column.push_back(ScreenPixel(tb::Point{int16_t(y), int16_t(Column(0.75))}));
    return column;
  };
  const auto unselected = across();
  const auto outline = [&] {
    const auto now = across();
    int changed = 0;
    for (size_t i = 0; i < now.size(); ++i) changed += !SameColours({now[i]}, {unselected[i]});
    return changed;
  };

  // The click lands without a pointer move before it: the press itself is
  // hit-tested.
  // The release plays the selected note; while it plays the status bar
  // follows the playback, and once it is stopped it names what is under
  // the pointer again.
  // Read at once after the click, well inside the audition's 1.5 s.
  Steps("click " + AtNote(0) + "\n");
  EXPECT_TRUE(TQPlayingTemporarily());
  Steps("wait-idle 1\n");
  StopAnyAudition();
  Steps("wait 0.6\nwait-idle 1\nscreenshot " + root + "/selected.png\n");
  ASSERT_FALSE(TQPlaying(true));
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  EXPECT_EQ(g_TQSelectedNotes[0].note, 0);
  EXPECT_EQ(Uni_ToUTF8(g_TQWaveviewStatusObjectStr), "Note") << "the status bar names what is under the pointer";
  EXPECT_EQ(Uni_ToUTF8(g_TQWaveviewStatusSemitoneStr), "A4");
  EXPECT_EQ(Uni_ToUTF8(g_TQWaveviewStatusTimeStr), "0:00.00") << "the note's start";
  EXPECT_GE(outline(), 2) << "the selected note is outlined above and below";

  // Apart in time: a second press at one place soon after the first is a
  // double click.
  Steps("click " + AtNote(1) + " shift\nwait 0.6\n");
  ASSERT_EQ(g_TQnSelectedNotes, 2u) << "shift extends the selection to the clicked note";
  EXPECT_EQ(g_TQSelectedNotes[0].note, 0);
  EXPECT_EQ(g_TQSelectedNotes[1].note, 1);
  // In the notes display a click on a selected note keeps the selection,
  // so that all of it can be dragged; showing bends, it selects that note.
  StopAnyAudition();
  Steps("menu 14701\nwait 0.5\nclick " + AtNote(1) + "\nwait 0.6\n");
  EXPECT_EQ(g_TQnSelectedNotes, 2u) << "a click on a selected note keeps the selection for a drag";
  StopAnyAudition();
  Steps("menu 14702\nclick " + AtNote(1) + "\nwait-idle 1\n");
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  EXPECT_EQ(g_TQSelectedNotes[0].note, 1);

  TQoutputSaved = 1;
  ShellShutDown();
}

TEST_F(WaveviewEditingRun, ANoteDraggedUpASemitoneAndAlongInTimeComesBackByUndo) {
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  // Notes, not their bends, are what a drag moves.
  Steps("menu 14701\nwait 0.5\nwait-idle 1\n");
  ASSERT_EQ(g_TQNoteMode, 4u);
  // Rows enough for a semitone to be more than the drag's dead zone.
  waveviewFreqZoomFit = false;
  waveviewFreqZoom = 12.0f;
  SetWaveviewScrollBars(true, false);
  TQSetWaveviewVScrollToTQNote(0, 0, true);
  Steps("wait-idle 1\n");
  const TQFrequencyLayout layout;
  const float a4 = Track().notes[0].pitch[0].frequency;
  const int semitone = layout.rowOf(a4) - layout.rowOf(a4 * std::pow(2.0f, 1.0f / 12));
  ASSERT_GT(semitone, 20) << "rows a semitone";
  struct Original {
    float start, end, frequency;
  };
  std::vector<Original> original;
  for (uint32_t i = 0; i < Track().nNotes; ++i)
    original.push_back(
        {Track().notes[i].harmonicStartTime, Track().notes[i].harmonicEndTime, Track().notes[i].pitch[0].frequency});

  // A click selects the note; the drags come later than a double click's
  // second press could. The note each release plays is stopped before the
  // colours are read, so that no played part is drawn over it.
  Steps("click " + AtNote(0) + "\nwait 0.6\n");
  StopAnyAudition();
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  const int x = Column(0.75), y = NoteRow(0);
  const tb::RGBColor selected = ScreenPixel(tb::Point{int16_t(y), int16_t(x)});
  const auto colourAt = [&](int row) {
    return std::vector<tb::RGBColor>{ScreenPixel(tb::Point{int16_t(row), int16_t(x)})};
  };

  Steps("drag " + At(x, y) + " " + At(x, y - semitone) + "\nwait 0.6\n");
  StopAnyAudition();
  Steps("screenshot " + root + "/pitch.png\n");
  ASSERT_EQ(Track().nNotes, original.size());
  EXPECT_EQ(Track().notes[0].pitch[0].midiPitch, 70) << "up a semitone: A#4";
  EXPECT_NEAR(Track().notes[0].pitch[0].frequency / original[0].frequency, std::pow(2.0, 1.0 / 12), 0.002);
  EXPECT_FLOAT_EQ(Track().notes[0].harmonicStartTime, original[0].start) << "a pitch drag keeps the times";
  EXPECT_FLOAT_EQ(Track().notes[0].harmonicEndTime, original[0].end);
  EXPECT_EQ(NoteRow(0), y - semitone);
  EXPECT_TRUE(SameColours(colourAt(y - semitone), {selected})) << "the note is drawn a semitone up";
  EXPECT_FALSE(SameColours(colourAt(y), {selected})) << "and is gone from where it was";
  EXPECT_TRUE(canTQUndo());

  // Along in time: a quarter of a second to the right, over the start of
  // the E5 that follows.
  const int shift = Column(0.25) - Column(0);
  Steps("drag " + At(x, y - semitone) + " " + At(x + shift, y - semitone) + "\nwait 0.6\nscreenshot " + root +
        "/time.png\n");
  const auto moved = Notes();
  ASSERT_EQ(moved.size(), original.size()) << Describe(moved);
  const double block = Track().sampleBlockDuration;
  EXPECT_NEAR(moved[0].start, 0.25, block) << Describe(moved);
  EXPECT_NEAR(moved[0].end - moved[0].start, original[0].end - original[0].start, 1e-4) << "the length is kept";
  EXPECT_EQ(moved[0].pitch, 70) << "a time drag keeps the pitch";
  EXPECT_EQ(moved[1].pitch, 76);
  EXPECT_FLOAT_EQ(moved[1].start, original[1].start) << "the other note stays";

  // Each undo takes back one drag.
  Steps("key z cmd\nwait-idle 1\n");
  auto undone = Notes();
  ASSERT_EQ(undone.size(), original.size());
  EXPECT_FLOAT_EQ(undone[0].start, original[0].start) << Describe(undone);
  EXPECT_EQ(undone[0].pitch, 70) << "the pitch drag is still there";
  Steps("key z cmd\nwait-idle 1\nscreenshot " + root + "/undone.png\n");
  undone = Notes();
  ASSERT_EQ(undone.size(), original.size());
  EXPECT_EQ(undone[0].pitch, 69) << Describe(undone);
  EXPECT_FLOAT_EQ(undone[0].start, original[0].start);
  EXPECT_FLOAT_EQ(undone[0].end, original[0].end);
  EXPECT_NEAR(Track().notes[0].pitch[0].frequency, original[0].frequency, 0.01f);
  EXPECT_FALSE(canTQUndo()) << "two drags, two undos";

  TQoutputSaved = 1;
  ShellShutDown();
}

TEST_F(WaveviewEditingRun, ARubberBandedRangeIsCutAndPastedElsewhereWithUndoAndRedo) {
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  const WorkWave before = ReadWorkWave();
  const auto notesBefore = Notes();
  const long blocksBefore = Track().nSampleBlocks;
  ASSERT_EQ(before.samples.size(), size_t(2 * kToneSeconds * kRate));
  EXPECT_TRUE(before.sizesAgree);
  // The wave area's colour in an empty row, inside the song and past its end.
  const int top = TQCurrentWaveviewLayout().frequencyTop() + 6;
  const auto colourAt = [&](double seconds) {
    return std::vector<tb::RGBColor>{ScreenPixel(tb::Point{int16_t(top), int16_t(Column(seconds))})};
  };
  const auto inside = colourAt(2.7), pastTheEnd = colourAt(3.5);
  ASSERT_FALSE(SameColours(inside, pastTheEnd));
  EXPECT_EQ(EditItems(), "00000010") << "only Select All: nothing done, selected or copied";

  // A band through empty space above the E5 from 2 to 2.5 seconds touches
  // no note: the range widens to the note it lies in.
  Steps("drag " + At(Column(2.0), top) + " " + At(Column(2.5), top) + "\nwait-idle 1\nscreenshot " + root +
        "/band.png\n");
  const float s = g_TQSelectedTimeStart, e = g_TQSelectedTimeEnd;
  EXPECT_FLOAT_EQ(s, notesBefore[1].start);
  EXPECT_FLOAT_EQ(e, notesBefore[1].end);
  const auto first = static_cast<size_t>(std::lround(s * kRate));
  const auto removed = static_cast<size_t>(std::lround((e - s) * kRate));
  ASSERT_GT(removed, size_t(kRate));
  EXPECT_EQ(EditItems(), "00110111") << "Cut, Copy, Delete and Deselect for the range";

  // Cut: the range's audio and its note leave the track.
  Steps("key x cmd\nwait-idle 1\nscreenshot " + root + "/cut.png\n");
  const WorkWave cut = ReadWorkWave();
  const auto notesCut = Notes();
  ASSERT_EQ(cut.samples.size(), before.samples.size() - removed);
  EXPECT_TRUE(cut.sizesAgree) << "the RIFF and data sizes follow the cut";
  EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.begin() + first, before.samples.begin()));
  EXPECT_TRUE(std::equal(cut.samples.begin() + first, cut.samples.end(), before.samples.begin() + first + removed))
      << "what followed the range closes up";
  ASSERT_EQ(notesCut.size(), 1u) << Describe(notesCut);
  EXPECT_EQ(notesCut[0].pitch, 69);
  EXPECT_EQ(Track().nSampleBlocks, blocksBefore - std::lround((e - s) / Track().sampleBlockDuration));
  EXPECT_TRUE(SameColours(colourAt(2.7), pastTheEnd)) << "the view ends earlier";
  EXPECT_EQ(EditItems().substr(0, 5), "10001") << "Undo, and Paste of what was cut";

  // Paste at half a second: a click there puts the time cursor there.
  Steps("click " + At(Column(0.5), top) + "\nwait 0.6\n");
  const float at = g_TQSelectedTimeStart;
  EXPECT_NEAR(at, 0.5, Track().sampleBlockDuration);
  EXPECT_EQ(g_TQSelectedTimeEnd, at);
  const auto p = static_cast<size_t>(std::lround(at * kRate));
  Steps("key v cmd\nwait-idle 1\nscreenshot " + root + "/paste.png\n");
  const WorkWave pasted = ReadWorkWave();
  const auto notesPasted = Notes();
  ASSERT_EQ(pasted.samples.size(), before.samples.size());
  EXPECT_TRUE(pasted.sizesAgree);
  EXPECT_TRUE(std::equal(pasted.samples.begin(), pasted.samples.begin() + p, cut.samples.begin()));
  EXPECT_TRUE(
      std::equal(pasted.samples.begin() + p, pasted.samples.begin() + p + removed, before.samples.begin() + first))
      << "the cut audio comes in at the cursor";
  EXPECT_TRUE(std::equal(pasted.samples.begin() + p + removed, pasted.samples.end(), cut.samples.begin() + p));
  // The A4 is split around the pasted E5.
  ASSERT_EQ(notesPasted.size(), 3u) << Describe(notesPasted);
  EXPECT_EQ(notesPasted[1].pitch, 76);
  EXPECT_NEAR(notesPasted[1].start, at, 0.001);
  EXPECT_NEAR(notesPasted[1].end - notesPasted[1].start, e - s, 0.001);
  EXPECT_EQ(notesPasted[2].pitch, 69);
  EXPECT_NEAR(notesPasted[2].start, notesPasted[1].end, 0.001);

  // Undo and redo walk the two edits, the work wave with them.
  const auto same = [](const std::vector<NoteTimes>& a, const std::vector<NoteTimes>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].pitch != b[i].pitch || std::fabs(a[i].start - b[i].start) > 1e-4 ||
          std::fabs(a[i].end - b[i].end) > 1e-4)
        return false;
    return true;
  };
  const struct {
    const char* key;
    const WorkWave& wave;
    const std::vector<NoteTimes>& notes;
    const char* state;
  } walk[] = {{"z cmd", cut, notesCut, "undo: cut"},       {"z cmd,shift", pasted, notesPasted, "redo: pasted"},
              {"z cmd", cut, notesCut, "undo: cut"},       {"z cmd", before, notesBefore, "undo: as opened"},
              {"z cmd,shift", cut, notesCut, "redo: cut"}, {"z cmd,shift", pasted, notesPasted, "redo: pasted"},
              {"z cmd", cut, notesCut, "undo: cut"},       {"z cmd", before, notesBefore, "undo: as opened"}};
  for (const auto& step : walk) {
    SCOPED_TRACE(step.state);
    Steps(std::string("key ") + step.key + "\nwait-idle 1\n");
    const WorkWave now = ReadWorkWave();
    EXPECT_TRUE(now.samples == step.wave.samples);
    EXPECT_TRUE(now.sizesAgree);
    EXPECT_TRUE(same(Notes(), step.notes)) << Describe(Notes());
  }
  // The undos have run out: a further undo only beeps.
  EXPECT_FALSE(canTQUndo());
  EXPECT_EQ(EditItems().substr(0, 2), "01") << "Redo, not Undo";
  const int beeps = tb::BeepCount();
  Steps("key z control\nwait-idle 1\n");
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  EXPECT_TRUE(ReadWorkWave().samples == before.samples);
  EXPECT_TRUE(same(Notes(), notesBefore));

  TQoutputSaved = 1;
  ShellShutDown();
}

TEST_F(WaveviewEditingRun, TheLeftArrowWithNothingSelectedSelectsTheLastNote) {
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  ASSERT_EQ(g_TQnSelectedNotes, 0u);
  Steps("key left\nwait-idle 1\n");
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  EXPECT_EQ(g_TQSelectedNotes[0].note, static_cast<int32_t>(Track().nNotes) - 1);
  Steps("key left\nwait-idle 1\n");
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  EXPECT_EQ(g_TQSelectedNotes[0].note, static_cast<int32_t>(Track().nNotes) - 2) << "then the one before it";
  TQoutputSaved = 1;
  ShellShutDown();
}

TEST_F(WaveviewEditingRun, ClosingWithAnUnsavedSongAsksAndCancelKeepsTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  TQoutputSaved = 0;
  Alert_ClearHistory();
  Steps("answer-alert 2\nkey w cmd\nwait-idle 1\n");
  const auto alerts = Alert_History();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].resourceId, 131);
  EXPECT_EQ(alerts[0].answer, 2);
  EXPECT_TRUE(WindowExists(waveviewWin)) << "cancel keeps the window";
  EXPECT_EQ(TQoutputSaved, 0) << "and the song unsaved";
  TQoutputSaved = 1;
  ShellShutDown();
}

TEST_F(WaveviewEditingRun, TheInstrumentPanelNamesTheMixersInstrumentsAndSelectsTheirNotes) {
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  const int notationTop = client.bottom - g_TQDisplay_BottomBorder - TQWaveviewNotationHeight();
  const int xR = client.right - g_TQDisplay_RightBorder - 16;
  const TQSliderRect panel = TQInstrumentPanelRect;
  EXPECT_EQ(panel.right, xR - 12);
  EXPECT_EQ(panel.bottom, notationTop - 12) << "at the bottom right of the performance area";
  ASSERT_EQ(panel.bottom - panel.top, 14 * g_TQnMixerInstruments);

  // The row of the instrument the analysis gave the first note.
  const HarmonicGroup* group = Track().notes[0].pitch[0].harmonicGroup;
  ASSERT_NE(group, nullptr);
  const uint16_t id = group->candidates[0].instrumentId == 0xFFFF ? 0 : group->candidates[0].instrumentId;
  int row = -1;
  for (int i = 0; i < g_TQnMixerInstruments; ++i)
    if (g_TQMixerInstruments[i] == id) row = i;
  ASSERT_GE(row, 0) << "the first note's instrument " << id << " is one of the mixer's";
  const int rowTop = panel.top + 14 * row;
  // Its name turns white while the pointer is on it, and a ">" stands
  // before it on the black panel.
  // One picture of the screen for all the pixels of a count.
  const auto count = [](int left, int right, int top, int bottom, auto test) {
    tb::GrafPtr screen = tb::ComposeScreen();
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const tb::Point g = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(x)});
        n += test(tb::PixelColor(screen, tb::GetBufferPixel(screen, g.h, g.v)));
      }
    return n;
  };
  const auto white = [](const tb::RGBColor& c) { return c.red > 0xD000 && c.green > 0xD000 && c.blue > 0xD000; };
  const auto ink = [](const tb::RGBColor& c) { return c.red > 0x2000 || c.green > 0x2000 || c.blue > 0x2000; };
  const int whiteBefore = count(panel.left + 16, panel.right, rowTop, rowTop + 14, white);
  EXPECT_EQ(count(panel.left, panel.left + 12, rowTop, rowTop + 14, ink), 0) << "no marker yet";
  Steps("move " + At(panel.left + 40, rowTop + 7) + "\nwait-idle 1\nscreenshot " + root + "/panel.png\n");
  EXPECT_EQ(g_TQOverInstrumentPanel, id);
  EXPECT_GT(count(panel.left + 16, panel.right, rowTop, rowTop + 14, white), whiteBefore + 5)
      << "the hovered name in white";
  EXPECT_GT(count(panel.left, panel.left + 12, rowTop, rowTop + 14, ink), 2) << "the marker before it";
  EXPECT_TRUE(tb::WritePortPNG(tb::ComposeScreen(), PictureBesideTestProgram("waveview_instrument_panel.png")));

  // Its select-all part selects the notes of that instrument.
  uint32_t ofInstrument = 0;
  for (uint32_t i = 0; i < Track().nNotes; ++i) {
    const HarmonicGroup* g = Track().notes[i].pitch[0].harmonicGroup;
    ofInstrument += g && g->candidates[0].instrumentId == group->candidates[0].instrumentId;
  }
  Steps("click " + At(panel.left + 4, rowTop + 7) + "\nwait-idle 1\n");
  EXPECT_EQ(g_TQnSelectedNotes, ofInstrument);
  EXPECT_GT(g_TQnSelectedNotes, 0u);

  // The information box names the track in black on its light bar.
  const int infoRight = client.right - g_TQDisplay_RightBorder - 16 + (TQWaveStripHeight() > 0 ? 16 : 0);
  const auto dark = [](const tb::RGBColor& c) { return c.red < 0x4000 && c.green < 0x4000 && c.blue < 0x4000; };
  EXPECT_GT(count(infoRight - 70, infoRight, g_TQDisplay_TopBorder, g_TQDisplay_TopBorder + 24, dark), 10)
      << "the track number's text";

  // Scrolled up the frequency axis the panel stays where it was.
  waveviewFreqZoomFit = false;
  waveviewFreqZoom = 12.0f;
  SetWaveviewScrollBars(true, false);
  TQSetWaveviewVScrollToTQNote(0, 0, true);
  Window_ForceWholeRedraw(waveviewWin);
  Steps("wait-idle 1\n");
  ASSERT_GT(waveviewVScroll, 0);
  EXPECT_EQ(TQInstrumentPanelRect.bottom, panel.bottom);
  EXPECT_EQ(TQInstrumentPanelRect.top, panel.top);
  EXPECT_GT(count(infoRight - 70, infoRight, g_TQDisplay_TopBorder, g_TQDisplay_TopBorder + 24, dark), 10)
      << "and so do the bars over the top of the view";
  EXPECT_TRUE(tb::WritePortPNG(tb::ComposeScreen(), PictureBesideTestProgram("waveview_panel_scrolled.png")));
  TQoutputSaved = 1;
  ShellShutDown();
}

TEST_F(WaveviewEditingRun, AtThreeZoomsInEitherScaleTheNotesStandWhereTheMappingsPutThem) {
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  Steps("menu 14701\nwait 0.5\n");  // notes as blocks
  const struct {
    int command;
    const char* name;
  } scales[] = {{13201, "frequency"}, {13202, "diatonic"}};
  const struct {
    int command;
    const char* name;
  } zooms[] = {{14202, "100"}, {14203, "200"}, {14205, "in"}};
  for (const auto& scale : scales) {
    for (const auto& zoom : zooms) {
      SCOPED_TRACE(std::string(scale.name) + " " + zoom.name);
      Steps("menu " + std::to_string(scale.command) + "\nmenu " + std::to_string(zoom.command) + "\nwait-idle 1\n");
      waveviewHScroll = 0;
      Window_ForceWholeRedraw(waveviewWin);
      Steps("wait-idle 1\n");
      EXPECT_TRUE(tb::WritePortPNG(
          tb::ComposeScreen(),
          PictureBesideTestProgram(std::string("waveview_") + scale.name + "_" + zoom.name + ".png")));
      // Each tone's block at its middle, and nothing of it two semitones
      // up or down at the same time.
      for (uint32_t note = 0; note < 2; ++note) {
        const NotesFound& n = Track().notes[note];
        const int x = Column((n.harmonicStartTime + n.harmonicEndTime) / 2);
        const int y = NoteRow(note);
        const TQFrequencyLayout layout;
        const tb::RGBColor block = ScreenPixel(tb::Point{int16_t(y), int16_t(x)});
        for (int away : {-2, 2}) {
          const int other = y + layout.rowOf(n.pitch[0].frequency * std::pow(2.0f, away / 12.0f)) -
                            layout.rowOf(n.pitch[0].frequency);
          EXPECT_NE(other, y);
          EXPECT_FALSE(SameColours({ScreenPixel(tb::Point{int16_t(other), int16_t(x)})}, {block}))
              << "note " << note << ", " << away << " semitones away";
        }
      }
    }
  }
  TQoutputSaved = 1;
  ShellShutDown();
}

TEST_F(WaveviewEditingRun, WhilePlayingTheNoteUnderThePlaybackShowsItsPlayedPartAndNamesItsPitch) {
  audio_output::UseOutput(audio_output::Output::kMemory);
  ASSERT_NO_FATAL_FAILURE(OpenTwoTones());
  Steps("menu 14701\nwait 0.5\nwait-idle 1\n");  // notes as blocks
  const int x = Column(0.05), y = NoteRow(0);
  const tb::RGBColor unplayed = ScreenPixel(tb::Point{int16_t(y), int16_t(x)});
  // The playback's idle work runs for the window under the pointer.
  tb::Rect content{};
  ASSERT_EQ(tb::GetWindowBounds(waveviewWin, tb::kWindowContentRgn, &content), 0);
  tb::SetGlobalMouse({int16_t(content.top + 150), int16_t(content.left + 150)}, false);
  Steps("menu 13902\nwait 0.2\n");  // the current track alone
  ASSERT_TRUE(TQPlaying(false));
  // Until the playback is a third of a second into the first tone.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (TQPlaybackCursorTime() < 30 && std::chrono::steady_clock::now() < limit) tb::RunCurrentEventLoop(0.01);
  Window_ForceWholeRedraw(waveviewWin);
  tb::RunCurrentEventLoop(0.05);
  const int32_t at = TQPlaybackCursorTime();
  const tb::RGBColor played = ScreenPixel(tb::Point{int16_t(y), int16_t(x)});
  EXPECT_TRUE(tb::WritePortPNG(tb::ComposeScreen(), PictureBesideTestProgram("waveview_played_part.png")));
  EXPECT_EQ(Uni_ToUTF8(g_TQWaveviewStatusObjectStr), "Playing");
  ASSERT_GE(g_TQWaveviewStatusNote, 0) << "a tone sounds at the playback position";
  ASSERT_LT(g_TQWaveviewStatusNote, 2);
  EXPECT_EQ(Uni_ToUTF8(g_TQWaveviewStatusSemitoneStr), g_TQWaveviewStatusNote == 0 ? "A4" : "E5");
  if (at >= 10 && at < 190) {  // the first tone's start played, its fading not over
    EXPECT_FALSE(SameColours({played}, {unplayed})) << "the played part in the playback colour";
  }
  Steps("menu 13904\nwait-idle 1\n");
  EXPECT_FALSE(TQPlaying(true));
  TQoutputSaved = 1;
  ShellShutDown();
}

}  // namespace
