// Group records and their pending slots: the group case of the page walk,
// the advance of pending groups at chords and rests, the drawing of slurs,
// ties, pedal marks, ornaments and hairpins when their end is reached, and
// the drawing of tuplets. See group_drawing.h.
#include "score/render/group_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/graphics/sprites.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/core/tuplet_duration.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_walk_state.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "score/render/walk_record.h"

namespace {

using R = CScoreRenderer;

// Text style number of biserif12, in the order start-up claims the score's
// fonts (channelfont is 0).
constexpr int kStyleBiserif12 = 23;
constexpr int kGuideInk = 11;           // palette colour of an overfull tuplet
constexpr int kTupletBoxHeight = 12;    // document units
constexpr int kTupletBracketReach = 8;  // bracket line beyond the reference y
// Note heads follow the fixed header, so noteRecordAt rejects a record that is shorter than the
// header.
constexpr int kHeadsRecordStart = kNoteHeaderBytes;

// These kinds wait in a slot for a start chord and then finish by elapsed span. Hairpins and
// tuplets are left out because they end by other rules.
bool drawnGroupKind(int kind) {
  return kind == kGroupSlur || kind == kGroupTie || kind == kGroupPedal || kind == kGroupOrnament;
}
bool hairpinKind(int kind) { return kind == kHairpinCrescendo || kind == kHairpinDiminuendo; }

// Falls back to five lines when the channel lies outside the page tables or its line count is not
// positive, so callers need no check of their own.
int staveLines(int channel) {
  if (channel < 0 || channel >= kPageTableColumns || StaveNumLines[channel] <= 0) return 5;
  return StaveNumLines[channel];
}
bool tabStave(int channel) { return channel >= 0 && channel < kPageTableColumns && TabStave[channel] != 0; }
// Staves of fewer than four lines are spaced twice as wide. With a spacing of 8, five lines give 4
// * 8 = 32, and three lines give 2 * 2 * 8 = 32 as well.
int staveHeight(int channel, int lineSpacing) {
  const int lines = staveLines(channel);
  return (lines - 1) * (lines < 4 ? 2 : 1) * lineSpacing;
}

// The note record at offset of channel, when it lies whole within the
// channel's used bytes; null otherwise.
const uint8_t* noteRecordAt(int channel, int offset) {
  if (channel < 0 || channel >= kChannelSlots || offset < 0) return nullptr;
  const char* area = manuscriptArea[channel];
  if (!area || offset >= manuscriptPtr[channel]) return nullptr;
  const uint8_t* r = reinterpret_cast<const uint8_t*>(area + offset);
  if (recordKind(r) != kBlockNote) return nullptr;
  // The size is measured against the bytes left in the channel, so a truncated record is refused
  // before its heads are read.
  const int n = getnumbytesBounded(area + offset, manuscriptPtr[channel] - offset, CurrentScoreVersion);
  if (n < kHeadsRecordStart) return nullptr;
  return r;
}

// The fields of a note record that the groups read.
struct ChordFacts {
  int heads = 0;
  int value = 0, dots = 0, voice = 0;
  bool stemDown = false, noTime = false;
  const uint8_t* head = nullptr;
  int step(int i) const { return noteheadStep(head[i]); }
  int string(int i) const { return noteheadString(head[i]); }
};
// The head pointer refers to the note's bytes rather than to a copy, so the result must not be
// kept after the channel changes. A stem counts as down only for value codes below 7.
ChordFacts readChord(const uint8_t* r) {
  ChordFacts c;
  const NoteRecord note(r);
  c.heads = note.headCount();
  c.value = note.durationCode();
  c.dots = note.dots();
  c.noTime = note.grace();
  c.voice = note.voice();
  c.stemDown = note.stemDown() && c.value < 7;
  c.head = note.heads();
  return c;
}

// Span units of a value code with dots: 2^v plus a half for each dot.
int spanUnits(int value, int dots) {
  const int base = 1 << std::clamp(value, 0, 15);
  int units = base;
  for (int k = 1; k <= dots; ++k) units += base >> k;
  return units;
}

// The y (downward) of head i of a chord whose top line is at baseY.
int headY(const PageWalkState& state, int channel, const ChordFacts& c, int i, int baseY) {
  if (tabStave(channel)) return baseY + std::max(0, c.string(i) - 1) * state.lineSpacing;
  return baseY + static_cast<int>((staveLines(channel) - c.step(i) + 15) * state.halfGap);
}

// The reference y (downward) at a chord for a slur, pedal mark or ornament
// (rule of the group's direction and the chord's stem).
int chordReferenceY(const PageWalkState& state, int channel, const ChordFacts& c, int baseY,
                    const PendingGroupSlot& s) {
  const int g = state.lineGap;
  // A chord without heads must leave here, because the code below would index head -1 or head 0.
  if (c.heads == 0) return baseY + 2 * g;
  const bool slurClearsStem = s.kind == kGroupSlur && c.value < 7 && !tabStave(channel);
  // Shorter values get a longer reach: with a gap of 8, value 3 gives 24 + 3 + 6 = 33, while value
  // 5 and above give 27. It applies only to slurs on the stem's side of the chord; other cases
  // stay close to the head.
  const int stemReach = 3 * g + 3 + (c.value < 5 ? 15 - 3 * c.value : 0);
  if (s.group().curveUp()) {
    const int y = headY(state, channel, c, c.heads - 1, baseY);
    return slurClearsStem && !c.stemDown ? y - stemReach : y - 5;
  }
  const int y = headY(state, channel, c, 0, baseY);
  return slurClearsStem && c.stemDown ? y + stemReach : y + g - 2;
}

// The slot's scan box, when the page has one for it: the ends of the group.
bool scanEnds(const PageWalkState& state, int channel, const PendingGroupSlot& s, int* x0, int* x1, int* y) {
  int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  if (!getdrawncoords(s.ordinal, channel, state.staveTopY, &bx1, &by1, &bx2, &by2)) return false;
  *x0 = bx1;
  *x1 = bx2;
  *y = s.group().curveUp() ? -by2 : -by1;
  return true;
}

void restoreInk(const PageWalkState& state) { R::SetColour(state.ink); }

// A dotted line in the attachment colour from the stave's middle line to
// (x, y) (drawing form), for groups of the voices' highlight colours.
void drawAttachmentLine(const PageWalkState& state, int channel, int colour, int lastColour, int x, int y) {
  if (!ViewDrawAttachment() || colour < HCol1 || colour > lastColour) return;
  const int middle = -(state.staveTopY + staveHeight(channel, state.lineSpacing) / 2);
  R::SetColour(attachmentcol);
  SDottedLine(x, middle, 0, y - middle, PRINTED_LINE_THICKNESS);
  R::SetColour(colour);
}

// The x offset is relative to the chord that triggers the drawing, while the y values are downward
// page positions, negated for the line calls.
void drawHairpin(PageWalkState& state, int channel, const PendingGroupSlot& s, int chordX) {
  const int x1 = chordX + s.hairpinX, x2 = x1 + s.hairpinLength, w = s.hairpinHalf;
  const int sy = s.hairpinStartY, ey = s.hairpinEndY;
  R::SetColour(s.colour);
  // Holds the y of the open end: the end for a crescendo, the start for a diminuendo. With that y
  // at 100 and a half opening of 6, the two lines spread to 94 and 106, and the entry's box takes
  // the same range.
  int open = ey;
  if (s.kind == kHairpinCrescendo) {
    SLineA(x1, -sy, x2, -(ey - w), PRINTED_LINE_THICKNESS);
    SLineA(x1, -sy, x2, -(ey + w), PRINTED_LINE_THICKNESS);
  } else {
    SLineA(x1, -(sy - w), x2, -ey, PRINTED_LINE_THICKNESS);
    SLineA(x1, -(sy + w), x2, -ey, PRINTED_LINE_THICKNESS);
    open = sy;
  }
  CScoreRenderer::UpdateDrawnData3(x1, x2, open - w, open + w, ndstaves, s.entry);
  drawAttachmentLine(state, channel, s.colour, HCol4, x1, -sy);
  restoreInk(state);
}

// Ends a started slur, tie, pedal mark or ornament at a chord or rest:
// draws it from its start to (x1, y1) and frees its slot.
void finishGroup(PageWalkState& state, int channel, PendingGroupSlot& s, int x1, int y1, int endOffset) {
  if (s.kind == kGroupPedal || s.kind == kGroupOrnament) {
    R::SetColour(s.colour);
    drawAttachmentLine(state, channel, s.colour, HCol4, s.startX, s.startY);
  }
  // Must come before the slot is cleared, since the drawing reads the kind, colour, record and
  // entry from it by reference.
  runTimeGroup(state, s, s.startX, s.startY, x1, y1, channel, endOffset);
  s = PendingGroupSlot{};
  restoreInk(state);
}

// Heads of a chord that have another head within one step.
int crowdedHeads(const ChordFacts& c) {
  int n = 0;
  for (int i = 0; i < c.heads; ++i)
    for (int j = 0; j < c.heads; ++j)
      if (i != j && std::abs(c.step(i) - c.step(j)) <= 1) {
        ++n;
        break;
      }
  return n;
}

// Draws the ties of a tie group whose start chord is at slot.startOffset.
void drawTies(PageWalkState& state, const PendingGroupSlot& s, int x0, int x1, int channel, int endOffset, int* top,
              int* bottom) {
  // The start chord is read again from its saved offset. If it is no longer a valid note, top and
  // bottom keep their starting values and the caller leaves the entry's box as it was.
  const uint8_t* startRecord = noteRecordAt(channel, s.startOffset);
  if (!startRecord) return;
  const ChordFacts from = readChord(startRecord);
  const uint8_t* endRecord = endOffset >= 0 ? noteRecordAt(channel, endOffset) : nullptr;
  const bool tab = tabStave(channel);
  const int g = state.lineGap;
  const int up = R::ScaleToStaff(3) + g;
  // Heads are paired by string on a tab stave and by step elsewhere.
  auto headKey = [&](const ChordFacts& c, int i) { return tab ? c.string(i) : c.step(i); };
  bool matches[32] = {};
  bool anyMatch = false;
  if (endRecord) {
    const ChordFacts to = readChord(endRecord);
    for (int i = 0; i < from.heads; ++i)
      for (int j = 0; j < to.heads; ++j)
        if (headKey(from, i) == headKey(to, j)) {
          matches[i] = anyMatch = true;
          break;
        }
  }
  for (int i = 0; i < from.heads; ++i) {
    // Once one head has a partner in the end chord, heads without a partner get no tie. If none
    // has, or there is no end chord, every head is tied.
    if (anyMatch && !matches[i]) continue;
    const int hy = -headY(state, channel, from, i, state.staveTopY);
    int y = tab ? hy - 4 : hy + R::ScaleToStaff(2) - g;
    bool upward;
    if (from.heads == 1) {
      upward = s.group().curveUp();
    } else {
      // The ties of a chord split outward: with three heads, 3 / 2 = 1, so head 0 bends down and
      // heads 1 and 2 bend up. A single head follows the group's own direction instead.
      upward = i >= from.heads / 2;
    }
    if (upward) y += up;
    int t = 0, b = 0;
    drawBezier(s.group().curvePeak(), s.group().curveHeight(), upward ? CurveBend::Up : CurveBend::Down, x0, x1, y,
               y, &t, &b);
    *top = std::max(*top, t);
    *bottom = std::min(*bottom, b);
  }
}

}  // namespace

// Pending groups are dropped without being drawn, and their entries keep the boxes they had.
void PendingGroups::freeAllSlots() {
  for (auto& voice : slots)
    for (auto& s : voice) s = PendingGroupSlot{};
}

void PendingGroups::closeAllTuplets() {
  for (auto& t : tuplets) t = OpenTuplet{};
}

// Apex and height are fractions of the span in 127ths. From x 100 to 227, an apex of 64 and a
// height of 32 put the middle point at x 164, 32 units above or below the mean of the end heights.
// Coordinates are in drawing form, so top is the largest y.
void drawBezier(int apex, int height, CurveBend bend, int x0, int x1, int y0, int y1, int* top, int* bottom) {
  const int span = x1 - x0;
  const int cx = x0 + span * apex / 127;
  const int rise = span * height / 127;
  const bool up = bend == CurveBend::Up;
  const int cy = (y0 + y1) / 2 + (up ? rise : -rise);
  // The thickness takes the sign of the bend, so the curve swells toward the side it bends to.
  const double t = 2.0 * screen_delta.y * (up ? 1 : -1);
  R::DrawBezier(x0, y0, cx, cy, x1, y1, t);
  *top = std::max({y0, y1, cy});
  *bottom = std::min({y0, y1, cy});
}

// Draws the group and gives its entry the final box, negating drawing-form y values back to
// downward ones. The slot is not freed here; that is left to the caller.
void runTimeGroup(PageWalkState& state, const PendingGroupSlot& s, int x0, int y0, int x1, int y1, int channel,
                  int endOffset) {
  R::SetColour(s.colour);
  switch (s.kind) {
    case kGroupSlur: {
      int top = 0, bottom = 0;
      const GroupRecord g = s.group();
      drawBezier(g.curvePeak(), g.curveHeight(), g.curveUp() ? CurveBend::Up : CurveBend::Down, x0, x1, y0, y1, &top,
                 &bottom);
      CScoreRenderer::UpdateDrawnData3(x0, x1, -top, -bottom, ndstaves, s.entry);
      break;
    }
    case kGroupTie: {
      // The limits start crossed over, so top stays below bottom when no tie was drawn and the
      // entry is then not touched.
      int top = -1000000, bottom = 1000000;
      drawTies(state, s, x0, x1, channel, endOffset, &top, &bottom);
      if (top >= bottom) CScoreRenderer::UpdateDrawnData3(x0, x1, -top, -bottom, ndstaves, s.entry);
      break;
    }
    case kGroupPedal:
    case kGroupOrnament: {
      static const char* const kPedal[] = {"pedalengage", "pedalrelease"};
      static const char* const kOrnament[] = {"trill", "mordentu", "mordentl", "turn", "turni"};
      const char* name = nullptr;
      double y = y1;
      const int sign = s.group().sign();
      // A sign beyond the table leaves the name null: no sprite is plotted, but the entry still
      // receives its box so that it has a place on the page.
      if (s.kind == kGroupPedal && sign < 2) name = kPedal[sign];
      if (s.kind == kGroupOrnament && sign < 5) {
        name = kOrnament[sign];
        // The last two ornaments stand at the start height; the others use the height of the end
        // point.
        if (sign >= 3) y = y0;
      }
      if (name) SSpriteOp(name, x0, y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
      CScoreRenderer::UpdateDrawnData3(x0, x1, -(y0 + 10), -y1, ndstaves, s.entry);
      break;
    }
    default: break;
  }
  restoreInk(state);
}

// Any voice's free slot will do, because the chord advance draws hairpins before it compares
// voices. Returns false when all slots are taken, and nothing is then stored.
bool registerHairpin(PageWalkState& state, int kind, int colour, int offsetX, int startY, int length, int endY,
                     int halfOpening, int entry, int ordinal) {
  for (auto& voice : state.groups.slots)
    for (auto& s : voice) {
      if (!s.isFree()) continue;
      s = PendingGroupSlot{};
      s.kind = kind;
      s.colour = colour;
      s.hairpinX = offsetX;
      s.hairpinStartY = startY;
      s.hairpinLength = length;
      s.hairpinEndY = endY;
      s.hairpinHalf = halfOpening;
      s.span = 0x4000;  // never completed by duration
      s.entry = entry;
      s.ordinal = ordinal;
      return true;
    }
  return false;
}

// Called once for each chord in walk order. A pending group takes its start from the first chord
// of its voice and adds up the later ones until its span is reached, while a hairpin is drawn at
// the first chord of whatever voice.
void advancePendingGroupsAtChord(PageWalkState& state, int channel, int recordOffset, int x, int baseY) {
  const uint8_t* record = noteRecordAt(channel, recordOffset);
  if (!record) return;
  const ChordFacts c = readChord(record);
  // A grace chord takes no time, so it adds nothing to a slur's, pedal mark's or ornament's span,
  // though it can still start one.
  const int units = c.noTime ? 0 : spanUnits(c.value, c.dots);
  const bool tab = tabStave(channel);
  for (int voice = 0; voice < kGroupVoices; ++voice)
    for (PendingGroupSlot& s : state.groups.slots[voice]) {
      if (s.isFree()) continue;
      if (hairpinKind(s.kind)) {
        drawHairpin(state, channel, s, x);
        s = PendingGroupSlot{};
        continue;
      }
      if (voice != c.voice || !drawnGroupKind(s.kind)) continue;
      if (!s.started) {
        // The chord that starts a group does not count toward it.
        s.started = true;
        // drawTies finds the start chord's heads again through this offset.
        s.startOffset = recordOffset;
        int sx0 = 0, sx1 = 0, sy = 0;
        if (scanEnds(state, channel, s, &sx0, &sx1, &sy)) {
          s.startX = sx0;
          s.startY = sy;
        } else if (s.kind == kGroupTie) {
          // No height is needed here, since drawTies places each tie by its head. With an upward
          // stem and two crowded heads the tie starts at x + 11 + 8.
          s.startX = x + (tab ? 6 : c.stemDown ? 10 : 11) + 4 * crowdedHeads(c);
        } else {
          s.startX = x + 3;
          s.startY = -chordReferenceY(state, channel, c, baseY, s) + (c.stemDown ? 1 : -2);
        }
        continue;
      }
      // A tie gets its whole span at once, so the next chord of its voice ends it. The others
      // count durations: a span of 64 followed by chords of 32 units ends at the second chord
      // after the start.
      s.elapsed += s.kind == kGroupTie ? std::max(s.span, 0) : units;
      if (s.elapsed < s.span) continue;
      // The end point: the group's scan box, else by kind at this chord.
      int ex = x + 3, ey = s.startY, unused = 0;
      // A scan box overwrites both end values. Without one, pedal marks and ornaments keep the
      // height they started at.
      if (!scanEnds(state, channel, s, &unused, &ex, &ey)) {
        if (s.kind == kGroupSlur) ey = -chordReferenceY(state, channel, c, baseY, s) + (c.stemDown ? 1 : -2);
        if (s.kind == kGroupTie) ex = x - (tab ? 2 : c.stemDown ? 1 : 0);
      }
      finishGroup(state, channel, s, ex, ey, recordOffset);
    }
}

// The caller passes the rest's length in the same units as the group spans.
void advancePendingGroupsAtRest(PageWalkState& state, int channel, int voice, int units, int x, int top, int bottom) {
  if (voice < 0 || voice >= kGroupVoices) return;
  for (PendingGroupSlot& s : state.groups.slots[voice]) {
    if (s.isFree() || hairpinKind(s.kind)) continue;
    const bool mark = s.kind == kGroupPedal || s.kind == kGroupOrnament;
    if (!s.started) {
      // Pedal marks and ornaments may start at a rest; slurs and ties not.
      if (!mark) continue;
      s.started = true;
      int sx0 = 0, sx1 = 0, sy = 0;
      if (scanEnds(state, channel, s, &sx0, &sx1, &sy)) {
        s.startX = sx0;
        s.startY = sy;
      } else {
        s.startX = x + 3;
        s.startY = s.group().curveUp() ? -(top - 5) : -(bottom + state.lineGap - 2);
      }
      continue;
    }
    s.elapsed += units;
    // Slurs and ties count the rest's time but cannot end on it. One whose span is used up here
    // waits for the next chord of its voice.
    if (!mark || s.elapsed < s.span) continue;
    int ex = x + 3, ey = s.startY, unused = 0;
    scanEnds(state, channel, s, &unused, &ex, &ey);
    // The -1 says that no end chord exists; only ties would read it, and they never finish here.
    finishGroup(state, channel, s, ex, ey, -1);
  }
}

// Draws the number, the bracket if wanted and the entry's box, then closes the voice's tuplet, so
// a second call for it does nothing.
void DrawTuplet(PageWalkState& state, int channel, int voice, int endX) {
  if (voice < 0 || voice >= kGroupVoices) return;
  OpenTuplet& t = state.groups.tuplets[voice];
  if (!t.open) return;
  int colour = t.colour;
  // Only a tuplet in the normal score ink is marked as overfull, and not in performance mode; a
  // highlight colour is kept.
  if (t.overfull && colour == kScoreInk && !ScoreRender_Calls().PerformanceMode()) colour = kGuideInk;
  R::SetColour(colour);

  const int count = t.count;
  char text[32];
  auto halfWidth = [](int n) { return n > 9 ? (n >= 100 ? 12 : 8) : 4; };
  int w = halfWidth(count);
  // A bare number is shown when the span matches what TupletDuration gives for this count and
  // total; otherwise the ratio is spelled out.
  if (TupletDuration(count, t.total) == t.spanX8) {
    std::snprintf(text, sizeof text, "%d", count);
  } else {
    // For three units of 32 the total is 32 * 3 * 8 = 768. A span of 64 is stored as 512, so 512 *
    // 3 / 768 = 2 and the text is "3:2". The product is taken in 64 bits so that it cannot
    // overflow an int.
    const int against = t.total != 0 ? static_cast<int>(int64_t{t.spanX8} * count / t.total) : 0;
    std::snprintf(text, sizeof text, "%d:%d", count, against);
    w += 6 + halfWidth(against);
  }

  const int g = state.lineGap;
  int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  const bool hasBox = getdrawncoords(t.ordinal, channel, state.staveTopY, &bx1, &by1, &bx2, &by2);
  // With a scan box, the side depends on whether its centre lies lower than two gaps under the
  // stave top. Without one, odd voice indexes go below and even ones above.
  const bool below = hasBox ? (by1 + by2) / 2 > state.staveTopY + 2 * g : (voice & 1) != 0;
  // The reference is the edge that faces the stave: the box's top when below, its bottom when
  // above. The bracket's hooks end on it.
  const int ref = below ? (hasBox ? by1 : state.staveTopY + 4 * g + 4) : (hasBox ? by2 : state.staveTopY - 4);
  const int top = below ? ref : ref - kTupletBoxHeight;
  const int bottom = below ? ref + kTupletBoxHeight : ref;
  const int middle = (t.startX + endX) / 2;

  if (t.bracket) {
    const int line = below ? ref + kTupletBracketReach : ref - kTupletBracketReach;
    // The line is broken around the number, and a half is left out when the number already covers
    // it. The hooks are drawn in either case.
    if (middle - w > t.startX) SLineA(t.startX, -line, middle - w, -line, PRINTED_TUPLETBRACKET_THICKNESS);
    if (middle + w < endX) SLineA(endX, -line, middle + w, -line, PRINTED_TUPLETBRACKET_THICKNESS);
    SLineA(t.startX, -line, t.startX, -ref, PRINTED_TUPLETBRACKET_THICKNESS);
    SLineA(endX, -line, endX, -ref, PRINTED_TUPLETBRACKET_THICKNESS);
  }
  char16_t text16[32] = {};
  // The text holds only digits and a colon, so widening each character is enough. Stopping at 31
  // keeps the final zero.
  for (int i = 0; text[i] && i < 31; ++i) text16[i] = static_cast<char16_t>(text[i]);
  SText(middle - w + 1, below ? -(ref + 14) : -(ref - 3), text16, colour, kStyleBiserif12, kPageText, -1);
  if (ViewDrawAttachment() && (colour == HCol1 || colour == HCol2)) {
    drawAttachmentLine(state, channel, colour, HCol2, t.startX, -ref);
  }
  CScoreRenderer::UpdateDrawnData3(t.startX, endX, top, bottom, ndstaves, t.entry);
  t = OpenTuplet{};
  restoreInk(state);
}

// Durations must be on the scale of the tuplet's total, eight times its units. With 768 remaining,
// three members of 256 bring it to 0 and the third draws the tuplet, ending at that member's right
// edge.
void countIntoTuplet(PageWalkState& state, int channel, int voice, int duration, int boxX1, int boxX2, int startShift,
                     bool chord) {
  if (voice < 0 || voice >= kGroupVoices) return;
  OpenTuplet& t = state.groups.tuplets[voice];
  if (!t.open || (chord && t.remaining < 1)) return;
  t.remaining -= duration;
  // The value -100 means that no member has joined yet, so only the first one sets the left end.
  if (t.startX == -100) t.startX = boxX1 + startShift;
  // A member longer than what is left, say 256 into 100, marks the tuplet overfull and closes it
  // at once instead of leaving a negative rest.
  if (t.remaining < 0) {
    t.overfull = true;
    t.remaining = 0;
  }
  if (t.remaining == 0) DrawTuplet(state, channel, voice, boxX2);
}

void drawOpenTupletsAtBarline(PageWalkState& state, int channel) {
  for (int voice = 0; voice < kGroupVoices; ++voice) {
    OpenTuplet& t = state.groups.tuplets[voice];
    if (!t.open) continue;
    if (t.startX == -100) {
      // No chord or rest of its voice joined it before the barline: a
      // bracket there would stand over nothing. Its entry keeps a small box
      // at the barline, above the stave, where it can still be picked.
      const int bottom = state.staveTopY - 4;
      CScoreRenderer::UpdateDrawnData3(state.walkX - 4, state.walkX, bottom - kTupletBoxHeight, bottom, ndstaves,
                                       t.entry);
      t = OpenTuplet{};
      continue;
    }
    // A tuplet still short of its total is not carried over the barline. It shares the overfull
    // mark, and so the guide colour, and its right end is the barline's position.
    t.overfull = true;
    DrawTuplet(state, channel, voice, state.walkX);
  }
}

// Having no end chord, these ties are drawn for all heads and stop 16 units before the walk
// position. Ties that have not started, and other kinds of group, stay pending.
void drawOpenTiesAtSegmentEnd(PageWalkState& state, int channel) {
  for (auto& voice : state.groups.slots)
    for (PendingGroupSlot& s : voice) {
      if (s.kind != kGroupTie || !s.started) continue;
      runTimeGroup(state, s, s.startX, s.startY, state.walkX - 16, 0, channel, -1);
      s = PendingGroupSlot{};
    }
}

// True when the record itself is a note marked as sharing its time, or when the next note or rest
// is so marked. Records of other kinds in between are passed over.
bool IsMultiVoicedNote(const char* channel, const int* end, int offset) {
  if (!channel || !end || offset < 0 || offset >= *end) return false;
  const uint8_t* first = reinterpret_cast<const uint8_t*>(channel + offset);
  if (recordKind(first) == kBlockNote && *end - offset >= 2 && NoteRecord(first).sameTime()) return true;
  int at = offset;
  bool atStart = true;
  while (at < *end) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(channel + at);
    const int n = getnumbytesBounded(channel + at, *end - at, CurrentScoreVersion);
    // A size of zero or less would keep the loop from advancing, so the search gives up.
    if (n <= 0) return false;
    if (!atStart) {
      if (recordKind(r) == kBlockNote) return NoteRecord(r).sameTime();
      if (recordKind(r) == kBlockRest) return RestRecord(r).sameTime();
    }
    atStart = false;
    at += n;
  }
  return false;
}

void drawGroupRecord(PageWalkState& state, int channel) {
  int32_t length = 0;
  const uint8_t* r = walkRecordAt(state, channel, &length);
  if (!r) return;
  const int32_t at = state.startPos[channel];
  if (state.skipSymbols || !state.drawThisStave) {
    passOverWalkRecord(state, channel, length);
    return;
  }
  const GroupRecord group(r);
  const int type = group.type();
  const int voice = group.voice();
  PendingGroupSlot* slot = nullptr;
  // A tuplet or type 3 record counts as empty only when both its extent and its voice are zero.
  const bool empty = type == kGroupSkipped || ((type == kGroupTuplet || type == 3) && group.extent() == 0 && group.voice() == 0);
  if (!empty)
    for (PendingGroupSlot& s : state.groups.slots[voice])
      if (s.isFree()) {
        slot = &s;
        break;
      }
  if (!slot) {
    // A deleted or empty group, or one that finds no free slot: an empty
    // entry of no stave, and nothing drawn.
    CScoreRenderer::UpdateDrawnData(0, 0, 0, 0, -1, channel, at);
    // The scan ordinal moves on even for a group that is not drawn, so that later records still
    // match their own boxes.
    ++state.scanOrdinal;
    state.startPos[channel] += length;
    return;
  }
  PendingGroupSlot& s = *slot;
  s = PendingGroupSlot{};
  s.colour = state.ink >= 8 ? HCol1 + voice : state.ink;
  // Must be read before updatexpos, which moves the ordinal on to the next box.
  s.ordinal = state.scanOrdinal;
  int x = state.walkX;
  updatexpos(&state.scanOrdinal, &x, reinterpret_cast<const char*>(r), ndstaves);
  state.walkX = x;
  s.kind = type;
  s.span = group.extent();
  // The slot keeps its own copy because the group is drawn chords later, when its direction, curve
  // and sign are read from it.
  std::memcpy(s.record, r, sizeof s.record);
  // The index has to be taken before the entry is added, since adding it advances the count. The
  // empty box written next is replaced when the group is drawn.
  s.entry = ndrawndata;
  CScoreRenderer::UpdateDrawnData(0, 0, 0, 0, ndstaves, channel, at);
  if (type == kGroupTuplet) {
    // There is one open tuplet for each voice, so a new one replaces any still open without
    // drawing it.
    OpenTuplet& t = state.groups.tuplets[voice];
    t = OpenTuplet{};
    t.open = true;
    t.count = group.tupletCount();
    t.bracket = group.tupletBracket();
    t.total = group.tupletUnit() * group.tupletCount() * 8;
    t.remaining = t.total;
    t.spanX8 = s.span * 8;
    t.colour = s.colour;
    t.entry = s.entry;
    t.ordinal = s.ordinal;
    // A tuplet needs the slot only during set-up. From here countIntoTuplet and the barline case
    // finish it through its voice's tuplet state.
    s = PendingGroupSlot{};
  }
  state.startPos[channel] += length;
}
