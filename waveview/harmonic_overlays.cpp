// harmonic_overlays.cpp - the harmonic-group band of a note's pitch written
// into the performance world's pixels (see harmonic_overlays.h). The band
// is drawn column by column: each column's time gives a display block,
// which maps onto a block of the group through the note's duration scale;
// the group's fundamental there gives the band's middle row and its total
// amplitude the opacity. All pixel access goes through TQWorldPixels, so a
// band at the world's edges (its end caps included) writes nothing outside.
#include "waveview/harmonic_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio_io/playback.h"
#include "audio_io/playback_groups.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_creation.h"
#include "harmonics/slice_buffer.h"
#include "harmonics/slice_queries.h"
#include "instruments/instrument_data.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/graphics/vector_pens.h"
#include "runtime/windows.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_colours.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/performance_geometry.h"
#include "waveview/sub_toolbar.h"

namespace {

// Bit in a group's flags; it selects the wide band and the grey colour.
constexpr uint16_t kPercussiveGroup = 0x8000;
constexpr uint8_t kNoteWithoutRhythm = 4;  // a note's flag on a track without rhythm
// Instrument ID of a group that has none; the panel's row 0 stands for such groups too.
constexpr uint16_t kNoInstrument = 0xFFFF;
constexpr TQCHGFPUsage kPlaybackCopy = kTQUsageMeasure;  // createHarmonicGroupForPlayback usage
constexpr int32_t kHalfHeight = 4, kWideHalfHeight = 8;  // pixels
// Lowest opacity of a highlighted band, applied before the divisors for fading.
constexpr unsigned kHighlightMinimum = 192;
const RGBColor kPercussionGrey = RGB(192, 192, 192);

// Pixels are words with alpha on top, so shift 16 gives red, 8 green and 0 blue.
unsigned channel(uint32_t word, int shift) { return (word >> shift) & 0xFFu; }

// The lightening of one pixel of the band (see the header): edges light,
// the body barely, a highlighted band evenly.
unsigned lightening(bool highlighted, bool firstColumn, bool secondColumn, int32_t row, int32_t top,
                    int32_t bottom) {
  // The result is how far the ground is moved towards white, out of 255, before the colour goes
  // on. The first match wins, so corners count as edges. In a plain band from row 10 to 18, past
  // its second column, rows 10 and 18 give 0, row 11 gives 47, row 17 gives 191 and the rows
  // between give 31.
  if (firstColumn || row == top || row == bottom) return highlighted ? 127 : 0;
  if (row == top + 1) return highlighted ? 0 : 47;
  if (secondColumn || row == bottom - 1) return highlighted ? 127 : 191;
  return highlighted ? 0 : 31;
}

constexpr int kFullDepth = 32;
// These bring the two amplitude measures to the scale of the displayed dynamic range: a value is
// multiplied by its own factor and then divided by the common divisor.
constexpr double kStoredTotalScale = 128.0, kPartialSumScale = 4.0, kLevelDivisor = 24.0;
constexpr double kMinSliceWeight = 0.01;
constexpr unsigned kNoiseSelectedOpacity = 128, kNoiseOpacity = 64;
constexpr float kNoiseFramePen = 1.0f, kNoiseSelectedFramePen = 2.0f;

// Turns a frequency into a row of the world by taking the scroll offset from the content row.
// Higher frequencies have smaller rows.
int32_t frequencyRow(const TQOverlayFrame& frame, float f) {
  return convertFrequencyToY(f, frame.keySignature, frame.transposition, frame.H, frame.FL, frame.FH, frame.S,
                             frame.L0, frame.DL, frame.DH) -
         frame.contentTop;
}

// World x of the start of a block on the frame's time axis.
int32_t blockColumn(const TQOverlayFrame& frame, int64_t block) {
  // A block before the start is held at 0, since converting a negative number to unsigned would
  // give a time far to the right.
  const double t = sampleBlockStartTime(static_cast<uint32_t>(std::max<int64_t>(0, block)), 0u);
  return frame.originX + static_cast<int32_t>(t * frame.pixelsPerSecond) - frame.contentLeft;
}

bool overInstrumentPanelRow(const HarmonicGroup& g) {
  const int32_t v = g_TQOverInstrumentPanel;
  if (v < 0 || !g_TQOverInstrumentPanelSelectAll) return false;
  const uint16_t id = g.candidates[0].instrumentId;
  // Row 0 takes both the groups with instrument 0 and those with no instrument.
  return id == v || (v == 0 && id == kNoInstrument);
}

}  // namespace

TQWorldPixels::TQWorldPixels(tb::GrafPtr world) {
  // A null world, another depth or a world without pixels leaves the members at their initial
  // values. Otherwise the object only borrows the pixels, so the world must outlive it and keep
  // its storage in place.
  if (!world || world->depth != 32 || world->words.empty()) return;
  base_ = reinterpret_cast<uint8_t*>(world->words.data());
  width_ = world->width;
  height_ = world->height;
  rowBytes_ = world->rowBytes;
}

uint32_t* TQWorldPixels::word(int32_t x, int32_t y) const {
  // There is no range check here; callers test inside() first. Rows are stepped in bytes, because
  // rowBytes_ need not equal the width times four, and columns in words.
  return reinterpret_cast<uint32_t*>(base_ + static_cast<size_t>(y) * rowBytes_) + x;
}

RGBColor TQWorldPixels::get(int32_t x, int32_t y) const {
  if (!inside(x, y)) return RGB(0, 0, 0);
  const uint32_t w = *word(x, y);
  return RGB(channel(w, 16), channel(w, 8), channel(w, 0));
}

void TQWorldPixels::set(int32_t x, int32_t y, const RGBColor& c) {
  if (!inside(x, y)) return;
  *word(x, y) = 0xFF000000u | (GetR(c) << 16) | (GetG(c) << 8) | GetB(c);
}

void TQWorldPixels::blend(int32_t x, int32_t y, const RGBColor& colour, unsigned a, unsigned e) {
  if (!inside(x, y)) return;
  a = std::min(a, 255u);
  const uint32_t old = *word(x, y);
  auto mix = [&](unsigned c, unsigned below) {
    // The ground is lightened first and then covered by the colour. With ground 100, e 31, colour
    // 200 and a 128 it becomes 118, and the result is 100 + 58 = 158. Each division rounds down. e
    // must not exceed 255, or the channel would overflow into its neighbour.
    below += (255 - below) * e / 255;
    return c * a / 255 + below * (255 - a) / 255;
  };
  *word(x, y) = 0xFF000000u | (mix(GetR(colour), channel(old, 16)) << 16) |
                (mix(GetG(colour), channel(old, 8)) << 8) | mix(GetB(colour), channel(old, 0));
}

// Draws the note's own group, or the given one in its place. A given group is placed by its own
// block numbers, drawn at half opacity and gets neither outline nor end caps.
void overlayTQNoteHarmonicGroup(const NotesFound* note, unsigned pitch, bool highlight, bool faint, float fadeBefore,
                                const TQOverlayFrame& frame, HarmonicGroup* group) {
  if (!note || !frame.pixels || pitch >= note->nPitches || pitch >= kTQMaxPitchesInChord) return;
  HarmonicGroup* source = group ? group : note->pitch[pitch].harmonicGroup;
  if (!source || source->endBlock <= source->startBlock) return;
  const int32_t b0 = static_cast<int32_t>(sampleBlockFromTime(note->harmonicStartTime));
  // The scale divides below, so zero or a negative one is replaced by 1.
  const float d = TQNoteDurationScale(note) > 0.0f ? TQNoteDurationScale(note) : 1.0f;
  // The note's own group counts its blocks from the start of the note, a given group from the
  // start of the song.
  const int32_t offset = group ? 0 : b0;
  HarmonicGroup* copy = nullptr;
  createHarmonicGroupForPlayback(source, copy, d, nullptr, nullptr, static_cast<int>(g_TQCurrentTrack), std::max(0, b0),
                                 kPlaybackCopy, {}, -1);
  // Without a copy the source is drawn directly. The reference may point into the copy, which is
  // released at the end, so a return added in between would leak it.
  const HarmonicGroup& g = copy ? *copy : *source;

  const bool highlighted = highlight || overInstrumentPanelRow(g);
  const bool percussive = (g.flags & kPercussiveGroup) != 0;
  const bool noRhythm = (TQCurrentTrack().flags & kTQTrackWithoutRhythm) != 0;
  int32_t h = percussive || (noRhythm && (note->noteFlags & kNoteWithoutRhythm)) ? kWideHalfHeight : kHalfHeight;
  // A bit test, so the extra pixel also applies while a transition holds both scale bits.
  if (g_TQScaleMode & kTQScaleDiatonic) h += 1;
  const bool recording = TQRecording();
  const RGBColor ground = TQPerformanceGround();

  TQWorldPixels& px = *frame.pixels;
  int32_t previousY = 0, firstColumn = -1, lastColumn = -1, firstY = 0, lastY = 0;
  for (int32_t wx = 0; wx < px.width(); ++wx) {
    // Takes the time at the column's right edge. With originX 50, contentLeft 0 and 128 pixels a
    // second, column 177 gives 128 / 128 = 1 s.
    const double t = (frame.contentLeft + wx - frame.originX + 1) / frame.pixelsPerSecond;
    if (t < 0.0) continue;
    const int64_t block = sampleBlockFromTime(t);
    if (block < frame.firstBlock || block >= frame.endBlock) continue;
    // The distance from the note's start is divided by the duration scale and rounded. For a group
    // starting at 0, an offset of 100 and a scale of 2, block 107 gives 3.5 + 0.5, so k is 4.
    const int64_t k = static_cast<int64_t>(g.startBlock + static_cast<int64_t>(block - g.startBlock - offset) / d + 0.5);
    if (k < g.startBlock) continue;
    // Time grows with the column, so no later column can fall back into the group.
    if (k >= g.endBlock) break;
    const double amp = harmonicBlockTotalAmp(&g, static_cast<int32_t>(k), 0);
    const float f = harmonicBlockFreq(&g, 0, static_cast<int32_t>(k));
    // A block without a fundamental leaves a gap. previousY is kept, so the next drawn column
    // reaches back to the last row before the gap.
    if (f == 0.0f) continue;
    const int32_t y = convertFrequencyToY(f, frame.keySignature, frame.transposition, frame.H, frame.FL, frame.FH,
                                          frame.S, frame.L0, frame.DL, frame.DH) -
                      frame.contentTop;

    // A third of the peak already gives full opacity, or a sixth when highlighted. An amplitude of
    // a fifth of the peak gives 0.6 and an opacity of 153. The floor of 0.15 keeps quiet blocks
    // visible.
    double w = g_TQPeakHarmonicTotalAmp > 0.0 ? amp / g_TQPeakHarmonicTotalAmp * 3.0 : 1.0;
    if (highlighted) w *= 2.0;
    w = std::clamp(w, 0.15, 1.0);
    unsigned a = std::min(255u, static_cast<unsigned>(w * 255.0 + 0.5));
    if (highlighted) a = std::max(a, kHighlightMinimum);
    // The divisors multiply: a faint band before fadeBefore is divided by 8, and by 16 if the
    // group was given. Highlighting cancels only the faintness.
    unsigned q = faint && !highlighted ? 2 : 1;
    if (t < fadeBefore) q *= 4;
    if (group) q *= 2;
    const RGBColor colour =
        percussive ? kPercussionGrey
                   : TQInstrumentColourOnGround(
                         recording ? getNoteColourFromInstrumentCharacteristicsSlice(&g, static_cast<int32_t>(k))
                                   : getNoteColourFromInstrumentProbability(&g),
                         g.candidates[0].instrumentId, ground);

    // The first column takes its own row as the previous one; otherwise it would be joined to row
    // 0.
    if (firstColumn < 0) {
      firstColumn = wx;
      firstY = y;
      previousY = y;
    }
    // Reaching to the previous middle row closes steep steps. From row 100 to 120 with h 4 the
    // column covers 100 to 124, not just 116 to 124.
    const int32_t top = std::min(previousY, y - h), bottom = std::max(y + h, previousY);
    for (int32_t row = top; row <= bottom; ++row)
      px.blend(wx, row, colour, a / q,
               lightening(highlighted, wx == firstColumn, wx == firstColumn + 1, row, top, bottom));
    if (highlighted && !group) {
      px.set(wx, top - 1, g_TQColour_Performance_SelBendNotesWave);
      px.set(wx, bottom + 1, g_TQColour_Performance_SelBendNotesWave);
    }
    previousY = y;
    lastColumn = wx;
    lastY = y;
  }
  if (highlighted && !group && firstColumn >= 0) {
    const RGBColor black = RGB(0, 0, 0);
    for (int32_t row = firstY - h; row <= firstY + h; ++row) px.set(firstColumn - 1, row, black);
    for (int32_t row = lastY - h; row <= lastY + h; ++row) px.set(lastColumn + 1, row, black);
  }
  if (copy) {
    deleteHarmonicGroup(copy, false, false);
    std::free(copy);
  }
}

// The fill needs frame.pixels and the outline needs g, each independent of the other, so a caller
// can draw either one alone.
int overlayNoiseGroup(const NoiseGroup* group, int blockOffset, bool selected, const TQOverlayFrame& frame,
                      MacGdiplus::Graphics* g) {
  if (!group) return kTQNoiseNoGroup;
  const int64_t s = static_cast<int64_t>(blockOffset) + group->startBlock;
  const int64_t n = group->nBlocks;
  if (s >= frame.endBlock || s + n < frame.firstBlock) return kTQNoiseOutside;
  // During a multitrack time selection a selected group keeps the normal fill, but its outline is
  // still the selected one. Groups that are not attached get half the opacity: 64 or 32.
  const bool strong = selected && !g_TQMultitrackTimeSelection;
  unsigned opacity = strong ? kNoiseSelectedOpacity : kNoiseOpacity;
  const bool attached = (group->flags & kTQNoiseRelative) != 0;
  if (!attached) opacity /= 2;

  if (frame.pixels) {
    TQWorldPixels& px = *frame.pixels;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t block = s + i;
      if (block < frame.firstBlock || block >= frame.endBlock) continue;
      // The extra column keeps a block visible when it is narrower than a pixel: if both starts
      // fall on column 40, right is 41 and column 40 is still painted.
      const int32_t left = blockColumn(frame, block), right = blockColumn(frame, block + 1) + 1;
      if (right < 0 || left >= px.width()) continue;
      for (int band = group->lowestBand; band < group->bandEnd; ++band) {
        float low = 0.0f, high = 0.0f;
        noiseBandFreqRange(band, &low, &high);
        const int32_t top = frequencyRow(frame, high), bottom = frequencyRow(frame, low);
        // The amplitude is looked up by the group's own block number, without blockOffset, which
        // only moves the group on the display.
        const double amplitude = noiseBlockAmp(group, band, group->startBlock + static_cast<int32_t>(i));
        const unsigned l =
            static_cast<unsigned>(std::clamp(loudnessFromAmplitude(amplitude) * 255.0f, 0.0f, 255.0f));
        // Louder blocks are darker: l is 0 for silence, giving full green or white, and 255 gives
        // black.
        const RGBColor colour = attached ? RGB(0, 255 - l, 0) : RGB(255 - l, 255 - l, 255 - l);
        for (int32_t y = std::max(0, top); y <= std::min(bottom, px.height() - 1); ++y)
          for (int32_t x = std::max(0, left); x < std::min(right, px.width()); ++x) px.blend(x, y, colour, opacity);
      }
    }
  }

  // bandEnd is exclusive, so an empty range has no last band to take the upper edge from.
  if (g && group->bandEnd > group->lowestBand) {
    float low = 0.0f, high = 0.0f, unused = 0.0f;
    noiseBandFreqRange(group->lowestBand, &low, &unused);
    noiseBandFreqRange(group->bandEnd - 1, &unused, &high);
    const int32_t left = blockColumn(frame, s), right = blockColumn(frame, s + n - 1);
    const int32_t top = frequencyRow(frame, high), bottom = frequencyRow(frame, low);
    MacGdiplus::Pen pen(selected ? ColorFromRGBPlus(0, 0, 255, 255) : ColorFromRGBPlus(128, 128, 128, 255),
                        selected ? kNoiseSelectedFramePen : kNoiseFramePen);
    g->EnterQZContext();
    TQOutlinePixels(*g, &pen, left, top, right - left, bottom - top);
    g->LeaveQZContext();
  }
  return kTQNoiseDrawn;
}

// Returns 0 only if the depth is not 32 or there are no pixels; having no slices in memory still
// returns 1.
int overlayHarmonicGroupSlices(int depth, const TQOverlayFrame& frame) {
  if (depth != kFullDepth || !frame.pixels) return 0;
  const TunewrightTrack& track = TQCurrentTrack();
  if (!g_TQHarmonicGroupsSlice || track.sliceEndBlockInMem <= track.sliceFirstBlockInMem) return 1;
  TQWorldPixels& px = *frame.pixels;
  const double top = g_TQDisplayedHiresDynamicRangeTop, bottom = g_TQDisplayedHiresDynamicRangeBottom;
  for (int32_t wx = 0; wx < px.width(); ++wx) {
    const double t = (frame.contentLeft + wx - frame.originX + 1) / frame.pixelsPerSecond;
    if (t < 0.0) continue;
    const int64_t block = sampleBlockFromTime(t);
    if (block < frame.firstBlock || block >= frame.endBlock) continue;
    // The buffer holds only the blocks from sliceFirstBlockInMem up to, not including,
    // sliceEndBlockInMem, and is indexed from the first of them.
    if (block < track.sliceFirstBlockInMem || block >= track.sliceEndBlockInMem) continue;
    const HarmonicGroupsSlice& slices = g_TQHarmonicGroupsSlice[block - track.sliceFirstBlockInMem];
    const int count = std::min<int>(slices.count, kTQMaxSlicesPerBlock);
    double m = 0.0;
    // The loudest slice of the block has to be known before any is drawn, because slices below
    // half of it are skipped.
    for (int i = 0; i < count; ++i) m = std::max(m, harmonicSliceTotalAmp(slices.slices[i], 0));
    for (int i = 0; i < count; ++i) {
      const HarmonicGroupSlice& slice = slices.slices[i];
      const double amp = harmonicSliceTotalAmp(slice, 0);
      if (amp < m / 2.0) continue;
      const int32_t y = frequencyRow(frame, slice.fundamental);
      if (g_TQHiresDataToDraw == 0 || g_TQHiresDataToDraw == 1) {
        double value = 0.0;
        if (g_TQHiresDataToDraw == 0) {
          value = slice.totalAmplitude * kStoredTotalScale;
        } else {
          const uint32_t n = std::min<uint32_t>(slice.nHarmonics, kTQSliceHarmonics);
          for (uint32_t k = 0; k < n; ++k) value += harmonicBlockSliceAmp(slice, k) * kPartialSumScale;
        }
        const double above = std::max(0.0, value / kLevelDivisor - bottom);
        // With a range from 2 to 10, a value of 144 gives 144 / 24 = 6, which is 4 above the
        // bottom, so level 0.5. An empty range switches between none and full instead of dividing
        // by zero.
        const double level = top > bottom ? std::min(1.0, above / (top - bottom)) : (above > 0.0 ? 1.0 : 0.0);
        px.set(wx, y, IntensityColour(static_cast<int>(level * kTQIntensityLevels)));
      } else {
        // Twice the block's maximum or the overall peak, whichever is larger, is the measure. With
        // a peak of 1, the loudest slice of a block at 0.2 gets 0.4, or opacity 102, while one at
        // 0.8 gets the full 255.
        const double weight =
            std::clamp(2.0 * amp / std::max(2.0 * m, g_TQPeakHarmonicTotalAmp), kMinSliceWeight, 1.0);
        px.blend(wx, y, g_TQColour_Performance_OpeningBendNotesWave, static_cast<unsigned>(std::lround(255.0 * weight)));
      }
    }
  }
  return 1;
}
