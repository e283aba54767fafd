// sequence_view.cpp - the sequence view of a track without notation (see
// sequence_view.h).
#include "waveview/sequence_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio_io/wave_loader.h"
#include "instruments/instrument_data.h"
#include "platform/toolbox/port.h"
#include "runtime/graphics/primitives.h"
#include "runtime/windows.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/colour_scope.h"
#include "waveview/display_colours.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/notation_glyphs.h"
#include "waveview/notation_margin.h"
#include "waveview/paint_frame.h"
#include "waveview/waveview_size.h"

namespace {

// Draws a track's margin and its band of pitch traces into the current port. Both entry points
// subtract notationVScroll from y and the same rounded horizontal scroll from x, so margin and
// barlines stay aligned. The band is filled first because the traces blend with the pixels already
// there. The present notes then fix a logarithmic frequency scale, and each pixel column is turned
// back into a time, a sample block and a frequency to find its row.
constexpr int kThinnestPen = 0;
constexpr int kMinRange = 8;        // semitones
constexpr int kPitchPad = 8;        // semitones either side of the notes
constexpr int kTraceOpacity = 191;  // of 255
constexpr int kTraceOpacityBeforeStart = 47;
constexpr int kDashedTransparency = 64;
constexpr int kShownMargin = 64;  // pixels of time before the shown range
const RGBColor kPercussionGrey = RGB(192, 192, 192);
const RGBColor kDashGrey = RGB(128, 128, 128);

// Callers count y downwards while the GFX calls take it upwards, hence the negation here and in
// the other GFX calls.
void hline(int x0, int x1, int y) {
  GFX_Move(x0, -y);
  GFX_Draw(x1, -y, kThinnestPen);
}

// Blends colour at opacity a (of 255) into the pixel at (x, y) of the
// current port; the toolbox keeps the write inside the buffer.
void blend(int x, int y, RGBColor colour, int a) {
  const tb::GrafPtr port = tb::GetPort();
  const RGBColor old = tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
  // Each product is truncated separately: at a = 191, 192 over 0 gives 143, while 255 over 255
  // gives 191 + 64 = 255, so full white stays white.
  auto mix = [a](uint16_t c, uint16_t o) {
    return tb::Channel16(tb::Channel8(c) * a / 255 + tb::Channel8(o) * (255 - a) / 255);
  };
  const RGBColor mixed{mix(colour.red, old.red), mix(colour.green, old.green), mix(colour.blue, old.blue)};
  tb::SetBufferPixel(port, x, y, tb::ColorPixel(port, mixed));
}

}  // namespace

void drawTQSequenceMargin(unsigned track, int y, RGBColor colour, int clipLeft, MacGdiplus::Graphics* g) {
  // Capping by kTQMaxTracks as well as nTracks keeps the index inside the track array.
  if (track >= std::min(tunewrightTracks.nTracks, kTQMaxTracks)) return;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  TQColourScope keep;
  if (g_TQSelectedTrack[track]) drawTQSelectedTrackMargin(track, g, clipLeft, colour);
  const int scroll = static_cast<int>(waveviewHScroll + 0.5f);
  const int xs = static_cast<int>(waveviewTimeOrigin() + waveviewHScroll);
  // This shared value is relative to the window, without clipLeft; the line drawn below subtracts
  // clipLeft as well.
  g_TQScoreStaveLeft = xs - scroll;
  const int sx = xs - scroll - clipLeft;
  const int top = y - notationVScroll, bottom = top + g_TQDisplay_TrackSpacing;
  Wimp_SetColour(colour);
  GFX_Move(sx, -(top + 4));
  GFX_Draw(sx, -(bottom - 4), kThinnestPen);
  // The extra zeroed element ends the name even when it fills all kTQInstrumentNameLength
  // characters.
  char16_t name[kTQInstrumentNameLength + 1] = {};
  for (uint32_t i = 0; i < kTQInstrumentNameLength && t.instrumentName[i]; ++i)
    name[i] = static_cast<char16_t>(t.instrumentName[i]);
  // drawInstrumentName ends the name 4 pixels left of the x it is given.
  drawInstrumentName(name, sx - 3, (top + bottom) / 2 + g_TQDisplay_VLineGap / 2, xs - 7 - scroll, colour);
}

void drawTQSequence(unsigned track, int x, int y, RGBColor colour, int width, unsigned char range, int originX,
                    int clipLeft, double shownStart, double shownEnd, int clientRight, MacGdiplus::Graphics* g) {
  if (track >= std::min(tunewrightTracks.nTracks, kTQMaxTracks)) return;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  TQColourScope keep;
  const int spacing = g_TQDisplay_TrackSpacing;
  const int b = y - notationVScroll;
  const int scroll = static_cast<int>(waveviewHScroll + 0.5f);
  const double pps = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
  auto X = [&](double time) { return static_cast<int>(waveviewTimeOrigin() + time * pps) - scroll - clipLeft; };

  // 1-3. The band, the dashed barlines and its edges.
  Wimp_SetColour(g_TQColour_Performance_UltraSoundBackground);
  GFX_RectangleFill(x + 2, -(b + 6), width, -(spacing - 11));
  {
    // CurrTransparency is global, so it is put back once the barlines are drawn; a return added in
    // between would leave later drawing with the dash setting.
    const uint8_t keepTransparency = CurrTransparency;
    CurrTransparency = kDashedTransparency;
    Wimp_SetColour(kDashGrey);
    auto dashed = [&](int bx) {
      for (int yy = b + 4; yy < b + spacing - 4; yy += 4) {
        GFX_Move(bx, -yy);
        GFX_Draw(bx, -(yy + 1), kThinnestPen);
      }
    };
    // The score's start gets a dashed line of its own, besides those of the stored barlines.
    dashed(X(t.scoreStart));
    for (uint32_t i = 0; i < std::min(t.nBarlines, kTQMaxBarlines); ++i) dashed(X(t.barlineTime[i]));
    CurrTransparency = keepTransparency;
  }
  Wimp_SetColour(colour);
  hline(x, x + width, b + 4);
  hline(x, x + width, b + spacing - 4);

  // 4. Arrows to the notes outside the shown range.
  drawTQDistanceToPrevNextNotes(track, y, colour, shownStart, shownEnd, false, clientRight, g);
  // A track without notes still has its band, barlines and arrows by now. The test of pps also
  // protects the divisions by it below.
  if (!t.notes || t.nNotes == 0 || pps <= 0) return;

  // 5. The frequency scale: range semitones around the middle of the notes.
  int lo = 255, hi = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, static_cast<int>(track), -1.0f)) continue;
    for (int k = 0; k < std::min<int>(n.nPitches, kTQMaxPitchesInChord); ++k) {
      lo = std::min<int>(lo, n.pitch[k].midiPitch);
      hi = std::max<int>(hi, n.pitch[k].midiPitch);
    }
  }
  // lo and hi start crossed, so they are still crossed when no present note has a pitch.
  if (lo > hi) return;
  lo = std::max(0, lo - kPitchPad);
  hi = std::min(255, hi + kPitchPad);
  const int R = std::max<int>(kMinRange, range);
  // Half of what the padded notes lack of R goes on either side. A lone pitch 69 gives 61 to 77;
  // with R = 24 pad is 4 and the scale runs from 57 to 81. Notes spanning more than R make pad
  // negative, which narrows the scale around their middle.
  const int pad = (R - (hi - lo)) / 2;
  const double f1 = getFrequencyFromSemitone(static_cast<uint32_t>(std::max(0, lo - pad)), 440.0f);
  const double f2 = getFrequencyFromSemitone(static_cast<uint32_t>(std::max(0, hi + pad)), 440.0f);
  if (!(f2 > f1)) return;
  // Pixels per unit of log frequency. The 16 pixels held back put f1 8 pixels above the band's
  // bottom and f2 8 pixels below its top.
  const double k = (spacing - 16) / (std::log(f2) - std::log(f1));
  const int areaHeight = TQWaveviewNotationHeight();
  const int clipWidth = width;

  // 6. The traces, column by column.
  const double before = kShownMargin / pps;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, static_cast<int>(track), -1.0f) || n.endTime <= shownStart - before) continue;
    // Stopping here relies on the notes being in order of start time.
    if (n.startTime > shownEnd) break;
    const int64_t b0 = sampleBlockFromTime(n.harmonicStartTime), b1 = sampleBlockFromTime(n.harmonicEndTime);
    for (int p = 0; p < std::min<int>(n.nPitches, kTQMaxPitchesInChord); ++p) {
      const HarmonicGroup* group = n.pitch[p].harmonicGroup;
      if (!group) continue;
      int32_t gs = 0, ge = 0;
      getTQNoteHarmonicStartAndEndBlocks(&n, p, &gs, &ge, false);
      // Only blocks in both the group's range and the note's harmonic range are traced; g1 itself
      // is excluded.
      const int64_t g0 = std::max<int64_t>(gs, b0), g1 = std::min<int64_t>(ge, b1);
      int previousY = -1;
      for (int c = originX; c < clipWidth; ++c) {
        // Inverts the time-to-pixel mapping, taking the column's right edge: with originX 50,
        // scroll 0 and 100 pixels per second, column 149 is 1.0 s.
        const double time = (c + scroll - originX + 1) / pps;
        if (time < shownStart || time >= shownEnd) continue;
        const int64_t block = sampleBlockFromTime(std::max(0.0, time));
        if (block < g0) continue;
        // Time grows with c, so no later column can fall back inside the range.
        if (block >= g1) break;
        const double f = TQNoteHarmonicBlockFreq(&n, p, 0, static_cast<uint32_t>(block));
        // Written this way round, the test also rejects NaN, and it keeps log away from zero.
        // previousY is kept, so the next valid column joins up with the last traced row.
        if (!(f > 0)) continue;
        const int yy = b + spacing - static_cast<int>((std::log(f) - std::log(f1)) * k) - 8;
        RGBColor traceColour = kPercussionGrey;
        // Percussive groups stay grey. Others take a colour per block while recording, indexed
        // from the note's first harmonic block b0 rather than g0, and otherwise one colour for the
        // whole group.
        if (!(group->flags & kTQGroupPercussive))
          traceColour = TQInstrumentColourOnGround(
              TQRecording()
                  ? getNoteColourFromInstrumentCharacteristicsSlice(group, static_cast<int32_t>(block - b0))
                  : getNoteColourFromInstrumentProbability(group),
              group->candidates[0].instrumentId, g_TQColour_Performance_UltraSoundBackground);
        const int a = time < 0 ? kTraceOpacityBeforeStart : kTraceOpacity;
        // Fills the column from the previous row to this one so that steep glides stay connected:
        // going from row 60 to 63 blends rows 60 to 63 in this column. A negative previousY means
        // there is no row to join to.
        const int from = previousY < 0 ? yy : previousY;
        for (int row = std::min(from, yy); row <= std::max(from, yy); ++row)
          if (row >= 0 && row < areaHeight) blend(c, row, traceColour, a);
        previousY = yy;
      }
    }
  }
}
