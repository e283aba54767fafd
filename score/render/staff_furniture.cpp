// Staff groups, braces, staff names and instrument buttons (see
// staff_furniture.h and instrument_buttons.h).
#include "score/render/staff_furniture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/toolbox/qd_draw.h"
#include "runtime/errors.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "score/doc/score_channels.h"
#include "score/editor/core/instrument_abbreviations.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/render_calls.h"

// Decides which neighbouring staves of the shown page form a group, draws their braces and names,
// and lays out the instrument buttons. The tables below are indexed by drawn row; buttstave leads
// from a row to its stave channel, whose name and kind decide the grouping. OnNewStaff stacks the
// joined staves, and ShowStaffNames later writes the names and empties that stack. The row tables
// and pagestaves must be filled before the group tests, the names or SetupInstrumentButtons can
// use them.
int32_t ninstbutts = 0;
int32_t oninstbutts = 0;
int32_t instbuttx[kInstrumentButtons] = {};
int32_t instbutty[kInstrumentButtons] = {};
int32_t buttstave[kInstrumentButtons] = {};
int32_t buttgroup[kInstrumentButtons] = {};
tb::Rect instbuttrect[kInstrumentButtons] = {};
char16_t instbuttstr[kInstrumentButtons][kInstrumentLabelUnits] = {};

namespace {

using R = CScoreRenderer;

// String resources of the placeholder label of an unnamed current staff.
constexpr short kUnnamedStaffString = 376;
constexpr short kUnnamedStaffAbbrString = 1187;
constexpr int kMinNameX = 24;  // a name never ends left of 24 + 7 units
// The brace outline in a unit frame: points 0-7; 8-14 mirror 6 down to 0.
constexpr double kBraceUnit[8][2] = {{-0.21506, 0.00485}, {0.13008, 0.31122},  {-0.388, 0.63138},  {0, 1},
                                     {0, 0.98621},        {-0.28144, 0.63772}, {0.07119, 0.26277}, {-0.20164, 0}};
constexpr double kBraceWidth = 48;   // document units per unit x
constexpr double kBraceHeight = 59;  // per unit y, for a height of 260

bool ValidRow(int row) { return row >= 0 && row < pagenstaves && row < kMaxPageStaves; }

// The stave channel of a drawn row; -1 when it has none.
int StaveOfRow(int row) {
  if (row < 0 || row >= kInstrumentButtons) return -1;
  const int c = buttstave[row];
  return c >= 0 && c < kPageTableColumns ? c : -1;
}

bool ShadeOn() { return ViewShadeUnhighlightedObjects() && !ScoreRender_Calls().PerformanceMode(); }

// A stave's instrument name, bounded by its slot.
std::u16string NameOf(int stave) {
  const char16_t* name = StaveInstrument[stave];
  size_t n = 0;
  while (n < kInstrumentNameUnits && name[n]) ++n;
  return std::u16string(name, n);
}

// Whether two stave channels are joined into one group.
bool StavesJoined(int a, int b) {
  // A row without a channel joins nothing. Two named staves are compared by name alone, whatever
  // their kind.
  if (a < 0 || b < 0) return false;
  const bool namedA = StaveInstrument[a][0] != 0, namedB = StaveInstrument[b][0] != 0;
  if (namedA && namedB) {
    return NameOf(a) == NameOf(b);
  }
  if (namedA != namedB) return false;
  if ((TabStave[a] != 0) != (TabStave[b] != 0) || (SmallStave[a] != 0) != (SmallStave[b] != 0)) return false;
  // Unnamed staves of like kind need equal line counts, or at most 3 lines each: 1 and 3 join, 3
  // and 5 do not.
  return StaveNumLines[a] == StaveNumLines[b] || (StaveNumLines[a] <= 3 && StaveNumLines[b] <= 3);
}

// The stave of the row has only markers before the shown page and no
// earlier row of the page shows it: its first appearance in the score.
bool IsStartStave(int row) {
  const int c = StaveOfRow(row);
  if (c < 0 || c >= openScan.numStaves || CurrentPage < 1 || CurrentPage > kMaxPages) return false;
  // CurrentPage counts from 1, so its start offsets are in row CurrentPage - 1.
  const int32_t start = std::min(PagePtr[CurrentPage - 1][c], manuscriptPtr[c]);
  const char* area = manuscriptArea[c];
  for (int32_t at = 0; area && at < start;) {
    const uint8_t b = static_cast<uint8_t>(area[at]);
    if (b != 0x80 && b != 0x88 && b != 0x90) return false;
    const int32_t n = getnumbytesBounded(area + at, start - at, CurrentScoreVersion);
    // A length of zero or less would stall the scan or move it back, so the loop ends and the
    // stave still counts as not yet seen.
    if (n <= 0) break;
    at += n;
  }
  for (int i = 0; i < row; ++i)
    if (buttstave[i] == c) return false;
  return true;
}

// Walks up and then down from the row while staves are joined; one stave that appeared earlier
// makes the whole group a repeat, which is then labelled with its abbreviation.
bool IsStartGroup(int row) {
  if (!IsStartStave(row)) return false;
  for (int r = row, steps = 0; steps < row && R::IsStaffJoinedToPreviousStaff(r); --r, ++steps)
    if (!IsStartStave(r - 1)) return false;
  for (int r = row + 1; r < pagenstaves && R::IsStaffJoinedToPreviousStaff(r); ++r)
    if (!IsStartStave(r)) return false;
  return true;
}

// The full name or the abbreviation of a stave, into out (units).
void StaveLabel(int stave, bool full, char16_t* out, int units) {
  out[0] = 0;
  if (stave < 0) return;
  if (full) {
    Uni_strncpy(out, NameOf(stave).c_str(), units);
  } else {
    const std::u16string abbr = instAbbr(StaveInstrument[stave]);
    Uni_strncpy(out, abbr.c_str(), units);
  }
  // Ends the text even when the name fills the buffer.
  out[units - 1] = 0;
}

// One cubic curve in world points as lines of the open path, about one
// segment per 4 units of height.
void PolyBezierTemp(const tb::Point* p) {
  tb::MoveTo(p[0].h, p[0].v);
  // A height of 40 gives 10 segments, t running from 0.1 to 1. Ends less than 4 apart give 0: the
  // pen is moved but no line drawn, and the division below is avoided.
  const int rise = std::abs((p[3].v - p[0].v) / 4);
  if (rise == 0) return;
  const double step = 1.0 / rise;
  // The bound lies above 1 because the repeated additions can overshoot 1 by a rounding error,
  // which would lose the end point.
  for (double t = step; t <= 1.01; t += step) {
    const double u = 1 - t;
    const double x = u * u * u * p[0].h + 3 * t * u * u * p[1].h + 3 * t * t * u * p[2].h + t * t * t * p[3].h;
    const double y = u * u * u * p[0].v + 3 * t * u * u * p[1].v + 3 * t * t * u * p[2].v + t * t * t * p[3].v;
    tb::LineTo(static_cast<int16_t>(x), static_cast<int16_t>(y));
  }
}

}  // namespace

// Row 0 and rows beyond the page give false, so the group tests can ask about row + 1 without a
// check of their own.
bool CScoreRenderer::IsStaffInSameSystemAsPreviousStaff(int row) {
  if (row <= 0 || !ValidRow(row)) return false;
  return pagestaves[row].group == pagestaves[row - 1].group;
}

bool CScoreRenderer::IsStaffInSameSystemAsNextStaff(int row) {
  if (row < 0 || !ValidRow(row + 1)) return false;
  return pagestaves[row].group == pagestaves[row + 1].group;
}

// Matching staves must also share a system, so the last staff of one system never joins the first
// of the next.
bool CScoreRenderer::IsStaffJoinedToPreviousStaff(int row) {
  if (!IsStaffInSameSystemAsPreviousStaff(row)) return false;
  return StavesJoined(StaveOfRow(row - 1), StaveOfRow(row));
}

bool CScoreRenderer::IsStaffJoinedToNextStaff(int row) {
  if (row < 0 || !ValidRow(row + 1)) return false;
  return IsStaffJoinedToPreviousStaff(row + 1);
}

bool CScoreRenderer::IsMemberOfGroup(int row) {
  return IsStaffJoinedToPreviousStaff(row) || IsStaffJoinedToPreviousStaff(row + 1);
}

bool CScoreRenderer::IsLastMemberOfGroup(int row) {
  return IsStaffJoinedToPreviousStaff(row) && !IsStaffJoinedToPreviousStaff(row + 1);
}

void CScoreRenderer::OnNewStaff(int row, double x, double top, double bottom, int /*colour*/, int nameFont,
                                int boldFont, StaffBracketStack& brackets) {
  // A staff that is not joined leaves its top in m_nBracketStartY, and the joined staves below it
  // are pushed with that top. A group of three thus pushes two entries, of which the lower one
  // draws the brace.
  if (IsStaffJoinedToPreviousStaff(row)) {
    brackets.push(CStaffBracketingInfo(row, m_nBracketStartY, x, bottom, m_drawStaffName, m_fHaveStartedGroup, nameFont,
                                       boldFont));
  } else {
    m_drawStaffName = true;
    m_nBracketStartY = static_cast<int>(top);
  }
}

void CScoreRenderer::DrawBracket(int x, double centre, double height) {
  if (BlankDraw) return;
  double unit[16][2];
  for (int i = 0; i < 8; ++i) {
    unit[i][0] = kBraceUnit[i][0];
    unit[i][1] = kBraceUnit[i][1];
  }
  for (int i = 8; i <= 14; ++i) {
    unit[i][0] = kBraceUnit[14 - i][0];
    unit[i][1] = -kBraceUnit[14 - i][1];
  }
  unit[15][0] = unit[0][0];
  unit[15][1] = unit[0][1];
  tb::Point p[16];
  // Points 4 to 10 form one edge and are moved one unit right to keep it apart from the other: at
  // the centre, points 0 and 7 differ by only 0.64 document units in x.
  for (int i = 0; i < 16; ++i) {
    const double dx = kBraceWidth * unit[i][0] + x;
    // The tips lie at unit y 1 and -1, so a height of 260 puts them 59 from the centre and 130
    // puts them 29.5. A negative height gives the same shape, since the outline is symmetric.
    const double dy = kBraceHeight * (height / 260) * unit[i][1] + centre;
    // World y grows downward in the port: the drawing layer negates it.
    p[i].h = static_cast<int16_t>(DocXToWorldX(dx) + (i >= 4 && i <= 10 ? 1 : 0));
    p[i].v = static_cast<int16_t>(-DocYToWorldY(dy));
  }
  // PolyBezierTemp begins with a move to its first point, so each line must end where the next
  // curve starts or the outline would break.
  GFX_StartPath();
  PolyBezierTemp(&p[0]);
  tb::LineTo(p[4].h, p[4].v);
  PolyBezierTemp(&p[4]);
  PolyBezierTemp(&p[7]);
  tb::LineTo(p[11].h, p[11].v);
  PolyBezierTemp(&p[11]);
  tb::LineTo(p[15].h, p[15].v);
  GFX_EndPath();
}

void CStaffBracketingInfo::DrawStaffBracket() const {
  // The test looks at the row below, so it is made when the stack is emptied and not when the
  // staff is pushed.
  if (BlankDraw || !CScoreRenderer::IsLastMemberOfGroup(m_row)) return;
  const int colour = ShadeOn() ? 3 : 7;
  // The start lies above the bottom line, so d is negative and centre is the negated middle: 100
  // and 180 give d -80 and centre -139.5.
  const double d = m_startY - m_y;
  const double centre = -0.5 * d - m_y + 0.5;
  CScoreRenderer::SetColour(colour);
  CScoreRenderer::DrawBracket(static_cast<int>(m_x - 1), centre, BRACKET_SCALE_FACTOR * d);
  // The same numbers give y -144; a y other than 0 marks a group name.
  if (m_drawName) ShowStaffName(colour, m_nameFont, m_boldFont, m_row, static_cast<int>(-0.5 * d - m_y - 4));
}

void ShowStaffName(int colour, int font, int /*boldFont*/, int row, int y) {
  if (row < 0 || row >= kInstrumentButtons) return;
  const int stave = StaveOfRow(row);
  const bool screen = !R::IsPrinting();
  const bool performance = ScoreRender_Calls().PerformanceMode();
  const bool full = y == 0 ? IsStartStave(row) : IsStartGroup(row);
  char16_t label[kInstrumentNameUnits + 16];
  StaveLabel(stave, full, label, kInstrumentNameUnits);
  // On screen, an unnamed row that is current or has its menu open gets a numbered placeholder, in
  // colour 3 where 7 was asked for. The menu number is the row plus 4.
  if (screen && y == 0 && label[0] == 0 && (row == currStave || ScoreRender_Calls().OpenInstrumentMenu() == row + 4)) {
    char16_t word[64];
    UniLoadString(0, full ? kUnnamedStaffString : kUnnamedStaffAbbrString, word, 64);
    _Uni_sprintf(label, kInstrumentNameUnits + 16, u"%s %d", word, stave);
    if (colour == 7) colour = 3;
  }
  if (screen && performance) colour = 7;
  const int offset = R::IsMemberOfGroup(row) ? static_cast<int>(BRACKET_WIDTH_PIXELS) : 0;
  if (y == 0) {
    y = -4 - instbutty[row];
  } else if (screen && currStave >= 0 && currStave < kDrawnStaveRows) {
    // A group name must not collide with the current staff's own name.
    const int h = R::OutImageHeight();
    // A strip height of 60 gives a reach of 30; a group name closer than that to the current staff
    // is left out.
    const int reach = h == kNoOutimageStrip ? 40 : h / 2;
    if (std::abs(-6 - y - dstavey[currStave]) < reach) return;
  }
  // The text ends at this x: without a brace, instbuttx 60 gives 51 + 7 = 58, while 20 gives the
  // minimum, 31.
  SText(std::max(instbuttx[row] - offset - 9, kMinNameX) + 7, y, label, colour, font,
        {.mapped = true, .right = true, .zoomed = true}, -1);
}

int ShowStaffNames(int nameFont, int boldFont, StaffBracketStack& brackets) {
  const bool performance = ScoreRender_Calls().PerformanceMode();
  int first = 0, last = kDrawnStaveRows;
  if (performance) ScoreRender_Calls().PerformanceStaveRange(&first, &last);
  const int menu = ScoreRender_Calls().OpenInstrumentMenu();
  for (int i = 0; i < ndstaves && i < kInstrumentButtons; ++i) {
    if (performance && (i < first || i > last)) continue;
    // The brace carries the name for its group's members; on screen the current row still shows
    // its own.
    if (R::IsMemberOfGroup(i) && (R::IsPrinting() || i != currStave)) continue;
    int colour = 3;
    if (menu == i + 4)
      colour = HCol1;
    else if (i == currStave || !ShadeOn())
      colour = 7;
    ShowStaffName(colour, nameFont, boldFont, i, 0);
  }
  // Entries are removed even when nothing is drawn, so none is left over for the next page.
  while (!brackets.empty()) {
    brackets.top().DrawStaffBracket();
    brackets.pop();
  }
  return 1;
}

int SetupInstrumentButtons() {
  const int h = ScoreRenderer_GetScanWinHeight();
  const int n = std::clamp<int>(ninstbutts, 0, kInstrumentButtons);
  for (int i = 0; i < n; ++i) {
    const int inset = R::IsMemberOfGroup(i) ? 12 : 1;
    int left = static_cast<int16_t>(R::DocDToWindowD(5));
    int right = static_cast<int16_t>(R::DocDToWindowD(std::max(instbuttx[i] - inset, 32)));
    // The button spans 11 document units above instbutty to 13 below; the amounts added afterwards
    // are not scaled by the zoom.
    const int top = static_cast<int16_t>(static_cast<int>(R::DocDToWindowD(instbutty[i] - 11)) + 26 + h + 3);
    const int bottom = static_cast<int16_t>(static_cast<int>(R::DocDToWindowD(instbutty[i] + 13)) + 26 + h + 3);
    // A button narrower than 32 is replaced by a fixed one: left 4 and right 30 become 0 and 32.
    if (right < left + 32) {
      left = 0;
      right = 32;
    }
    instbuttrect[i] = tb::Rect{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
                               static_cast<int16_t>(right)};
    StaveLabel(StaveOfRow(i), IsStartStave(i), instbuttstr[i], kInstrumentLabelUnits);
  }
  oninstbutts = ninstbutts;
  return 1;
}
