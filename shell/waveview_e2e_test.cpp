// End-to-end run of the wave view, headless: a short two-tone wave opened
// as the Finder opens it is analysed, the wave view comes up with its menu
// bar, toolbar, scroll bars and sub-toolbar, a wheel turn scrolls it, and
// scripted clicks select its notes.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/status_texts.h"
#include "song/selection.h"
#include "waveview/scrolling.h"
#include "waveview/sub_toolbar.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kRate = 44100;
constexpr double kToneSeconds = 1.5;  // each of the two tones

class WaveviewRun : public HeadlessShellTest {
 protected:
  // Two tones, A4 then E5, at half scale, as a 16-bit mono wave.
  std::string WriteTwoTones() {
    const std::string path = root + "/tones.wav";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    const int n = static_cast<int>(kRate * kToneSeconds);
    std::vector<short> samples(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
      const double frequency = i < n ? 440.0 : 659.25;
      samples[i] = static_cast<short>(16000 * std::sin(2 * M_PI * frequency * i / kRate));
    }
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    return path;
  }
  static void Steps(const std::string& script) {
    tb::StartScript(script, "steps");
    while (tb::ScriptRunning()) tb::RunCurrentEventLoop(0.05);
    EXPECT_EQ(tb::ScriptError(), "");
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
  Steps("open " + wave + "\nwait-idle 2\n");
  ASSERT_TRUE(WaitForAnalysis(120)) << "the analysis did not finish";
  ASSERT_TRUE(WindowExists(waveviewWin)) << "opening a wave makes the wave view";
  EXPECT_TRUE(tb::IsWindowVisible(waveviewWin));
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
  static int NoteRow(uint32_t note) {
    const NotesFound& n = Track().notes[note];
    const float middle = (n.harmonicStartTime + n.harmonicEndTime) / 2;
    int32_t H = 0, bottom = 0, top = 0;
    float FL = 0, FH = 0, S = 0, L0 = 0, deviation = 0;
    uint8_t DL = 0, DH = 0;
    int8_t accidental = 0;
    setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
    calcTQNoteYRange(n, 0, middle, middle, bottom, top, Track().keySignature, g_TQCurrentTransposition, H, FL, FH, S,
                     L0, DL, DH, false);
    return (top + bottom) / 2 + 1 - waveviewVScroll;
  }
  // A point of the wave view in the script's global coordinates.
  static std::string At(int x, int y) {
    const tb::Point g = tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(x)});
    return std::to_string(g.h) + " " + std::to_string(g.v);
  }
  static std::string AtNote(uint32_t note) {
    const NotesFound& n = Track().notes[note];
    return At(Column((n.harmonicStartTime + n.harmonicEndTime) / 2), NoteRow(note));
  }
  static std::string Utf8(const char16_t* s) {
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s < 128 ? *s : '?');
    return out;
  }
};

TEST_F(WaveviewEditingRun, AClickSelectsANoteAndShiftExtendsTheSelection) {
  ASSERT_TRUE(ShellStartUp());
  const std::string wave = WriteTwoTones();
  Steps("open " + wave + "\nwait-idle 2\n");
  ASSERT_TRUE(WaitForAnalysis(120)) << "the analysis did not finish";
  ASSERT_TRUE(WindowExists(waveviewWin));
  ASSERT_GE(Track().nNotes, 2u);
  ASSERT_EQ(Track().notes[0].pitch[0].midiPitch, 69) << "A4 first";
  ASSERT_EQ(Track().notes[1].pitch[0].midiPitch, 76) << "then E5";
  // 128 pixels a second from the start, whatever zoom an earlier run left.
  waveviewTimeZoomFit = false;
  waveviewTimeZoom = 128.0f / waveviewTimeScale;
  waveviewHScroll = 0;
  Window_ForceWholeRedraw(waveviewWin);
  Steps("wait-idle 1\n");
  RECT client{};
  GetClientRect(waveviewWin, &client);
  ASSERT_LT(Column(Track().notes[1].harmonicEndTime), client.right) << "both notes in view";
  // Dark pixels across note 0's block: the outline a selected note gets.
  const auto outline = [this] {
    int dark = 0;
    for (int y = NoteRow(0) - 8; y <= NoteRow(0) + 8; ++y) {
      const tb::RGBColor c = ScreenPixel(tb::Point{int16_t(y), int16_t(Column(0.75))});
      dark += (c.red >> 8) + (c.green >> 8) + (c.blue >> 8) < 120;
    }
    return dark;
  };
  EXPECT_EQ(outline(), 0);

  // The click lands without a pointer move before it: the press itself is
  // hit-tested.
  Steps("click " + AtNote(0) + "\nwait-idle 1\nscreenshot " + root + "/selected.png\n");
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  EXPECT_EQ(g_TQSelectedNotes[0].note, 0);
  EXPECT_EQ(Utf8(g_TQWaveviewStatusObjectStr), "Note") << "the status bar names what is under the pointer";
  EXPECT_EQ(Utf8(g_TQWaveviewStatusSemitoneStr), "A4");
  EXPECT_EQ(Utf8(g_TQWaveviewStatusTimeStr), "0:00.00") << "the note's start";
  EXPECT_GE(outline(), 2) << "the selected note is outlined above and below";

  Steps("click " + AtNote(1) + " shift\nwait-idle 1\n");
  ASSERT_EQ(g_TQnSelectedNotes, 2u) << "shift extends the selection to the clicked note";
  EXPECT_EQ(g_TQSelectedNotes[0].note, 0);
  EXPECT_EQ(g_TQSelectedNotes[1].note, 1);
  Steps("click " + AtNote(1) + "\nwait-idle 1\n");
  EXPECT_EQ(g_TQnSelectedNotes, 2u) << "a click on a selected note keeps the selection for a drag";

  TQoutputSaved = 1;
  ShellShutDown();
}

}  // namespace
