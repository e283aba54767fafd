// Harmonic group display and selection helpers (see group_display.h).
#include "harmonics/group_display.h"

#include <algorithm>
#include <cmath>

#include "harmonics/display_settings.h"
#include "harmonics/harmonics_calls.h"
#include "runtime/windows.h"
#include "song/model_calls.h"
#include "song/note_blocks.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

namespace {

// Converts between blocks, frequencies and pixels of the wave view, and builds the hit tests and
// the selection of harmonics on those conversions. Time runs through blockStep and xOfBlock,
// frequency through hiresWFreqY, and harmonicRedrawRect joins both into the box of one harmonic.
// The hit tests walk the displayed store in index order and stop at the first match, so
// overlapping groups resolve to the lowest index. Nothing is cached: settings and track values are
// read again on each call.
constexpr int32_t kPointerOffset = 26;  // the sub-toolbar above the performance area
constexpr int32_t kLineAbove = 3;       // a line is hit this far above it
constexpr int32_t kLineBelow = 4;       // and below it

// Pointer and count belong together and must come from the same call. The pointer can be null,
// which is why the loops over the store test it as well.
HarmonicGroup* displayedStore(uint32_t* count) {
  if (g_TQDrawInstrumentHarmonicGroups) {
    *count = g_TQNInstrumentHarmonicGroups;
    return g_TQInstrumentHarmonicGroup;
  }
  *count = g_TQNHarmonicGroups;
  return g_TQHarmonicGroup;
}

int32_t baseY() { return HarmonicsDisplay_Settings().FrequencyBaseY(); }

int32_t timeOrigin() { return HarmonicsDisplay_Settings().TimeOrigin(); }

// The blocks that one step of the time axis covers: a second's worth, so that
// the pixel width of a step keeps its precision at every zoom.
uint32_t blockResolution() {
  // Rounds to the nearest whole number: 0.0058 s gives 172.4 and so 172 blocks. The result is at
  // least 1, also when the duration is 0, because callers divide by it.
  const double d = TQCurrentTrack().sampleBlockDuration;
  return d > 0 ? std::max<uint32_t>(1, static_cast<uint32_t>(1.0 / d + 0.5)) : 1;
}

// Pixels of R blocks.
uint32_t blockStep() {
  // The result is cut to whole pixels and can be 0 when zoomed far out or when the block duration
  // is 0, so code that divides by it must check first.
  const uint32_t R = blockResolution();
  return static_cast<uint32_t>(waveviewTimeScale *
                               (HarmonicsDisplay_Settings().WaveviewTimeZoom() * (R * TQCurrentTrack().sampleBlockDuration)));
}

// Multiplies before dividing, in 64 bits so that late blocks don't overflow. With 172 blocks to
// 100 pixels, block 86 lies 50 pixels from the origin; dividing first would give 0 for every
// block.
int32_t xOfBlock(uint32_t b) {
  return timeOrigin() + static_cast<int32_t>((static_cast<uint64_t>(b) * blockStep()) / blockResolution());
}

int32_t yOfFrequency(double f) {
  return hiresWFreqY(static_cast<float>(hiresFreqBlockFromFreq(static_cast<float>(f), true)));
}

// The first point replaces the box instead of widening it, since the zeroed box would otherwise
// always reach to the origin. Coordinates are held to 16 bits, so a far point sticks to the edge
// rather than wrapping round.
void grow(tb::Rect& box, bool& first, int32_t x, int32_t y) {
  auto clamp = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
  if (first) {
    box = tb::Rect{clamp(y), clamp(x), clamp(y), clamp(x)};
    first = false;
    return;
  }
  box.top = std::min(box.top, clamp(y));
  box.bottom = std::max(box.bottom, clamp(y));
  box.left = std::min(box.left, clamp(x));
  box.right = std::max(box.right, clamp(x));
}

// Left and top belong to the box, right and bottom do not, so a box without width or height holds
// no point.
bool inside(const tb::Rect& box, int32_t x, int32_t y) {
  return box.left <= x && x < box.right && box.top <= y && y < box.bottom;
}

// Passes each existing harmonic's box to test, by group and then by harmonic, and leaves both
// results at -1 when none passes. Empty harmonic slots are skipped.
template <typename Test>
void firstHit(int* groupIndex, int* harmonicIndex, Test test) {
  *groupIndex = *harmonicIndex = -1;
  uint32_t count = 0;
  HarmonicGroup* store = displayedStore(&count);
  for (uint32_t g = 0; store && g < count; ++g)
    for (int h = 0; h < store[g].nHarmonics; ++h) {
      if (!store[g].harmonics[h]) continue;
      tb::Rect box;
      harmonicRedrawRect(&store[g], h, &box, 0);
      if (test(box)) {
        *groupIndex = static_cast<int>(g);
        *harmonicIndex = h;
        return;
      }
    }
}

void setSelected(HarmonicGroup* group, uint8_t selected) {
  for (int h = 0; group && h < group->nHarmonics; ++h)
    if (group->harmonics[h]) group->harmonics[h]->selected = selected;
}

// Only adds to the selection. A caller that wants to replace it runs clearHarmonicSelection first.
template <typename Pick>
void selectWhere(Pick pick) {
  uint32_t count = 0;
  HarmonicGroup* store = displayedStore(&count);
  for (uint32_t g = 0; store && g < count; ++g)
    if (pick(store[g])) selectHarmonicGroup(&store[g]);
}

}  // namespace

// Higher bins lie further up, at smaller y. With the base at 500 and zoom 2, bin 10 gives 21.5,
// cut to 21, and so y 479.
int32_t hiresWFreqY(float bin) {
  return baseY() - static_cast<int32_t>(std::trunc(bin * HarmonicsDisplay_Settings().HiresFreqZoomFactor() + 1.5f));
}

// At zoom 2, 21 pixels above the base give 10.5 - 0.5 = bin 10. Below the base the result can be
// negative.
int32_t hiresWFreqFromY(int32_t y) {
  return static_cast<int32_t>(std::trunc((baseY() - y) / HarmonicsDisplay_Settings().HiresFreqZoomFactor() - 0.5f));
}

double hiresFreqAtPointer() {
  mouse_block mouse;
  window_state state;
  state.window = waveviewWin;
  Wimp_GetPointerInfo(&mouse);
  Wimp_GetWindowState(waveviewWin, &state);
  // Both the pointer's y and the vertical scroll come negated.
  const int32_t y = -mouse.y + -state.scrollY - kPointerOffset;
  // A pointer below the base gives a negative bin, which would become a huge one when made
  // unsigned; it is held at bin 0.
  return hiresFreqBlockFreq(static_cast<uint32_t>(std::max(0, hiresWFreqFromY(y))));
}

int32_t harmonicRedrawYAtX(const HarmonicGroup* group, int32_t x) {
  const uint32_t P = blockStep();
  // The difference x - timeOrigin() is multiplied as unsigned below, so an x left of the origin
  // has to be turned away here, as does a step of 0, the divisor.
  if (!group || P == 0 || x < timeOrigin()) return -1;
  const uint32_t b = static_cast<uint32_t>((static_cast<uint64_t>(blockResolution()) * (x - timeOrigin())) / P);
  if (static_cast<int64_t>(b) < group->startBlock || static_cast<int64_t>(b) >= group->endBlock) return -1;
  const TunewrightTrack& t = TQCurrentTrack();
  if (!(t.hiresBinSpacing > 0)) return -1;
  // Bin 0 lies at ftBinSpacing. With spacings of 20 and 2 Hz, 220 Hz falls on bin 100; the
  // fraction is kept up to the pixel conversion.
  return hiresWFreqY(
      static_cast<float>((harmonicBlockFreq(group, 0, static_cast<int32_t>(b)) - t.ftBinSpacing) / t.hiresBinSpacing));
}

// The rect is emptied before the checks, so a null group, a bad index or an empty slot yields an
// empty box. Each block adds only its left x: a group over blocks 10 to 19 reaches from the x of
// 10 to the x of 19.
void harmonicRedrawRect(const HarmonicGroup* group, int harmonic, tb::Rect* rect, int multiple) {
  *rect = tb::Rect{0, 0, 0, 0};
  if (!group || harmonic < 0 || harmonic >= group->nHarmonics || !group->harmonics[harmonic]) return;
  const HarmonicMultiple* h = group->harmonics[harmonic];
  const bool byFrequency = (multiple != 0 && multiple != h->multiple) || HarmonicsDisplay_Settings().HarmonicGroupsToDraw() == 0;
  bool first = true;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b) {
    // A group can start before block 0; made unsigned, such a block would land far to the right.
    const int32_t x = xOfBlock(static_cast<uint32_t>(std::max(0, b)));
    if (byFrequency) {
      grow(*rect, first, x, yOfFrequency(harmonicBlockFreq(group, harmonic, b)));
    } else {
      grow(*rect, first, x, hiresWFreqY(harmonicBlockStartwfreq(group, harmonic, b)));
      grow(*rect, first, x, hiresWFreqY(harmonicBlockEndwfreq(group, harmonic, b)));
    }
  }
}

void harmonicDrawnAt(int32_t x, int32_t y, int* groupIndex, int* harmonicIndex) {
  firstHit(groupIndex, harmonicIndex, [&](const tb::Rect& box) { return inside(box, x, y); });
}

// Expects left <= right and top <= bottom. A rect without size hits exactly what the point test
// does at the same place.
void harmonicDrawnAt(const tb::Rect& rect, int* groupIndex, int* harmonicIndex) {
  firstHit(groupIndex, harmonicIndex, [&](const tb::Rect& box) {
    return rect.right >= box.left && rect.left < box.right && rect.bottom >= box.top && rect.top < box.bottom;
  });
}

// In line mode only the fundamental can be hit, and the result is harmonic 0. Otherwise the bass
// box of a group is tried before its other harmonics.
void coordInHarmonic(int32_t x, int32_t y, int* groupIndex, int* harmonicIndex, bool alignToBass) {
  *groupIndex = *harmonicIndex = -1;
  uint32_t count = 0;
  HarmonicGroup* store = displayedStore(&count);
  for (uint32_t g = 0; store && g < count; ++g) {
    const HarmonicGroup* group = &store[g];
    if (HarmonicsDisplay_Settings().HarmonicGroupsToDraw() == 0) {
      const int32_t y0 = harmonicRedrawYAtX(group, x);
      // With the line at y 100, 97 to 104 count as hits. The -1 of a group that has no block at x
      // fails the first test.
      if (y0 >= 0 && y0 - kLineAbove <= y && y <= y0 + kLineBelow) {
        *groupIndex = static_cast<int>(g);
        *harmonicIndex = 0;
        return;
      }
      continue;
    }
    const int bass = getBassHarmonicInGroup(group);
    tb::Rect bassBox;
    if (bass >= 0) harmonicRedrawRect(group, bass, &bassBox, 0);
    auto hit = [&](int h) {
      tb::Rect box;
      harmonicRedrawRect(group, h, &box, 0);
      // Gives the box the height of the bass box while its bottom stays: with a bass 12 high, a
      // box from 100 to 106 becomes 94 to 106.
      if (alignToBass && bass >= 0) box.top = static_cast<int16_t>(box.bottom - (bassBox.bottom - bassBox.top));
      return inside(box, x, y);
    };
    if (bass >= 0 && hit(bass)) {
      *groupIndex = static_cast<int>(g);
      *harmonicIndex = bass;
      return;
    }
    // Mode 1 offers nothing but the bass. In the other box modes the remaining harmonics count
    // only for a group that HarmonicInGroupSelected accepts.
    if (HarmonicsDisplay_Settings().HarmonicGroupsToDraw() == 1 || !HarmonicInGroupSelected(group)) continue;
    for (int h = 0; h < group->nHarmonics; ++h)
      if (group->harmonics[h] && h != bass && hit(h)) {
        *groupIndex = static_cast<int>(g);
        *harmonicIndex = h;
        return;
      }
  }
}

void selectHarmonicGroup(HarmonicGroup* group) { setSelected(group, 1); }
void deselectHarmonicGroup(HarmonicGroup* group) { setSelected(group, 0); }

// Clears the displayed store only; a selection in the other store survives a change of display.
void clearHarmonicSelection() {
  uint32_t count = 0;
  HarmonicGroup* store = displayedStore(&count);
  for (uint32_t g = 0; store && g < count; ++g) deselectHarmonicGroup(&store[g]);
}

void selectAllHarmonicGroups() {
  selectWhere([](const HarmonicGroup&) { return true; });
}

void selectHarmonicGroupsWithTrackId(uint8_t trackId) {
  selectWhere([&](const HarmonicGroup& g) { return g.trackId == trackId; });
}

void selectHarmonicGroupsWithInstrumentTypeFromId(uint16_t instrumentId) {
  // Only the first candidate of a group decides its instrument.
  selectWhere([&](const HarmonicGroup& g) {
    return Harmonics_Calls().SameInstrumentTypeFromId(g.candidates[0].instrumentId, instrumentId);
  });
}

// Works on the main store even while the training store is displayed. Only the low byte is kept,
// so 258 is stored as 2, and a harmonic set to 0 is passed over by later calls.
void setHarmonicsMultipleOrBandwidth(int multiple) {
  for (uint32_t g = 0; g_TQHarmonicGroup && g < g_TQNHarmonicGroups; ++g)
    for (int h = 0; h < g_TQHarmonicGroup[g].nHarmonics; ++h) {
      HarmonicMultiple* hm = g_TQHarmonicGroup[g].harmonics[h];
      if (hm && hm->selected && hm->multiple != 0) hm->multiple = static_cast<uint8_t>(multiple & 0xFF);
    }
}
