// Drags in the score window (see score_window_drags.h): the object drag's
// set-up, steps and end, the page drag, the selection rectangle, the drag
// limits of a note or rest and the choice of the moving ends of a long
// object. Every record field is written only inside the record's length,
// and every drawn position and stave is checked before it indexes.
#include "score/doc/record_fields.h"
#include "score/editor/score_window_drags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/editor/undo.h"
#include "score/generate/layout_state.h"
#include "score/generate/record_writer.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/renderer_state.h"

// Turns pointer movement in the score window into edits of one record, scrolling of the page, or a
// multiple selection. An object drag copies the record into the edit block at the press, and a
// null-event handler then compares the pointer with the press position, rewrites the block's
// fields and writes the block back through updateEditor. The page drag and the selection rectangle
// run through update and end functions given to Drag_SetHandlers instead. The drags share Dragmx
// and Dragmy, whose units depend on which drag runs, so each start function must set them before
// its first step. The moving-end flags decide which coordinates and fields a step may touch.
bool draggingObject = false;
bool DraggingPage = false;
bool DragSel = false;
// Both flags set means the whole object moves; one alone means that end is being stretched. A line
// ending grabbed in its right half has neither set, and moveAcross then changes its length byte
// only.
bool g_MovingObjectStart = false, g_MovingObjectEnd = false;
// Each becomes true once the pointer has passed kMoveThreshold on its axis and stays true until
// the next press, so later moves of a single unit count too.
bool g_MovingObjectX = false, g_MovingObjectY = false;
// Size of the object at the press, in page units. Steps add it to the new start, so the far end
// keeps its distance however many steps the drag takes.
int32_t g_MovingObjectWidth = 0, g_MovingObjectHeight = 0;
// The press position in window units, the distance from the object's start to the pointer in page
// units, and the record's own offsets at the press. Fields worked out from these do not gather
// rounding errors from step to step.
DragPoint g_OrigCursorPos{}, g_OrigDragOffset{}, g_OrigNoteOffset{};
DragRect g_OrigRedrawRect{}, g_DragBoundary{};
// Window units in an object drag, window units plus scroll in a page drag, and document units in a
// selection rectangle. Only the rectangle uses the second pair, for its moving corner.
int32_t Dragmx = 0, Dragmy = 0, Dragmx2 = 0, Dragmy2 = 0;

namespace {

using drawn_records::recordAt;
using R = CScoreRenderer;

constexpr int16_t kBoundaryFar = 16384;        // page units: no limit
constexpr int kMoveThreshold = 16;             // window units a drag passes before it moves across or up and down
constexpr int kTopLine = 31;                   // highest stave position of a note
constexpr int kLineLengthUnit = 64;            // page units per step of a line's length byte
constexpr int kMinShape = 8, kMaxShape = 120;  // a slur's shape byte
constexpr int kPageTextMargin = 64;            // document units the highlight of a moved page text is widened by
constexpr int kSelectionEdge = 4;              // window units from an edge that scroll a selection rectangle
constexpr int kSelectionScroll = 32;           // window units such a scroll moves
constexpr int kPageDragMargin = 2;             // window units the pointer keeps inside the content in a page drag

// Plain char may be signed, so a byte such as 0xF0 would read as a negative number without this
// cast.
uint8_t byteAt(const char* r, int i) { return static_cast<uint8_t>(r[i]); }
int kindOf(const char* r) { return recordKind(r); }
int miscSubtype(const char* r) { return miscRecordType(r); }
int groupSubtype(const char* r) { return GroupRecord(r).type(); }
// Added to the field positions of misc records, whose offsets lie one byte later from
// kFirstUnicodeScoreVersion on. Leaving it out would read or write the neighbouring byte in such
// scores.
int scoreV() { return CurrentScoreVersion >= kFirstUnicodeScoreVersion ? 1 : 0; }

bool isPageText(int s) {
  return s == kMiscTitle || s == kMiscComposer || s == kMiscLyricist || s == kMiscCopyright || s == kMiscGeneralText ||
         s == kMiscPageNumber || s == kMiscSubtitle;
}
// Texts and symbols placed by small offsets from their note.
bool hasNoteOffsets(int s) {
  // The last test is a range over the subtype constants, so a new constant numbered between its
  // ends is taken in as well.
  return s == kMiscStaffText || s == kMiscLyric || s == kMiscRehearsal || s == kMiscCoda || s == kMiscSegno ||
         s == kMiscGuitarChord || (s >= kMiscDynamic && s <= kMiscItalicText);
}
bool isHairpin(int s) { return s == kMiscCrescendo || s == kMiscDiminuendo; }
// Misc kinds that attach to a note or rest and go after it.
bool attachesAfterNote(int s) {
  // Decides two things in changeStave: whether a rest may serve as the anchor, and whether the
  // record is inserted after the anchor or before it.
  return s <= 4 || s == kMiscCoda || s == kMiscSegno || s == kMiscEnding || (s >= kMiscDynamic && s <= kMiscTempo);
}
bool isSlurOrTie(const char* r) {
  return kindOf(r) == kBlockGroup && (groupSubtype(r) == kGroupSlur || groupSubtype(r) == kGroupTie);
}

// The lowest and highest line (or string) of a note on the channel's stave.
int lowestLine(int c) { return tabChannel(c) ? 0 : 1; }
// A tab stave counts strings from 0, so six lines give 5 as the highest; the clamp keeps the
// result within 0 to 7 whatever the table holds.
int highestLine(int c) { return tabChannel(c) ? std::clamp<int>(StaveNumLines[c] - 1, 0, 7) : kTopLine; }
int headLine(uint8_t head, bool tab) { return tab ? noteheadString(head) : noteheadStep(head); }
uint8_t withLine(uint8_t head, int line, bool tab) {
  return tab ? withNoteheadString(head, line) : withNoteheadStep(head, line);
}

// Positions and distances of the pointer in page units.
double zoomRatio() { return outimageZoom > 0 ? outimageZoom / 100.0 : 1.0; }
int pageX(int x) { return static_cast<int>(std::lround(R::WindowXToDocX(static_cast<int>(x / zoomRatio())))); }
int pageY(int y) { return static_cast<int>(std::lround(R::WindowYToDocY(static_cast<int>(y / zoomRatio())))); }
// For distances, not positions: no window origin should enter the result, so a difference of two
// pointer positions goes through here and not through pageX or pageY.
int pageD(int d) { return static_cast<int>(std::lround(R::WindowDToDocD(static_cast<int>(d / zoomRatio())))); }

// A field of the edit block, written only inside the record.
int editLength() { return editBlock ? getnumbytes(editBlock) : 0; }
bool fieldFits(int at, int bytes = 1) { return at >= 0 && at + bytes <= editLength(); }
void putByte(int at, int v) {
  if (fieldFits(at)) editBlock[at] = static_cast<char>(v);
}
// Low byte first. Both bytes must fit or neither is written, so a short record never ends up with
// half a value.
void putWord(int at, int v) {
  if (!fieldFits(at, 2)) return;
  editBlock[at] = static_cast<char>(v & 0xFF);
  editBlock[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
int getWord(int at) { return fieldFits(at, 2) ? byteAt(editBlock, at) | (byteAt(editBlock, at + 1) << 8) : 0; }
int getSigned8(int at) { return fieldFits(at) ? decodeSignMagnitude(byteAt(editBlock, at)) : 0; }

// The stored end height of a hairpin at the press.
int s_origHairpinEnd = 0;

// A page text's position field from a page-unit coordinate, in the tenths
// of a millimetre the renderer reads it in.
int pageTextField(int pageUnits) {
  if (mm0_1topix <= 0) return 0;
  return std::clamp(static_cast<int>(std::lround(std::max(0, pageUnits) * zoomRatio() / mm0_1topix)), 0, 0xFFFF);
}

// The centre (document y, downward) of displayed stave t.
int staveCentre(int t) { return -dstavey[t]; }
int displayedStaves() { return std::clamp<int>(ndstaves, 0, kDrawnStaveRows); }

// The drawn positions [first, last) of displayed stave t.
void staveRange(int t, int* first, int* last) {
  *first = t <= 0 ? 0 : dstaven[std::min(t - 1, kDrawnStaveSlots - 1)];
  *last = t < kDrawnStaveSlots ? dstaven[t] : ndrawndata;
  *first = std::clamp<int>(*first, 0, ndrawndata);
  *last = std::clamp<int>(*last, *first, ndrawndata);
}

void redrawScoreWindow() { Window_ForceWholeRedraw(outputWin); }

// ---- The steps of an object drag ----

// Step 2: the line under the pointer, kept off a line the chord already
// crowds.
void followNoteLine(int x, int y, const char* r) {
  const int channel = drawndata[editrectn].channel;
  const bool tab = tabChannel(channel);
  // The pointer conversions depend on the window origin, so it is set before getNoteLine is asked.
  setScoreWindowOrigin();
  const int disp = staffDispForCrossStaffNotes(r, channel);
  const int line = std::clamp(getNoteLine(x, y, channel, disp), lowestLine(channel), highestLine(channel));
  if (line == currNLine) return;
  const int count = std::min<int>(NoteRecord(editBlock).headCount(), kMaxChordNotes);
  int there = 0;
  for (int i = 0; i < count && fieldFits(5 + i); ++i)
    if (headLine(byteAt(editBlock, 5 + i), tab) == line) ++there;
  if (tab ? there > 0 : there >= 2) return;
  currNLine = line;
}

// Step 5: every selected note moves by the same number of lines, as far as
// the highest and lowest may go.
void moveSelectedNotes() {
  const int channel = drawndata[editrectn].channel;
  const bool tab = tabChannel(channel);
  const int count = std::min<int>(NoteRecord(editBlock).headCount(), kMaxChordNotes);
  // The distance from the line of the last step, not from the press, since the heads in the edit
  // block already hold the earlier moves.
  int by = currNLine - DragClickLine;
  for (int i = 0; i < count && fieldFits(5 + i); ++i) {
    if (!selectedNote[i]) continue;
    const int line = headLine(byteAt(editBlock, 5 + i), tab);
    by = std::clamp(by, lowestLine(channel) - line, highestLine(channel) - line);
  }
  for (int i = 0; i < count && fieldFits(5 + i); ++i)
    if (selectedNote[i]) {
      const uint8_t head = byteAt(editBlock, 5 + i);
      editBlock[5 + i] = static_cast<char>(withLine(head, headLine(head, tab) + by, tab));
    }
  // Makes the next step count from here; otherwise the same distance would be added again.
  DragClickLine = currNLine;
  // Heads that moved past unselected ones may be out of order. The selection flags go along
  // because they are indexed by head position.
  if (count > 1) sortNotes(editBlock, 5, 4 + count, tab ? 1 : 0, reinterpret_cast<int8_t*>(selectedNote));
}

// Step 6: across. True when a page text moved.
bool moveAcross(int x) {
  const int v = scoreV();
  const bool both = g_MovingObjectStart && g_MovingObjectEnd;
  if (isSlurOrTie(editBlock) && both) {
    // The shape byte grows from its current value by the movement since the last step, so Dragmx
    // must be brought up to date after every step. A movement of 20 page units adds 5.
    putByte(3, std::clamp(byteAt(editBlock, 3) + pageD(x - Dragmx) / 4, kMinShape, kMaxShape));
    return false;
  }
  // Subtracting the grab offset gives the object's start, not the pointer, so the object does not
  // jump to the pointer. The limits therefore apply to the start as well.
  const int px = std::clamp(pageX(x) - g_OrigDragOffset.x, static_cast<int>(g_DragBoundary.left),
                            static_cast<int>(g_DragBoundary.right));
  if (g_MovingObjectStart) pagedatax1 = px;
  if (g_MovingObjectEnd) pagedatax2 = px + g_MovingObjectWidth;
  // Dragging one end past the other exchanges them, so pagedatax1 stays the left one.
  if (pagedatax2 < pagedatax1) std::swap(pagedatax1, pagedatax2);
  if (kindOf(editBlock) != kBlockMisc) return false;
  const int s = miscSubtype(editBlock);
  // Measured from the press and added to the offset kept there, so the result depends on where the
  // pointer is and not on the path it took.
  const int moved = pageD(x - g_OrigCursorPos.x);
  const int offset = encodeSignMagnitude(static_cast<int>(g_OrigNoteOffset.x + moved * impixtomm0_5));
  if (isPageText(s)) {
    putWord(v + 2, pageTextField(pagedatax1));
    return true;
  }
  if (s == kMiscCoda || s == kMiscSegno || s == kMiscGuitarChord) {
    putByte(v + 2, offset);
  } else if (s == kMiscEnding) {
    if (g_MovingObjectStart)
      putByte(v + 2, offset);
    else
      putByte(5, std::clamp(moved / kLineLengthUnit, 1, 255));
    redrawScoreWindow();
  } else if (isHairpin(s) && !both) {
    // Moving the start to the right shortens a hairpin and moving the end to the right lengthens
    // it. At a width of 200, a move of 30 gives 170 by the start and 230 by the end. The stored
    // length is at least 1.
    const int change = g_MovingObjectStart ? -moved : moved;
    const double length = (g_MovingObjectWidth + change) * impixtomm0_5;
    putWord(v + 5, std::clamp(static_cast<int>(length), 1, 0xFFFF));
  }
  return false;
}

// Step 7: up and down. True when a page text moved.
bool moveUpDown(int y) {
  const int v = scoreV();
  const bool both = g_MovingObjectStart && g_MovingObjectEnd;
  if (isSlurOrTie(editBlock) && both) {
    // Page y grows downward while this field grows upward, hence the subtraction. When the
    // pointer's page y falls by 10 since the last step, the value rises by 5.
    putByte(4, encodeSignMagnitude(getSigned8(4) - (pageY(y) - pageY(Dragmy)) / 2));
    return false;
  }
  const int py = std::clamp(pageY(y) - g_OrigDragOffset.y, static_cast<int>(g_DragBoundary.top),
                            static_cast<int>(g_DragBoundary.bottom));
  // Flags that differ mean one end is being stretched. Equal flags, both set or both clear, move
  // the two heights together.
  if (g_MovingObjectStart != g_MovingObjectEnd) {
    if (g_MovingObjectStart) pagedatay1 = py;
    if (g_MovingObjectEnd) pagedatay2 = py + g_MovingObjectHeight;
  } else {
    pagedatay1 = py;
    pagedatay2 = py + g_MovingObjectHeight;
  }
  if (kindOf(editBlock) != kBlockMisc) return false;
  const int s = miscSubtype(editBlock);
  const double moved = pageD(y - g_OrigCursorPos.y) * impixtomm0_5;  // upward
  if (hasNoteOffsets(s) || s == kMiscEnding) {
    putByte(v + 3, encodeSignMagnitude(static_cast<int>(g_OrigNoteOffset.y + moved)));
  } else if (isPageText(s)) {
    putWord(v + 4, pageTextField(pagedatay1));
    return true;
  } else if (isHairpin(s)) {
    // The heights are measured downward from the stave's middle.
    const int a = static_cast<int>(g_OrigNoteOffset.y - moved);
    // The shift is taken after truncation to whole units and used for both ends, so a hairpin
    // moved as a whole keeps its slope exactly.
    const int change = a - g_OrigNoteOffset.y;
    if (g_MovingObjectStart) putByte(v + 4, encodeSignMagnitude(a));
    if (g_MovingObjectEnd) putByte(v + 7, encodeSignMagnitude(s_origHairpinEnd + change));
  }
  if (kindOf(editBlock) == kBlockMisc || kindOf(editBlock) == kBlockGroup) redrawScoreWindow();
  return false;
}

// Step 8: the highlight of a page text follows the pointer.
void followPageText(int x, int y) {
  const int dx = static_cast<int>(R::WindowDToDocD(x - g_OrigCursorPos.x));
  // Pointer y grows upward and the box's y downward, so the sign is turned.
  const int dy = -static_cast<int>(R::WindowDToDocD(y - g_OrigCursorPos.y));
  DragRect& r = g_OrigRedrawRect;
  const DragRect old = r;
  // The box stops moving once the text's start would pass the page edge, matching the position
  // field, which does not go below zero.
  if (pageX(x) - g_OrigDragOffset.x >= 0) {
    r.left = static_cast<int16_t>(r.left + dx);
    r.right = static_cast<int16_t>(r.right + dx);
  }
  if (pageY(y) - g_OrigDragOffset.y >= 0) {
    r.top = static_cast<int16_t>(r.top + dy);
    r.bottom = static_cast<int16_t>(r.bottom + dy);
  }
  // The highlight area spans the old and the new box, so the place the text has just left is
  // covered too.
  hloutputx1 = std::min(old.left, r.left) - kPageTextMargin;
  hloutputx2 = std::max(old.right, r.right) + kPageTextMargin;
  hloutputy1 = std::min(old.top, r.top) - kPageTextMargin;
  hloutputy2 = std::max(old.bottom, r.bottom) + kPageTextMargin;
  if (g_MovingObjectStart) {
    editcrectx1 = r.left;
    editcrecty1 = r.top;
  }
  if (g_MovingObjectEnd) {
    editcrectx2 = r.right;
    editcrecty2 = r.bottom;
  }
  // The box moves by the distance of each step, so the reference point moves with it. The position
  // fields of page texts come from pagedatax1 and pagedatay1 and are not affected.
  g_OrigCursorPos = {x, y};
  redrawScoreWindow();
}

// Step 9: an attached text or hairpin dragged past the middle of the next
// stave moves to it. True when it did.
bool changeStave(int y) {
  const int s = miscSubtype(editBlock);
  const bool after = attachesAfterNote(s);
  if (!after && !isHairpin(s)) return false;
  const int from = drawndata[editrectn].stave, staves = displayedStaves();
  if (from < 0 || from >= staves) return false;
  const double docY = R::WindowYToDocY(y);
  // The pointer must pass the neighbour's centre, not just the halfway point, which stops an
  // object flickering between two staves. With centres at 100, 300 and 500, an object of the
  // middle stave stays at 480 and moves at 520.
  const bool passed = (from > 0 && docY < staveCentre(from - 1)) || (from + 1 < staves && docY > staveCentre(from + 1));
  if (!passed) return false;
  // The nearest centre is chosen and not simply the neighbour, so a fast drag can cross several
  // staves in one step.
  int to = 0;
  for (int t = 1; t < staves; ++t)
    if (std::abs(docY - staveCentre(t)) < std::abs(docY - staveCentre(to))) to = t;
  int first, last, anchor = -1;
  staveRange(to, &first, &last);
  for (int n = first; n < last && anchor < 0; ++n) {
    const uint8_t* r = recordAt(n);
    // Hairpins need a note to go before; the attached kinds accept a rest too. Without an anchor
    // the record stays on its stave.
    if (r && (recordKind(r) == kBlockNote || (after && recordKind(r) == kBlockRest))) anchor = n;
  }
  if (anchor < 0) return false;
  // The anchor is found again by its place once the record has left its own.
  const int anchorChannel = drawndata[anchor].channel;
  int anchorOffset = drawndata[anchor].offset;
  const int oldChannel = drawndata[editrectn].channel, oldOffset = drawndata[editrectn].offset;
  // Copied before the delete, because the record and the edit block may not survive it unchanged.
  const std::vector<char> bytes(editBlock, editBlock + editLength());
  const int32_t box[4] = {pagedatax1, pagedatax2, pagedatay1, pagedatay2};
  updateEditorDel({.recalcAttached = true});
  // Removing an earlier record of the same channel moves the anchor down by the record's length.
  // With 12 bytes removed at offset 40, an anchor at 100 is looked up at 88.
  if (anchorChannel == oldChannel && anchorOffset > oldOffset) anchorOffset -= static_cast<int>(bytes.size());
  anchor = getrectn(anchorChannel, anchorOffset);
  g_OrigCursorPos.y -=
      static_cast<int>(std::lround(R::DocYToWindowY(staveCentre(to)) - R::DocYToWindowY(staveCentre(from))));
  editBlock = edmiscBlock;
  editMode = kBlockMisc;
  std::memcpy(editBlock, bytes.data(), bytes.size());
  editstave = currStave = to;
  moveUpDown(y);
  if (anchor < 0) return true;
  editrectn = anchor;
  InsertBefore = after ? 0 : 1;
  // Zero for the insertion, since the record no longer stands in the channel. It is set to the
  // record's length afterwards, as the amending steps of the handler need it.
  OrigBytes = 0;
  // moveUpDown has just written new heights here, so the coordinates saved before the delete are
  // put back.
  pagedatax1 = box[0];
  pagedatax2 = box[1];
  pagedatay1 = box[2];
  pagedatay2 = box[3];
  updateEditor({.recalcAttached = true});
  OrigBytes = editLength();
  return true;
}

// The misc offsets kept at the press.
void keepMiscOffsets() {
  const int v = scoreV();
  const int s = miscSubtype(editBlock);
  if (hasNoteOffsets(s) || s == kMiscEnding) {
    g_OrigNoteOffset = {getSigned8(v + 2), getSigned8(v + 3)};
    // A grab in the right half clears both flags, which makes moveAcross take its length branch
    // instead of shifting the start.
    if (s == kMiscEnding &&
        setObjectDragSegmentHalves(static_cast<int>(R::WindowXToDocX(g_OrigCursorPos.x)), 0, false) == 1)
      g_MovingObjectStart = g_MovingObjectEnd = false;
  } else if (isHairpin(s)) {
    g_OrigNoteOffset = {decodeSignMagnitude16(getWord(v + 2)), getSigned8(v + 4)};
    s_origHairpinEnd = getSigned8(v + 7);
    setObjectDragSegment(static_cast<int>(R::WindowXToDocX(g_OrigCursorPos.x)), 0, false);
  }
}

// Chooses the zone of document x in the box of the object under the pointer.
int dragZone(int x, int parts) {
  if (selrectn < 0 || selrectn >= ndrawndata) return -1;
  const int w = drawndata[selrectn].x2 - drawndata[selrectn].x1;
  const int d = x - drawndata[selrectn].x1;
  // For a box 100 wide, distances below 25 give 0, those above 75 give 2, and 25 to 75 give 1, the
  // middle.
  if (parts == 4) return d < w / 4 ? 0 : d > 3 * w / 4 ? 2 : 1;
  return d < w / 2 ? 0 : 1;
}

// The drawn neighbour that limits a note or rest on one side: true when
// position n stops the walk, with its limiting edge in *edge.
bool limitingNeighbour(int n, const char* selected, int voice, bool leftSide, int16_t* edge) {
  const uint8_t* r = recordAt(n);
  if (!r || recordKind(r) > kBlockRest || objectDeleted(reinterpret_cast<const char*>(r))) return false;
  const char* rec = reinterpret_cast<const char*>(r);
  const int theirs = recordKind(r) == kBlockNote || recordKind(r) == kBlockRest ? drawn_records::voiceOf(r) : -1;
  const bool shared = (voice < 0 || theirs < 0 || voice == theirs) && objectVisible(selected) && objectVisible(rec);
  const int16_t* b = drawn_records::boxOf(n);
  *edge = leftSide ? (shared ? b[1] : b[0]) : (shared ? b[0] : b[1]);
  return true;
}

void setHandlersAndClearPlacing(DragFn update, DragFn end) {
  Drag_SetHandlers(update, end);
  placeobject = false;
}

// The selection rectangle's outline is drawn by the page walk; a changed
// rectangle asks for the window to be drawn again.
void scrollForRectangle(int px, int py) {
  RECT client{};
  GetClientRect(outputWin, &client);
  if (client.right <= client.left) return;
  const int top = client.top + kToolbarHeight + ScoreRenderer_GetScanWinHeight();
  int h = outputHScroll, v = outputVScroll;
  if (px < client.left + kSelectionEdge) h -= kSelectionScroll;
  if (px > client.right - kScrollBarWidth - 1 - kSelectionEdge) h += kSelectionScroll;
  if (py < top + kSelectionEdge) v -= kSelectionScroll;
  if (py > client.bottom - kScrollBarWidth - 1 - kSelectionEdge) v += kSelectionScroll;
  h = std::max(0, h);
  v = std::max(0, v);
  if (h != outputHScroll || v != outputVScroll) {
    Editor_Calls().scrollScoreWindow(h, v);
    // The scroll has moved the origin, so it is set again before the window is painted.
    setScoreWindowOrigin();
    UpdateWindow(outputWin);
  }
}

}  // namespace

// ---- Helpers ----

int oppositeVoice(int voice) {
  switch (voice) {
    case 2: return 3;
    case 3: return 2;
    case 0: return 1;
    default: return 0;
  }
}

void swapints(int* a, int* b) { std::swap(*a, *b); }
void swapsints(short* a, short* b) { std::swap(*a, *b); }

// Positions without a record are refused, as are bar lines, time signatures and stave starts, so a
// rectangle drawn over them leaves them out.
bool eligibleForMultiple(int n) {
  const uint8_t* r = recordAt(n);
  if (!r) return false;
  const int kind = recordKind(r);
  return kind != kBlockBarline && kind != kBlockTimeSig && !(kind == kBlockMisc && miscRecordType(r) == kMiscStaveStart);
}

bool scoreIsBeingDragged() { return draggingObject || DragSel || DraggingPage; }

// ---- Moving ends and limits ----

int setObjectDragSegment(int x, int, bool testOnly) {
  const int zone = dragZone(x, 4);
  if (zone >= 0 && !testOnly) {
    g_MovingObjectStart = zone != 2;
    g_MovingObjectEnd = zone != 0;
  }
  return zone;
}

// The left half moves the whole object and the right half only its end, so there is no way to move
// the start alone here.
int setObjectDragSegmentHalves(int x, int, bool testOnly) {
  const int zone = dragZone(x, 2);
  if (zone >= 0 && !testOnly) {
    g_MovingObjectStart = zone == 0;
    g_MovingObjectEnd = true;
  }
  return zone;
}

void calculateDragBoundary() {
  g_DragBoundary = {0, 0, kBoundaryFar, kBoundaryFar};
  const char* r = reinterpret_cast<const char*>(recordAt(editrectn));
  // Groups and misc records keep the wide limits; neighbours restrict other records only, and only
  // across.
  if (!r || kindOf(r) == kBlockGroup || kindOf(r) == kBlockMisc) return;
  const int voice = kindOf(r) == kBlockNote || kindOf(r) == kBlockRest
                        ? drawn_records::voiceOf(reinterpret_cast<const uint8_t*>(r))
                        : -1;
  const int stave = drawndata[editrectn].stave;
  if (stave >= 0 && stave < pagenstaves && stave < kMaxPageStaves) {
    g_DragBoundary.left = pagestaves[stave].x1;
    g_DragBoundary.right = pagestaves[stave].x2;
  }
  const auto sameStave = [&](int n) { return drawndata[n].stave == stave || drawndata[n].stave < 0; };
  // Records with a negative stave do not end the walk; it stops at the first neighbour that limits
  // or at another stave.
  for (int n = editrectn - 1; n >= 0 && sameStave(n); --n)
    if (limitingNeighbour(n, r, voice, true, &g_DragBoundary.left)) break;
  for (int n = editrectn + 1; n < ndrawndata && sameStave(n); ++n)
    if (limitingNeighbour(n, r, voice, false, &g_DragBoundary.right)) break;
  const int16_t* b = drawn_records::boxOf(editrectn);
  const int width = b[1] - b[0] > 0
                        ? b[1] - b[0]
                        : static_cast<int>((drawndata[editrectn].x2 - drawndata[editrectn].x1) / zoomRatio());
  // The limit applies to the object's start, so its width comes off the right side. With a
  // neighbour at 400 and a width of 30, the start may go as far as 370.
  g_DragBoundary.right = static_cast<int16_t>(g_DragBoundary.right - width);
}

// ---- The object drag ----

void startObjectDrag(int x, int y) {
  const char* r = reinterpret_cast<const char*>(recordAt(editrectn));
  if (!r) return;
  // The edit block takes the dragged record's bytes.
  const int under = selrectn;
  // seteditBlock works on selrectn, so the dragged position is lent to it and the one under the
  // pointer put back. DragClickLine is likewise restored after the call.
  selrectn = editrectn;
  const int32_t clickLine = DragClickLine;
  seteditBlock(false);
  selrectn = under;
  DragClickLine = clickLine;
  editstave = drawndata[editrectn].stave;
  if (kindOf(r) == kBlockNote) {
    const int channel = drawndata[editrectn].channel;
    setScoreWindowOrigin();
    const int line = getNoteLine(x, y, channel, staffDispForCrossStaffNotes(r, channel));
    if (line >= lowestLine(channel) && line <= highestLine(channel)) DragClickLine = line;
  }
  // There is no update function because the steps come from the null events claimed below;
  // Drag_SetHandlers supplies only the end.
  setHandlersAndClearPlacing(nullptr, Objectdragend);
  // Must come before the first step changes the score, since cancelObjectDrag goes back to what is
  // stored here.
  updateUndoBuffer();
  g_UndoStorageRequired = false;
  g_MovingObjectX = g_MovingObjectY = false;
  g_MovingObjectStart = g_MovingObjectEnd = true;
  g_OrigCursorPos = {x, y};
  Dragmx = x;
  Dragmy = y;
  g_MovingObjectWidth = pagedatax2 - pagedatax1;
  g_MovingObjectHeight = pagedatay2 - pagedatay1;
  g_OrigDragOffset = {pageX(x) - pagedatax1, pageY(y) - pagedatay1};
  // The initializer takes y before x.
  g_OrigRedrawRect = {static_cast<int16_t>(crecty1), static_cast<int16_t>(crectx1), static_cast<int16_t>(crecty2),
                      static_cast<int16_t>(crectx2)};
  calculateDragBoundary();
  if (kindOf(editBlock) == kBlockMisc && miscSubtype(editBlock) < kMiscSubtitle) keepMiscOffsets();
  if (kindOf(editBlock) == kBlockGroup && groupSubtype(editBlock) == kGroupSlur)
    setObjectDragSegment(static_cast<int>(R::WindowXToDocX(x)), 0, false);
  Event_Claim(kEventNull, outputWin, event_ANYI, OutputObjectDragHandler);
  currNLine = DragClickLine;
  OrigBytes = editLength();
  draggingObject = true;
}

bool OutputObjectDragHandler(event_pollblock*, void*) {
  mouse_block m;
  Wimp_GetPointerInfo(&m);
  const int x = m.x, y = m.y;
  const char* r = reinterpret_cast<const char*>(recordAt(editrectn));
  // The drawn list can change between two null events, so a step is dropped unless the position
  // still holds a record of the kind in the edit block and no multiple selection is active.
  if (!r || !editBlock || nedmults > 0 || kindOf(r) != kindOf(editBlock)) return false;
  const bool note = kindOf(editBlock) == kBlockNote;
  const int lineBefore = DragClickLine;
  if (note) followNoteLine(x, y, r);
  if (std::abs(x - g_OrigCursorPos.x) > kMoveThreshold && canDragHorizontally(editBlock)) g_MovingObjectX = true;
  if (std::abs(y - g_OrigCursorPos.y) > kMoveThreshold && canDragVertically(editBlock)) g_MovingObjectY = true;
  // A note counts as moved up or down only when its line changes, while other objects react to
  // every change of the pointer's y.
  const bool still =
      (!g_MovingObjectX || x == Dragmx) && (note ? currNLine == lineBefore : (!g_MovingObjectY || y == Dragmy));
  // The last position is kept even when nothing moves, so a slur does not jump by the whole
  // threshold distance on its first real step.
  if (still) {
    Dragmx = x;
    Dragmy = y;
    return false;
  }
  if (note) moveSelectedNotes();
  bool pageTextMoved = false;
  if (g_MovingObjectX) pageTextMoved = moveAcross(x);
  // The call stands first so that a page text already moved across does not cut it off.
  if (g_MovingObjectY && !note) pageTextMoved = moveUpDown(y) || pageTextMoved;
  if (pageTextMoved) followPageText(x, y);
  // changeStave writes the record itself, so the amending update below must not follow it.
  if (g_MovingObjectY && kindOf(editBlock) == kBlockMisc && changeStave(y)) {
    Dragmx = x;
    Dragmy = y;
    return false;
  }
  updateEditor({.amend = true, .recalcAttached = true});
  OrigBytes = editLength();
  // For a page text followPageText has already set this box to follow the pointer, so the drawn
  // box must not replace it.
  if (!pageTextMoved) {
    editcrectx1 = crectx1;
    editcrectx2 = crectx2;
    editcrecty1 = crecty1;
    editcrecty2 = crecty2;
  }
  Dragmx = x;
  Dragmy = y;
  return false;
}

void Objectdragend() {
  // The arguments must match those of the claim in startObjectDrag, or the step handler would go
  // on running after the drag.
  Event_Release(kEventNull, outputWin, event_ANYI, OutputObjectDragHandler);
  draggingObject = false;
  currUndoStored = false;
  redrawScoreWindow();
}

bool cancelObjectDrag() {
  if (!draggingObject) return false;
  // The drag is ended first, so no further step can write the edit block over the restored score.
  Objectdragend();
  // The step stored at the press holds the score as it was before the drag.
  undoUndoBuffer();
  return true;
}

// ---- The page drag ----

void startPageDrag(int x, int y) {
  setHandlersAndClearPlacing(DragOutputUpdate, DragOutputEnd);
  // Pointer plus scroll names the point of the content that was grabbed. The y of the press grows
  // upward, unlike GMousePosY, so it is negated to match the update.
  Dragmx = x + outputHScroll;
  Dragmy = -y + outputVScroll;
  if (!DraggingPage) Window_ForceWholeImmediateRedraw(outputWin);
  DraggingPage = true;
}

void DragOutputUpdate() {
  GFX_SetPtr(ptr_handgrab);
  RECT client{};
  GetClientRect(outputWin, &client);
  // A window too small for both margins is left alone, as std::clamp needs its lower limit not to
  // exceed its upper one.
  if (client.right - client.left > 2 * kPageDragMargin && client.bottom - client.top > 2 * kPageDragMargin) {
    GMousePosX = std::clamp(GMousePosX, client.left + kPageDragMargin, client.right - kPageDragMargin);
    GMousePosY = std::clamp(GMousePosY, client.top + kPageDragMargin, client.bottom - kPageDragMargin);
  }
  int h = outputHScroll, v = outputVScroll;
  // The scroll is chosen to bring the grabbed point back under the pointer: grabbed at 150 with
  // the pointer now at 80, it becomes 70.
  if (GMousePosX + outputHScroll != Dragmx) h = std::max(0, Dragmx - GMousePosX);
  if (GMousePosY + outputVScroll != Dragmy) v = std::max(0, Dragmy - GMousePosY);
  if (h != outputHScroll || v != outputVScroll) Editor_Calls().scrollScoreWindow(h, v);
  // Taken again because the scroll may have stopped at 0. A pointer dragged on beyond that limit
  // gets a new grab point, so the page follows at once when it turns back.
  Dragmx = GMousePosX + outputHScroll;
  Dragmy = GMousePosY + outputVScroll;
}

void DragOutputEnd() {
  GFX_SetDefaultPtr();
  DraggingPage = false;
  Window_ForceWholeRedraw(outimageWin);
}

// ---- The selection rectangle ----

void startSelectionDrag(int x, int y) {
  setHandlersAndClearPlacing(MultSeldragupdate, MultSeldragend);
  setScoreWindowOrigin();
  // Both corners start at the press. Document units keep the first corner on the same music when
  // the window scrolls during the drag.
  Dragmx = Dragmx2 = static_cast<int32_t>(R::WindowXToDocX(x));
  Dragmy = Dragmy2 = static_cast<int32_t>(R::WindowYToDocY(y));
  DragSel = true;
}

void MultSeldragupdate() {
  GFX_SetDefaultPtr();
  setScoreWindowOrigin();
  const int x = GMousePosX, y = GMousePosY;
  const int32_t docX = static_cast<int32_t>(R::WindowXToDocX(x));
  // GMousePosY grows downward while the conversion expects the upward y that the press supplies,
  // hence the minus.
  const int32_t docY = static_cast<int32_t>(R::WindowYToDocY(-y));
  if (docX != Dragmx2 || docY != Dragmy2) {
    Dragmx2 = docX;
    Dragmy2 = docY;
    redrawScoreWindow();
  }
  scrollForRectangle(x, y);
}

void MultSeldragend() {
  int x1 = Dragmx, x2 = Dragmx2, y1 = Dragmy, y2 = Dragmy2;
  // The drag may run in any direction, so the corners are put in order first: 300 to 100 becomes
  // 100 to 300.
  if (x2 < x1) swapints(&x1, &x2);
  if (y2 < y1) swapints(&y1, &y2);
  nedmults = 0;
  for (int n = 0; n < ndrawndata && nedmults < kMaxMultSelection; ++n) {
    const DrawnEntry& e = drawndata[n];
    // An object must lie wholly inside, with touching edges allowed. In a rectangle from 100 to
    // 300, one from 90 to 150 is left out and one from 100 to 150 is taken.
    if (e.x1 < 0 || e.x1 < x1 || e.x2 > x2 || e.y1 < y1 || e.y2 > y2 || !eligibleForMultiple(n)) continue;
    editmultn[nedmults++] = static_cast<int16_t>(n);
  }
  // A single hit becomes an ordinary selection. The count goes back to 0 because the object drag
  // refuses to run while nedmults is positive.
  if (nedmults == 1) {
    selrectn = editmultn[0];
    nedmults = 0;
    selectAllNotesInChord();
    seteditBlock(false);
    const DrawnEntry& e = drawndata[editrectn];
    editcrectx1 = e.x1;
    editcrectx2 = e.x2;
    editcrecty1 = e.y1;
    editcrecty2 = e.y2;
  } else {
    // Reached with no hits as well as with several, so an empty rectangle also drops the single
    // selection.
    editrectn = -1;
    menuicon = 0;
    selectAllNotesInChord();
    RedrawBox band{};
    if (multSelectionRedrawBand(&band)) redrawScoreWindow();
  }
  DragSel = false;
  Editor_Calls().setOrvKeypad();
  redrawScoreWindow();
  Window_ForceWholeRedraw(outimageWin);
}
