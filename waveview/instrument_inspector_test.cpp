// Tests of the instrument model page: drawn into a headless window with no
// instruments (only the header, its labels unseen) and with a small model
// of two semitones (texts, the band of the second semitone, the column
// dividers), and the note named by a harmonic's nominal frequency.
#include "waveview/instrument_inspector.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"
#include "runtime/managed_windows.h"
#include "spectrum/test_models.h"

namespace {

constexpr int kInspectorWidth = 800, kInspectorHeight = 400;

bool SameColour(const RGBColor& a, const RGBColor& b) {
  return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

class InstrumentInspector : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    GFX_Setup();  // the palette
    tb::Rect r = tb::MakeRect(10, 10, 10 + kInspectorWidth, 10 + kInspectorHeight);
    ASSERT_EQ(FW_NewCWindow(&window, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true}), 0);
    ViewedInstrument = 0;
    instHScroll = instVScroll = 0;
  }
  void TearDown() override {
    g_TQnInstruments = 0;
    ViewedInstrument = 0;
    tb::DisposeAllWindowsForTesting();
    tb::ResetEventLoopForTesting();
  }
  RGBColor at(int x, int y) const {
    tb::GrafPtr port = tb::GetWindowPort(window);
    return tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
  }
  // Whether any pixel of the rectangle has the palette entry's colour.
  bool anyOf(int entry, int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (SameColour(at(x, y), PaletteColour[entry])) return true;
    return false;
  }
  // Whether something other than the entry's colour is drawn there (texts
  // are smoothed, so their pixels are not the palette's own).
  bool inkOn(int entry, int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (!SameColour(at(x, y), PaletteColour[entry])) return true;
    return false;
  }

  WindowRef window = nullptr;
};

TEST_F(InstrumentInspector, WithoutInstrumentsOnlyTheHeaderIsSeen) {
  g_TQnInstruments = 0;
  drawInstDefs(window);
  char16_t line[128];
  TQInstrumentShowingLine(line, 128);
  EXPECT_EQ(std::u16string(line), u"Showing Instrument 1 of 0");
  EXPECT_TRUE(SameColour(at(400, 8), PaletteColour[1])) << "the header strip";
  EXPECT_TRUE(SameColour(at(400, 100), PaletteColour[0])) << "the page";
  EXPECT_FALSE(inkOn(1, 0, 0, 170, 16)) << "the labels take the header's colour";
  EXPECT_FALSE(anyOf(2, 40, 62, 50, 200)) << "no column dividers";
}

TEST_F(InstrumentInspector, DrawsASmallModelWithItsBandsAndDividers) {
  TestModels models;
  TQInstrument& first = models.Instrument(41, 60, 61);
  TQ_Harmonic& h = *first.pitches[0].pitch[0]->harmonics[0];
  h.modulation = (1u << 12) | (5u << 4) | 8u;  // amplitude modulation only
  models.Instrument(1, 40, 40);
  ViewedInstrument = 1;
  drawInstDefs(window);  // the second: both arrows lit

  EXPECT_TRUE(inkOn(1, 0, 0, 34, 16)) << "<<< names a previous instrument";
  EXPECT_FALSE(inkOn(1, 34, 0, 70, 16)) << ">>> has no next instrument";
  EXPECT_TRUE(inkOn(1, 96, 0, 170, 16)) << "del and DEL";

  ViewedInstrument = 0;
  drawInstDefs(window);
  EXPECT_TRUE(tb::WritePortPNG(tb::GetWindowPort(window), PictureBesideTestProgram("instrument_inspector.png")));
  char16_t line[512];
  TQInstrumentShowingLine(line, 512);
  EXPECT_EQ(std::u16string(line), u"Showing Instrument 1 of 2");
  TQInstrumentSettingsLine(first, line, 512);
  EXPECT_EQ(std::u16string(line),
            u" () - . MIDI voice is 41. Max notes in chord is 1. Middle A is 440.00Hz. Semitone range is 60 to 61. "
            u"Score thresholds: -1000.0%, 0.0%, 0.0%.");
  EXPECT_TRUE(inkOn(1, 34, 0, 70, 16)) << ">>> names the next instrument";
  EXPECT_FALSE(inkOn(1, 0, 0, 34, 16)) << "<<< has none before it";

  // Semitone 0's line (cursor 70) lies on the page; semitone 1's (cursor
  // 102) on a band from 88 to 120.
  EXPECT_TRUE(SameColour(at(42, 80), PaletteColour[0]));
  EXPECT_TRUE(SameColour(at(42, 118), PaletteColour[1]));
  EXPECT_TRUE(SameColour(at(700, 90), PaletteColour[1])) << "the band spans the page";
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameColour(at(44 + 68 * k, 70), PaletteColour[2])) << "divider " << k;
  EXPECT_TRUE(inkOn(0, 48, 56, 86, 66)) << "the first harmonic's frequency";
  EXPECT_TRUE(inkOn(0, 88, 56, 110, 66)) << "its note name";
  EXPECT_FALSE(inkOn(0, 184 + 40, 56, 246, 66)) << "785 Hz names no note at A 440";
  EXPECT_TRUE(anyOf(14, 80, 78, 110, 82)) << "no frequency modulation: a flat line";
}

TEST(InstrumentNoteOfFrequency, NamesOnlyEqualTemperedNotes) {
  struct Case {
    float frequency, tuning;
    int note;
  };
  const Case cases[] = {{440.0f, 440.0f, 69}, {440.005f, 440.0f, 69}, {441.0f, 440.0f, -1},
                        {27.5f, 440.0f, 21},  {415.0f, 415.0f, 69},   {1.0f, 440.0f, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(TQInstrumentNoteOfFrequency(c.frequency, c.tuning), c.note) << c.frequency << " Hz at A " << c.tuning;
}

}  // namespace
