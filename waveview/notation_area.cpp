// notation_area.cpp - the last drawing stage of the wave view's paint (see
// notation_area.h): into the notation world, y = 0 at the top of the
// notation area, x as in the performance world. Each track is a band below
// the divider: a notated track through the stave walk
// (waveview/notation_walk.h) and its margin (notation_margin.h), a track
// without rhythm as a sequence (sequence_view.h). The bands come before
// the margins so that each margin finds the starting clefs its band left.
#include "waveview/notation_area.h"

#include <algorithm>

#include "platform/music_font.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/windows.h"
#include "score/generate/clef_choice.h"
#include "song/bars.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/notation_walk.h"
#include "waveview/paint_frame.h"
#include "waveview/scrolling.h"
#include "waveview/sequence_view.h"
#include "waveview/sub_toolbar.h"
#include "waveview/track_time.h"

namespace {

constexpr int kMaxStaves = 256;                // a track's stave count is a byte
constexpr int kSoftEdge = 4;                   // pixels of the current band's shaded edge
constexpr int kSubToolbarBar = 1;

// Each stave's starting clef, per track, as the band drawer leaves them
// for the margin drawer of the same paint.
Clef g_clefEntries[kTQMaxTracks][kMaxStaves];

uint32_t trackCount() { return std::min(tunewrightTracks.nTracks, kTQMaxTracks); }

bool withoutRhythm(uint32_t track) { return (tunewrightTracks.track[track].flags & kTQTrackWithoutRhythm) != 0; }

// A mix of two colours: (3 - k) parts of a to k parts of b, per channel.
RGBColor softEdgeColour(RGBColor a, RGBColor b, int k) {
  auto mix = [k](uint16_t x, uint16_t y) { return static_cast<uint16_t>((3 - k) * x / 3 + k * y / 3); };
  return RGBColor{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

// Rows top .. bottom - 1 of the world from world x over width pixels.
void fillRows(int32_t x, int32_t width, int32_t top, int32_t bottom) {
  if (width <= 0 || bottom <= top) return;
  GFX_RectangleFill(x, -top, width, -(bottom - top));
}

// The current track's band in the foreground colour with a four-pixel
// edge shading into the background above and below it, from world x over
// width pixels.
void currentTrackBand(int32_t x, int32_t width) {
  const int32_t D = g_TQDisplay_NotationDividerHeight;
  const uint32_t current = g_TQCurrentTrack;
  if (current >= trackCount()) return;
  const int32_t top = TQTrackY(current) + D - notationVScroll;
  const int32_t bottom = top + TQTrackHeight(current);
  for (int k = 0; k < kSoftEdge; ++k) {
    Wimp_SetColour(softEdgeColour(g_TQColour_SeqNotation_Foreground, g_TQColour_SeqNotation_Background, k));
    fillRows(x, width, top - 1 - k, top - k);
    fillRows(x, width, bottom + k, bottom + k + 1);
  }
  Wimp_SetColour(g_TQColour_SeqNotation_Foreground);
  fillRows(x, width, top, bottom);
}

// The largest pitch span of the tracks without rhythm, so that all
// sequence bands share one vertical scale.
unsigned char sequencePitchSpan() {
  int span = 0;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    const TunewrightTrack& track = tunewrightTracks.track[t];
    if (!withoutRhythm(t) || !track.notes) continue;
    int low = 255, high = -1;
    for (uint32_t i = 0; i < track.nNotes; ++i) {
      const NotesFound& n = track.notes[i];
      if (!TQNotePresent(&n, static_cast<int>(t), -1.0f)) continue;
      for (int k = 0; k < std::min<int>(n.nPitches, kTQMaxPitchesInChord); ++k) {
        low = std::min<int>(low, n.pitch[k].midiPitch);
        high = std::max<int>(high, n.pitch[k].midiPitch);
      }
    }
    if (high >= low) span = std::max(span, high - low);
  }
  return static_cast<unsigned char>(std::min(span, 255));
}

// Whether track j's band lies wholly outside the area's NH rows.
bool bandHidden(uint32_t j, int32_t NH) {
  const int32_t above = TQTrackY(j + 1) - notationVScroll;
  const int32_t below = TQTrackY(j == 0 ? 0 : j - 1) + 4 * g_TQDisplay_VLineGap - notationVScroll;
  return above < 0 || below > NH;
}

RGBColor trackColour(uint32_t j) {
  const bool lit = j == g_TQCurrentTrack || g_TQSelectedTrack[j];
  return lit ? g_TQColour_SeqNotation_Track : g_TQColour_SeqNotation_TrackGrey;
}

// The end of the music on the current track's axis: the last barline of
// the longest track, or the track's duration when it has none.
double musicEnd(const TQWaveviewPaint& p) {
  const uint32_t longest = calcLongestTrack();
  const TunewrightTrack& t = tunewrightTracks.track[longest];
  const uint32_t n = std::min(t.nBarlines, kTQMaxBarlines);
  return n > 0 ? scaleTimeForCurrentTrack(t.barlineTime[n - 1], longest) : p.trackDuration;
}

void drawBands(TQWaveviewPaint& p) {
  const int32_t NH = p.notationHeight;
  const int32_t xFrom = p.worldX(std::max(p.timeOrigin, p.scrollX + p.rect.left));
  const int32_t xTo = p.worldX(std::min<int32_t>(
      p.timeOrigin + g_TQDisplay_WaveEndXOnStave + 1 + static_cast<int32_t>(musicEnd(p) * p.pixelsPerSecond),
      p.scrollX + p.rect.right));
  const unsigned char span = sequencePitchSpan();
  const uint32_t reference = calcLongestTrack();
  int32_t y = g_TQDisplay_NotationDividerHeight;
  for (uint32_t j = 0; j < trackCount(); ++j) {
    if (!g_TQSetupNotationInRedraw && bandHidden(j, NH)) {
      y += TQTrackHeight(j);
      continue;
    }
    const RGBColor colour = trackColour(j);
    if (withoutRhythm(j)) {
      drawTQSequence(j, xFrom, y, colour, xTo - xFrom, span, p.timeOrigin, p.rect.left, p.startTime, p.endTime,
                     p.client.right, p.graphics);
    } else {
      drawTQNotation(j, xFrom, xTo, y, colour, g_clefEntries[j], &p.clefTypes[j], p.transpose[j],
                     6 * g_TQDisplay_VLineGap, p.timeOrigin, p.rect.left, p.trackDuration, p.startTime, p.endTime,
                     reference, p.graphics);
    }
    y += TQTrackHeight(j);
  }
}

void drawMargins(TQWaveviewPaint& p) {
  const int32_t NH = p.notationHeight, D = g_TQDisplay_NotationDividerHeight;
  const int32_t x = g_TQDisplay_LeftBorder - p.rect.left;  // pinned to the window
  const int32_t width = g_TQDrawHiresInLoresDisplay ? 0 : p.timeOrigin - g_TQDisplay_LeftBorder;
  Wimp_SetColour(g_TQColour_SeqNotation_Background);
  fillRows(x, width, D, NH - g_TQDisplay_GeneralBorder + 1);
  currentTrackBand(x, width);
  int32_t y = D;
  for (uint32_t j = 0; j < trackCount(); ++j) {
    if (bandHidden(j, NH)) {
      y += TQTrackHeight(j);
      continue;
    }
    const RGBColor colour = trackColour(j);
    if (withoutRhythm(j))
      drawTQSequenceMargin(j, y, colour, p.rect.left, p.graphics);
    else
      drawTQNotationMargin(j, y, colour, g_clefEntries[j], &p.clefTypes[j], p.transpose[j], p.performanceBottom,
                           p.rect.left, p.graphics);
    y += TQTrackHeight(j);
  }
}

// The borders round the area in the border colour, its outline, and the
// part right of the song's end.
void drawBorders(const TQWaveviewPaint& p) {
  const int32_t NH = p.notationHeight, D = g_TQDisplay_NotationDividerHeight, B = g_TQDisplay_GeneralBorder;
  const int32_t left = -p.rect.left;  // window x 0 in the world
  const int32_t right = std::max<int32_t>(p.client.right, waveviewRect[2]);
  Wimp_SetColour(g_TQColour_Border);
  const int32_t endX = p.worldX(p.songEndX - g_TQDisplay_RightBorder - 1);
  fillRows(endX, p.worldWidth - endX, 0, NH);
  fillRows(left, right, 0, D);
  fillRows(left, right, NH - B, NH);
  fillRows(left, g_TQDisplay_LeftBorder, 0, NH);
  fillRows(left + p.client.right - g_TQDisplay_RightBorder, g_TQDisplay_RightBorder, 0, NH);

  Wimp_SetColour(g_TQColour_BorderOutline);
  const int32_t x1 = left + g_TQDisplay_LeftBorder - 1, x2 = left + p.client.right - g_TQDisplay_RightBorder;
  if (D < NH) GFX_Rectangle(x1, -(D - 1), x2 - x1, -(NH - B - (D - 1)), 1);
  if (NH < p.client.bottom - g_TQDisplay_BottomBorder) {
    GFX_Move(x1, 0);
    GFX_Draw(x2, 0, 1);
  }
}

}  // namespace

void drawWaveviewNotationArea(TQWaveviewPaint& p) {
  if (p.notationHeight <= 0) return;
  TQColourScope keep;
  Font_SetFont(musicfont::kFamilyNumber, 0, g_TQDisplay_VLineGap * 108 / 10);
  const int32_t NH = p.notationHeight, D = g_TQDisplay_NotationDividerHeight;
  const int32_t pinnedLeft = g_TQDisplay_LeftBorder - p.rect.left;
  const int32_t clientWidth = p.client.right - p.client.left;

  Wimp_SetColour(g_TQColour_SeqNotation_Background);
  fillRows(pinnedLeft, clientWidth, D - 1, NH - g_TQDisplay_GeneralBorder + 1);
  currentTrackBand(pinnedLeft, clientWidth);
  drawBands(p);
  drawMargins(p);
  drawBorders(p);
  TQDrawButtonBarBackground(waveviewSubTB, waveviewSubTBn, kSubToolbarBar, pinnedLeft, D);
  TQDrawButtons(waveviewSubTB, waveviewSubTBn, kSubToolbarBar, pinnedLeft, D);
}
