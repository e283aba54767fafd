// The page walk's barline, clef, key signature and time signature records
// (record_drawers.h): each is drawn with the music font at the walk's x on
// the current stave, gets its place in the drawn-object index, moves the
// walk's x on and leaves in the walk state what later records depend on:
// the clef in force (key signature positions), the key signature drawn last
// on the channel (cancellations) and the time signature in force. Barlines
// are built by drawBarline (barline_clef_helpers.h); a barline also draws
// the line of an ending bracket above the bar it closes.
#include "score/render/staff_signs.h"

#include "score/render/beams.h"
#include "score/render/group_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "score/doc/page_management.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/barline_clef_helpers.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "score/render/walk_records.h"

const int8_t g_KeySigSharpPos[kKeySigSharpRows][kKeySigSigns] = {
    {7, 4, 8, 5, 9, 6, 10}, {9, 6, 10, 7, 4, 8, 5}, {4, 8, 5, 9, 6, 10, 7}, {6, 3, 7, 4, 8, 5, 9},
    {8, 5, 9, 6, 3, 7, 4},  {3, 7, 4, 8, 5, 9, 6},  {5, 9, 6, 10, 7, 4, 8}, {7, 4, 8, 5, 2, 6, 3},
};
const int8_t g_KeySigFlatPos[kKeySigFlatRows][kKeySigSigns] = {
    {3, 6, 2, 5, 8, 4, 7}, {5, 8, 4, 7, 3, 6, 2}, {7, 10, 6, 9, 5, 8, 4}, {9, 5, 8, 4, 7, 3, 6}, {4, 7, 3, 6, 2, 5, 1},
    {6, 9, 5, 8, 4, 7, 3}, {8, 4, 7, 3, 6, 2, 5}, {3, 6, 2, 5, 1, 4, 0},  {0, 0, 0, 0, 0, 0, 0},
};

namespace {

using R = CScoreRenderer;

constexpr int kTrebleClef = 1;
constexpr int kLastDrawnClef = kClefPercussion;
constexpr int kTabClefSmall = 8;  // "tabs"
constexpr int kTabClefLarge = 9;  // "tab"
constexpr int kClefAdvance = 28;  // document units after a clef, and after a time signature
constexpr int kKeySignAdvance = 7;
constexpr int kAfterKeySignature = 10;
constexpr int kGuideColour = 11;
constexpr int kNoTimeSignatureX = -100;  // x of the box of a void time signature
// The sign of a time signature that is not printed: bserif10 text, its
// baseline this far above the top line, about this wide per character and
// this high (document units).
constexpr int kSignpostStyle = 1, kSignpostGap = 3, kSignpostCharWidth = 6, kSignpostHeight = 10;

bool performanceMode() { return ScoreRender_Calls().PerformanceMode(); }

bool drawnInThisPass(const PageWalkState& s) { return s.drawThisStave && !s.skipSymbols; }

bool tabRhythmHidden(int channel) {
  return channel >= 0 && channel < kPageTableColumns && TabStave[channel] != 0 && !g_PrintGuitarTabRhythm;
}

// A clef placed well into the stave is a clef change, drawn at grace size;
// one right after a system-start barline is the stave's own clef.
bool clefIsChange(PageWalkState& s, int x) {
  if (s.lastBarlineType == 9) {
    s.lastBarlineType = 0;
    return false;
  }
  return x - s.staveLeftX > 6 * s.lineGap;
}

// The key signature rows of a clef code: clefs without a row of their own
// use the treble clef's.
const int8_t* sharpRow(int clef) { return g_KeySigSharpPos[clef >= 0 && clef < kKeySigSharpRows ? clef : kTrebleClef]; }
const int8_t* flatRow(int clef) { return g_KeySigFlatPos[clef >= 0 && clef < kKeySigFlatRows ? clef : kTrebleClef]; }

}  // namespace

void drawBarlineRecord(PageWalkState& s, int channel) {
  WalkRecord r;
  if (!walkRecordAt(s, channel, &r)) return;
  const bool systemEnd = isEndOfSegmentRecord(r.at);
  // At a system end the beams still stored for the eight voices are drawn
  // (grey on a tablature stave whose rhythm is not printed; not at all on
  // paper or in performance mode there).
  if (systemEnd && s.beams && s.drawThisStave && !s.skipSymbols &&
      !(tabRhythmHidden(channel) && (s.printing || performanceMode()))) {
    const SymbolMap inkMap(s.inkTrans), greyMap(s.greyTrans);
    const uint8_t* map = inkMap.get();
    const int beamInk = ndstaves == currStave ? 7 : s.defaultInk;
    const int colour = SetHiddenGuitarColour(channel, 3, beamInk, greyMap.get(), inkMap.get(), &map);
    for (int v = 0; v < kBeamVoices; ++v)
      drawlastbeams(s.beams->store[v], s.beams->deferred[v], map, colour, s.originX, s.originY);
    R::SetColour(s.ink);
  }
  // The tuplet brackets still open are drawn at every barline and marker.
  drawOpenTupletsAtBarline(s, channel);
  const double x0 = s.prevBarlineX;
  if (isMarkerRecord(r.at)) {
    // The structural markers draw nothing (the system-end marker's work is
    // the walk's: it ends the segment); like every record they take their
    // place in the drawn-object index. The score-end marker alone takes no
    // object box: a page's boxes are then the same whether it is the
    // score's last page or not, so adding or deleting a later page never
    // moves them onto the wrong records.
    if (static_cast<uint8_t>(r.at[0]) == kEndOfScore)
      skipdrawndata();
    else
      passOverWalkRecord(s);
    stepPastWalkRecord(s, channel, r);
    return;
  }
  const int staveHeight = walkStaveHeight(s, channel);
  const SymbolMap inkMap(s.inkTrans);
  BarlineStave stave;
  stave.channel = manuscriptArea[channel];
  stave.pos = r.pos;
  stave.stave = channel;
  stave.row = ndstaves;
  stave.staveLeftX = s.staveLeftX;
  stave.staveLength = s.staveLength;
  stave.staveTopY = s.staveTopY;
  stave.lineSpacing = stave.lineSpacing2 = s.lineSpacing;
  stave.systemNumber = s.systemNumber;
  stave.drawThisStave = s.drawThisStave;
  stave.printing = s.printing;
  stave.furnitureDrawn = s.furnitureDrawn;
  stave.ink = s.ink;
  stave.inkTrans = inkMap.get();
  stave.background = s.background;
  stave.brackets = s.brackets;
  const double x = drawBarline(stave, {&s.walkX, &s.lastObjectX, &s.prevBarlineX, &s.barlineNumber, &s.scanOrdinal,
                                       &s.lastBarlineType});
  R::RememberBarlinePosition(x, s.staveTopY + staveHeight);
  if (s.voltaBarsLeft >= 1 && channel == s.voltaStave) {
    // The line of an ending bracket over the bar just closed; one that
    // continues from the stave's start begins after the clef.
    const int x1 = static_cast<int>(x0 == s.staveLeftX ? x0 + 4 * s.lineGap : x0);
    const int x2 = static_cast<int>(s.prevBarlineX);
    const int y = static_cast<int>(s.staveTopY + staveHeight / 2.0 - s.voltaYOffset * mm0_5topix);
    R::SetColour(s.voltaInk);
    SLineA(x1, -y, x2, -y, PRINTED_LINE_THICKNESS);
    R::SetColour(s.ink);
    --s.voltaBarsLeft;
  }
  stepPastWalkRecord(s, channel, r);
}

void drawClefRecord(PageWalkState& s, int channel) {
  WalkRecord r;
  if (!walkRecordAt(s, channel, &r)) return;
  stepPastWalkRecord(s, channel, r);
  const int code = clefRecordType(r.at);
  s.clefCode = code;
  if (!drawnInThisPass(s) || code > kLastDrawnClef) {
    passOverWalkRecord(s);
    return;
  }
  updatexpos(&s.scanOrdinal, &s.walkX, r.at, ndstaves);
  const int x = s.walkX;
  s.lastObjectX = x;
  const bool grace = clefIsChange(s, x);
  if (grace) R::SetAppoggiatura(true);

  const int gap = s.lineGap;
  const int lines = walkStaveLines(channel);
  const int staveHeight = walkStaveHeight(s, channel);
  const SymbolMap inkMap(s.inkTrans);
  const char* symbol = nullptr;
  double ax = 0, ay = 0, bx = 0, by = 0;
  int line = 0, shift = 0;
  GetClefDefinition(&symbol, &ax, &ay, &bx, &by, &line, &shift, code, x, -s.staveTopY, -s.staveTopY - 4 * gap, gap,
                    grace);
  ay += gap * shift;
  by += gap * shift;
  if (code < kTabClefSmall) {
    R::DrawSprite(symbol, x, -s.staveTopY - (line - shift - 1) * gap, kPlotAction, inkMap.get(), false,
                  MUSICFONT_POINTSIZE_AUTO);
    int up = 0, down = 0;
    drawClefShift(clefRecordOctaveMark(r.at), ax, ay, bx, by, &up, &down, inkMap.get(), grace);
    CScoreRenderer::UpdateDrawnData(x, x + (grace ? 14 : 21), static_cast<int>(-up - ay), static_cast<int>(down - by), ndstaves,
                    channel, r.pos);
  } else if (code == kTabClefSmall || code == kTabClefLarge) {
    const bool small = code == kTabClefSmall;
    R::DrawSprite(small ? "tabs" : "tab", x, -staveHeight - s.staveTopY, kPlotAction, inkMap.get(), false,
                  MUSICFONT_POINTSIZE_AUTO);
    const int width = small ? (grace ? 5 : 8) : (grace ? 8 : 12);
    const int tabSpacing = static_cast<int>(1.5 * gap + 0.5);
    CScoreRenderer::UpdateDrawnData(x, x + R::ScaleToStaff(width), s.staveTopY, s.staveTopY + (lines - 1) * tabSpacing, ndstaves,
                    channel, r.pos);
  } else {
    // The percussion clef: two filled bars across the middle of the stave.
    const int m = lines < 4 ? lines - 1 : lines / 2;
    const int y = gap - s.staveTopY - m * s.lineSpacing;
    const int w = static_cast<int>(4.0 * gap / 7);
    SRectangleFill(x, y, w, -2 * gap);
    SRectangleFill(static_cast<int>(x + 7.0 * gap / 8), y, w, -2 * gap);
    const int middle = s.staveTopY + m * s.lineSpacing;
    CScoreRenderer::UpdateDrawnData(x, x + R::ScaleToStaff(grace ? 5 : 8), middle - 2 * gap, middle + 2 * gap, ndstaves, channel,
                    r.pos);
  }
  if (grace) R::SetAppoggiatura(false);
  s.walkX += kClefAdvance;
}

void drawKeyRecord(PageWalkState& s, int channel) {
  WalkRecord r;
  if (!walkRecordAt(s, channel, &r)) return;
  stepPastWalkRecord(s, channel, r);
  const bool hidden = keyRecordHidden(r.at);
  const bool sharps = keyRecordSharps(r.at);
  const int count = keyRecordCount(r.at);
  const bool known = channel >= 0 && channel < kWalkChannels;
  auto remember = [&] {
    if (count >= 1 && known) {
      s.keyCount[channel] = count;
      s.keySharps[channel] = sharps;
    }
  };
  if (!drawnInThisPass(s)) {
    passOverWalkRecord(s);
    remember();
    return;
  }
  updatexpos(&s.scanOrdinal, &s.walkX, r.at, ndstaves);
  s.lastObjectX = s.walkX;
  const int boxTop = s.staveTopY - 2 * s.lineGap, boxBottom = s.staveTopY + 6 * s.lineGap;
  if (hidden) {
    CScoreRenderer::UpdateDrawnData(s.walkX - 2, s.walkX + 2, boxTop, boxBottom, ndstaves, channel, r.pos);
    remember();
    return;
  }

  const int refLine = s.staveTopY + static_cast<int>(9 * s.halfGap);
  int x = s.walkX;
  auto signs = [&](const char* name, const int8_t* row, int n, const uint8_t* map, bool drawn) {
    for (int i = 0; i < n; ++i) {
      if (drawn)
        R::DrawSprite(name, x, static_cast<int>(row[i] * s.halfGap) - refLine, kPlotAction, map, false,
                      MUSICFONT_POINTSIZE_AUTO);
      x += kKeySignAdvance;
    }
  };
  const int clef = s.clefCode;
  if (count == 0) {
    const int previous = known ? s.keyCount[channel] : -1;
    if (previous < 0) {
      // No key signature on this channel yet: seven grey naturals stand in
      // on screen; on paper and in performance mode only their room is kept.
      const bool shown = !s.printing && !performanceMode();
      const SymbolMap grey(s.greyTrans);
      if (shown) R::SetColour(s.selectionInk);
      signs("natural", flatRow(clef), kKeySigSigns, grey.get(), shown);
      if (shown) R::SetColour(s.ink);
    } else {
      const SymbolMap inkMap(s.inkTrans);
      const int8_t* row = s.keySharps[channel] ? sharpRow(clef) : flatRow(clef);
      signs("natural", row, std::min(previous, kKeySigSigns), inkMap.get(), true);
    }
  } else {
    const SymbolMap inkMap(s.inkTrans);
    signs(sharps ? "sharp" : "flat", sharps ? sharpRow(clef) : flatRow(clef), count, inkMap.get(), true);
  }
  CScoreRenderer::UpdateDrawnData(s.lastObjectX, x, boxTop, boxBottom, ndstaves, channel, r.pos);
  s.walkX = x + kAfterKeySignature;
  remember();
}

namespace {

// A time signature that is not printed (a pickup bar's, and the one that
// follows it) takes no room on the stave: score generation places it over
// the first notes of its bar. On screen it shows as a small grey sign
// above the stave's top line, where it can be seen and picked without
// covering the notes; in performance mode only its index entry is kept.
void drawTimeSignpost(PageWalkState& s, int channel, int32_t pos, int numerator, int code) {
  char text[16];
  std::snprintf(text, sizeof text, "%d/%d", numerator, 1 << (7 - code));
  char16_t text16[16] = {};
  for (int i = 0; text[i] && i < 15; ++i) text16[i] = static_cast<char16_t>(text[i]);
  const int baseline = s.staveTopY - kSignpostGap;
  const int right = s.walkX + kSignpostCharWidth * static_cast<int>(std::strlen(text));
  if (!performanceMode()) {
    const int colour = s.ink == HCol1 ? HCol1 : s.selectionInk;
    SText(s.walkX, -baseline, text16, colour, kSignpostStyle, kPageText, -1);
    R::SetColour(s.ink);
  }
  CScoreRenderer::UpdateDrawnData(s.walkX, right, baseline - kSignpostHeight, baseline, ndstaves, channel, pos);
}

}  // namespace

void drawTimeRecord(PageWalkState& s, int channel) {
  WalkRecord r;
  if (!walkRecordAt(s, channel, &r)) return;
  stepPastWalkRecord(s, channel, r);
  const int numerator = timeRecordNumerator(r.at);
  const int code = timeRecordDenominatorCode(r.at);
  const bool screenOnly = timeRecordNotPrinted(r.at), plus = timeRecordPlus(r.at), symbolForm = timeRecordSymbol(r.at),
             guide = timeRecordMarked(r.at), isVoid = timeRecordHidden(r.at);
  if (!isVoid) {
    s.timeNumerator = numerator;
    s.timeDenominatorCode = code;
    s.timePlus = plus;
    s.timeSymbol = symbolForm;
  }
  if (!drawnInThisPass(s) || (screenOnly && s.printing)) {
    passOverWalkRecord(s);
    return;
  }
  const int staveHeight = walkStaveHeight(s, channel);
  const int middle = s.staveTopY + staveHeight / 2;
  const int span = std::max(4 * s.lineGap, staveHeight);
  const int boxTop = middle - span / 2, boxBottom = middle + span / 2;
  if (isVoid) {
    ++s.scanOrdinal;
    CScoreRenderer::UpdateDrawnData(kNoTimeSignatureX, kNoTimeSignatureX, boxTop, boxBottom, ndstaves, channel, r.pos);
    return;
  }
  updatexpos(&s.scanOrdinal, &s.walkX, r.at, ndstaves);
  const int x0 = s.walkX;
  s.lastObjectX = x0;
  if (screenOnly) {
    drawTimeSignpost(s, channel, r.pos, numerator, code);
    return;
  }

  const bool perf = performanceMode();
  const SymbolMap inkMap(s.inkTrans), greyMap(s.greyTrans), guideMap(s.guideTrans);
  const uint8_t* map = inkMap.get();
  const bool marked = !s.printing && !perf && s.ink != HCol1;
  if (marked && screenOnly) {
    R::SetColour(s.selectionInk);
    map = greyMap.get();
  } else if (marked && guide) {
    R::SetColour(kGuideColour);
    map = guideMap.get();
  } else {
    SetHiddenGuitarColour(channel, s.selectionInk, s.ink, greyMap.get(), inkMap.get(), &map);
  }
  const bool drawn = !(tabRhythmHidden(channel) && (s.printing || perf)) && !(screenOnly && perf);
  const int y = -middle;
  int endX = 0;
  if (symbolForm) {
    const char* symbol = numerator == 2 ? "24" : numerator == 4 ? "44" : nullptr;
    if (drawn && symbol) R::DrawSprite(symbol, s.walkX, y, kPlotAction, map, false, MUSICFONT_POINTSIZE_AUTO);
    endX = x0 + 11;
  } else {
    const int denominator = 1 << (7 - code);
    const int numeratorDigits = numerator < 10 ? 1 : 2;
    const int denominatorDigits = denominator <= 9 ? 1 : denominator < 100 ? 2 : 3;
    const int numeratorShift = R::ScaleToStaff(5 * std::max(0, denominatorDigits - numeratorDigits));
    const int denominatorShift = R::ScaleToStaff(5 * std::max(0, numeratorDigits - denominatorDigits));
    if (drawn) {
      printTimeSig(s.walkX + numeratorShift, y, numerator, map);
      printTimeSig(s.walkX + denominatorShift, y - 2 * s.lineGap, denominator, map);
    }
    if (numerator >= 10 || denominator >= 10) s.walkX += 10;
    if (denominator >= 100) s.walkX += 10;
    endX = s.walkX + 9;
  }
  if (plus) {
    s.walkX += 13;
    if (drawn)
      SSpriteOp("ts+", s.walkX, -1 - 2 * s.lineSpacing - s.staveTopY, kPlotAction, map, false,
                MUSICFONT_POINTSIZE_AUTO);
    endX = s.walkX + 9;
    s.walkX -= 9;
  }
  CScoreRenderer::UpdateDrawnData(x0, endX, boxTop, boxBottom, ndstaves, channel, r.pos);
  s.walkX += kClefAdvance;
}
