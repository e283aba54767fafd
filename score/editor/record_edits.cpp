// Record insertion, amendment and deletion (see record_edits.h). The
// helpers at the top patch one piece of page state each: the channel bytes
// with the page table, the object boxes, the drawn-object index and the
// per-stave counts. The entry points check everything that can refuse an
// edit (channel memory, the box table's room, a valid selection) before
// calling any of them.
#include "score/editor/record_edits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/keyboard.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/record_fields.h"
#include "score/editor/attachments.h"
#include "score/editor/bar_ordering.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/stem_directions.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/score_window_input.h"
#include "score/editor/page_borders.h"
#include "score/editor/selection.h"
#include "score/editor/record_templates.h"
#include "score/editor/undo.h"
#include "score/render/bar_timing_calls.h"
#include "score/render/renderer_state.h"

using namespace drawn_records;

// Asked for bytes before an edit changes the channel, and handed a negative count by
// updateEditor_Main after an amendment that made the record shorter.
ChannelGrowFunction g_GrowChannel = MoreManMem;

namespace {

constexpr int kCommandKey = 0x37;     // virtual key code of Command
constexpr int kMinGrowth = 4;         // bytes a channel grows by at least
constexpr int kKeyLeft = 396, kKeyRight = 397;  // keyboard commands that reselect
constexpr uint8_t kInvisibleEmptyKey = 0x82;
constexpr uint8_t kDeletedGroup = 0xFE;
constexpr uint8_t kTieGroup = 0x96;
constexpr int kShortestStemRecompute = 4;  // duration code of an eighth

uint8_t byteOf(const char* p, int i) { return static_cast<uint8_t>(p[i]); }
int kindOf(const char* p) { return recordKind(p); }
// Channel 0 holds the page texts; 1 to 12 the staves.
bool validChannel(int c) { return c >= 0 && c < kUsedChannels && manuscriptArea[c]; }
bool validDrawnStave(int t) { return t >= 0 && t < std::min<int>(ndstaves, kDrawnStaveSlots); }

// Gives 0 for a channel without memory and for an offset outside the used bytes. The bytes left in
// the channel go along as the limit for measuring. The walks below stop at a length of 0 or less;
// stepping on by it would keep them at the same offset for good.
int recordLength(int c, int o) {
  if (!validChannel(c) || o < 0 || o >= manuscriptPtr[c]) return 0;
  return getnumbytesBounded(manuscriptArea[c] + o, manuscriptPtr[c] - o, CurrentScoreVersion);
}

// A multirest: a rest with bit 3 of byte 0; its bar count from bytes 0-1.
bool isMultirest(const char* p) { return kindOf(p) == kBlockRest && RestRecord(p).multiBar(); }
int multirestBars(const char* p) { return RestRecord(p).barCount(); }

// The key signature of a key record: sharps, negative for flats.
int8_t keyOf(const char* p) {
  const int sharps = keyRecordCount(p);
  return static_cast<int8_t>(keyRecordSharps(p) ? sharps : -sharps);
}

// Respells the notes of channel c from offset `from` for the clef or key
// record p (the key in force at `at` for a key with bit 7).
void respellFor(const char* p, int c, int from, int at) {
  if (kindOf(p) == kBlockClef) {
    convertStaveForTranspositionClefKeysig(c, from, true, kValueInForce, clefRecordType(p), clefRecordOctaveMark(p),
                                           kValueInForce);
    return;
  }
  int8_t key = keyOf(p);
  // A hidden key sets no signature of its own, so the notes behind it are spelled for the key
  // found at `at`. The value from keyOf is then only what the lookup starts with.
  if (keyRecordHidden(p)) getClefAndKeysigAt(c, at, &key, nullptr, nullptr);
  convertStaveForTranspositionClefKeysig(c, from, true, kValueInForce, kValueInForce, kValueInForce, key);
}

// ---- Channel bytes and page table ----

// Moves the bytes of channel c from o on by d (room already had) and the
// start offsets of the pages after the shown one with them.
void shiftChannel(int c, int o, int d) {
  char* a = manuscriptArea[c];
  // Here o is the first byte that stays: the insertion point for a new record, the end of the old
  // record for an amendment or a deletion. With 100 bytes used, deleting 6 bytes at 40 is called
  // with o = 46 and d = -6, moves 54 bytes down to 40 and leaves 94 used. The ranges overlap,
  // hence memmove.
  std::memmove(a + o + d, a + o, static_cast<size_t>(manuscriptPtr[c] - o));
  manuscriptPtr[c] += d;
  if (c >= kPageTableColumns) return;
  // PagePtr[CurrentPage - 1] is the start of the shown page, so the loop begins one entry later.
  // On page 1 of 3 the entries 1 to 3 move and entry 0 stays.
  for (int r = std::max(CurrentPage, 0); r <= NumPages && r < kMaxPages; ++r) PagePtr[r][c] += d;
}

// The shown page's byte range of channel c.
struct Range {
  int start = 0, end = 0;
};
// With page starts 0, 120 and 300, page 2 of 3 gives 120 to 300, and page 3 runs from 300 to the
// used length. A start beyond the end is pulled back to it, which makes the range empty.
Range pageRange(int c) {
  Range r;
  if (CurrentPage >= 1 && CurrentPage - 1 < kMaxPages && c < kPageTableColumns) r.start = PagePtr[CurrentPage - 1][c];
  r.end = manuscriptPtr[c];
  if (CurrentPage >= 1 && CurrentPage < NumPages && CurrentPage < kMaxPages && c < kPageTableColumns)
    r.end = std::min(r.end, PagePtr[CurrentPage][c]);
  r.start = std::clamp(r.start, 0, r.end);
  return r;
}

// ---- Boxes, drawn index and stave counts ----

bool roomForInsertions(int count) {
  // A new record takes one entry in the box table and one in the drawn index, so both need the
  // room. openBox and openDrawn do not check their table's size against the new count, so this has
  // to be asked before them.
  return openScan.nBoxes + count <= kMaxBoxes && ndrawndata + count <= kMaxDrawnObjects;
}

void openBox(int p, int x1, int x2, int y1, int y2) {
  if (p < 0 || p >= kMaxBoxes) return;
  // A position past the last box extends the table up to it. The entries move from the top down,
  // so that each is copied before the one below overwrites it.
  const int n = std::max<int>(openScan.nBoxes, p);
  for (int i = n; i > p; --i) {
    std::memcpy(openScan.boxes[i], openScan.boxes[i - 1], sizeof openScan.boxes[i]);
    openScan.boxSeconds[i] = openScan.boxSeconds[i - 1];
  }
  const int16_t box[4] = {static_cast<int16_t>(x1), static_cast<int16_t>(x2), static_cast<int16_t>(y1),
                          static_cast<int16_t>(y2)};
  std::memcpy(openScan.boxes[p], box, sizeof box);
  openScan.nBoxes = static_cast<int16_t>(n + 1);
}

void closeBox(int p) {
  if (p < 0 || p >= openScan.nBoxes) return;
  for (int i = p; i + 1 < openScan.nBoxes; ++i) {
    std::memcpy(openScan.boxes[i], openScan.boxes[i + 1], sizeof openScan.boxes[i]);
    openScan.boxSeconds[i] = openScan.boxSeconds[i + 1];
  }
  --openScan.nBoxes;
}

void setBox(int p, int x1, int x2, int y1, int y2) {
  if (p < 0 || p >= openScan.nBoxes) return;
  openScan.boxes[p][0] = static_cast<int16_t>(x1);
  openScan.boxes[p][1] = static_cast<int16_t>(x2);
  openScan.boxes[p][2] = static_cast<int16_t>(y1);
  openScan.boxes[p][3] = static_cast<int16_t>(y2);
}

// Entries of channel c at or after offset o from position `from` on move by d.
void shiftOffsets(int from, int c, int o, int d) {
  for (int i = std::max(from, 0); i < ndrawndata; ++i)
    if (drawndata[i].channel == c && drawndata[i].offset >= o) drawndata[i].offset += d;
}

// Opens drawn position p; the entry at p keeps its old values.
void openDrawn(int p, int c, int o, int d) {
  // The caller must write channel and offset into entry p afterwards. The other fields, the stave
  // among them, stay those of the record that stood there.
  p = std::clamp<int>(p, 0, ndrawndata);
  std::memmove(&drawndata[p + 1], &drawndata[p], sizeof(DrawnEntry) * (ndrawndata - p));
  ++ndrawndata;
  // Starts behind p, because the caller gives that entry the new record's own offset, which must
  // not move by d.
  shiftOffsets(p + 1, c, o, d);
}

void closeDrawn(int p, int c, int o, int n) {
  if (p < 0 || p >= ndrawndata) return;
  std::memmove(&drawndata[p], &drawndata[p + 1], sizeof(DrawnEntry) * (ndrawndata - p - 1));
  --ndrawndata;
  // Entry p is now the one that followed the deleted record, so the shift starts there and not
  // behind it.
  shiftOffsets(p, c, o, -n);
}

void shiftStaveCounts(int t, int d) {
  if (t < 0) return;
  // The counts run on from stave to stave: a record added on stave 2 raises slot 2 and every later
  // slot, while 0 and 1 stay as they are.
  for (int s = t; s < kDrawnStaveSlots; ++s) dstaven[s] += d;
}

// Asks for the redraw of drawn stave t, or of the selection's rectangle
// when t is no drawn stave.
void redrawStave(int t) {
  if (validDrawnStave(t)) {
    CScoreRenderer::RedrawStaff(t);
    return;
  }
  // The y values are negated for the window, so the two ends change places: editcrecty2 gives the
  // first y and editcrecty1 the second. Four times screen_delta is added as a margin on each side.
  const int sx = screen_delta.x, sy = screen_delta.y;
  Window_ForceRedraw(outputWin, editcrectx1 - 4 * sx, -4 * sy - editcrecty2, editcrectx2 + 4 * sx,
                     4 * sy - editcrecty1);
}

// ---- Finding the same record on every stave ----

bool isSystemMarker(const char* p) { return byteOf(p, 0) == kEndOfSegment; }

// The record kinds that are spread: barlines and markers, time signatures,
// multirests (amended, or of more than one bar), and key signatures with
// Command held.
bool spreadsOnInsert(const char* p, bool amend, bool singleStave) {
  const int k = kindOf(p);
  if (k == kBlockBarline || k == kBlockTimeSig) return true;
  // A multirest of a single bar is spread only when it amends a record; as a new record it goes on
  // its own stave.
  if (isMultirest(p) && (amend || multirestBars(p) > 1)) return true;
  return k == kBlockKeySig && !singleStave && Kbd_KeyDown(kCommandKey);
}

// Whether record q matches selected record p for the spread of an
// amendment (or a deletion).
bool matches(const char* p, const char* q, int c, int o, bool deleting) {
  const int k = kindOf(p);
  if (kindOf(q) != k) return false;
  switch (k) {
    case kBlockKeySig:
      return true;
    case kBlockTimeSig:
      return !timeRecordHidden(q);
    case kBlockBarline:
      return isBarlineRecord(q);
    case kBlockRest:
      if (deleting) return isMultirest(q) && multirestBars(q) > 1;
      // An amendment can turn a plain rest into a multirest, so the selected rest counts although
      // it is no multirest yet. Otherwise walkPage could record ordinal 0 for it, and a search for
      // 0 finds nothing, since a match has raised the ordinal to at least 1 by then.
      return isMultirest(q) || ObjectSelected(c, o);
    default:
      return false;
  }
}

// Where a record stands in its page: system, bar within the system and
// ordinal among the matching records of its bar.
struct Place {
  int system = 0, bar = 0, ordinal = 0;
};

// Walks the shown page of channel c; with `target` the place of the record
// at offset target is returned, otherwise the offset of the record at
// `want` (-1 for none).
int walkPage(int c, const char* selected, bool deleting, int target, Place* place, const Place* want) {
  const Range r = pageRange(c);
  Place at{0, 0, 0};
  for (int o = r.start; o < r.end;) {
    const char* q = manuscriptArea[c] + o;
    const int n = recordLength(c, o);
    if (n <= 0) break;
    const bool match = matches(selected, q, c, o, deleting);
    // Matches are counted before the place is taken, so the ordinals of a bar run from 1. A
    // barline raises the bar number only further down and so belongs to the bar it closes: in a
    // system with plain barlines only, the third one has bar 2 and ordinal 1.
    if (match) ++at.ordinal;
    if (place && o == target) {
      *place = at;
      return o;
    }
    if (want && match && at.system == want->system && at.bar == want->bar && at.ordinal == want->ordinal) return o;
    if (isSystemMarker(q)) {
      // The wanted system ends here without a match, so this stave has no counterpart and later
      // systems must not supply one.
      if (want && at.system == want->system) return -1;
      ++at.system;
      at.bar = 0;
      at.ordinal = 0;
    } else if (kindOf(q) == kBlockBarline) {
      ++at.bar;
      at.ordinal = 0;
    }
    o += n;
  }
  return -1;
}

// The y and skew of drawn stave t in the page's stave table.
int staveY(int t) { return t >= 0 && t < pagenstaves && t < kMaxPageStaves ? pagestaves[t].y1 : 0; }
int staveSkew(int t) { return t >= 0 && t < pagenstaves && t < kMaxPageStaves ? pagestaves[t].topSlope : 0; }

int spreadChannels() { return std::min<int>(openScan.numStaves, kUsedChannels); }

bool keyOntoTab(const char* p, int k) {
  return kindOf(p) == kBlockKeySig && k < kPageTableColumns && TabStave[k];
}

// Has the memory and box room of an insertion of n bytes into every
// stave channel of the page; nothing changes when it cannot.
bool reserveSpread(int n, bool inserting) {
  const int channels = spreadChannels();
  // Channel 0 holds texts and gets no copy, hence one insertion fewer than there are channels. An
  // amendment adds no entries and needs no room in the tables.
  if (inserting && !roomForInsertions(std::max(channels - 1, 0))) return false;
  for (int k = 1; k < channels; ++k)
    if (validChannel(k) && !g_GrowChannel(k, std::max(n, kMinGrowth))) return false;
  return true;
}

void afterSpread(bool deleting, int c, int o) {
  // With a multiple selection nothing is written or marked as changed here.
  if (nedmults != 0) return;
  storePageData(false, true, nullptr);
  // After a deletion o can be the end of the channel, so it is compared with the used length
  // before the record there is read.
  const bool barline = validChannel(c) && o < manuscriptPtr[c] && kindOf(manuscriptArea[c] + o) == kBlockBarline;
  if (BarTiming_Calls().DrawBeatCount() && (deleting || !barline)) Window_ForceWholeRedraw(outputWin);
  setSaved(false);
  currUndoStored = false;
}

// Insertion point of the spread in channel k, in system segment `system`:
// its offset and drawn position; false when the channel is skipped.
bool spreadPoint(int k, int system, int* offset, int* position, bool* atEnd) {
  const Range r = pageRange(k);
  int o = r.start, markers = 0;
  // Passes `system` system markers to reach the start of the wanted segment. A stave with fewer
  // markers on this page is skipped.
  while (o < r.end && markers < system) {
    const int n = recordLength(k, o);
    if (n <= 0) return false;
    if (isSystemMarker(manuscriptArea[k] + o)) ++markers;
    o += n;
  }
  if (markers < system) return false;
  int found = -1;
  *atEnd = false;
  while (o < r.end) {
    const char* q = manuscriptArea[k] + o;
    const int n = recordLength(k, o);
    if (n <= 0 || isSystemMarker(q)) return false;
    const bool last = o + n >= r.end || isSystemMarker(manuscriptArea[k] + o + n);
    const int p = getrectn(k, o);
    // Groups and texts do not decide the point by their own x, unless one is the last record of
    // the segment and nothing else is left to go by.
    const bool plain = kindOf(q) != kBlockGroup && kindOf(q) != kBlockMisc;
    if (p >= 0 && (plain || last)) {
      // The first record whose left edge lies right of placeposx gets the new one in front of it.
      // With left edges 40, 90 and 150 and placeposx 100 that is the record at 150; with placeposx
      // 200 the last record is reached and the point lies behind it, one drawn position further,
      // with atEnd set.
      if (openScan.boxes[p][0] > placeposx) {
        found = p;
        break;
      }
      if (last) {
        found = p + 1;
        o += n;
        *atEnd = true;
        break;
      }
    }
    o += n;
  }
  // Refuses position 0 as well as no find, because updateEditorM reads the stave of the entry
  // before the position.
  if (found <= 0) return false;
  // Past what belongs with the record before: attached texts and same-time
  // notes and rests.
  while (!*atEnd && o < r.end) {
    const char* q = manuscriptArea[k] + o;
    const bool belongs = kindOf(q) == kBlockMisc || (kindOf(q) == kBlockNote && NoteRecord(q).sameTime()) ||
                         (kindOf(q) == kBlockRest && RestRecord(q).sameTime());
    if (!belongs) break;
    const int n = recordLength(k, o);
    if (n <= 0) break;
    o += n;
    ++found;
  }
  *offset = o;
  *position = found;
  return true;
}

}  // namespace

// ---- Channel primitives ----

bool EditorAdd(char*, int offset, int channel, int position, int x1, int x2, int y1, int y2, bool atSegmentEnd) {
  if (!validChannel(channel) || !editBlock || offset < 0 || offset > manuscriptPtr[channel]) return false;
  if (position < 0 || position > ndrawndata || !roomForInsertions(1)) return false;
  const int n = getnumbytes(editBlock);
  // Read before the index and the counts change. At the end of a segment the entry at `position`
  // already belongs to what follows: if the stave's last entry is 14, the new record gets position
  // 15 but counts on the stave of 14.
  const int t = getdstave(atSegmentEnd ? position - 1 : position);
  if (n <= 0 || !g_GrowChannel(channel, std::max(n, kMinGrowth))) return false;
  if (g_MaintainNotePitches && kindOf(editBlock) == kBlockKeySig && !keyRecordHidden(editBlock))
    respellFor(editBlock, channel, offset, offset);
  openBox(position, x1, x2, y1, y2);
  // An insertion at editrectn itself leaves the index alone, which then points at the new record.
  if (position < editrectn) ++editrectn;
  openDrawn(position, channel, offset, n);
  drawndata[position].channel = channel;
  drawndata[position].offset = offset;
  if (t != kNoDrawnStave) shiftStaveCounts(t, 1);
  shiftChannel(channel, offset, n);
  std::memcpy(manuscriptArea[channel] + offset, editBlock, static_cast<size_t>(n));
  redrawStave(t);
  return true;
}

bool EditorAmend(char*, int offset, int channel, int x1, int x2, int y1, int y2) {
  const int p = getrectn(channel, offset);
  const int old = recordLength(channel, offset);
  if (p < 0 || old <= 0 || !editBlock) return false;
  const int t = getdstave(p);
  // Only the difference is grown and moved. A record of 6 bytes over one of 8 gives d = -2, needs
  // no memory, and pulls the bytes behind it down by 2.
  const int n = getnumbytes(editBlock), d = n - old;
  if (n <= 0 || (d > 0 && !g_GrowChannel(channel, std::max(d, kMinGrowth)))) return false;
  // The respelling runs while the old bytes are still in place, so it starts at the old record's
  // end. It has to come before the shifts below, which make that offset out of date.
  if (g_MaintainNotePitches && kindOf(editBlock) == kBlockKeySig) respellFor(editBlock, channel, offset + old, offset);
  shiftOffsets(p + 1, channel, offset + old, d);
  shiftChannel(channel, offset + old, d);
  std::memcpy(manuscriptArea[channel] + offset, editBlock, static_cast<size_t>(n));
  setBox(p, x1, x2, y1, y2);
  if (nedmults == 0) redrawStave(t);
  return true;
}

void EditorDel(char*, int offset, int channel) {
  const int p = getrectn(channel, offset);
  const int n = recordLength(channel, offset);
  if (p < 0 || n <= 0) return;
  const int t = getdstave(p);
  const char* r = manuscriptArea[channel] + offset;
  // The notes behind a visible key lose it and go back to the key found at the record's offset.
  // This is done while the record still stands, so offset + n is the first byte after it.
  if (g_MaintainNotePitches && kindOf(r) == kBlockKeySig && !keyRecordHidden(r)) {
    int8_t key = 0;
    getClefAndKeysigAt(channel, offset, &key, nullptr, nullptr);
    convertStaveForTranspositionClefKeysig(channel, offset + n, true, kValueInForce, kValueInForce, kValueInForce, key);
  }
  closeBox(p);
  closeDrawn(p, channel, offset, n);
  if (t != kNoDrawnStave) shiftStaveCounts(t, -1);
  shiftChannel(channel, offset + n, -n);
  if (nedmults == 0) {
    redrawStave(t);
    return;
  }
  // The drawn positions kept for a multiple selection follow the closed gap. With 3, 5 and 8
  // selected, deleting 5 leaves 3, -1 and 7.
  for (int i = 0; i < nedmults && i < kMaxMultSelection; ++i) {
    if (editmultn[i] == p)
      editmultn[i] = -1;
    else if (editmultn[i] > p)
      --editmultn[i];
  }
}

// ---- Spreading over the staves ----

bool updateEditorM(bool amend) {
  if (editrectn < 0 || editrectn >= ndrawndata || !editBlock) return false;
  const int c = drawndata[editrectn].channel;
  int o = drawndata[editrectn].offset;
  const int n = getnumbytes(editBlock);
  if (!validChannel(c) || n <= 0 || !reserveSpread(n, !amend)) return false;
  const int channels = spreadChannels();
  if (!amend) {
    int pos = editrectn;
    if (!InsertBefore) {
      o += recordLength(c, o);
      ++pos;
    }
    const Range r = pageRange(c);
    int system = 0;
    // Counts the system markers in front of the insertion point, which tells spreadPoint the
    // segment to look in on the other staves.
    for (int q = r.start; q < o && q < r.end;) {
      const int len = recordLength(c, q);
      if (len <= 0) break;
      if (isSystemMarker(manuscriptArea[c] + q)) ++system;
      q += len;
    }
    // The reference stave is taken before the loop, because each EditorAdd moves entries of
    // drawndata. It is the stave of the record in front of the insertion point, or of the first
    // record when there is none in front.
    const int ref = drawndata[pos > 0 ? pos - 1 : pos].stave;
    const int yr = staveY(ref), sr = staveSkew(ref);
    const int dy1 = pagedatay1 - yr, dy2 = pagedatay2 - yr;
    for (int k = 1; k < channels; ++k) {
      if (!validChannel(k) || keyOntoTab(editBlock, k)) continue;
      int at = 0, p = 0;
      bool atEnd = false;
      if (!spreadPoint(k, system, &at, &p, &atEnd)) continue;
      const int yk = staveY(drawndata[p - 1].stave);
      // Keeps the copies in line on a skewed page: the skew counts in 4096ths of x per unit of y.
      // With a y difference of 800 and a skew of 512 the box moves by 800 * 512 / 4096 = 100.
      const int dx = (yr - yk) * sr / 4096;
      EditorAdd(nullptr, at, k, p, pagedatax1 + dx, pagedatax2 + dx, yk + dy1, yk + dy2, atEnd);
    }
  } else {
    // A copy is needed, because the loop also amends the selected channel and walkPage still
    // compares the remaining staves with the old record.
    std::vector<char> selected(manuscriptArea[c] + o, manuscriptArea[c] + o + std::max(recordLength(c, o), 2));
    Place place;
    if (walkPage(c, selected.data(), false, o, &place, nullptr) < 0) return false;
    const int ref = drawndata[editrectn > 0 ? editrectn - 1 : editrectn].stave;
    const int yr = staveY(ref), sr = staveSkew(ref);
    const int dy1 = pagedatay1 - yr, dy2 = pagedatay2 - yr;
    for (int k = 1; k < channels; ++k) {
      if (!validChannel(k) || keyOntoTab(editBlock, k)) continue;
      // Looks for the record with the same system, bar and ordinal as the selected one. A stave
      // without it is left as it is.
      const int at = walkPage(k, selected.data(), false, -1, nullptr, &place);
      const int p = at < 0 ? -1 : getrectn(k, at);
      if (p < 0) continue;
      const int yk = staveY(drawndata[p].stave);
      const int dx = (yr - yk) * sr / 4096;
      EditorAmend(nullptr, at, k, pagedatax1 + dx, pagedatax2 + dx, yk + dy1, yk + dy2);
    }
  }
  afterSpread(false, c, drawndata[std::min<int>(editrectn, ndrawndata - 1)].offset);
  return true;
}

void updateEditorMDel() {
  if (editrectn < 0 || editrectn >= ndrawndata) return;
  const int c = drawndata[editrectn].channel, o = drawndata[editrectn].offset;
  const int len = recordLength(c, o);
  if (len <= 0) return;
  // Both the copy and the place are taken before the first deletion, since the loop removes the
  // selected record from its own channel too.
  std::vector<char> selected(manuscriptArea[c] + o, manuscriptArea[c] + o + std::max(len, 2));
  Place place;
  if (walkPage(c, selected.data(), true, o, &place, nullptr) < 0) return;
  for (int k = 1; k < spreadChannels(); ++k) {
    if (!validChannel(k)) continue;
    const int at = walkPage(k, selected.data(), true, -1, nullptr, &place);
    if (at >= 0) EditorDel(nullptr, at, k);
  }
  afterSpread(true, c, o);
}

// ---- Storing the edit block ----

bool updateEditor_Main(const EditorStoreOptions& options) {
  const bool amend = options.amend, applyVoice = options.applyVoice, storeUndo = options.storeUndo;
  const bool recalcAttached = options.recalcAttached, singleStave = options.singleStave;
  if (editrectn < 0 || editrectn >= ndrawndata || !editBlock) return false;
  if (amend && byteOf(editBlock, 0) == kBlockNote) {  // a note record without notes
    // The deletion stores undo, recalculates and reselects whatever the options of this call say.
    updateEditorDel({.storeUndo = true, .recalcAttached = true, .reselect = true});
    removeDeletedSelections();
    return true;
  }
  const int c = drawndata[editrectn].channel;
  int o = drawndata[editrectn].offset;
  const int selectedLength = recordLength(c, o);
  if (!validChannel(c) || selectedLength <= 0) return false;
  const int n = getnumbytes(editBlock);
  // OrigBytes is set by the caller, so it is limited to the bytes that follow o; the tail moved
  // later then starts within the used length. An insertion replaces nothing: orig is 0 and d the
  // whole record.
  const int orig = amend ? std::clamp(OrigBytes, 0, manuscriptPtr[c] - o) : 0;
  const int d = n - orig;
  const bool spread = spreadsOnInsert(editBlock, amend, singleStave);
  // Everything that can refuse the edit is checked before it changes.
  bool ok = n > 0;
  if (ok && spread) ok = reserveSpread(n, !amend);
  if (ok && !spread && !amend) ok = roomForInsertions(1);
  if (ok && !spread && d > 0) ok = g_GrowChannel(c, std::max(d, kMinGrowth));
  // The undo step comes last, so an edit refused for want of memory or table room stores none.
  if (ok && storeUndo && nedmults == 0) ok = updateUndoBuffer();
  if (!ok) {
    Sound_SysBeep();
    return false;
  }

  if (spread) {
    // The spread stores the page and marks it unsaved in afterSpread, so this branch returns
    // without the steps at the end of the function.
    updateEditorM(amend);
    if (!amend && !InsertBefore) ++editrectn;
    InsertBefore = 0;
    Window_ForceWholeRedraw(outimageWin);
    updateOutImage(false, true);
    return true;
  }
  // The drawn stave of the neighbour the new record goes beside gains it.
  const int newOnStave = amend ? kNoDrawnStave : getdstave(editrectn);
  if (!amend && !InsertBefore) {
    // Offset and drawn position step over the selected record together. newOnStave was read before
    // that, while editrectn still pointed at the neighbour.
    o += selectedLength;
    ++editrectn;
  }
  // The flag holds for one store only. updateEditor therefore reads it before calling here.
  InsertBefore = 0;

  if (g_MaintainNotePitches && (kindOf(editBlock) == kBlockClef || kindOf(editBlock) == kBlockKeySig))
    respellFor(editBlock, c, amend ? o + orig : o, o);

  if (!amend) {
    const int y2 = kindOf(editBlock) == kBlockGroup && GroupRecord(editBlock).type() == kGroupSlur ? pagedatay2 : pagedatay1;
    int x1 = pagedatax1, x2 = pagedatax2;
    const double z = outimageZoom / 100.0;
    if (z > 0 && kindOf(editBlock) == kBlockNote) {
      // The box is moved left by a distance that grows as the zoom shrinks: at 50 percent z is 0.5
      // and the shift 8, or 4 on a tab stave, and a stem-up note with head shape 1 gets 2 more.
      // The casts drop fractions, so at 300 percent 4 / z becomes 1.
      int shift = static_cast<int>(4 / z);
      if (c < kPageTableColumns && TabStave[c])
        shift = static_cast<int>(2 / z);
      else if (NoteRecord(editBlock).headShape() == 1 && !NoteRecord(editBlock).stemDown())
        shift += static_cast<int>(1 / z);
      x1 -= shift;
      x2 -= shift;
    } else if (z > 0 && kindOf(editBlock) == kBlockRest) {
      x1 -= static_cast<int>(3 / z);
      x2 -= static_cast<int>(3 / z);
    }
    openBox(editrectn, x1, x2, pagedatay1, y2);
    openDrawn(editrectn, c, o, d);
    drawndata[editrectn].channel = c;
    drawndata[editrectn].offset = o;
    if (newOnStave != kNoDrawnStave) shiftStaveCounts(newOnStave, 1);
  } else {
    setBox(editrectn, pagedatax1, pagedatax2, pagedatay1, pagedatay2);
    // The amended record keeps its start; from o + 1 on, only entries of the channel behind it
    // move.
    shiftOffsets(editrectn + 1, c, o + 1, d);
  }
  shiftChannel(c, o + orig, d);
  char* record = manuscriptArea[c] + o;
  std::memcpy(record, editBlock, static_cast<size_t>(n));

  if (applyVoice) {
    const int voice = Editor_Calls().keypadVoice() & 3;
    const int k = kindOf(record);
    if (k == kBlockGroup) GroupRecordWriter(record).setVoice(voice);
    if (k == kBlockRest) RestRecordWriter(record).setVoice(voice);
    if (k == kBlockNote) {
      NoteRecordWriter(record).setVoice(voice);
      // The groups standing directly in front of a note take its voice too. The walk goes back
      // until the previous note or another channel and leaves slurs as they are.
      const int before = editrectn - 1;
      if (before >= 0 && drawndata[before].channel == c && !isNote(recordAt(before)))
        for (int i = before; i >= 0 && drawndata[i].channel == c; --i) {
          uint8_t* q = recordAt(i);
          if (!q || isNote(q)) break;
          if (recordKind(q) == kBlockGroup && GroupRecord(q).type() != kGroupSlur) GroupRecordWriter(q).setVoice(voice);
        }
    }
  }

  if (kindOf(record) == kBlockClef && clefRecordType(record) == kClefPercussion) {
    // A percussion clef is carried on to the later clefs of the channel up to the end-of-page
    // record. Only clefs with bit 3 of byte 1 clear are changed, and only in their first two
    // bytes, so no lengths or offsets move.
    for (int q = o + n; q < manuscriptPtr[c];) {
      char* r = manuscriptArea[c] + q;
      const int len = recordLength(c, q);
      if (len <= 0 || byteOf(r, 0) == kEndOfPage) break;
      if (kindOf(r) == kBlockClef && !(byteOf(r, 1) & 8)) std::memcpy(r, record, 2);
      q += len;
    }
  }
  if (g_MaintainNotePitches && kindOf(record) == kBlockNote) updateNoteTailDirection(c, o);

  // The voice and the stem direction may have been changed in the channel after the copy, so the
  // edit block is brought up to date from there.
  std::memcpy(editBlock, manuscriptArea[c] + o, static_cast<size_t>(n));
  // Gives back the bytes saved by a shorter record. It comes after the last use of `record`, which
  // points into the channel.
  if (d < 0) g_GrowChannel(c, d);

  updateNoteRestOrderingInBar(nullptr);
  updateSameTimeFlagsInBar();
  if (recalcAttached) recalcSlursTiesText(c, editstave);
  if (nedmults != 0) return true;

  applyDocumentBorders(&openScan);

  if (!amend && currStave != -2 && validDrawnStave(editstave))
    CScoreRenderer::RedrawStaff(editstave);
  else if (!amend)
    CScoreRenderer::RedrawRegion(outputWin, crectx1 - 4, -4 - crecty2, crectx2 + 4, 4 - crecty1);
  else if (validDrawnStave(editstave))
    CScoreRenderer::RedrawStaff(editstave);
  else
    CScoreRenderer::RedrawRegion(outputWin, editcrectx1 - 4, -4 - editcrecty2, editcrectx2 + 4, 8 - editcrecty1);

  if (storeUndo) Window_ForceWholeRedraw(outimageWin);
  updateOutImage(false, true);
  storePageData(false, true, nullptr);
  setSaved(false);
  if (storeUndo) currUndoStored = false;
  return true;
}

void updateEditor(const EditorStoreOptions& options) {
  const bool amend = options.amend;
  const bool keeping = g_MaintainNotePitches && editBlock && editrectn >= 0 && editrectn < ndrawndata &&
                       (kindOf(editBlock) == kBlockClef || kindOf(editBlock) == kBlockKeySig);
  if (!keeping) {
    updateEditor_Main(options);
    Window_ForceWholeRedraw(rhythmerrorWin);
    return;
  }
  // Channel, offset, position and InsertBefore are kept now, because updateEditor_Main moves
  // editrectn and clears the flag.
  const int c = drawndata[editrectn].channel, o = drawndata[editrectn].offset;
  const int position = editrectn;
  const bool before = InsertBefore != 0;
  bool haveOld = false;
  char old[2] = {0, 0};
  if (amend && recordLength(c, o) > 0) {
    std::memcpy(old, manuscriptArea[c] + o, std::min(2, recordLength(c, o)));
    haveOld = true;
  }
  // The kept clefs and keys take no voice.
  EditorStoreOptions store = options;
  store.applyVoice = false;
  if (!validChannel(c) || o >= manuscriptPtr[c] || !updateEditor_Main(store)) {
    Window_ForceWholeRedraw(rhythmerrorWin);
    return;
  }
  const int kind = kindOf(editBlock);
  // Finds the new record again. With a selected record of 6 bytes at 100 and a new one of 4,
  // storing behind gives 106 and the search starts at 110; storing in front gives 100, and 104
  // plus the 6 bytes stepped over is 110 again.
  const int stored = amend || before ? o : o + recordLength(c, o);
  int q = stored + recordLength(c, stored);
  if (before && !amend) q += recordLength(c, q);  // past the selected object the new one went in front of
  auto same = [&](const char* r) {
    if (kind == kBlockKeySig) return keyRecordSharps(r) == keyRecordSharps(old) && keyRecordCount(r) == keyRecordCount(old);
    return clefRecordType(r) == clefRecordType(old) && clefRecordOctaveMark(r) == clefRecordOctaveMark(old);
  };
  const int n = getnumbytes(editBlock);
  while (q < manuscriptPtr[c]) {
    char* r = manuscriptArea[c] + q;
    const int len = recordLength(c, q);
    if (len <= 0) break;
    if (kindOf(r) == kind) {
      // An insertion replaces no record, so the first later one of the kind becomes the pattern.
      // If two keys of 2 sharps and then one of 3 follow, the first two are changed and the search
      // stops at the third.
      if (!haveOld) {
        std::memcpy(old, r, 2);
        haveOld = true;
      }
      if (!same(r)) break;
      if (len != n) break;  // a record of another length is never overwritten
      // Respells from behind the record with the new clef or key before it is written. Equal
      // lengths are required above, so neither offsets nor the drawn index need patching.
      respellFor(editBlock, c, q + len, q);
      std::memcpy(manuscriptArea[c] + q, editBlock, static_cast<size_t>(n));
    }
    q += len;
  }
  editrectn = position + (amend ? 0 : 1);
  Window_ForceWholeRedraw(outputWin);
  Window_ForceWholeRedraw(rhythmerrorWin);
}

// ---- Deleting the selection ----

void updateEditorDel(const EditorDeleteOptions& options) {
  if (editrectn < 0 || editrectn >= ndrawndata) return;
  const int c = drawndata[editrectn].channel, o = drawndata[editrectn].offset;
  const int n = recordLength(c, o);
  if (n <= 0) return;
  // The record's fields are still read after the channel has closed over its bytes, so they are
  // copied first.
  const std::vector<char> held(manuscriptArea[c] + o, manuscriptArea[c] + o + n);
  const char* r = held.data();
  const int kind = kindOf(r);
  if (kind == kBlockClef || kind == kBlockKeySig) {
    const int stave = drawndata[editrectn].stave;
    bool earlier = false;
    // Looks back on the same stave and channel for an earlier record of this kind. Entries with
    // stave -1 are passed over and do not end the search.
    for (int i = editrectn - 1; i >= 0 && drawndata[i].channel == c; --i) {
      if (drawndata[i].stave != stave && drawndata[i].stave != -1) break;
      const uint8_t* q = recordAt(i);
      if (q && recordKind(q) == kind) {
        earlier = true;
        break;
      }
    }
    if (!earlier) {
      // The first key of a stave is not removed but amended to an invisible empty one, so a key
      // record stays at its place. A first clef is left unchanged.
      if (kind == kBlockKeySig) {
        edkeysigBlock[0] = static_cast<char>(kInvisibleEmptyKey);
        editBlock = edkeysigBlock;
        OrigBytes = n;
        updateEditor({.amend = true, .storeUndo = options.storeUndo, .recalcAttached = options.recalcAttached});
        editrectn = -1;
        selrectn = -1;
      }
      return;
    }
  }
  if (options.storeUndo && nedmults == 0 && !updateUndoBuffer()) {
    Sound_SysBeep();
    return;
  }
  if (kind == kBlockBarline || kind == kBlockTimeSig || (isMultirest(r) && multirestBars(r) > 1) ||
      (kind == kBlockKeySig && Kbd_KeyDown(kCommandKey))) {
    updateEditorMDel();
    Window_ForceWholeRedraw(outimageWin);
    updateOutImage(false, true);
    outputKey(kKeyLeft);
    outputKey(kKeyRight);
    return;
  }
  if (g_MaintainNotePitches && (kind == kBlockClef || (kind == kBlockKeySig && !keyRecordHidden(r)))) {
    // As in EditorDel, but a deleted clef also hands its notes back to the clef and octave found
    // at o. The channel still has its old bytes, so o + n is right.
    int8_t key = 0;
    int clef = 0, octave = 0;
    getClefAndKeysigAt(c, o, &key, &clef, &octave);
    if (kind == kBlockClef)
      convertStaveForTranspositionClefKeysig(c, o + n, true, kValueInForce, clef, octave, kValueInForce);
    else
      convertStaveForTranspositionClefKeysig(c, o + n, true, kValueInForce, kValueInForce, kValueInForce, key);
  }
  const int deleted = editrectn;
  closeBox(deleted);
  closeDrawn(deleted, c, o, n);
  if (editstave >= 0 && editstave < kDrawnStaveSlots) shiftStaveCounts(editstave, -1);
  if (kind == kBlockNote) {
    const int voice = NoteRecord(r).voice();
    for (int i = deleted - 1; i >= 0 && drawndata[i].channel == c; --i) {
      uint8_t* q = recordAt(i);
      if (!q || isNote(q)) break;
      // Ties of the same voice in front of the deleted note lose their end, so they are marked as
      // deleted. Only byte 0 changes: no bytes move, and o and n stay good for the shift below.
      if (q[0] == kTieGroup && GroupRecord(q).voice() == voice) q[0] = kDeletedGroup;
    }
  }
  shiftChannel(c, o + n, -n);
  // What stands at o now is the record that followed the note. The stems are worked out again only
  // when the deleted note was beamed and an eighth or shorter, and not when it was the page's
  // first entry without starting a beam. The last test covers a note that ended the channel.
  if (g_MaintainNotePitches && kind == kBlockNote && NoteRecord(r).durationCode() <= kShortestStemRecompute &&
      NoteRecord(r).beamed() && !(deleted == 0 && !NoteRecord(r).beamStart()) && o < manuscriptPtr[c])
    updateNoteTailDirection(c, o);
  // After the last entry is deleted the index steps back to the new last one. On an emptied page
  // it becomes -1, and the bar is not reordered.
  if (editrectn >= ndrawndata) editrectn = ndrawndata - 1;
  if (editrectn >= 0) {
    updateNoteRestOrderingInBar(nullptr);
    updateSameTimeFlagsInBar();
  }
  if (options.recalcAttached) recalcSlursTiesText(c, editstave);
  if (nedmults != 0) {
    for (int i = 0; i < nedmults && i < kMaxMultSelection; ++i) {
      if (editmultn[i] == deleted)
        editmultn[i] = -1;
      else if (editmultn[i] > deleted)
        --editmultn[i];
    }
    return;
  }
  Window_ForceWholeRedraw(outputWin);
  // Goes back to the deleted record's position, undoing the limit applied above, before the two
  // key commands select anew from there.
  editrectn = deleted;
  if (options.reselect) {
    outputKey(kKeyLeft);
    outputKey(kKeyRight);
  } else {
    editrectn = -1;
  }
  if (options.storeUndo) Window_ForceWholeRedraw(outimageWin);
  updateOutImage(false, true);
  storePageData(false, true, nullptr);
  setSaved(false);
  if (options.storeUndo) currUndoStored = false;
}
