// Stems, flags and articulations of a chord (see stems.h): the stem's
// length and its reach into the stave, the flags of an unbeamed chord or
// its stem in the voice's beam store, the room its flags take, and the
// articulations above or below it, some of which wait for the beam.
#include "score/render/stems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "score/doc/record_fields.h"
#include "score/render/beams.h"
#include "score/render/drawing_primitives.h"
#include "score/render/music_font.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;

constexpr int kFirstValueWithoutStem = 7;  // whole notes and breves
constexpr int kFirstValueWithoutFlag = 5;  // quarters and longer
constexpr int kTopLineStep = 20;           // the top line of a five-line stave
constexpr double kUpFlagDrop = 19;         // up flags hang this far below the stem end

// The chord's marks and articulation bits (record_fields.h).
constexpr int kFermata = kMarkFermata, kStaccato = kMarkStaccato, kStaccatissimo = kMarkStaccatissimo;
constexpr int kAccentBit = kArticAccent, kMarcatoBit = kArticMarcato, kTenutoBit = kArticTenuto,
              kUpBowBit = kArticUpBow, kDownBowBit = kArticDownBow, kHarmonicBit = kArticHarmonic,
              kPlusBit = kArticPlus;

int nominalStemLength(const ChordMeasures& m) {
  const int v = m.value;
  if (v == 3 || v == 4) return m.beamed ? static_cast<int>(2.5 * m.g) : static_cast<int>(3.5 * m.g);
  if (v == 5 || v == 6) return static_cast<int>(3.5 * m.g);
  return m.beamed ? R::ScaleToStaff(4 * (5 - v)) + static_cast<int>(1.5 * m.g)
                  : R::ScaleToStaff(5 * (5 - v)) + static_cast<int>(2.5 * m.g);
}

// Whether stems, flags and beams show: tablature rhythm that is not
// printed shows only on screen outside performance mode.
bool rhythmShows(const ChordMeasures& m) {
  return !m.hideRhythm || (!R::IsPrinting() && !ScoreRender_Calls().PerformanceMode());
}

struct Articulation {
  bool present;
  bool below;
  const char* belowName;
  const char* aboveName;
  int growBelow, growAbove;
  int code;  // as DrawArticulation takes it
  int kind;  // 0 staccato, 1 tenuto, 2 staccatissimo, 3 accent or marcato, 4 fermata, 5 other
};

}  // namespace

void drawChordStemAndMarks(PageWalkState& state, ChordMeasures& m) {
  const bool shows = rhythmShows(m);
  const int topRef = m.tab ? m.base : m.base + static_cast<int>((m.lines - 5) * m.h);
  int stemEnd = m.stemDown ? m.lowY : m.highY;
  if (m.value < kFirstValueWithoutStem) {
    const int nominal = nominalStemLength(m);
    int length = m.stemDown ? R::ScaleAppogg(nominal + 1) : R::ScaleAppogg(nominal);
    if (!m.grace) {
      // A stem far from the stave reaches into it.
      if (m.stemDown) {
        const int least = topRef + (m.beamed ? m.g + 1 : 2 * m.g + 1);
        if (m.lowY + length < least) length = least - m.lowY;
      } else {
        const int most = topRef + (m.beamed ? 3 * m.g : 2 * m.g);
        if (m.highY - length > most) length = m.highY - most;
      }
    }
    int from = 0;
    if (m.stemDown) {
      // On tablature the stem hangs from just below the lowest fret number.
      from = m.tab ? m.lowY + R::ScaleToStaff(5) : m.highY + 1;
      stemEnd = m.lowY + length + 1 - R::ScaleToStaff(2);
      m.bottom += 3 * m.g;
    } else {
      from = m.lowY - 1;
      stemEnd = m.highY - length;
      m.top -= 3 * m.g;
    }
    if (shows) {
      R::SetColour(m.colour);
      SLineA(m.stemX, -from, m.stemX, -stemEnd, PRINTED_LINE_THICKNESS);
    }
  }

  bool stored = false;
  if (m.value < kFirstValueWithoutFlag) {
    const int flags = 5 - std::max(0, m.value);
    if (m.beamed && state.beams) {
      BeamStore& store = state.beams->store[m.voice + (m.noTime ? 4 : 0)];
      stored = addBeamNote(store, BeamNote{m.stemX, static_cast<double>(-stemEnd), flags, m.colour, false, m.stemDown},
                           m.groupStart);
    }
    if (!stored && shows) {
      char name[16];
      std::snprintf(name, sizeof name, "flag%c%d", m.stemDown ? 'd' : 'u', flags);
      const double y = m.stemDown ? stemEnd : stemEnd + R::ScaleAppoggToStaff(kUpFlagDrop);
      R::SetColour(m.colour);
      SSpriteOp(name, m.stemX, -y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    }
    // Room for the flags.
    const int room = 20 - 5 * m.value;
    if ((m.voice == 0 || m.voice == 2) && !m.stemDown) m.top -= room - (m.beamed ? m.g : 0);
    if ((m.voice == 1 || m.voice == 3) && m.stemDown) m.bottom += room - (m.beamed ? m.g : 0);
  }

  const NoteRecord note(m.record);
  const int chordMark = note.mark();
  const int articulations = note.articulations();
  const bool lowerVoice = m.voice == 1 || m.voice == 3;
  const bool upperSameTime = m.voice == 0 && m.sameTimeContext;
  const bool dotBelow = lowerVoice || (!m.stemDown && m.voice != 2 && !upperSameTime);
  const bool accentBelow = lowerVoice || !(m.stemDown || m.voice == 2 || upperSameTime);
  const Articulation marks[] = {
      {chordMark == kStaccato, dotBelow, "dot", "dot", 5, 5, kStaccato * kArticulationSymbolCode, 0},
      {chordMark == kStaccatissimo, dotBelow, "staccatissd", "staccatissu", 10, 10,
       kStaccatissimo * kArticulationSymbolCode, 2},
      {(articulations & kTenutoBit) != 0, dotBelow, "tenuto", "tenuto", 4, 4, kTenutoBit, 1},
      {(articulations & kAccentBit) != 0, accentBelow, "accent", "accent", 8, 8, kAccentBit, 3},
      {(articulations & kMarcatoBit) != 0, lowerVoice, "marcatod", "marcatou", 8, 8, kMarcatoBit, 3},
      {(articulations & kHarmonicBit) != 0, false, "harmonic", "harmonic", 8, 8, kHarmonicBit, 5},
      {(articulations & kPlusBit) != 0, false, "plus", "plus", 8, 8, kPlusBit, 5},
      {(articulations & kUpBowBit) != 0, false, "upbow", "upbow", 16, 16, kUpBowBit, 5},
      {(articulations & kDownBowBit) != 0, false, "downbow", "downbow", 12, 12, kDownBowBit, 5},
      {chordMark == kFermata, lowerVoice, "fermatad", "fermatau", 11, 10, kFermata * kArticulationSymbolCode, 4},
  };
  bool any = false, anyAbove = false;
  for (const Articulation& a : marks) {
    any = any || a.present;
    anyAbove = anyAbove || (a.present && !a.below);
  }
  if (!any) return;
  const int bottomLine = m.base + (m.lines - 1) * (m.lines < 4 ? 2 : 1) * m.spacing;
  const int dotX = static_cast<int>(m.tab ? m.cx - 3 : m.cx);
  const int markX = static_cast<int>(m.cx - 3);
  const bool deferStemSide = stored;  // a beamed chord shorter than a quarter
  constexpr int kAccentIndex = 3;
  for (int i = 0; i < static_cast<int>(std::size(marks)); ++i) {
    const Articulation& a = marks[i];
    if (i == kAccentIndex) {
      // Before the accent the chord makes room beside the stave.
      if (anyAbove) m.top = std::min(m.top, m.base + 2);
      if (lowerVoice) m.bottom = std::max(m.bottom, bottomLine + 3);
    }
    if (!a.present) continue;
    int y = 0;
    if (a.below) {
      static constexpr int kBelowOffset[] = {0, 1, 6, 4, 8, 0};
      y = m.bottom + kBelowOffset[a.kind];
    } else {
      y = m.top - (a.kind <= 1 ? 6 : 5);
    }
    const bool inside = y > m.base && y < bottomLine;
    if (a.kind <= 1 && inside) {
      // Into the middle of the nearest space.
      const int k = static_cast<int>(std::lround((y - m.base + m.h) / m.g));
      y = m.base + static_cast<int>(k * m.g - m.h);
    }
    if (a.kind == 2) y = a.below ? std::max(y, bottomLine + 3) : std::min(y, m.base - 2);
    const int x = a.kind <= 2 && a.kind != 1 ? dotX : markX;
    const bool stemSide = m.stemDown == a.below;
    if (deferStemSide && stemSide) {
      // Drawn beyond the beam when the beam is drawn; a full list loses it.
      addDeferredArticulation(state.beams->deferred[m.voice + (m.noTime ? 4 : 0)], x, -y, a.code);
    } else if (!BlankDraw) {
      R::SetColour(m.colour);
      SSpriteOp(a.below ? a.belowName : a.aboveName, x, -y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    }
    if (a.below)
      m.bottom += a.growBelow;
    else
      m.top -= a.growAbove;
  }
}
