// staves.cpp - stave lines, barlines, and bar and track numbers of the wave
// view's notation area (see staves.h). Barlines stand at the reference
// track's barlines mapped onto the current track's time axis
// (waveview/track_time.h); the lines go through the GFX_ primitives, whose
// y runs upwards, so every y is passed negated.
#include "waveview/staves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/bars.h"
#include "song/note_queries.h"
#include "song/selection.h"
#include "song/view_state.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/selection.h"
#include "waveview/track_time.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kThinnestPen = 0;        // the drawing layer's thinnest line
constexpr uint8_t kPlain = 0, kItalic = 2;  // text styles
constexpr int kBarNumberPointSize = 16;
constexpr int kTextLength = 256;            // code units of a formatted label
constexpr uint32_t kDraggingTrack = 9;      // g_TQDraggingObject
constexpr uint8_t kNoVoice = 0xFE;          // a note's voice byte (-2) when it got none
constexpr int kClosingWidth = 5;            // the thick line of the closing barline, pixels
constexpr int kClosingThinGap = 9;          // its thin line stands this far left of its right edge
constexpr int kClosingShift = 2;            // pixels right of the song's end
const RGBColor kConnectionGrey = RGB(128, 128, 128);

void line(int x, int top, int bottom) {
  GFX_Move(x, -top);
  GFX_Draw(x, -bottom, kThinnestPen);
}

// Fills the columns left .. left + width - 1 over the rows top .. bottom.
void fillColumn(int left, int width, int top, int bottom) {
  GFX_RectangleFill(left, -top, width, -(bottom - top + 1));
}

// The x of a time on the current track's axis; the scroll offset is added
// after truncation.
int timeX(double t, int xOffset) {
  const double x = waveviewTimeOrigin() + t * waveviewTimeScale * waveviewTimeZoom;
  return static_cast<int>(x) + xOffset;
}

bool sameInstrumentAsTrackAbove(int track) {
  if (track < 1 || track >= static_cast<int>(std::min(tunewrightTracks.nTracks, kTQMaxTracks))) return false;
  const uint16_t* a = tunewrightTracks.track[track].instrumentName;
  const uint16_t* b = tunewrightTracks.track[track - 1].instrumentName;
  auto lower = [](uint16_t c) { return c < 128 ? static_cast<uint16_t>(std::tolower(c)) : c; };
  for (uint32_t i = 0; i < kTQInstrumentNameLength; ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

bool TQNotationWarning(int track, short* text, int* bar) {
  if (track < 0 || track >= static_cast<int>(std::min(tunewrightTracks.nTracks, kTQMaxTracks))) return false;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  int noRhythm = -1, noVoice = -1;
  const uint32_t nBars = std::min(t.nBarlines, kTQMaxBarlines);
  for (uint32_t b = 0; b < nBars; ++b)
    if (t.barScore[b] == -1.0) {
      noRhythm = static_cast<int>(b);
      break;
    }
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i)
    if (t.notes[i].voice == kNoVoice && TQNotePresent(&t.notes[i], track, -1.0f)) {
      noVoice = getNoteBar(track, static_cast<int>(i));
      break;
    }
  if (noRhythm < 0 && noVoice < 0) return false;
  const bool rhythmFirst = noRhythm >= 0 && (noVoice < 0 || noRhythm < noVoice);
  *text = rhythmFirst ? kTQBarWithoutRhythmWarning : kTQNoteWithoutVoiceWarning;
  *bar = rhythmFirst ? noRhythm : noVoice;
  return true;
}

namespace {

void drawLabel(int x, int y, RGBColor colour, uint8_t style, int size, const char16_t* text) {
  TQColourScope keep;
  Font_SetFont(tb::kFontTimes, style, size);
  Wimp_SetColour(colour);
  Font_TextOut(x, y, text);
}

}  // namespace

int TQStaveTopLine(int bandTop) { return bandTop + g_TQDisplay_TrackSpacing / 2 - 2 * g_TQDisplay_VLineGap; }

void drawStavelines(int x, int y, int width, RGBColor colour) {
  TQColourScope keep;
  Wimp_SetColour(colour);
  const int s = TQStaveTopLine(y), g = g_TQDisplay_VLineGap;
  for (int i = 0; i < 5; ++i) {
    GFX_Move(x, -(s + i * g));
    GFX_Draw(x + width, -(s + i * g), kThinnestPen);
  }
}

void drawBarlines(int y, RGBColor colour, double endTime, int xOffset, int track, int stave) {
  if (track < 0 || track >= static_cast<int>(std::min(tunewrightTracks.nTracks, kTQMaxTracks))) return;
  TQColourScope keep;
  Font_SetFont(tb::kFontTimes, kPlain, g_TQInstrumentPointSize);
  Wimp_SetColour(colour);
  const int s = TQStaveTopLine(y), g = g_TQDisplay_VLineGap;
  const int bottom = s + 4 * g;
  // Barlines reach up to the stave above: always on an inner stave, on the
  // first stave when the track above plays the same instrument (and no
  // track is being dragged), in grey then.
  const bool connect =
      stave >= 1 || (stave == 0 && g_TQDraggingObject != kDraggingTrack && sameInstrumentAsTrackAbove(track));
  const int connectTop = s - g_TQDisplay_TrackSpacing + 4 * g + 1;
  const RGBColor connectColour = stave == 0 ? kConnectionGrey : colour;

  const uint32_t reference = calcLongestTrack();
  const TunewrightTrack& ref = tunewrightTracks.track[std::min(reference, kTQMaxTracks - 1)];
  const uint32_t nBarlines = std::min(ref.nBarlines, kTQMaxBarlines);
  for (uint32_t i = 0; i + 1 < nBarlines; ++i) {
    const int x = timeX(scaleTimeForCurrentTrack(ref.barlineTime[i], reference), xOffset);
    const bool selected = TQIsSelectedBarline(static_cast<int>(i), nullptr);
    Wimp_SetColour(selected ? g_TQColour_Highlight : colour);
    line(x, s, bottom);
    if (connect) {
      Wimp_SetColour(selected ? g_TQColour_Highlight : connectColour);
      line(x, connectTop, s);
    }
  }

  const double closingTime =
      nBarlines > 0 ? scaleTimeForCurrentTrack(ref.barlineTime[nBarlines - 1], reference) : endTime;
  const int xe = static_cast<int>(waveviewTimeOrigin() + g_TQDisplay_WaveEndXOnStave +
                                  closingTime * waveviewTimeScale * waveviewTimeZoom) +
                 kClosingShift + xOffset;
  Wimp_SetColour(colour);
  fillColumn(xe - (kClosingWidth - 1), kClosingWidth, s, bottom);
  line(xe - kClosingThinGap, s, bottom);
  if (connect) {
    const bool selected = TQIsSelectedBarline(static_cast<int>(nBarlines), nullptr);
    Wimp_SetColour(selected ? g_TQColour_Highlight : connectColour);
    fillColumn(xe - (kClosingWidth - 1), kClosingWidth, connectTop, s);
    line(xe - kClosingThinGap, connectTop, s);
  }

  short text = 0;
  int bar = 0;
  if (stave == 0 && !TQRecording() && TQNotationWarning(track, &text, &bar)) {
    char16_t format[kTextLength], message[kTextLength];
    UniLoadString(hInst, text, format, kTextLength);
    _Uni_sprintf(message, kTextLength, format, bar + 1);
    Wimp_SetColour(colour);
    Font_TextOut(waveviewTimeOrigin(), s - 3 * g, message);
  }
}

void drawBarNumber(int x, int y, RGBColor colour, int bar) {
  char16_t text[kTextLength];
  _Uni_sprintf(text, kTextLength, u"%d", bar);
  drawLabel(x, y, colour, kItalic, kBarNumberPointSize, text);
}

void drawBarNumber(int x, int y, RGBColor colour, float time) {
  const int bar = std::max(1, static_cast<int>(std::trunc(calcFloatBarFromTime(time))) + 1);
  drawBarNumber(x, y, colour, bar);
}

void drawTrackNumber(int x, int y, RGBColor colour, unsigned track) {
  char16_t text[kTextLength];
  _Uni_sprintf(text, kTextLength, u"Track %d/%d", static_cast<int>(track) + 1,
               static_cast<int>(tunewrightTracks.nTracks));
  drawLabel(x, y, colour, kPlain, g_TQInstrumentPointSize, text);
}
