// Tests of the pixel writes of the harmonic-group overlay: every write
// lands at its own (x, y) through the world's real stride, writes beyond
// the four edges change nothing, a highlighted band whose end caps fall
// on column -1 and on the width leaves the neighbouring rows alone, and a
// noise group is shaded cell by cell only where it is shown, and only the
// louder slices of a block are dotted, only at full depth.
#include "waveview/harmonic_overlays.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "harmonics/group_creation.h"
#include "harmonics/slice_buffer.h"
#include "harmonics/test_groups.h"
#include "platform/toolbox/qd_gworld.h"
#include "song/noise_groups.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"

namespace {

constexpr uint32_t kOverlayWhite = 0xFFFFFFFFu;

class WorldPixels : public ::testing::Test {
 protected:
  void make(int width, int height) {
    const tb::Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    ASSERT_EQ(tb::NewGWorld(&world, 32, &bounds), tb::kNoErr);
  }
  void SetUp() override { savedScaleMode = g_TQScaleMode; }
  void TearDown() override {
    if (world) tb::DisposeGWorld(world);
    g_TQScaleMode = savedScaleMode;
  }
  int countNotWhite() const {
    int n = 0;
    for (int yy = 0; yy < world->height; ++yy)
      for (int xx = 0; xx < world->width; ++xx) n += tb::GetBufferPixel(world, xx, yy) != kOverlayWhite;
    return n;
  }
  // Blocks 0 .. 399 on a time axis starting just left of column 0, over a
  // frequency scale of 150 pixels from 200 to 1000 Hz.
  static TQOverlayFrame frameOver(TQWorldPixels& pixels, double pixelsPerSecond) {
    TQOverlayFrame frame;
    frame.pixels = &pixels;
    frame.endBlock = 400;
    frame.originX = -1;
    frame.pixelsPerSecond = pixelsPerSecond;
    frame.H = 150;
    frame.FL = 200.0f;
    frame.FH = 1000.0f;
    frame.S = 150.0f / std::log(5.0f);
    frame.L0 = std::log(200.0f);
    g_TQScaleMode = 32;
    return frame;
  }
  tb::GWorldPtr world = nullptr;
  uint32_t savedScaleMode = 0;
};

TEST_F(WorldPixels, WritesLandAtTheirPlaceAndNeverOutside) {
  make(5, 4);  // a width whose rows are padded in other layouts
  TQWorldPixels pixels(world);
  pixels.set(4, 2, RGB(10, 20, 30));
  EXPECT_EQ(tb::GetBufferPixel(world, 4, 2), 0xFF0A141Eu);
  EXPECT_EQ(countNotWhite(), 1);
  const struct {
    int x, y;
  } outside[] = {{-1, 0}, {5, 0}, {0, -1}, {0, 4}, {-1, -1}, {5, 4}};
  for (const auto& o : outside) {
    pixels.set(o.x, o.y, RGB(0, 0, 0));
    pixels.blend(o.x, o.y, RGB(0, 0, 0), 255);
  }
  EXPECT_EQ(countNotWhite(), 1) << "nothing written beyond the edges";
  pixels.blend(0, 0, RGB(0, 0, 0), 128);
  EXPECT_EQ(tb::GetBufferPixel(world, 0, 0), 0xFF7F7F7Fu) << "white half covered by black";
}

TEST_F(WorldPixels, AHighlightedBandKeepsItsEndCapsInsideTheWorld) {
  // A note over exactly the world's columns: its end caps fall on column
  // -1 and on the width, which belong to no row of the world.
  TunewrightTrack& t = oneTrackSongAt(44100, 441, 400);
  (void)t;
  constexpr int kOverlayWidth = 64, kOverlayHeight = 200;
  make(kOverlayWidth, kOverlayHeight);
  NotesFound* note = appendPlainNote(0, 0.0f, 4.0f, 69);
  ASSERT_NE(note, nullptr);
  HarmonicGroup group = makeTestGroup(0, 400, 1);
  for (int b = 0; b < 400; ++b) {
    group.frequency[b] = 440.0f;
    amp(group, 0, b) = 1000;
  }
  note->pitch[0].harmonicGroup = &group;
  TQWorldPixels pixels(world);
  TQOverlayFrame frame = frameOver(pixels, 100.0);
  const int32_t row = convertFrequencyToY(440.0f, 0, 0, frame.H, frame.FL, frame.FH, frame.S, frame.L0, 0, 0);
  ASSERT_GT(row, 10);
  ASSERT_LT(row, kOverlayHeight - 10);
  overlayTQNoteHarmonicGroup(note, 0, true, false, -1.0f, frame, nullptr);
  EXPECT_NE(tb::GetBufferPixel(world, kOverlayWidth / 2, row), kOverlayWhite) << "the band is drawn";
  // The band's rows are row - 4 .. row + 4, outlined in black above and
  // below; a cap at column -1 or at the width would wrap onto the
  // neighbouring row's last or first pixel.
  for (int r = row - 3; r <= row + 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_NE(tb::GetBufferPixel(world, kOverlayWidth - 1, r - 1), 0xFF000000u) << "no cap wrapped to a row's end";
    EXPECT_NE(tb::GetBufferPixel(world, 0, r + 1), 0xFF000000u) << "no cap wrapped to a row's start";
  }
  note->pitch[0].harmonicGroup = nullptr;
  freeHarmonicGroupMemory(&group, false);
  TQClearNotes(0, true);
}

TEST_F(WorldPixels, ANoiseGroupIsShadedWhereItIsShown) {
  oneTrackSongAt(44100, 441, 400);  // blocks of 10 ms
  make(64, 200);
  TQWorldPixels pixels(world);
  TQOverlayFrame frame = frameOver(pixels, 400.0);  // block b at column 4 b - 1, its cell one column wider

  const uint8_t band = noiseBandFromFreq(440.0f);
  float amplitudes[10];
  for (float& a : amplitudes) a = static_cast<float>(kTQPeakHarmonicGroupAmplitude / 128.0 * 0.5);  // loudness 1/2
  NoiseGroup group{};
  group.startBlock = 5;
  group.nBlocks = 10;
  group.lowestBand = band;
  group.bandEnd = static_cast<uint8_t>(band + 1);
  group.flags = kTQNoiseRelative;
  group.amplitudes = amplitudes;
  float low = 0.0f, high = 0.0f;
  noiseBandFreqRange(band, &low, &high);
  const int32_t row = (convertFrequencyToY(low, 0, 0, frame.H, frame.FL, frame.FH, frame.S, frame.L0, 0, 0) +
                       convertFrequencyToY(high, 0, 0, frame.H, frame.FL, frame.FH, frame.S, frame.L0, 0, 0)) /
                      2;

  EXPECT_EQ(overlayNoiseGroup(nullptr, 0, false, frame, nullptr), kTQNoiseNoGroup);
  frame.firstBlock = 100;
  EXPECT_EQ(overlayNoiseGroup(&group, 0, true, frame, nullptr), kTQNoiseOutside) << "wholly before the shown blocks";
  EXPECT_EQ(countNotWhite(), 0);

  frame.firstBlock = 0;
  EXPECT_EQ(overlayNoiseGroup(&group, 0, true, frame, nullptr), kTQNoiseDrawn);
  // Green at loudness 1/2 (0, 128, 0), blended at 128 over white.
  EXPECT_EQ(tb::GetBufferPixel(world, 29, row), 0xFF7FBF7Fu);
  EXPECT_EQ(tb::GetBufferPixel(world, 31, row), 0xFF3F9F3Fu) << "neighbouring cells share a column";
  EXPECT_EQ(tb::GetBufferPixel(world, 10, row), kOverlayWhite) << "before the group";
  EXPECT_EQ(tb::GetBufferPixel(world, 61, row), kOverlayWhite) << "after it";
}

TEST_F(WorldPixels, TheLouderSlicesOfABlockAreDotted) {
  TunewrightTrack& t = oneTrackSongAt(44100, 441, 400);
  make(64, 200);
  std::vector<HarmonicGroupsSlice> window(64);
  t.sliceFirstBlockInMem = 0;
  t.sliceEndBlockInMem = 64;
  g_TQHarmonicGroupsSlice = window.data();
  auto slice = [](float f, float amplitude) {
    HarmonicGroupSlice s{};
    s.fundamental = f;
    s.nHarmonics = 1;
    s.partials[0].amplitude = amplitude;
    s.totalAmplitude = amplitude;
    return s;
  };
  window[10].slices[0] = slice(440.0f, 1000.0f);
  window[10].slices[1] = slice(300.0f, 100.0f);  // under half the loudest: not drawn
  window[10].count = 2;
  TQWorldPixels pixels(world);
  const TQOverlayFrame frame = frameOver(pixels, 100.0);
  auto row = [&](float f) {
    return convertFrequencyToY(f, 0, 0, frame.H, frame.FL, frame.FH, frame.S, frame.L0, 0, 0);
  };
  auto marked = [&](int32_t y) {
    int n = 0;
    for (int x = 0; x < 64; ++x) n += tb::GetBufferPixel(world, x, y) != kOverlayWhite;
    return n;
  };
  const int32_t savedMode = g_TQHiresDataToDraw;
  g_TQHiresDataToDraw = 2;
  EXPECT_EQ(overlayHarmonicGroupSlices(16, frame), 0);
  EXPECT_EQ(countNotWhite(), 0) << "nothing below full depth";
  EXPECT_EQ(overlayHarmonicGroupSlices(32, frame), 1);
  EXPECT_EQ(marked(row(440.0f)), 1) << "one dot in the slices' one block";
  EXPECT_EQ(marked(row(300.0f)), 0);
  EXPECT_EQ(countNotWhite(), 1);
  g_TQHiresDataToDraw = savedMode;
  g_TQHarmonicGroupsSlice = nullptr;
}

}  // namespace
