// hires_groups.cpp - the harmonic groups of the hi-res display (see
// hires_groups.h), written straight into the performance world's pixels
// through TQWorldPixels, so nothing lands outside the world. A group's
// opacity follows its loudness against the paint's peak amplitude (the
// paint takes that peak from these groups in the hi-res display); a
// selected harmonic is drawn opaque with an outline.
#include "waveview/hires_groups.h"

#include <algorithm>

#include "harmonics/group_creation.h"
#include "harmonics/group_display.h"
#include "instruments/instrument_data.h"
#include "song/harmonic_group.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "waveview/display_colours.h"
#include "waveview/performance_geometry.h"
#include "waveview/display_defaults.h"
#include "waveview/harmonic_overlays.h"
#include "waveview/paint_frame.h"

namespace {

constexpr uint16_t kPercussiveGroup = 0x8000;
constexpr double kMinWeight = 0.15;        // the quietest group still shows
constexpr double kLoudnessGain = 3.0;      // a third of the peak is drawn opaque
constexpr unsigned kSelectedOpacity = 255;
constexpr int32_t kLineHalfWidth = 1;      // rows either side of a fundamental line
const RGBColor kPercussionGrey = RGB(192, 192, 192);

struct HiresFrame {
  const TQWaveviewPaint& p;
  TQWorldPixels& px;
  int32_t contentLeft() const { return p.scrollX + p.rect.left; }
  int32_t worldY(int32_t contentY) const { return p.performanceWorldY(contentY); }
};

HarmonicGroup* displayedStore(uint32_t* count) {
  if (g_TQDrawInstrumentHarmonicGroups) {
    *count = g_TQNInstrumentHarmonicGroups;
    return g_TQInstrumentHarmonicGroup;
  }
  *count = g_TQNHarmonicGroups;
  return g_TQHarmonicGroup;
}

RGBColor groupColour(const HarmonicGroup& g) {
  return (g.flags & kPercussiveGroup) ? kPercussionGrey
                                      : TQInstrumentColourOnGround(getNoteColourFromInstrumentProbability(&g),
                                                                   g.candidates[0].instrumentId, TQPerformanceGround());
}

// Opacity of a group's block: its total amplitude against the peak.
unsigned blockOpacity(const HarmonicGroup& g, int32_t block) {
  double w = 1.0;
  if (g_TQPeakHarmonicTotalAmp > 0.0)
    w = harmonicBlockTotalAmp(&g, block, 0) / g_TQPeakHarmonicTotalAmp * kLoudnessGain;
  w = std::clamp(w, kMinWeight, 1.0);
  return static_cast<unsigned>(w * 255.0 + 0.5);
}

// Opacity of a whole group: that of its loudest block.
unsigned groupOpacity(const HarmonicGroup& g) {
  unsigned a = 0;
  for (int32_t b = g.startBlock; b < g.endBlock; ++b) a = std::max(a, blockOpacity(g, b));
  return a;
}

// The fundamental line: column by column, joined to the previous column's
// row so that a leap leaves no gap.
void drawLine(const HiresFrame& f, const HarmonicGroup& g, bool selected) {
  const RGBColor colour = selected ? g_TQColour_Performance_SelBendNotesWave : groupColour(g);
  bool joined = false;
  int32_t previous = 0;
  const int32_t from = std::max(0, f.p.timeToWorldX(sampleBlockStartTime(static_cast<uint32_t>(g.startBlock), 0u)) - 1);
  const int32_t to = std::min(f.px.width(), f.p.timeToWorldX(sampleBlockStartTime(static_cast<uint32_t>(g.endBlock), 0u)) + 2);
  for (int32_t wx = from; wx < to; ++wx) {
    const int32_t contentX = f.contentLeft() + wx;
    const int32_t y = harmonicRedrawYAtX(&g, contentX);
    if (y < 0) {
      joined = false;
      continue;
    }
    const int32_t row = f.worldY(y);
    const double t = (contentX - f.p.timeOrigin) / f.p.pixelsPerSecond;
    const int32_t block = static_cast<int32_t>(sampleBlockFromTime(std::max(0.0, t)));
    const unsigned a = selected ? kSelectedOpacity : blockOpacity(g, std::clamp(block, g.startBlock, g.endBlock - 1));
    const int32_t top = std::min(joined ? previous : row, row) - kLineHalfWidth;
    const int32_t bottom = std::max(joined ? previous : row, row) + kLineHalfWidth;
    for (int32_t r = top; r <= bottom; ++r) f.px.blend(wx, r, colour, a);
    previous = row;
    joined = true;
  }
}

// Each harmonic as the box of its bins over the group's blocks; a box of
// one bin is drawn one row high.
void drawBoxes(const HiresFrame& f, const HarmonicGroup& g) {
  const RGBColor colour = groupColour(g);
  const unsigned a = groupOpacity(g);
  const int n = std::min<int>(g.nHarmonics, kTQMaxHarmonics);
  for (int h = 0; h < n; ++h) {
    if (!g.harmonics[h]) continue;
    tb::Rect box{};
    harmonicRedrawRect(&g, h, &box, 0);
    const int32_t left = f.p.worldX(box.left), right = f.p.worldX(box.right);
    const int32_t top = f.worldY(box.top), bottom = std::max(top + 1, f.worldY(box.bottom));
    if (right <= 0 || left >= f.px.width() || bottom <= 0 || top >= f.px.height()) continue;
    const bool selected = g.harmonics[h]->selected != 0;
    for (int32_t y = std::max(0, top); y < std::min(bottom, f.px.height()); ++y)
      for (int32_t x = std::max(0, left); x < std::min(right, f.px.width()); ++x)
        f.px.blend(x, y, colour, selected ? kSelectedOpacity : a);
    if (!selected) continue;
    for (int32_t x = left - 1; x <= right; ++x) {
      f.px.set(x, top - 1, g_TQColour_Performance_SelBendNotesWave);
      f.px.set(x, bottom, g_TQColour_Performance_SelBendNotesWave);
    }
    for (int32_t y = top; y < bottom; ++y) {
      f.px.set(left - 1, y, g_TQColour_Performance_SelBendNotesWave);
      f.px.set(right, y, g_TQColour_Performance_SelBendNotesWave);
    }
  }
}

}  // namespace

void drawTQHiresHarmonicGroups(TQWaveviewPaint& p) {
  if (!g_TQDrawHiresInLoresDisplay || !p.performanceWorld || p.pixelsPerSecond <= 0.0) return;
  uint32_t count = 0;
  const HarmonicGroup* store = displayedStore(&count);
  if (!store) return;
  TQWorldPixels pixels(p.performanceWorld);
  const HiresFrame f{p, pixels};
  for (uint32_t i = 0; i < count; ++i) {
    const HarmonicGroup& g = store[i];
    if (g.startBlock > static_cast<int64_t>(p.lastBlock)) break;  // the store is in start order
    if (g.endBlock <= g.startBlock || g.endBlock <= static_cast<int64_t>(p.firstBlock)) continue;
    if (g_TQHarmonicGroupsToDraw == 0)
      drawLine(f, g, HarmonicInGroupSelected(&g));
    else
      drawBoxes(f, g);
  }
}
