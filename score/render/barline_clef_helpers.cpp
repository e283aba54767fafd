// Barlines, clefs and the tablature colour choice (see
// barline_clef_helpers.h).
#include "score/render/barline_clef_helpers.h"

#include <cmath>
#include <cstdlib>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/renderer_state.h"

// Turns a barline record into lines, repeat dots and an entry in the drawn-object index, then
// moves the walk on for the next record. drawBarline looks up a BarlineShape by type, works out
// the join to the stave above, pulls a system's last barline to the stave's end, and only then
// draws and advances, since each step uses the x left by the one before. GetClefDefinition
// computes the positions that drawClefShift takes for its octave marks. SetHiddenGuitarColour
// picks a colour and leaves it set in the renderer.
bool barlinedrawn = false;

namespace {

using R = CScoreRenderer;

constexpr int kBarlineSystemStart = 9;  // blanks the stave before it and opens a stave
// Keeps the low five bits of the type, so a stored 71 (64 + 7) is laid out as type 7.
constexpr int kBarlineTypeMask = 31;

// How each barline type is laid out, in document units: the distance from
// the stave's end when it ends a system, the box's left and right edges
// from its x, where the next object may start and how far the walk moves.
struct BarlineShape {
  bool drawn;
  double endGap;
  double boxLeft, boxRight;
  // Added to the barline's pixel-aligned x to give prevBarlineX, whereas advance is added to the
  // walk's own integer x. A thin barline at 100 has its box from 98 to 102, sets prevBarlineX to
  // 101 and moves the walk to 112.
  double nextStart;
  int advance;
};

constexpr BarlineShape kNoBarline{false, 0, 0, 0, 0, 0};
constexpr BarlineShape kThin{true, 0, -2, 2, 1, 12};
constexpr BarlineShape kDouble{true, 4.85, 0, 2.5, 4.5, 15};
constexpr BarlineShape kRepeatStart{true, 14, 0, 12, 10, 21};
constexpr BarlineShape kRepeatEnd{true, 11, 0, 12, 10, 21};
constexpr BarlineShape kRepeatBoth{true, 21, 0, 20, 18, 29};
constexpr BarlineShape kFinal{true, 6, 0, 10, 8, 19};
constexpr BarlineShape kSystemStart{true, 4.85, -2, 2, 1, 16};

// Types without a case, such as 5 or 10 to 31, get kNoBarline, which drawBarline treats as a
// barline that takes no room.
BarlineShape shapeOf(int type) {
  switch (type) {
    case 0: return kThin;
    case 1:
    case 6:
    case 8: return kDouble;
    case 2: return kRepeatStart;
    case 3: return kRepeatEnd;
    case 4: return kRepeatBoth;
    case 7: return kFinal;
    case kBarlineSystemStart: return kSystemStart;
    default: return kNoBarline;
  }
}

// Whether the barline at channel + pos is followed by the system-end marker:
// directly, or after a courtesy key signature (kind 2, bit 7), a courtesy
// time signature (kind 3 with bit 7 of its second byte), or a time then a
// key signature. A plain barline allows only the direct marker or a time
// signature before it. Nothing past end is read.
bool endsSystem(const char* channel, int pos, int end, bool plainBarline) {
  int at = pos + 1;
  auto kindAt = [&](int i) { return recordKind(channel + i); };
  // The time signature takes two bytes, so both must lie before end. With a hidden time signature
  // at 11 and 12, a hidden key signature at 13 and the marker at 14, a double barline at 10 ends
  // the system; a plain one does not, because it stops at the key signature.
  if (at < end && kindAt(at) == kBlockTimeSig && at + 1 < end && timeRecordHidden(channel + at)) at += 2;
  if (!plainBarline && at < end && kindAt(at) == kBlockKeySig && keyRecordHidden(channel + at)) at += 1;
  return at < end && isEndOfSegmentRecord(channel + at);
}

int channelEnd(int stave) {
  // An end of 0 makes endsSystem answer false, so a barline on a stave number out of range is not
  // pulled to the stave's end.
  if (stave < 0 || stave >= kChannelSlots) return 0;
  return manuscriptPtr[stave];
}

// The result is at least 1, so the (lines - 1) factors in drawBarline cannot go negative. A stave
// outside the table counts as five lines.
int linesOf(int stave) {
  if (stave < 0 || stave >= kPageTableColumns) return 5;
  const int n = StaveNumLines[stave];
  return n < 1 ? 1 : (n > kMaxStaveLines ? kMaxStaveLines : n);
}

}  // namespace

// Here y grows downward, unlike in the clef functions. A marker returns 0 before any position
// changes. A stave that is not drawn returns the walk's x after the ordinals and type are updated,
// but without advancing or setting barlinedrawn.
double drawBarline(const BarlineStave& st, const BarlineWalk& walk) {
  const char* channel = st.channel;
  const int pos = st.pos, stave = st.stave, row = st.row;
  const int staveLeftX = st.staveLeftX, staveLength = st.staveLength, staveTopY = st.staveTopY;
  const int lineSpacing = st.lineSpacing, lineSpacing2 = st.lineSpacing2;
  const bool drawThisStave = st.drawThisStave, printing = st.printing;
  const int ink = st.ink;
  IStaffBrackets* brackets = st.brackets;
  int* walkX = walk.walkX;
  double& prevBarlineX = *walk.prevBarlineX;
  const char* record = channel + pos;
  if (isMarkerRecord(record)) return 0;

  const double u = R::GetOneDeviceUnit();
  // Both updates come before the join below, which may replace the walk's x with that of the
  // barline above.
  updateBarlinepos(walkX, st.systemNumber, walk.barlineNumber);
  updatexpos(walk.scanOrdinal, walkX, record, row);

  const int type = barlineRecordType(record) & kBarlineTypeMask;
  *walk.lastBarlineType = type;
  const BarlineShape shape = shapeOf(type);

  // The join piece from the barline above down to this stave's top.
  const double top = staveTopY;
  double joinStart = top;
  const bool joinedAbove = brackets && brackets->IsStaffJoinedToPreviousStaff(row);
  // A joined stave takes both x and y from GetTopOfBarline, so its barline lines up with the one
  // above. A system start in the same system takes only the y and keeps its own x.
  if (joinedAbove) {
    double bx = 0, by = 0;
    R::GetTopOfBarline(&bx, &by);
    *walkX = static_cast<int>(bx);
    joinStart = by;
  } else if (type == kBarlineSystemStart && brackets && brackets->IsStaffInSameSystemAsPreviousStaff(row)) {
    double by = 0;
    R::GetTopOfBarline(nullptr, &by);
    joinStart = by;
  }
  double joinLength = top - joinStart;

  const int lines = linesOf(stave);
  // Staves of two or three lines count double: at spacing 6, three lines give 6 * 2 * 2 = 24, the
  // same height as five lines.
  double length = lineSpacing * (lines - 1) * (lines < 4 ? 2 : 1);
  double barStart = top;
  if (lines == 1) {
    // A one-line stave's barline reaches two spaces each way, or only
    // towards a joined neighbour.
    const bool joinedBelow = brackets && brackets->IsStaffJoinedToNextStaff(row);
    // At spacing 6, a stave joined on both sides or on neither gets 24 units centred on its line.
    // Joined only above, it gets the 12 units over the line; joined only below, the 12 units under
    // it.
    if (joinedAbove == joinedBelow) {
      length = 4 * lineSpacing;
      barStart = top - 2 * lineSpacing;
    } else if (joinedAbove) {
      length = 2 * lineSpacing;
      joinStart += 2 * lineSpacing;
      joinLength -= 2 * lineSpacing;
      barStart = top - 2 * lineSpacing;
    } else {
      length = 2 * lineSpacing;
    }
  }

  if (drawThisStave) R::SetColour(ink);
  const double joinY = R::AsIntegerPixelX(joinStart);
  // Adding one device unit before truncating leaves an unjoined barline a join piece of one unit
  // at zoom 1, where that unit is 1.
  const double joinExtent = static_cast<int>(joinLength + u);
  const double barY = R::AsIntegerPixelX(barStart);
  const double barLength = length + PRINTED_STAFFLINE_THICKNESS;

  if (!drawThisStave) {
    skipdrawndata();
    return *walkX;
  }

  // With the stave's end at 540, a final barline (endGap 6) aims for 534: from 520 it snaps there,
  // from 515 it stays, and from 600 it is pulled back. A thin barline moves only when within 15
  // units on either side, so one far past the end stays put.
  if (shape.drawn && openScan.nBoxes > 0 && endsSystem(channel, pos, channelEnd(stave), type == 0)) {
    const double target = staveLeftX + staveLength - shape.endGap;
    if (type == 0) {
      if (std::abs(*walkX - static_cast<int>(target)) <= 15) *walkX = static_cast<int>(target);
    } else if (std::fabs(*walkX - target) < 16 || target < *walkX) {
      *walkX = static_cast<int>(target);
    }
  }

  const double X = R::AsIntegerPixelX(*walkX);
  *walk.lastObjectX = static_cast<int>(X);
  if (!shape.drawn) {
    barlinedrawn = true;
    return X;
  }

  // Even when an earlier pass drew the barline, the code after this block must run, or later
  // objects would be placed too far left.
  if (st.furnitureDrawn) {
    skipdrawndata();
  } else {
    const double thin = R::GetNormalBarlineThickness();
    const double thick = R::GetThickBarlineThickness();
    const double dotY = staveTopY + length + (lines == 2 ? length / 2 + 0.5 : 0);
    // DrawBarline and DrawRepeatDots return the x from which the next part is placed, so the
    // nested calls below run from the innermost outwards and build the barline from left to right.
    auto line = [&](double x, double t) { return R::DrawBarline(x, joinY, joinExtent, barY, barLength, ink, t); };
    auto dots = [&](double x) { return R::DrawRepeatDots(x, dotY, kPlotAction, st.inkTrans, lineSpacing / 2.0); };
    switch (type) {
      case 0: line(X, thin); break;
      case 1:
      case 6:
      case 8: line(line(X, thin) - 0.5, thin); break;
      case 2: dots(line(line(X, thick) - 1, thin) - 1); break;
      case 3: line(line(dots(X) - 1, thin) - 1, thick); break;
      case 4: dots(line(line(line(dots(X) - 1, thin) - 1, thick) - 1, thin) - 1); break;
      case 7: line(line(X, thin), thick); break;
      case kBarlineSystemStart: {
        // The band from the previous object to the barline is cleared
        // first, then the barline opens a stave for the bracket code.
        if (openScan.nBoxes <= 0 || row == currStave || printing)
          R::SetColour(0);
        else
          R::SetColour(st.background);
        // RectangleFill takes y negated. The band starts one unit above the top line and is length
        // + 2 high; it must be filled before the bracket code and the line draw over it.
        R::RectangleFill(prevBarlineX - 0.1, 1 - staveTopY, X - (prevBarlineX - 0.1), -(length + 2));
        R::SetColour(ink);
        const double bottom = staveTopY + (lines - 1) * lineSpacing2 * (lines < 4 ? 2 : 1);
        if (brackets) brackets->OnNewStaff(row, X, top, bottom, ink);
        if (openScan.numStaves > 2) line(X, thin);
        break;
      }
      default: break;
    }
    int y1 = staveTopY, y2 = staveTopY + (lines - 1) * lineSpacing;
    if (lines < 4) {
      // For fewer than four lines the box is centred on the stave's middle and reaches two spaces
      // each way. Two lines with both spacings 6 and top 100 give m = 106 and a box from 94 to
      // 118.
      const int m = staveTopY + (lines - 1) * lineSpacing2;
      y1 = m - 2 * lineSpacing;
      y2 = m + 2 * lineSpacing;
    }
    CScoreRenderer::UpdateDrawnData(static_cast<int>(X + shape.boxLeft), static_cast<int>(X + shape.boxRight), y1, y2, row, stave, pos);
  }

  prevBarlineX = X + shape.nextStart;
  *walkX += shape.advance;
  barlinedrawn = true;
  return X;
}

void GetClefDefinition(const char** symbol, double* aboveX, double* aboveY, double* belowX, double* belowY, int* line,
                       int* shift, int kind, int x, int top, int bottom, int gap, bool small) {
  // Scales only the x offsets; the y offsets have separate values for small clefs. A small kind 7
  // at x 100 with gap 6 puts the upper mark at 100 + 0.6 * 0.666 * 6, about 102.4.
  const double f = small ? 0.666 : 1.0;
  // Kinds outside 2 to 7 fall through to the treble symbol, so an unknown kind such as 9 still
  // yields a complete definition, with shift 0.
  if (kind >= 2 && kind <= 5) {
    *symbol = "aclef";
    *line = 3;
    *aboveX = x + 1.5 * f * gap;
    *aboveY = top + (small ? -0.8 : 1.0) * gap;
    *belowX = x + 1.5 * f * gap;
    *belowY = bottom + (small ? 0.8 : 0.0) * gap;
  } else if (kind == 6 || kind == 7) {
    *symbol = "bclef";
    *line = 2;
    *aboveX = x + 0.6 * f * gap;
    *aboveY = top + (small ? -0.4 : 0.0) * gap;
    *belowX = x + 0.15 * f * gap;
    *belowY = bottom + (small ? 1.4 : 0.8) * gap;
  } else {
    *symbol = "tclef";
    *line = 4;
    *aboveX = x + 1.4 * f * gap;
    *aboveY = top + (small ? 0.08 : 1.6) * gap;
    *belowX = x + f * gap;
    *belowY = bottom - (small ? 0.7 : 1.55) * gap;
  }
  switch (kind) {
    case 0:
    case 3:
    case 6: *shift = -1; break;
    case 2: *shift = -2; break;
    case 5: *shift = 1; break;
    default: *shift = 0; break;
  }
}

void drawClefShift(int code, double aboveX, double aboveY, double belowX, double belowY, int* heightAbove,
                   int* heightBelow, const uint8_t* colourMap, bool small) {
  *heightAbove = 0;
  *heightBelow = 0;
  // Lowers the marks under the clef and also serves as the reach for codes 1 and 4, truncated to
  // int: 10 at full size, 6 for a small clef (6.66).
  const double below = R::ScaleToStaff(small ? 6.66 : 10.0);
  auto mark = [&](const char* name, double x, double y) {
    R::DrawSprite(name, x, y, kPlotAction, colourMap, false, MUSICFONT_POINTSIZE_AUTO);
  };
  switch (code) {
    case 1:
      mark("clefs8", belowX, belowY - below);
      *heightBelow = static_cast<int>(below);
      break;
    case 2:
      mark("clefs8", aboveX, aboveY);
      *heightAbove = R::ScaleToStaff(small ? 6 : 9);
      break;
    case 3:
      mark("clefs15", belowX, belowY - below);
      *heightBelow = R::ScaleToStaff(small ? 6 : 9);
      break;
    case 4:
      mark("clefs15", aboveX - 1, aboveY);
      *heightAbove = static_cast<int>(below);
      break;
    // Other codes draw nothing, and both heights stay at the 0 stored on entry.
    default: break;
  }
}

int SetHiddenGuitarColour(int stave, int hiddenColour, int colour, const uint8_t* hiddenMap, const uint8_t* map,
                          const uint8_t** mapOut) {
  // The range check must come before the TabStave lookup; a stave outside the table counts as an
  // ordinary one and gets colour and map.
  const bool tab = stave >= 0 && stave < kPageTableColumns && TabStave[stave] != 0;
  const bool hide = tab && !g_PrintGuitarTabRhythm;
  const int chosen = hide ? hiddenColour : colour;
  if (mapOut) *mapOut = hide ? hiddenMap : map;
  R::SetColour(chosen);
  return chosen;
}
