// notation_walk.cpp - the stave walk of the wave view's notation area (see
// notation_walk.h). Per stave: lines, barlines and the starting clef; then
// per voice the notes in order, each with the rests before it, drawn or
// only measured by drawNotesFromDuration.
#include "waveview/notation_walk.h"

#include <algorithm>
#include <cstdint>

#include "score/generate/clef_choice.h"
#include "score/render/music_font.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/notation_glyphs.h"
#include "waveview/notes_from_durations.h"
#include "waveview/staves.h"
#include "waveview/track_time.h"
#include "waveview/waveview_size.h"

namespace {

constexpr uint8_t kNotInVoice = 0xFF;   // voice byte -1
constexpr uint8_t kNoVoiceGiven = 0xFE;  // voice byte -2
constexpr double kOnBarline = 0.0001;    // seconds
constexpr double kMeasureBefore = 10.0;  // seconds before the shown range still measured
constexpr int kShownMargin = 64;         // pixels of time either side of the shown range

bool inVoice(const NotesFound& n, unsigned stave, int voice) {
  return n.stave == stave && n.voice == static_cast<uint8_t>(voice) &&
         n.notation.restCount != kTQRestCountChordMember;
}

// 1 + the highest voice among the stave's present notes overlapping
// [from, to] by more than a tenth of a millisecond.
int voicesBetween(const TunewrightTrack& t, unsigned track, unsigned stave, double from, double to) {
  int highest = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.startTime >= to - kOnBarline) break;
    if (n.stave != stave || n.voice == kNotInVoice || n.voice == kNoVoiceGiven) continue;
    if (n.endTime <= from + kOnBarline || !TQNotePresent(&n, static_cast<int>(track), -1.0f)) continue;
    highest = std::max<int>(highest, n.voice);
  }
  return highest + 1;
}

// Where the clef of a stave changes: (note, clef) pairs in note order.
struct ClefChange {
  int note;
  Clef clef;
};
constexpr int kMaxClefChanges = 256;
ClefChange g_clefChanges[kMaxClefChanges];

bool sameClef(const Clef& a, const Clef& b) { return a.kind == b.kind && a.octave == b.octave; }

// Walks the stave's notes for their clefs: records the first and each
// change (a change moved back to an earlier note of another voice that
// still sounds at it), sets the stave's starting clef, and draws the
// changes that fall in the shown range. Returns the number recorded.
int recordClefChanges(const TunewrightTrack& t, unsigned track, int stave, int key, int transposition,
                      ClefInfo info, double shownStart, double shownEnd, int originX, int clipLeft, Clef* startClef,
                      int bandTop, RGBColor colour) {
  const double pps = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
  const double pixel = pps > 0 ? 1.0 / pps : 0.0;
  const int x0 = waveviewTimeOrigin() - clipLeft;  // the margin's right edge on screen
  int count = 0;
  for (uint32_t i = 0; i < t.nNotes && count < kMaxClefChanges; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.stave != stave || n.notation.noteCount <= 0 || n.notation.restCount == kTQRestCountChordMember ||
        !TQNotePresent(&n, static_cast<int>(track), -1.0f))
      continue;
    const Clef clef = calcNextClef(info, key, track, static_cast<unsigned>(stave),
                                   static_cast<int8_t>(transposition), i);
    info.current = clef;
    if (count > 0 && sameClef(clef, g_clefChanges[count - 1].clef)) continue;
    const bool firstChange = count == 0;
    if (firstChange || n.startTime < shownStart + 36 * pixel) *startClef = clef;
    // Move the change back to earlier notes of another voice that sound
    // at this note's start.
    int at = static_cast<int>(i);
    for (int j = at - 1; j >= 0; --j) {
      const NotesFound& e = t.notes[j];
      if (e.startTime < n.startTime - 0.1) break;
      if (e.stave != stave || e.voice == n.voice || e.notation.restCount == kTQRestCountChordMember ||
          !TQNotePresent(&e, static_cast<int>(track), -1.0f))
        continue;
      if (e.endTime > n.startTime + kOnBarline) at = j;
    }
    g_clefChanges[count++] = {at, clef};
    if (firstChange) continue;
    const NotesFound& shown = t.notes[at];
    if (shown.endTime < shownStart - kShownMargin * pixel) continue;
    if (shown.startTime - 32 * pixel > shownEnd) break;
    const int right = originX + static_cast<int>(alignTimeToSampleBlock(shown.startTime) * pps);
    const int left = right - drawClef(&clef, 0, bandTop, colour, true);
    if (left > x0) drawClef(&clef, left, bandTop, colour, false);
  }
  return count;
}

}  // namespace

void drawTQNotation(unsigned track, int x, int right, int y, RGBColor colour, Clef* clefs,
                    const ClefsForInstrument* instrument, int transposition, int restDrop, int originX, int clipLeft,
                    double songEnd, double shownStart, double shownEnd, unsigned referenceTrack,
                    MacGdiplus::Graphics*) {
  if (track >= std::min(tunewrightTracks.nTracks, kTQMaxTracks)) return;
  TunewrightTrack& t = tunewrightTracks.track[track];
  TQColourScope keep;
  const int xOffset = -static_cast<int>(waveviewHScroll + 0.5f) - clipLeft;
  const double pixelsPerSecond = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
  const double margin = pixelsPerSecond > 0 ? kShownMargin / pixelsPerSecond : 0.0;
  const int key = t.keySignature;
  const uint32_t nBarlines = std::min(t.nBarlines, kTQMaxBarlines);
  const int nStaves = std::max<int>(1, t.nStaves);

  for (int s = 0; s < nStaves; ++s) {
    const int bandTop = y + s * g_TQDisplay_TrackSpacing - notationVScroll;
    drawStavelines(x, bandTop, right - x, colour);
    drawBarlines(bandTop, colour, songEnd, xOffset, static_cast<int>(track), s);
    ClefInfo clefInfo = setupClefs(track, static_cast<unsigned>(s), key, static_cast<int8_t>(transposition),
                                   instrument);
    Clef startClef = clefInfo.current;
    const int nChanges = t.notes && t.nNotes ? recordClefChanges(t, track, s, key, transposition, clefInfo, shownStart,
                                                                 shownEnd, originX, clipLeft, &startClef, bandTop,
                                                                 colour)
                                             : 0;
    if (clefs) clefs[s] = startClef;
    if (!t.notes || t.nNotes == 0) continue;

    int nVoices = 0;
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      const NotesFound& n = t.notes[i];
      if (n.stave == s && n.voice != kNotInVoice && n.voice != kNoVoiceGiven &&
          TQNotePresent(&n, static_cast<int>(track), -1.0f))
        nVoices = std::max<int>(nVoices, n.voice + 1);
    }

    for (int v = 0; v < nVoices; ++v) {
      int16_t accidentals[kTQAccidentalLines] = {};
      bool first = true;
      int previous = -1;
      for (uint32_t i = 0; i < t.nNotes; ++i) {
        NotesFound& n = t.notes[i];
        if (!inVoice(n, static_cast<unsigned>(s), v) || !TQNotePresent(&n, static_cast<int>(track), -1.0f))
          continue;
        // The bar that holds the note's start and whether it has a rhythm.
        uint32_t bar = 0;
        while (bar < nBarlines && t.barlineTime[bar] < n.startTime + kOnBarline) ++bar;
        if (bar >= nBarlines) break;
        const bool plain = t.barScore[bar] == -1.0 || t.barScore[bar] <= -2.0;
        uint32_t lastBar = bar;
        while (lastBar + 1 < nBarlines && t.barlineTime[lastBar] < n.endTime - kOnBarline) ++lastBar;
        const double barStart = bar == 0 ? t.scoreStart : t.barlineTime[bar - 1];
        const int voicesInBar = voicesBetween(t, track, static_cast<unsigned>(s), barStart, t.barlineTime[lastBar]);
        Clef clef = startClef;
        for (int c = 0; c < nChanges && g_clefChanges[c].note <= static_cast<int>(i); ++c) clef = g_clefChanges[c].clef;

        const double end = scaleTimeForCurrentTrack(n.endTime, track);
        const double startOnAxis = scaleTimeForCurrentTrack(n.startTime, track);
        const double restStart = previous >= 0 ? t.notes[previous].endTime : t.scoreStart;
        bool measureOnly = false;
        if (end + margin <= shownStart) {
          // Before the range: measured only, so that beams and ties carry.
          if (!(shownStart - end < kMeasureBefore || g_TQSetupNotationInRedraw)) {
            previous = static_cast<int>(i);
            continue;
          }
          measureOnly = true;
        } else {
          const double groupStart = std::min<double>(
              previous >= 0 ? t.notes[previous].startTime : n.startTime,
              findStartTimeOfBeamOrTuplet(static_cast<int>(track), static_cast<int>(i), s, v));
          if (scaleTimeForCurrentTrack(static_cast<float>(groupStart), track) > shownEnd) break;
          if (g_TQLastBarUpdated >= 0 && static_cast<uint32_t>(g_TQLastBarUpdated) < nBarlines &&
              n.endTime >= t.barlineTime[g_TQLastBarUpdated])
            measureOnly = true;
        }
        drawNotesFromDuration(&n.notation, s, v, voicesInBar, key, transposition, &clef,
                              static_cast<float>(n.startTime - restStart), static_cast<int>(track), static_cast<int>(i),
                              accidentals, originX, bandTop, colour, songEnd, xOffset,
                              {.plainHeads = plain, .drawRests = true, .measureOnly = measureOnly, .newGroup = first});
        drawNotesFromDuration(&n.notation, s, v, voicesInBar, key, transposition, &clef, n.endTime - n.startTime,
                              static_cast<int>(track), static_cast<int>(i), accidentals, originX, bandTop, colour,
                              songEnd, xOffset, {.plainHeads = plain, .measureOnly = measureOnly, .newGroup = first});
        first = false;
        previous = static_cast<int>(i);
        if (startOnAxis > shownEnd && !g_TQSetupNotationInRedraw &&
            !withinBeamOrTuplet(static_cast<int>(track), static_cast<int>(i)))
          break;
      }
    }

    // Whole-bar rests after the track's end, up to the reference track's
    // bars.
    const TunewrightTrack& ref = tunewrightTracks.track[std::min(referenceTrack, kTQMaxTracks - 1)];
    const uint32_t refBars = std::min(ref.nBarlines, kTQMaxBarlines);
    const uint32_t fromBar = t.nNotes ? nBarlines : 0;
    const int g = g_TQDisplay_VLineGap;
    const int x0 = waveviewTimeOrigin();
    Wimp_SetColour(colour);
    selectStaveMusicFont();
    for (uint32_t b = fromBar; b < refBars; ++b) {
      const double from = b == 0 ? ref.scoreStart : ref.barlineTime[b - 1], to = ref.barlineTime[b];
      if (to < shownStart || from > shownEnd) continue;
      const int xs = static_cast<int>(from * pixelsPerSecond), xe = static_cast<int>(to * pixelsPerSecond);
      const int cx = (2 * (x0 + 3 + xOffset) + xs + xe) / 2 - 8;
      const int ry = bandTop + g_TQDisplay_TrackSpacing / 2 - 2 * g + 1 + g / 2 + restDrop / 4 - g - 1;
      drawSymbol("sbrest", cx, ry);
    }
  }
}
