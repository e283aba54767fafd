// The staves drawn over the page image (see page_staves.h).
#include "score/doc/page_staves.h"

#include <algorithm>
#include <cmath>

#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_image_window.h"
#include "score/doc/scanned_undo.h"
#include "score/doc/stave_geometry.h"

namespace {

constexpr int kFirstColour = 15;
// Each line is sampled at every 16th of its 1024 columns, 64 points in all, and then once more at
// the last column.
constexpr int kColumnStep = 16;
constexpr int kThinPen = 1, kThickPen = 3;
constexpr int kJoinPen = 4;
constexpr int kBlack = 7, kWhite = 0;
// Labels: the line count, the warning of an irregular stave and the word
// shown while a stave is dragged; 14-point Helvetica on a light halo.
constexpr short kStrIrregularStave = 1155;  // 1155 + n: the word after a count of n lines
constexpr short kStrDragStave = 1165;
constexpr int kLabelSize = 14;
constexpr int kLabelGap = 8;
constexpr int kHandle = 9;       // side of a square handle
constexpr int kBendHandle = 5;   // radius of the bend point's handle
// An 8-bit level times 257 gives the 16-bit level of RGBColor: 255 * 257 is 65535, full intensity.
const RGBColor kLabelHalo{246 * 257, 242 * 257, 237 * 257};
const RGBColor kLabelInk{0, 0, 0};
const RGBColor kWarningInk{255 * 257, 0, 64 * 257};
const RGBColor kDragInk{0, 160 * 257, 64 * 257};

// currScan is -1 when no entry is shown, so the range is tested before ScanList is indexed.
bool fromStaveFile() {
  return currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanFlagFromStaveFile);
}

// Measures in the font set at the moment of the call, so Font_SetFont has to come first, with the
// style the text will be drawn in.
int textWidth(const char16_t* text) {
  TextSize16 size{};
  UniGetTextExtentPoint32(GlobalDC, text, static_cast<int>(Uni_strlen(text)), &size);
  return size.cx;
}

// The labels of stave i at the window's scale: its line count and line
// word at its left end, and at its right end the irregular-stave warning,
// or the drag word while it is dragged.
void drawLabels(const StaveData& t, int i, int ox, int oy, float sx, float sy) {
  static const unsigned char kHelvetica[] = "\x09Helvetica";
  const int family = GetFontFromPString(kHelvetica);
  if (family == 0) return;
  const int x = ox + static_cast<int>(t.x1 * sx) + kLabelGap;
  // The text's y runs the other way from the lines': they are drawn at oy - trunc(y sy), while
  // this is the negative of that, moved down by one label size.
  const int y = static_cast<int>(t.y1 * sy) - oy + kLabelSize;
  char16_t count[16];
  _Uni_sprintf(count, 16, u"%d", static_cast<int>(t.nlines));
  Font_SetFont(family, tb::kStyleBold, kLabelSize);
  GFX_DrawHighlightedText(x, y, count, kLabelInk, kLabelHalo);
  // The count is measured while its bold font is still set; after the change to plain style below,
  // the width would be that of another face.
  const int after = x + textWidth(count) + kLabelGap;
  char16_t word[64] = {};
  // The string exists per line count, so a stave of 5 lines loads 1160, and a count outside 1 to 6
  // leaves the line word out.
  if (t.nlines >= 1 && t.nlines <= kMaxStaveLines) {
    Font_SetFont(family, 0, kLabelSize);
    UniLoadString(0, static_cast<short>(kStrIrregularStave + t.nlines), word, 64);
    GFX_DrawHighlightedText(after, y, word, kLabelInk, kLabelHalo);
  }
  const bool dragged = draggingstave >= 0 && i == selStave;
  const bool irregular = openScan.irregularLines[i] != 0;
  // Neither flag means no label at the right end, and both together give none either. Past this
  // test exactly one is set, so irregular alone picks the word and its ink.
  if (irregular == dragged) return;
  Font_SetFont(family, tb::kStyleBold, kLabelSize);
  UniLoadString(0, irregular ? kStrIrregularStave : kStrDragStave, word, 64);
  // The word is set flush right: its end lies 8 units inside the stave's right end, so its start
  // depends on the width measured in the bold font just set.
  const int right = ox + static_cast<int>(t.x2 * sx) - kLabelGap;
  GFX_DrawHighlightedText(right - textWidth(word), y, word, irregular ? kWarningInk : kDragInk, kLabelHalo);
}

// A square handle of side 9 centred on (cx, cy), black in a white outline.
void squareHandle(int cx, int cy) {
  Wimp_SetColour(kBlack);
  GFX_RectangleFill(cx - kHandle / 2, cy - kHandle / 2, kHandle, kHandle);
  Wimp_SetColour(kWhite);
  GFX_Rectangle(cx - kHandle / 2, cy - kHandle / 2, kHandle, kHandle, kThinPen);
}

// The four handles of the selected stave: its two ends, its bend point
// above the top line and its bottom.
void drawHandles(const StaveData* s, int i, int ox, int oy, float sx, float sy) {
  const StaveData& t = s[i];
  auto X = [&](double x) { return ox + static_cast<int>(x * sx); };
  auto Y = [&](double y) { return oy - static_cast<int>(y * sy); };
  // The centre is 5 units outside the end, so the 9-unit square sits beside the stave instead of
  // over its lines. The right handle mirrors this, at the middle height of the right end.
  squareHandle(X(t.x1) - kHandle / 2 - 1, Y((t.y1 + t.y2) / 2.0));
  squareHandle(X(t.x2) + kHandle / 2 + 1, Y(t.rightY + (t.y2 - t.y1) / 2.0));
  Wimp_SetColour(kBlack);
  // y grows upward here, so adding the radius twice puts the circle's centre 10 units above the
  // top line and leaves a gap of 5 below the circle.
  const int bendTop = Y(GetStaveY2(s, i, t.bendX)) + kBendHandle;
  GFX_CircleFill(X(t.bendX), bendTop + kBendHandle, kBendHandle);
  Wimp_SetColour(kWhite);
  GFX_Circle(X(t.bendX), bendTop + kBendHandle, kBendHandle, kThinPen);
  const int middle = (t.x1 + t.x2) / 2;
  // The bottom follows the bend: it is the top line's y at the middle column plus the stave's
  // height, not y2, which holds only at the left end.
  const int bottom = GetStaveY2(s, i, middle) + t.y2 - t.y1;
  squareHandle(X(middle), Y(bottom) - kHandle / 2 - 1);
}

// Builds stave i's table in openScan on first need. The tables are kept by index alone, so s must
// be the array whose geometry they describe; a valid table is used as it is, whatever s holds.
// Code that alters a stave's shape clears lineTableValid, as fitStave does.
void ensureLineTable(const StaveData* s, int i) {
  if (i < 0 || i >= kMaxPageStaves || openScan.lineTableValid[i]) return;
  const stave st = staveFromStaveData(s[i]);
  CreateStaveYData(&st, i, &openScan);
}

// The line-table column of x: 1024 columns over the stave's length.
int columnOf(const StaveData& s, int x) {
  const int length = s.x2 - s.x1;
  if (length == 0) return 0;
  // The column width is kept as a double, since a stave shorter than 1024 pixels would make it 0
  // in integers. For a stave from 100 to 612 a column is half a pixel, so x = 200 reads column
  // 200.
  const double column = (x - s.x1) / (length / double(kLineColumns));
  return std::clamp(static_cast<int>(std::trunc(column)), 0, kLineColumns - 1);
}

}  // namespace

int GetStaveY2L(const StaveData* s, int i, int line, int x) {
  if (!s || i < 0 || i >= kMaxPageStaves) return 0;
  ensureLineTable(s, i);
  line = std::clamp(line, 0, kMaxStaveLines - 1);
  // The table holds offsets from y1, so y1 is added back. An x beyond either end reads the end
  // column, and a line number outside 0 to 5 reads the nearest line.
  return s[i].y1 + openScan.lineY[i][line][columnOf(s[i], x)];
}

int GetStaveY2(const StaveData* s, int i, int x) { return GetStaveY2L(s, i, 0, x); }

// The index is not checked here, so i must be a valid entry of s. With flat set the edges come
// from topSlope alone and no line table is read or built; otherwise the top follows the table and
// so the bend.
bool withinStaffVertically(int x, int y, const StaveData* s, int i, float z, bool flat) {
  const StaveData& t = s[i];
  double top, bottom;
  if (flat) {
    // topSlope is in 4096ths: a slope of 64 gives 10 pixels of drop at 640 pixels from the left
    // end.
    const int offset = (x - t.x1) * t.topSlope / 4096;
    top = t.y1 + offset;
    bottom = t.y2 + offset;
  } else {
    top = GetStaveY2(s, i, x);
    bottom = top + t.y2 - t.y1;
  }
  // Example: a stave from 200 to 206 at zoom 0.5 is 3 units tall, so its range becomes 8 pixels
  // either side of 203, 195 to 211.
  if ((bottom - top) * z < 4) {
    const double middle = (top + bottom) / 2;
    top = std::trunc(middle - 4 / z);
    bottom = std::trunc(middle + 4 / z);
  }
  // Both edges are moved up by one window unit, which is 1 / z image pixels.
  return top - 1 / z <= y && y <= bottom - 1 / z;
}

int getStaveColour(int, bool selected) {
  // This is tested before the selection, so a stave from a stave file keeps its one colour even
  // when selected.
  if (currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanFlagFromStaveFile))
    return g_UneditableStaveColour;
  return selected ? g_NormalStaveSelectedColour : g_NormalStaveColour;
}

// Sets no colour itself; the caller chooses it with Wimp_SetColour beforehand.
void drawStave(const StaveData* s, int i, int ox, int oy, float sx, float sy, int pen) {
  ensureLineTable(s, i);
  const StaveData& t = s[i];
  auto X = [&](int x) { return ox + static_cast<int>(x * sx); };
  auto Y = [&](int y) { return oy - static_cast<int>(y * sy); };
  const int lines = std::clamp<int>(t.nlines, 0, kMaxStaveLines);
  for (int l = 0; l < lines; ++l) {
    const int16_t* row = openScan.lineY[i][l];
    // (px, py) is the last point reached. It is kept because the pen is placed there again around
    // each dotted piece.
    int px = X(t.x1), py = Y(t.y1 + row[0]);
    GFX_Move(px, py);
    // The stretch over a gap in the stave (a bar of another width, say) is
    // drawn grey: solid up to its start, dotted across it.
    bool inGap = false;
    for (int column = 1; column < kLineColumns; column += kColumnStep) {
      // The product is taken before the division to keep the fraction of a column. Without a gap
      // both gap ends are -1, so the test below finds such columns outside it.
      const int x = t.x1 + column * (t.x2 - t.x1) / kLineColumns;
      const int y = Y(t.y1 + row[column]);
      if (x < t.gapX1 || x >= t.gapX2) {
        if (inGap) GFX_Move(px, py);
        GFX_Draw(X(x), y, pen);
        inGap = false;
      } else if (!inGap) {
        // The first column inside the gap ends the solid stretch exactly at gapX1, which seldom
        // falls on a sample. The point is stored as gapX1 and the loop goes on early, so that the
        // dots start there and not at x.
        GFX_Draw(X(t.gapX1), y, pen);
        px = X(t.gapX1);
        py = y;
        inGap = true;
        continue;
      } else {
        GFX_Move(px, py);
        GFX_DrawDottedBy(X(x) - px, y - py, pen);
      }
      px = X(x);
      py = y;
    }
    // A stave whose last sample is still in the gap gets its final piece from the last dotted
    // point, drawn solid up to one unit short of the right end line.
    if (inGap) GFX_Move(px, py);
    GFX_Draw(static_cast<int>(t.x2 * sx - 1) + ox, Y(t.y1 + row[kLineColumns - 1]), pen);
  }
  GFX_ThickLine(X(t.x1), Y(t.y1), X(t.x1), Y(t.y2), pen);
  // The right end line starts at rightY and has the left end's height, so a sloping stave closes
  // properly. The gap's right line below uses rightY in the same way.
  GFX_ThickLine(X(t.x2), Y(t.rightY), X(t.x2), Y(t.rightY + t.y2 - t.y1), pen);
  if (t.gapX1 >= 0 && t.gapX2 >= 0) {
    GFX_ThickLine(X(t.gapX1), Y(t.y1), X(t.gapX1), Y(t.y2), pen);
    GFX_ThickLine(X(t.gapX2), Y(t.rightY), X(t.gapX2), Y(t.rightY + t.y2 - t.y1), pen);
  }
}

void drawStaves(int ox, int oy, const sprite_scalefactors* factors) {
  // A divisor of 0 counts as 1. Without factors the zoom is a percentage, so 50 gives a scale of
  // 0.5.
  const float sx = factors ? float(factors->xmul) / float(std::max(1, factors->xdiv)) : scannedZoom / 100.0f;
  const float sy = factors ? float(factors->ymul) / float(std::max(1, factors->ydiv)) : scannedZoom / 100.0f;
  auto X = [&](int x) { return ox + static_cast<int>(x * sx); };
  auto Y = [&](int y) { return oy - static_cast<int>(y * sy); };
  Wimp_SetColour(kFirstColour);
  const int n = std::clamp<int>(openScan.nstaves, 0, kMaxPageStaves);
  for (int i = 0; i < n; ++i) {
    const StaveData& t = openScan.staves[i];
    // The staves of one system are joined at their left ends (and at the
    // ends of their gaps).
    if (i > 0 && t.group == openScan.staves[i - 1].group) {
      // Only neighbours in the array are compared, so the staves of a system must be stored next
      // to each other for all its joins to appear.
      const StaveData& above = openScan.staves[i - 1];
      Wimp_SetColour(fromStaveFile() ? g_UneditableStaveColour : g_SystemJoinColour);
      const int pen = factors ? kThinPen : kJoinPen;
      GFX_ThickLine(X(above.x1) + 1, Y(above.y2) - 2, X(t.x1) + 1, Y(t.y1), pen);
      if (t.gapX1 >= 0 && t.gapX2 >= 0) GFX_ThickLine(X(above.gapX2) + 1, Y(above.y2) - 2, X(t.gapX2) + 1, Y(t.y1), pen);
      Wimp_SetColour(kFirstColour);
    }
    Wimp_SetColour(getStaveColour(0, i == selStave));
    ensureLineTable(openScan.staves, i);
    // Scaled drawings and irregular staves get the thin pen; only a regular stave in the window
    // gets the thick one.
    const bool thin = factors || openScan.irregularLines[i];
    drawStave(openScan.staves, i, ox, oy, sx, sy, thin ? kThinPen : kThickPen);
    // Labels and handles belong to the window alone, so a drawing with factors stops here for each
    // stave.
    if (factors) continue;
    drawLabels(t, i, ox, oy, sx, sy);
    if (i == selStave && draggingstave < 0) drawHandles(openScan.staves, i, ox, oy, sx, sy);
  }
  Wimp_SetColour(kFirstColour);
}

namespace {

// Units around a stave, and between it and its labels, that a redraw of it
// takes in; the size of the labels measured there.
constexpr int kAreaMargin = 20;
constexpr int kAreaLabelGap = 28;
constexpr int kAreaLabelSize = 11;

// The width of a string resource in "Helvetica" at the given style.
int labelWidth(short id, int style) {
  static const unsigned char kHelvetica[] = "\x09Helvetica";
  const int family = GetFontFromPString(kHelvetica);
  if (family == 0) return 0;
  char16_t word[64] = {};
  UniLoadString(0, id, word, 64);
  Font_SetFont(family, style, kAreaLabelSize);
  return textWidth(word);
}

// Both limits count: nstaves says how many staves the page has, kMaxPageStaves how many the array
// can hold.
bool pageStave(int i) { return i >= 0 && i < openScan.nstaves && i < kMaxPageStaves; }

}  // namespace

void staveArea(int i, int* left, int* top, int* right, int* bottom) {
  int l = 0, t = 0, r = 0, b = 0;
  if (pageStave(i)) {
    const StaveData& s = openScan.staves[i];
    const double z = scannedZoom / 100.0;
    auto Z = [&](int v) { return static_cast<int>(v * z); };
    const int height = s.y2 - s.y1;
    l = Z(s.x1) - kAreaMargin;
    r = Z(s.x2) + kAreaMargin;
    // The top line may be highest at its left end, right end or bend, so all three are compared;
    // the bottom does the same with the height added. The title band lies above the image in the
    // window and shifts both.
    t = Z(std::min({s.y1, s.rightY, s.bendY})) - kAreaMargin + kPageImageTitleBand;
    b = std::max({Z(s.y2), Z(s.rightY + height), Z(s.bendY + height)}) + kAreaMargin + kPageImageTitleBand;
    if (s.nlines >= 1 && s.nlines <= kMaxStaveLines)
      r = std::max(r, Z(s.x1) + kAreaLabelGap + labelWidth(static_cast<short>(kStrIrregularStave + s.nlines), 0));
    // Room for the warning is kept whether or not the stave is irregular now, so a redraw also
    // covers one that has just gone.
    l = std::min(l, Z(s.x2) - kAreaLabelGap - labelWidth(kStrIrregularStave, tb::kStyleBold));
    b += kAreaLabelGap;
  }
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}

void redrawStave(int i) {
  if (!pageStave(i)) return;
  int left, top, right, bottom;
  staveArea(i, &left, &top, &right, &bottom);
  // The area has y downward and the window y upward, so both are negated and the bottom becomes
  // the lower bound.
  Window_ForceRedraw(scannedWin, left, -bottom, right, -top);
}

// The group is not looked at, so two neighbours of different systems also give an area. For the
// last stave all results are 0.
void stavejoinArea(int i, int* left, int* top, int* right, int* bottom) {
  int l = 0, t = 0, r = 0, b = 0;
  if (pageStave(i) && pageStave(i + 1)) {
    const StaveData& above = openScan.staves[i];
    const StaveData& below = openScan.staves[i + 1];
    const double z = scannedZoom / 100.0;
    auto Z = [&](int v) { return static_cast<int>(v * z); };
    l = Z(std::min(above.x1, below.x1)) - kAreaMargin;
    r = Z(std::max(above.x1, below.x1)) + kAreaMargin;
    // Taking the smaller and the larger keeps top above bottom even when the staves overlap: a
    // bottom at 310 over a top at 300 gives 300 to 310.
    t = Z(std::min(above.y2, below.y1)) + kPageImageTitleBand;
    b = Z(std::max(above.y2, below.y1)) + kPageImageTitleBand;
  }
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}

void redrawStaveJoin(int i) {
  if (!pageStave(i) || !pageStave(i + 1)) return;
  int left, top, right, bottom;
  stavejoinArea(i, &left, &top, &right, &bottom);
  Window_ForceRedraw(scannedWin, left, -bottom, right, -top);
}

// Tries each value as the centre of a cluster. For 20, 21, 23 and 40 with tolerance 2 the centre
// 21 takes in three, and 64 / 3 gives 21. The tolerance must not be negative: each value then
// counts itself, and the division has a count of at least 1.
int CommonAverage(const int* values, int n, int tolerance) {
  if (!values || n <= 0) return 0;
  int bestCount = 0, bestSum = 0;
  for (int i = 0; i < n; ++i) {
    int count = 0, sum = 0;
    for (int j = 0; j < n; ++j)
      if (std::abs(values[i] - values[j]) <= tolerance) {
        ++count;
        sum += values[j];
      }
    if (count > bestCount) {
      bestCount = count;
      bestSum = sum;
    }
  }
  return bestSum / bestCount;
}

// The order matters: size first, then shifts that keep the size, then limits on the single ends,
// which may shorten the stave again. The bend, right end and slope come last because they depend
// on the final ends.
int fitStave(int i) {
  if (i < 0 || i >= openScan.nstaves || i >= kMaxPageStaves) return 0;
  StaveData& t = openScan.staves[i];
  const int D = openScan.dpi;
  const int W = openScan.imageInfo.width, H = openScan.imageInfo.height;
  const int upper = i > 0 ? openScan.staves[i - 1].y2 : D / 50;
  const int lower = i + 1 < openScan.nstaves ? openScan.staves[i + 1].y1 : H - D / 50;
  // At least two inches long, between 40 pixels and an inch tall.
  if (t.x2 - t.x1 < 2 * D) t.x2 = static_cast<int16_t>(t.x1 + 2 * D);
  // The upper limit is at least 40, so the range stays valid for an image of fewer than 40 dots
  // per inch.
  const int height = std::clamp(t.y2 - t.y1, 40, std::max(40, D));
  t.y2 = static_cast<int16_t>(t.y1 + height);
  // Inside the image and between the neighbours.
  auto shiftX = [&](int d) {
    t.x1 = static_cast<int16_t>(t.x1 + d);
    t.x2 = static_cast<int16_t>(t.x2 + d);
  };
  auto shiftY = [&](int d) {
    t.y1 = static_cast<int16_t>(t.y1 + d);
    t.y2 = static_cast<int16_t>(t.y2 + d);
  };
  if (t.x1 < 1) shiftX(1 - t.x1);
  if (t.x2 > W - 1) shiftX(W - 1 - t.x2);
  if (t.y2 > lower) shiftY(lower - t.y2);
  // The upper neighbour is dealt with last, so when the room is too small the top is kept and the
  // bottom is cut to fit below.
  if (t.y1 < upper) shiftY(upper - t.y1);
  // This can undo part of the length: at 200 dpi a stave from 1 to 401 starts at 25 afterwards and
  // is 376 long, not 400.
  t.x1 = static_cast<int16_t>(std::max<int>(t.x1, D / 8));
  t.x2 = static_cast<int16_t>(std::min<int>(t.x2, W - D / 50));
  t.y2 = static_cast<int16_t>(std::min<int>(t.y2, lower));
  t.y1 = static_cast<int16_t>(std::max<int>(t.y1, upper));
  // The bend point and the right end stay inside the stave's room.
  t.bendX = static_cast<int16_t>(std::min<int>(t.bendX, t.x2 - D / 8));
  t.bendX = static_cast<int16_t>(std::max<int>(t.bendX, t.x1 + D / 8));
  // The lowest y a top line may have with the whole height still above the next stave. Where that
  // lies above the upper limit, the clamps below fall back to the upper limit alone.
  const int room = lower - (t.y2 - t.y1);
  t.bendY = static_cast<int16_t>(std::clamp<int>(t.bendY, upper, std::max(upper, room)));
  t.rightY = static_cast<int16_t>(std::clamp<int>(t.rightY, upper, std::max(upper, room)));
  // A right end 10 pixels lower over a length of 400 gives 40960 / 400 = 102. The result is held
  // to the 16 bits of the field.
  t.topSlope = t.x2 == t.x1 ? 0 : static_cast<int16_t>(std::clamp((t.rightY - t.y1) * 4096 / (t.x2 - t.x1), -32768, 32767));
  // The old table describes the former shape; clearing the flag has it rebuilt when the stave is
  // next drawn or measured.
  openScan.lineTableValid[i] = 0;
  return 1;
}
