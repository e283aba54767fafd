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

#include "score/doc/page_state.h"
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
constexpr int kNoteHeader = 5;        // bytes before the heads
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

int step(uint8_t head) { return head & 31; }
int accidental(uint8_t head) { return head >> 5; }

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
    STextPrint(x1 + 2, -y, text, state.fingeringInk, kFingeringStyle, false, false, false, true, false, true);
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

void drawChordRecord(PageWalkState& state, int channel) {
  if (channel < 0 || channel >= kWalkChannels || channel >= kPageTableColumns) return;
  const int32_t length = recordLength(state, channel);
  if (length < kNoteHeader) {
    // A record cut short by the channel's end: the channel's walk stops.
    state.startPos[channel] = state.endPos[channel];
    return;
  }
  const int32_t offset = state.startPos[channel];
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(manuscriptArea[channel] + offset);
  const int n = std::min<int>({rec[0] >> 3, kMaxHeads, length - kNoteHeader});
  if (state.skipSymbols || !state.drawThisStave) {
    skipdrawndata();
    ++state.scanOrdinal;
    state.startPos[channel] = offset + length;
    return;
  }
  const uint8_t* heads = rec + kNoteHeader;
  const int value = (rec[1] >> 2) & 15;
  const int dots = rec[1] >> 6;
  const int cross = (rec[2] >> 3) & 3;
  const bool grace = (rec[3] & 0x80) != 0;
  const int shape = rec[4] & 3;
  const bool noTime = (rec[4] & 4) != 0;
  const int voice = (rec[4] >> 3) & 3;
  const bool stemDown = (rec[4] & 0x20) != 0 && value < kWhole;
  const bool beamed = value < 5 && (rec[4] & 0x40) != 0;
  const bool groupStart = (rec[4] & 0x80) != 0;
  const bool tab = TabStave[channel] != 0;
  const bool hideRhythm = tab && !g_PrintGuitarTabRhythm;
  const int lines = StaveNumLines[channel] > 0 ? StaveNumLines[channel] : 5;
  const int g = state.lineGap;
  const double h = state.halfGap;
  const int s = state.lineSpacing;
  IScoreRenderCalls& calls = ScoreRender_Calls();
  const bool single = ndrawndata == calls.SelectedObject();
  int x = state.walkX;

  bool anyAccidental = false;
  for (int i = 0; i < n && !tab; ++i) anyAccidental = anyAccidental || accidental(heads[i]) != 0;
  if (anyAccidental) x += kAccidentalRoom;

  // Base y: the top line of the stave the chord is drawn on.
  int base = state.staveTopY;
  auto staveHeight = [&](int c) {
    const int l = c >= 0 && c < kPageTableColumns && StaveNumLines[c] > 0 ? StaveNumLines[c] : 5;
    return (l - 1) * (l < 4 ? 2 : 1) * s;
  };
  if (cross == 1 && ndstaves >= 1 && ndstaves <= kDrawnStaveRows && channel >= 2)
    base = dstavey[ndstaves - 1] - staveHeight(channel - 1) / 2;
  else if (cross == 2 && ndstaves >= 0 && ndstaves < pagenstaves - 1 && ndstaves + 1 < kDrawnStaveRows &&
           channel < openScan.numStaves - 1 && channel + 1 < kPageTableColumns)
    base = dstavey[ndstaves + 1] - staveHeight(channel + 1) / 2;
  if (grace) R::SetAppoggiatura(true);
  const double w = R::ScaleAppoggToStaff(8.0);

  int lo = 31, hi = 0;
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, step(heads[i]));
    hi = std::max(hi, step(heads[i]));
  }

  bool movedLeft = false;
  if (rec[1] & 1) {
    x = state.lastChordX;
    if (state.lastChordHighStep + 1 >= lo && hi >= state.lastChordLowStep - 1) {
      if (stemDown) {
        x += kStemDownShift;
      } else {
        x -= kStemUpShift;
        movedLeft = true;
      }
    }
  }
  updatexpos(&state.scanOrdinal, &x, reinterpret_cast<const char*>(rec), ndstaves);
  state.anchorX = state.lastObjectX = x;

  const int colour = chordColour(state, voice, single);
  // A voice or highlight colour replaces every ink of the chord, its grey
  // and guide parts included, as a highlighted record's maps do.
  if (colour != state.ink)
    for (int i = 3; i < kTransEntries; ++i) state.inkTrans[i] = state.greyTrans[i] = state.guideTrans[i] = colour;

  // The chord's duration in beat units (none for a chord that takes no
  // time), and the pending groups it advances, starts or completes.
  int duration = 0;
  if (!noTime) {
    const int whole = 8 << std::clamp(value, 0, 8);
    duration = whole;
    for (int k = 1; k <= dots; ++k) duration += whole >> k;
  }
  advancePendingGroupsAtChord(state, channel, offset, x, base);

  if (n == 0) {
    CScoreRenderer::UpdateDrawnData(x, x + kEmptyChordWidth, base + g, base + 3 * g, ndstaves, channel, offset);
    state.lastChordX = x;
    state.walkX = x + kEmptyChordWidth;
    state.lastChordLowStep = 31;
    state.lastChordHighStep = 0;
    state.startPos[channel] = offset + length;
    R::SetAppoggiatura(false);
    return;
  }

  // The head column and the stem.
  double cx = x + (tab ? 6 : 5);
  double stemX = 0, shift = 0;
  if (tab) {
    stemX = cx - w / 2;
    shift = w;
  } else if (stemDown) {
    stemX = cx - w / 2;
    shift = -w;
  } else {
    stemX = cx + w / 2;
    shift = w;
  }

  // A chord that does not continue its voice's beam group ends it.
  const int slot = voice + (noTime ? 4 : 0);
  if (state.beams) {
    BeamStore& store = state.beams->store[slot];
    const bool wasEmpty = store.count <= 0;
    if (!wasEmpty && value < kWhole && (!beamed || groupStart)) {
      const int beamColour = hideRhythm ? kGrey : staveInk(state);
      R::SetColour(beamColour);
      if (!hideRhythm || (!R::IsPrinting() && !calls.PerformanceMode()))
        drawlastbeams(store, state.beams->deferred[slot], nullptr, beamColour, state.originX, state.originY);
    }
    if (beamed && (groupStart || wasEmpty)) {
      store.count = 0;
      state.beams->deferred[slot].count = 0;
    }
  }

  // Seconds: adjacent heads on one side and the other of the stem.
  bool seconds = false;
  double widenAbove = 0, widenBelow = 0;
  for (int i = 0; i < n && !tab; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (std::abs(step(heads[i]) - step(heads[j])) > 1) continue;
      seconds = true;
      if (lines == 5 && std::min(step(heads[i]), step(heads[j])) >= 22) widenAbove = shift;
      if (lines == 5 && std::max(step(heads[i]), step(heads[j])) <= 10) widenBelow = shift;
    }
  if (stemDown && seconds) {
    x += static_cast<int>(w);
    cx += w;
    stemX += w;
  }
  const double left = cx - w / 2;

  bool displaced[kMaxHeads];
  findDisplaced(heads, n, stemDown && !tab, displaced);
  const int ink = staveInk(state);
  const int afterHead = hideRhythm ? kGrey : ink;
  int nextAbove = lines + 17, nextBelow = 15 - lines;
  int top = 1 << 20, bottom = -(1 << 20);
  double leftExtent = 1e9, rightExtent = -1e9;
  const bool showDots = !hideRhythm || (!R::IsPrinting() && !calls.PerformanceMode());
  if (single) {
    const int e = value == kWhole ? 3 : value == kBreve ? 5 : 0;
    ednotex = x - 2;
    edledgerx1 = x - 3;
    edledgerx2 = x + g + 2 + e;
    for (int p = 0; p < kChordSteps; ++p) ednoteys[p] = base + g + static_cast<int>((20 - p) * h) - 4;
  }

  for (int i = 0; i < n; ++i) {
    const int p = step(heads[i]);
    const int y = tab ? base + accidental(heads[i]) * s : base + static_cast<int>((lines - p + 15) * h);
    const double headX = stemX + (displaced[i] ? shift : 0);
    int headColour = colour;
    if (state.highlighted || (single && calls.ChordNoteSelected(i)))
      headColour = HCol1 + voice;
    else if (ViewShowChannels() && !calls.PerformanceMode() && state.ink >= kScoreInk && !single)
      headColour = VCol1 + voice;

    if (!tab && lines >= 5) {
      const auto ledger = [&](int q, double widen) {
        double x0 = left - R::ScaleAppoggToStaff(2.0);
        double len = w + R::ScaleAppoggToStaff(4.0) + R::GetOneDeviceUnit();
        if (widen < 0) x0 += widen;
        len += std::fabs(widen);
        SLine(x0, -(base + static_cast<int>((lines - q + 15) * h)), len, 0, kLedgerThickness);
      };
      R::SetColour(ink);
      if (p >= nextAbove) {
        for (int q = nextAbove; q <= p; q += 2) ledger(q, widenAbove);
        nextAbove = (p & ~1) + 2;
      }
      if (p <= nextBelow) {
        for (int q = nextBelow; q >= p; q -= 2) ledger(q, widenBelow);
        nextBelow = ((p + 1) & ~1) - 2;
      }
    }

    R::SetColour(headColour);
    double headLeft = headX - 4, headRight = headX + 8;
    if (tab) {
      const int number = p;
      const char16_t fret[3] = {static_cast<char16_t>(number >= 10 ? u'0' + number / 10 : u'0' + number),
                                static_cast<char16_t>(number >= 10 ? u'0' + number % 10 : 0), 0};
      const int width = number >= 10 ? 10 : 5;  // digits of the tablature font, document units
      if (shape == 1) {
        SSpriteOp("xhead", headX, -y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
        headRight = headX + 4;
      } else if (!BlankDraw) {
        R::SetColour(kBackgroundColour);
        SRectangleFill(static_cast<int>(headX), -(y + 3), width, 7);
        STextPrint(headX, -(y + 3), fret, headColour, kTabFontStyle, false, false, false, true, false, true);
        headRight = headX + width;
      }
    } else if (shape == 0 && (value == kBreve || value == kWhole)) {
      SSpriteOp(value == kBreve ? "bhead" : "sbhead", headX - w - 0.3, -y, kPlotAction, nullptr, false,
                MUSICFONT_POINTSIZE_AUTO);
      headLeft = headX - 2;
      headRight = headX + (value == kBreve ? 11 : 10);
    } else if (shape <= 1) {
      const char* name = shape == 1 ? "xhead" : value == kHalf ? "mhead" : "chead";
      SSpriteOp(name, headX, -y, kPlotAction, nullptr, !stemDown, MUSICFONT_POINTSIZE_AUTO);
    }

    const int kind = tab ? 0 : accidental(heads[i]);
    if (kind != 0) {
      const int o = accidentalOffset(heads, n, i, stemDown, displaced);
      const int ax = static_cast<int>(left - R::ScaleAppoggToStaff(9.0) - R::ScaleAppoggToStaff(double(o)));
      SSpriteOp(kAccidentalNames[kind], ax, -y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    }

    if (dots > 0 && showDots) {
      double r = tab ? headX - (w / 2 - 2) : stemDown ? headX + 2 : headX - (w / 2 + 2);
      if (seconds) r = stemDown ? x + w / 2 - 1 : x + w / 2 + w - 1;
      const int e = value == kWhole ? 2 : value == kBreve ? 4 : 0;
      const int t = tab ? (p >= 10 ? 10 : 5) - 7 : 0;
      const int dotY = base + static_cast<int>(((lines & ~1) - (p & ~1) + 15) * h);
      for (int k = 0; k < dots; ++k) {
        const int dx = static_cast<int>(r + 1 + R::ScaleAppoggToStaff(e) + t + R::ScaleAppogg(int(1.5 * g)) +
                                        k * (static_cast<int>(h) + 1));
        SSpriteOp("dot", dx, -dotY, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
      }
    }

    if (single) ednotexs[p] = static_cast<int>(headX) - 2;
    top = std::min(top, y);
    bottom = std::max(bottom, y + g);
    leftExtent = std::min(leftExtent, headLeft);
    rightExtent = std::max(rightExtent, headRight);
    R::SetColour(afterHead);
  }
  // y of the lowest and highest head (downward, so the largest and least).
  int lowY = base + static_cast<int>((lines - lo + 15) * h);
  int highY = base + static_cast<int>((lines - hi + 15) * h);
  if (tab) {
    lowY = bottom - g;
    highY = top;
  }

  ChordMeasures m;
  m.record = rec;
  m.channel = channel;
  m.value = value;
  m.voice = voice;
  m.stemDown = stemDown;
  m.beamed = beamed;
  m.groupStart = groupStart;
  m.noTime = noTime;
  m.grace = grace;
  m.tab = tab;
  m.hideRhythm = hideRhythm;
  // The same-time context of the chord: its own same-time flag, or that of
  // the next note or rest of the stave.
  m.sameTimeContext = IsMultiVoicedNote(manuscriptArea[channel], &state.endPos[channel], offset);
  m.lines = lines;
  m.g = g;
  m.h = h;
  m.spacing = s;
  m.w = w;
  m.base = base;
  m.cx = cx;
  m.stemX = stemX;
  m.lowY = lowY;
  m.highY = highY;
  m.top = top;
  m.bottom = bottom;
  m.colour = afterHead;
  drawChordStemAndMarks(state, m);
  R::SetAppoggiatura(false);

  int x1 = 0, x2 = 0;
  if (stemDown || tab) {
    x1 = static_cast<int>(leftExtent) + 1;
    x2 = static_cast<int>(rightExtent) + 1;
  } else {
    x1 = static_cast<int>(leftExtent - (w / 2 + 2));
    x2 = static_cast<int>(rightExtent - (w / 2 + 2));
  }
  x2 += static_cast<int>((h + 2) * dots);
  CScoreRenderer::UpdateDrawnData(x1, x2, static_cast<int>(m.top - h), static_cast<int>(m.bottom - h), ndstaves, channel, offset);

  state.lastChordX = x;
  state.walkX = x + static_cast<int>((h + 1) * dots) + 3 * g + (movedLeft ? kStemUpShiftBack : 0);
  state.startPos[channel] = offset + length;
  state.lastChordLowStep = lo;
  state.lastChordHighStep = hi;
  state.lastChordLowReach = lo - (stemDown ? g : 0);
  state.lastChordHighReach = hi + (stemDown ? 0 : g);
  if (state.pendingFingering >= 0) drawFingering(state, channel, base, x1, x2);
  // The chord counts into its voice's open tuplet, which is drawn once full.
  countIntoTuplet(state, channel, voice, duration, x1, x2, -1, true);
  R::SetColour(state.ink);
}
