// Notes and chords on the page (see chord_drawing.h): the page walk's case
// for a note record. It places the chord (room for accidentals, the base y
// of a cross-stave chord, same-time offsets, the page's object boxes),
// chooses its colour, ends the voice's beam group when this chord does not
// continue it, draws each head with its displacement, accidental, ledger
// lines and dots, hands the stem and marks to stems.cpp, and gives the
// record its box in the drawn-object index.
#include "score/render/chord_drawing.h"

#include "score/render/group_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/beams.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "score/render/stems.h"

int32_t ednotex = -1, edledgerx1 = -1, edledgerx2 = -1;
int32_t ednotexs[kChordSteps];
int32_t ednoteys[kChordSteps];

namespace {

using R = CScoreRenderer;

constexpr int kMaxHeads = 31;
constexpr int kNoteHeader = kNoteHeaderBytes;
constexpr int kAccidentalRoom = 8;    // x advance of a chord with accidentals
constexpr int kEmptyChordWidth = 8;   // box of a chord without heads
constexpr int kStemDownShift = 8;     // same-time chord with its stem down
constexpr int kStemUpShift = 6;       // same-time chord with its stem up, to the left
constexpr int kStemUpShiftBack = 12;  // ... and the extra advance after it
constexpr int kBreve = 8, kWhole = 7, kHalf = 6;
constexpr int kTabFontStyle = 28;   // tabfont
constexpr int kFingeringStyle = 1;  // bserif10
constexpr int kFingeringDigits = 10;
constexpr int kFingeringBytes = 5;
constexpr int kFingeringFirstDrop = 8;  // first digit below the fingering's y
constexpr int kFingeringLineStep = 10;  // between digits
constexpr int kBackgroundColour = 0;
constexpr int kGrey = 3;
constexpr double kLedgerThickness = PRINTED_LINE_THICKNESS;

const char* const kAccidentalNames[] = {nullptr, "natural", "sharp", "flat", "dsharp", "dflat", "natsharp", "natflat"};

int step(uint8_t head) { return noteheadStep(head); }
int accidental(uint8_t head) { return noteheadAccidental(head); }

// Ink of the stave's furniture: 7 on the stave under the pointer.
int staveInk(const PageWalkState& state) { return ndstaves == currStave ? kScoreInk : state.defaultInk; }

// The record's bytes within the channel, or 0 when it cannot be read whole.
int32_t recordLength(const PageWalkState& state, int channel) {
  const char* area = manuscriptArea[channel];
  const int32_t at = state.startPos[channel];
  const int32_t end = std::min(state.endPos[channel], manuscriptPtr[channel]);
  if (!area || at < 0 || at >= end) return 0;
  return getnumbytesBounded(area + at, end - at, CurrentScoreVersion);
}

// Displacement of each head beside the stem (see drawHeads).
void findDisplaced(const uint8_t* heads, int n, bool stemDown, bool displaced[]) {
  if (!stemDown) {
    for (int i = 0; i < n; ++i) {
      const int d = i > 0 ? step(heads[i]) - step(heads[i - 1]) : 2;
      displaced[i] = i > 0 && (d == 0 || d == 1) && !displaced[i - 1];
    }
    return;
  }
  bool flag = false;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      const int d = step(heads[i + 1]) - step(heads[i]);
      flag = (d == 0 || d == 1) ? !flag : false;
    }
    displaced[i] = flag;
  }
}

// How far the accidental of head i moves left, in accidental widths of
// the column of accidentals beside the chord.
int accidentalOffset(const uint8_t* heads, int n, int i, bool stemDown, const bool displaced[]) {
  bool column = false, havePrev = false;
  int prevStep = 0;
  for (int j = n - 1; j >= i; --j) {
    if (accidental(heads[j]) == 0) {
      column = false;
      continue;
    }
    column = havePrev && prevStep - step(heads[j]) <= 4 ? !column : false;
    havePrev = true;
    prevStep = step(heads[j]);
  }
  int kind = 1;
  for (int j = i + 1; j < n; ++j)
    if (accidental(heads[j]) != 0) {
      kind = accidental(heads[j]);
      break;
    }
  int o = column ? accwidth(kind) : 0;
  bool near = false, nearLaterOrMarked = false, nearLater = false;
  for (int j = 0; j < n; ++j) {
    if (j == i || std::abs(step(heads[j]) - step(heads[i])) > 1) continue;
    near = true;
    if (j > i) nearLater = true;
    if (accidental(heads[j]) != 0 || j < i) nearLaterOrMarked = true;
  }
  if (!stemDown) {
    if (displaced[i] && nearLater) o += accwidth(kind);
  } else if ((displaced[i] && near) || (!displaced[i] && nearLaterOrMarked)) {
    o += accwidth(kind);
  }
  return o;
}

// The colour of a chord of this voice (voice colours, the highlight).
int chordColour(const PageWalkState& state, int voice, bool single) {
  IScoreRenderCalls& calls = ScoreRender_Calls();
  if (ViewShowChannels() && !calls.PerformanceMode() && state.ink >= kScoreInk && !single) return VCol1 + voice;
  if (state.ink >= 8) return HCol1 + voice;
  return state.ink;
}

void drawFingering(PageWalkState& state, int channel, int base, int x1, int x2) {
  const int32_t at = state.pendingFingering;
  state.pendingFingering = -1;
  if (at < 0 || at + kFingeringBytes > manuscriptPtr[channel] || !manuscriptArea[channel]) return;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(manuscriptArea[channel] + at);
  int y0 = base;
  int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  if (state.fingeringEntry >= 0 && getdrawncoords(state.fingeringEntry, channel, base, &bx1, &by1, &bx2, &by2) &&
      openScan.nBoxes > 0)
    y0 = by1 + 2;
  const bool firstToLast = y0 < base;
  int y = y0 + kFingeringFirstDrop, lastY = y0;
  for (int k = 0; k < kFingeringDigits; ++k) {
    const int d = firstToLast ? k : kFingeringDigits - 1 - k;
    const int digit = (data[d / 2] >> ((d % 2) * 4)) & 15;
    if (digit == 0) continue;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%d", digit);
    char16_t text[4] = {};
    for (int c = 0; c < 3 && digits[c]; ++c) text[c] = static_cast<char16_t>(digits[c]);
    STextPrint(x1 + 2, -y, text, state.fingeringInk, kFingeringStyle, {}, kPageText);
    lastY = y;
    y += kFingeringLineStep;
  }
  if (state.fingeringEntry >= 0 && state.fingeringEntry < kMaxDrawnObjects)
    CScoreRenderer::UpdateDrawnData3(x1, x2, y0, lastY, ndstaves, state.fingeringEntry);
}

}  // namespace

int accwidth(int kind) {
  switch (kind) {
    case 1:
    case 3: return 7;
    case 2: return 8;
    case 4: return 10;
    case 5: return 13;
    case 6:
    case 7: return 14;
    default: return 0;
  }
}

void clearChordEditorPositions() {
  std::fill(std::begin(ednotexs), std::end(ednotexs), -1);
  std::fill(std::begin(ednoteys), std::end(ednoteys), -1);
}

namespace {

// One chord on its way through the walk: the record's fields, the stave it
// is drawn on, and the places the stages below work out in turn.
struct Chord {
  int channel = 0;
  int32_t offset = 0, length = 0;
  const uint8_t* rec = nullptr;
  const uint8_t* heads = nullptr;
  int n = 0;  // heads drawn
  int value = 0, dots = 0, cross = 0, shape = 0, voice = 0;
  bool grace = false;  // drawn at cue size, as grace notes are
  bool noTime = false, stemDown = false, beamed = false, groupStart = false, sameTime = false;
  bool tab = false, hideRhythm = false, single = false;
  int lines = 5, g = 0, s = 0;
  double h = 0;
  // Placement.
  int x = 0, base = 0, lo = 31, hi = 0, colour = 0;
  bool movedLeft = false;
  double w = 0;
  // The head column.
  double cx = 0, stemX = 0, shift = 0, left = 0, widenAbove = 0, widenBelow = 0;
  bool seconds = false;
  // What the heads covered.
  int top = 1 << 20, bottom = -(1 << 20);
  double leftExtent = 1e9, rightExtent = -1e9;
  int afterHead = 0;
};

Chord readChord(const PageWalkState& state, int channel, int32_t offset, int32_t length) {
  Chord c;
  c.channel = channel;
  c.offset = offset;
  c.length = length;
  c.rec = reinterpret_cast<const uint8_t*>(manuscriptArea[channel] + offset);
  const NoteRecord note(c.rec);
  c.n = std::min<int>({note.headCount(), kMaxHeads, length - kNoteHeader});
  c.heads = note.heads();
  c.value = note.durationCode();
  c.dots = note.dots();
  c.cross = note.crossStave();
  c.grace = note.small();
  c.shape = note.headShape();
  c.noTime = note.grace();
  c.voice = note.voice();
  c.stemDown = note.stemDown() && c.value < kWhole;
  c.beamed = c.value < 5 && note.beamed();
  c.groupStart = note.beamStart();
  c.sameTime = note.sameTime();
  c.tab = TabStave[channel] != 0;
  c.hideRhythm = c.tab && !g_PrintGuitarTabRhythm;
  c.lines = StaveNumLines[channel] > 0 ? StaveNumLines[channel] : 5;
  c.g = state.lineGap;
  c.h = state.halfGap;
  c.s = state.lineSpacing;
  c.single = ndrawndata == ScoreRender_Calls().SelectedObject();
  return c;
}

// The chord's x (room for accidentals, the same-time offset), the top line
// of the stave it is drawn on (another stave's for a cross-stave chord),
// its lowest and highest head, and its colour.
void placeChord(PageWalkState& state, Chord& c) {
  c.x = state.walkX;
  bool anyAccidental = false;
  for (int i = 0; i < c.n && !c.tab; ++i) anyAccidental = anyAccidental || accidental(c.heads[i]) != 0;
  if (anyAccidental) c.x += kAccidentalRoom;

  // Base y: the top line of the stave the chord is drawn on.
  c.base = state.staveTopY;
  auto staveHeight = [&](int ch) {
    const int l = ch >= 0 && ch < kPageTableColumns && StaveNumLines[ch] > 0 ? StaveNumLines[ch] : 5;
    return (l - 1) * (l < 4 ? 2 : 1) * c.s;
  };
  const int channel = c.channel;
  if (c.cross == 1 && ndstaves >= 1 && ndstaves <= kDrawnStaveRows && channel >= 2)
    c.base = dstavey[ndstaves - 1] - staveHeight(channel - 1) / 2;
  else if (c.cross == 2 && ndstaves >= 0 && ndstaves < pagenstaves - 1 && ndstaves + 1 < kDrawnStaveRows &&
           channel < openScan.numStaves - 1 && channel + 1 < kPageTableColumns)
    c.base = dstavey[ndstaves + 1] - staveHeight(channel + 1) / 2;
  if (c.grace) R::SetAppoggiatura(true);
  c.w = R::ScaleAppoggToStaff(8.0);

  for (int i = 0; i < c.n; ++i) {
    c.lo = std::min(c.lo, step(c.heads[i]));
    c.hi = std::max(c.hi, step(c.heads[i]));
  }

  if (c.sameTime) {
    c.x = state.lastChordX;
    if (state.lastChordHighStep + 1 >= c.lo && c.hi >= state.lastChordLowStep - 1) {
      if (c.stemDown) {
        c.x += kStemDownShift;
      } else {
        c.x -= kStemUpShift;
        c.movedLeft = true;
      }
    }
  }
  updatexpos(&state.scanOrdinal, &c.x, reinterpret_cast<const char*>(c.rec), ndstaves);
  state.anchorX = state.lastObjectX = c.x;

  c.colour = chordColour(state, c.voice, c.single);
  // A voice or highlight colour replaces every ink of the chord, its grey
  // and guide parts included, as a highlighted record's maps do.
  if (c.colour != state.ink)
    for (int i = 3; i < kTransEntries; ++i) state.inkTrans[i] = state.greyTrans[i] = state.guideTrans[i] = c.colour;
}

// The chord's duration in beat units; none for a chord that takes no time.
int chordDuration(const Chord& c) {
  if (c.noTime) return 0;
  const int whole = 8 << std::clamp(c.value, 0, 8);
  int duration = whole;
  for (int k = 1; k <= c.dots; ++k) duration += whole >> k;
  return duration;
}

// A chord that does not continue its voice's beam group ends it.
void endBrokenBeamGroup(PageWalkState& state, const Chord& c) {
  const int slot = c.voice + (c.noTime ? 4 : 0);
  if (!state.beams) return;
  BeamStore& store = state.beams->store[slot];
  const bool wasEmpty = store.count <= 0;
  if (!wasEmpty && c.value < kWhole && (!c.beamed || c.groupStart)) {
    const int beamColour = c.hideRhythm ? kGrey : staveInk(state);
    R::SetColour(beamColour);
    if (!c.hideRhythm || (!R::IsPrinting() && !ScoreRender_Calls().PerformanceMode()))
      drawlastbeams(store, state.beams->deferred[slot], nullptr, beamColour, state.originX, state.originY);
  }
  if (c.beamed && (c.groupStart || wasEmpty)) {
    store.count = 0;
    state.beams->deferred[slot].count = 0;
  }
}

// The head column and the stem, moved right past a second of a stem-down
// chord; the ledger lines of a second widen on the stem's side.
void layOutHeadColumn(Chord& c) {
  c.cx = c.x + (c.tab ? 6 : 5);
  if (c.tab) {
    c.stemX = c.cx - c.w / 2;
    c.shift = c.w;
  } else if (c.stemDown) {
    c.stemX = c.cx - c.w / 2;
    c.shift = -c.w;
  } else {
    c.stemX = c.cx + c.w / 2;
    c.shift = c.w;
  }
  // Seconds: adjacent heads on one side and the other of the stem.
  for (int i = 0; i < c.n && !c.tab; ++i)
    for (int j = i + 1; j < c.n; ++j) {
      if (std::abs(step(c.heads[i]) - step(c.heads[j])) > 1) continue;
      c.seconds = true;
      if (c.lines == 5 && std::min(step(c.heads[i]), step(c.heads[j])) >= 22) c.widenAbove = c.shift;
      if (c.lines == 5 && std::max(step(c.heads[i]), step(c.heads[j])) <= 10) c.widenBelow = c.shift;
    }
  if (c.stemDown && c.seconds) {
    c.x += static_cast<int>(c.w);
    c.cx += c.w;
    c.stemX += c.w;
  }
  c.left = c.cx - c.w / 2;
}

// The head itself at headX: a fret number on tablature, a breve or whole
// note head, or a filled, half or cross head. Returns the head's right edge
// and may move its left edge.
double drawHeadSymbol(const Chord& c, int p, int y, double headX, int headColour, double* headLeft) {
  double headRight = headX + 8;
  if (c.tab) {
    const int number = p;
    const char16_t fret[3] = {static_cast<char16_t>(number >= 10 ? u'0' + number / 10 : u'0' + number),
                              static_cast<char16_t>(number >= 10 ? u'0' + number % 10 : 0), 0};
    const int width = number >= 10 ? 10 : 5;  // digits of the tablature font, document units
    if (c.shape == 1) {
      SSpriteOp("xhead", headX, -y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
      headRight = headX + 4;
    } else if (!BlankDraw) {
      R::SetColour(kBackgroundColour);
      SRectangleFill(static_cast<int>(headX), -(y + 3), width, 7);
      STextPrint(headX, -(y + 3), fret, headColour, kTabFontStyle, {}, kPageText);
      headRight = headX + width;
    }
  } else if (c.shape == 0 && (c.value == kBreve || c.value == kWhole)) {
    SSpriteOp(c.value == kBreve ? "bhead" : "sbhead", headX - c.w - 0.3, -y, kPlotAction, nullptr, false,
              MUSICFONT_POINTSIZE_AUTO);
    *headLeft = headX - 2;
    headRight = headX + (c.value == kBreve ? 11 : 10);
  } else if (c.shape <= 1) {
    const char* name = c.shape == 1 ? "xhead" : c.value == kHalf ? "mhead" : "chead";
    SSpriteOp(name, headX, -y, kPlotAction, nullptr, !c.stemDown, MUSICFONT_POINTSIZE_AUTO);
  }
  return headRight;
}

// Each head with its ledger lines, displacement, accidental and dots; the
// chord's extent grows over them.
void drawHeads(PageWalkState& state, Chord& c) {
  IScoreRenderCalls& calls = ScoreRender_Calls();
  const int g = c.g, s = c.s, lines = c.lines;
  const double h = c.h, w = c.w;
  bool displaced[kMaxHeads];
  findDisplaced(c.heads, c.n, c.stemDown && !c.tab, displaced);
  const int ink = staveInk(state);
  c.afterHead = c.hideRhythm ? kGrey : ink;
  int nextAbove = lines + 17, nextBelow = 15 - lines;
  const bool showDots = !c.hideRhythm || (!R::IsPrinting() && !calls.PerformanceMode());
  if (c.single) {
    const int e = c.value == kWhole ? 3 : c.value == kBreve ? 5 : 0;
    ednotex = c.x - 2;
    edledgerx1 = c.x - 3;
    edledgerx2 = c.x + g + 2 + e;
    for (int p = 0; p < kChordSteps; ++p) ednoteys[p] = c.base + g + static_cast<int>((20 - p) * h) - 4;
  }

  for (int i = 0; i < c.n; ++i) {
    const int p = step(c.heads[i]);
    const int y = c.tab ? c.base + accidental(c.heads[i]) * s : c.base + static_cast<int>((lines - p + 15) * h);
    const double headX = c.stemX + (displaced[i] ? c.shift : 0);
    int headColour = c.colour;
    if (state.highlighted || (c.single && calls.ChordNoteSelected(i)))
      headColour = HCol1 + c.voice;
    else if (ViewShowChannels() && !calls.PerformanceMode() && state.ink >= kScoreInk && !c.single)
      headColour = VCol1 + c.voice;

    if (!c.tab && lines >= 5) {
      const auto ledger = [&](int q, double widen) {
        double x0 = c.left - R::ScaleAppoggToStaff(2.0);
        double len = w + R::ScaleAppoggToStaff(4.0) + R::GetOneDeviceUnit();
        if (widen < 0) x0 += widen;
        len += std::fabs(widen);
        SLine(x0, -(c.base + static_cast<int>((lines - q + 15) * h)), len, 0, kLedgerThickness);
      };
      R::SetColour(ink);
      if (p >= nextAbove) {
        for (int q = nextAbove; q <= p; q += 2) ledger(q, c.widenAbove);
        nextAbove = (p & ~1) + 2;
      }
      if (p <= nextBelow) {
        for (int q = nextBelow; q >= p; q -= 2) ledger(q, c.widenBelow);
        nextBelow = ((p + 1) & ~1) - 2;
      }
    }

    R::SetColour(headColour);
    double headLeft = headX - 4;
    const double headRight = drawHeadSymbol(c, p, y, headX, headColour, &headLeft);

    const int kind = c.tab ? 0 : accidental(c.heads[i]);
    if (kind != 0) {
      const int o = accidentalOffset(c.heads, c.n, i, c.stemDown, displaced);
      const int ax = static_cast<int>(c.left - R::ScaleAppoggToStaff(9.0) - R::ScaleAppoggToStaff(double(o)));
      SSpriteOp(kAccidentalNames[kind], ax, -y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    }

    if (c.dots > 0 && showDots) {
      double r = c.tab ? headX - (w / 2 - 2) : c.stemDown ? headX + 2 : headX - (w / 2 + 2);
      if (c.seconds) r = c.stemDown ? c.x + w / 2 - 1 : c.x + w / 2 + w - 1;
      const int e = c.value == kWhole ? 2 : c.value == kBreve ? 4 : 0;
      const int t = c.tab ? (p >= 10 ? 10 : 5) - 7 : 0;
      const int dotY = c.base + static_cast<int>(((lines & ~1) - (p & ~1) + 15) * h);
      for (int k = 0; k < c.dots; ++k) {
        const int dx = static_cast<int>(r + 1 + R::ScaleAppoggToStaff(e) + t + R::ScaleAppogg(int(1.5 * g)) +
                                        k * (static_cast<int>(h) + 1));
        SSpriteOp("dot", dx, -dotY, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
      }
    }

    if (c.single) ednotexs[p] = static_cast<int>(headX) - 2;
    c.top = std::min(c.top, y);
    c.bottom = std::max(c.bottom, y + g);
    c.leftExtent = std::min(c.leftExtent, headLeft);
    c.rightExtent = std::max(c.rightExtent, headRight);
    R::SetColour(c.afterHead);
  }
}

// The stem, flags or beam and the marks (stems.cpp); grows the chord's
// extent over them.
void drawStemAndMarks(PageWalkState& state, Chord& c) {
  // y of the lowest and highest head (downward, so the largest and least).
  int lowY = c.base + static_cast<int>((c.lines - c.lo + 15) * c.h);
  int highY = c.base + static_cast<int>((c.lines - c.hi + 15) * c.h);
  if (c.tab) {
    lowY = c.bottom - c.g;
    highY = c.top;
  }

  ChordMeasures m;
  m.record = c.rec;
  m.channel = c.channel;
  m.value = c.value;
  m.voice = c.voice;
  m.stemDown = c.stemDown;
  m.beamed = c.beamed;
  m.groupStart = c.groupStart;
  m.noTime = c.noTime;
  m.grace = c.grace;
  m.tab = c.tab;
  m.hideRhythm = c.hideRhythm;
  // The same-time context of the chord: its own same-time flag, or that of
  // the next note or rest of the stave.
  m.sameTimeContext = IsMultiVoicedNote(manuscriptArea[c.channel], &state.endPos[c.channel], c.offset);
  m.lines = c.lines;
  m.g = c.g;
  m.h = c.h;
  m.spacing = c.s;
  m.w = c.w;
  m.base = c.base;
  m.cx = c.cx;
  m.stemX = c.stemX;
  m.lowY = lowY;
  m.highY = highY;
  m.top = c.top;
  m.bottom = c.bottom;
  m.colour = c.afterHead;
  drawChordStemAndMarks(state, m);
  c.top = m.top;
  c.bottom = m.bottom;
}

// The chord's box in the drawn-object index, the walk's place after it and
// what a following same-time chord needs; returns the box's x range.
std::pair<int, int> finishChord(PageWalkState& state, const Chord& c) {
  int x1 = 0, x2 = 0;
  if (c.stemDown || c.tab) {
    x1 = static_cast<int>(c.leftExtent) + 1;
    x2 = static_cast<int>(c.rightExtent) + 1;
  } else {
    x1 = static_cast<int>(c.leftExtent - (c.w / 2 + 2));
    x2 = static_cast<int>(c.rightExtent - (c.w / 2 + 2));
  }
  x2 += static_cast<int>((c.h + 2) * c.dots);
  CScoreRenderer::UpdateDrawnData(x1, x2, static_cast<int>(c.top - c.h), static_cast<int>(c.bottom - c.h), ndstaves,
                                  c.channel, c.offset);

  state.lastChordX = c.x;
  state.walkX = c.x + static_cast<int>((c.h + 1) * c.dots) + 3 * c.g + (c.movedLeft ? kStemUpShiftBack : 0);
  state.startPos[c.channel] = c.offset + c.length;
  state.lastChordLowStep = c.lo;
  state.lastChordHighStep = c.hi;
  state.lastChordLowReach = c.lo - (c.stemDown ? c.g : 0);
  state.lastChordHighReach = c.hi + (c.stemDown ? 0 : c.g);
  return {x1, x2};
}

}  // namespace

void drawChordRecord(PageWalkState& state, int channel) {
  if (channel < 0 || channel >= kWalkChannels || channel >= kPageTableColumns) return;
  const int32_t length = recordLength(state, channel);
  if (length < kNoteHeader) {
    // A record cut short by the channel's end: the channel's walk stops.
    state.startPos[channel] = state.endPos[channel];
    return;
  }
  const int32_t offset = state.startPos[channel];
  if (state.skipSymbols || !state.drawThisStave) {
    skipdrawndata();
    ++state.scanOrdinal;
    state.startPos[channel] = offset + length;
    return;
  }
  Chord c = readChord(state, channel, offset, length);
  placeChord(state, c);
  // The pending groups the chord advances, starts or completes.
  const int duration = chordDuration(c);
  advancePendingGroupsAtChord(state, channel, offset, c.x, c.base);

  if (c.n == 0) {
    CScoreRenderer::UpdateDrawnData(c.x, c.x + kEmptyChordWidth, c.base + c.g, c.base + 3 * c.g, ndstaves, channel,
                                    offset);
    state.lastChordX = c.x;
    state.walkX = c.x + kEmptyChordWidth;
    state.lastChordLowStep = 31;
    state.lastChordHighStep = 0;
    state.startPos[channel] = offset + length;
    R::SetAppoggiatura(false);
    return;
  }

  layOutHeadColumn(c);
  endBrokenBeamGroup(state, c);
  drawHeads(state, c);
  drawStemAndMarks(state, c);
  R::SetAppoggiatura(false);

  const auto [x1, x2] = finishChord(state, c);
  if (state.pendingFingering >= 0) drawFingering(state, channel, c.base, x1, x2);
  // The chord counts into its voice's open tuplet, which is drawn once full.
  countIntoTuplet(state, channel, c.voice, duration, x1, x2, -1, true);
  R::SetColour(state.ink);
}
