// The rest case of the page walk (drawRestRecord, record_drawers.h): a
// normal rest of one voice with its dots and fermata, lowered or raised
// when it stands at the same time as a chord of another voice, or a
// multi-bar rest drawn as a bar with its count. The rest gets its entry in
// the drawn-object index, counts into its voice's open tuplet and pending
// groups (group_drawing.h) and moves the walk's x on.
#include <algorithm>
#include <cstdio>

#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/group_drawing.h"
#include "score/render/music_font.h"
#include "score/render/page_walk_state.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "score/render/walk_record.h"

namespace {

using R = CScoreRenderer;

// Text style number of bserif14, in the order start-up claims the score's
// fonts (channelfont is 0).
constexpr int kStyleBserif14 = 18;
constexpr int kGreyInk = 3;
constexpr int kRestReach = 14;  // the step range a rest leaves for a following same-time rest

// The symbol of each rest value code, its width, and the x offset of its
// dots (document units, before scaling to the stave).
struct RestShape {
  const char* symbol;
  int width;
  int dotOffset;
};
constexpr RestShape kRestShapes[8] = {
    {"shdsqrest", 15, -4}, {"hdsqrest", 14, -5}, {"dsqrest", 12, -7}, {"sqrest", 10, -8},
    {"qrest", 8, 0},       {"crest", 7, 0},      {"mrest", 9, 2},     {"sbrest", 9, 4},
};

// The stave the rest stands on (document units, y downward).
struct RestStave {
  int g, s, top, lines, height, middle;
  bool tab;
};
RestStave restStave(const PageWalkState& state, int channel) {
  RestStave st{};
  st.g = state.lineGap;
  st.s = state.lineSpacing;
  st.top = state.staveTopY;
  st.lines = (channel >= 0 && channel < kPageTableColumns && StaveNumLines[channel] > 0) ? StaveNumLines[channel] : 5;
  st.tab = channel >= 0 && channel < kPageTableColumns && TabStave[channel] != 0;
  st.height = (st.lines - 1) * (st.lines < 4 ? 2 : 1) * st.s;
  st.middle = st.top + st.height / 2;
  return st;
}

// The rest's colour: a hidden rest grey (or the highlight when selected),
// others as a chord of the voice, grey on a tablature stave whose rhythm is
// not printed.
int restColour(const PageWalkState& state, const RestStave& st, int voice, bool hidden) {
  if (hidden) return state.highlighted ? HLightCol : kGreyInk;
  IScoreRenderCalls& calls = ScoreRender_Calls();
  int colour = state.ink;
  if (ViewShowChannels() && !calls.PerformanceMode() && state.ink >= kScoreInk &&
      calls.SelectedObject() != ndrawndata)
    colour = VCol1 + voice;
  else if (state.ink >= 8)
    colour = HCol1 + voice;
  if (st.tab && !g_PrintGuitarTabRhythm) colour = kGreyInk;
  return colour;
}

// Rhythm marks of a tablature stave are drawn when its rhythm is printed,
// or on screen outside performance mode.
bool marksShown(const PageWalkState& state, const RestStave& st) {
  const bool printing = state.printing || R::IsPrinting();
  return !st.tab || g_PrintGuitarTabRhythm || (!printing && !ScoreRender_Calls().PerformanceMode());
}

void drawNormalRest(PageWalkState& state, int channel, const uint8_t* r, int32_t at) {
  const RestStave st = restStave(state, channel);
  const RestRecord rest(r);
  const int value = rest.durationCode();
  const bool sameTime = rest.sameTime();
  const int dots = rest.dots();
  const int voice = rest.voice();
  const bool hidden = rest.hidden();
  const int g = st.g, s = st.s;

  // 1. Vertical shift, downward.
  int x = state.walkX;
  int shift = 0;
  if (sameTime) {
    x = state.lastChordX;
    if (!st.tab) {
      if (voice & 1) {
        shift = ((22 - state.lastChordLowReach) / 2) * g;
      } else {
        shift = ((10 - state.lastChordHighReach) / 2) * g;
        if (value <= 1) shift -= 2 * g;
        if (value == 2 || value == 3 || value == 5) shift -= g;
      }
    }
  } else if (voice & 1) {
    shift = 2 * g;
  }

  // 2. Scan alignment.
  updatexpos(&state.scanOrdinal, &x, reinterpret_cast<const char*>(r), ndstaves);
  state.anchorX = state.lastObjectX = state.lastChordX = x;

  // 3. Symbol and extent.
  const RestShape& shape = kRestShapes[value];
  const int centre = st.middle + shift;
  int symbolY = centre, top = 0, bottom = 0;
  switch (value) {
    case 0: top = centre - 2 * s, bottom = centre + 3 * s; break;
    case 1: top = centre - 2 * s, bottom = centre + s * 5 / 2; break;
    case 2: top = centre - 2 * s, bottom = centre + 2 * s; break;
    case 3: top = centre - s, bottom = centre + 2 * s; break;
    case 4: top = centre - s, bottom = centre + s; break;
    case 5: top = centre - s * 3 / 2, bottom = centre + s * 3 / 2; break;
    case 6: {
      const int k = st.lines == 2 ? 2 : st.lines < 4 ? st.lines - 1 : st.lines / 2;
      symbolY = st.top + shift + k * s;
      top = st.lines == 2 ? symbolY : symbolY - s;
      bottom = top + 2 * s;
      break;
    }
    default:
      symbolY = st.lines >= 4 ? st.top + shift + (st.lines / 2) * s - s : st.top + shift;
      top = symbolY;
      bottom = top + 2 * s;
      break;
  }
  const int colour = restColour(state, st, voice, hidden);
  const bool shown = marksShown(state, st);
  R::SetColour(colour);
  if (shown) SSpriteOp(shape.symbol, x, -symbolY, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
  const int left = x;
  int right = x + R::ScaleToStaff(shape.width);
  if (value <= 3) x += 2 * g;

  // 4. Dots, in the space above the rest's middle.
  for (int k = 0; k < dots; ++k) {
    const int dx = x + R::ScaleAppoggToStaff(shape.dotOffset) + static_cast<int>(1.5 * g) +
                   static_cast<int>((g / 2.0 + 1) * k) + 1;
    if (shown) SSpriteOp("dot", dx, -centre + g / 2.0, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    right = std::max(right, dx + 3);
  }

  // 5. Index entry; 6. fermata.
  CScoreRenderer::UpdateDrawnData(left, right, top, bottom, ndstaves, channel, at);
  if (rest.drawsFermata())
    SSpriteOp("fermatau", (left + right) / 2 - 2, 3 - std::min(top, st.top), kPlotAction, nullptr, false,
              MUSICFONT_POINTSIZE_AUTO);
  R::SetColour(state.ink);

  // 7, 8. The voice's tuplet and pending groups.
  const int units = [&] {
    int u = 1 << value;
    for (int k = 1; k <= dots; ++k) u += (1 << value) >> k;
    return u;
  }();
  countIntoTuplet(state, channel, voice, units * 8, left, right, 0, false);
  advancePendingGroupsAtRest(state, channel, voice, units, left, top, bottom);

  // 9. The reach a following same-time rest avoids; 10. advance.
  if (sameTime && g != 0) {
    state.lastChordLowReach = std::min(state.lastChordLowReach, kRestReach - 2 * shift / g);
    state.lastChordHighReach = std::max(state.lastChordHighReach, kRestReach + 2 - 2 * shift / g);
  } else {
    state.lastChordLowReach = state.lastChordHighReach = kRestReach;
  }
  state.walkX = x + 3 * g;
}

void drawMultiBarRest(PageWalkState& state, int channel, const uint8_t* r, int32_t at) {
  const RestStave st = restStave(state, channel);
  const RestRecord rest(r);
  const int count = rest.barCount();
  const int voice = rest.voice();
  const int g = st.g, s = st.s;

  // 1. Place and half-width.
  int x = state.walkX;
  const int before = std::max(x, static_cast<int>(state.prevBarlineX));
  updatexpos(&state.scanOrdinal, &x, reinterpret_cast<const char*>(r), ndstaves);
  state.anchorX = state.lastObjectX = state.lastChordX = x;
  const int w = std::max(8, x - before);

  // 2. One bar for every started group of the voice.
  const int bar = state.timeNumerator << std::clamp(state.timeDenominatorCode, 0, 7);
  for (PendingGroupSlot& slot : state.groups.slots[voice])
    if (!slot.isFree() && slot.started) slot.elapsed += bar;

  // 3. Extent.
  const int y0 =
      st.lines >= 4 ? st.top + (st.lines / 2) * s - s : st.top + (st.lines - 1) * s - std::max(1, st.lines / 2) * s;
  const int colour = restColour(state, st, voice, false);
  R::SetColour(colour);
  const bool shown = marksShown(state, st);
  int left = x;
  if (count >= 2) {
    // 4. The bar form with its count above.
    left = x - w;
    if (shown) {
      SRectangleFill(x - w, -y0, 1, -2 * s);
      SRectangleFill(x + w, -y0, 1, -2 * s);
      const double thick = static_cast<int>(2.0 * g / 3);
      R::RectangleFill(x - w, -(y0 + s) + thick / 2, 2 * w, -thick);
      char16_t digits[8] = {};
      char text[8];
      const int n = std::snprintf(text, sizeof text, "%d", count);
      for (int i = 0; i < n && i < 7; ++i) digits[i] = static_cast<char16_t>(text[i]);
      int base = y0 - s - 3;
      if (st.lines < 3) base -= s / 3 + s * (st.lines - 3);
      SText(x - 5 * n, -base, digits, colour, kStyleBserif14, kPageText, -1);
    }
    x += w;
  } else {
    // 5. One bar: a whole rest; none: nothing.
    if (count == 1 && shown) SSpriteOp("sbrest", x, -y0, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    x += 8;
  }
  // 6. Index entry and advance.
  CScoreRenderer::UpdateDrawnData(left, x + 1, y0, y0 + 2 * s, ndstaves, channel, at);
  R::SetColour(state.ink);
  state.lastChordLowReach = state.lastChordHighReach = kRestReach;
  state.walkX = x + g + 3 * g;
}

}  // namespace

void drawRestRecord(PageWalkState& state, int channel) {
  int32_t length = 0;
  const uint8_t* r = walkRecordAt(state, channel, &length);
  if (!r) return;
  const int32_t at = state.startPos[channel];
  const bool multi = RestRecord(r).multiBar();
  const bool hidden = !multi && RestRecord(r).hidden();
  if (state.skipSymbols || !state.drawThisStave ||
      (hidden && (state.printing || R::IsPrinting() || ScoreRender_Calls().PerformanceMode()))) {
    passOverWalkRecord(state, channel, length);
    return;
  }
  if (multi)
    drawMultiBarRest(state, channel, r, at);
  else
    drawNormalRest(state, channel, r, at);
  state.startPos[channel] += length;
}
