// Chord records of the writer of score records. The driver
// (record_writer.cpp) hands over the note that comes next on a stave; this
// unit gathers the notes of the stave that sound with it into one chord
// record, tells notes that belong to the chord from notes that form another
// chord at the same time, writes the slur, tie, tuplet and fingering records
// that stand before the chord, then the chord, then the chord diagrams and
// texts that follow it. Tuplets announced by a number text are closed here
// (sealTuplet), also at barlines (symbol_records.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/doc/stave_geometry.h"
#include "score/editor/core/stave_groups.h"
#include "score/generate/record_writer.h"
#include "score/generate/writer_work.h"

namespace {

constexpr int kWritten = 10;      // note::state once written
constexpr int kMinTailLen = 1;    // shortest stem that counts in TailNoteOverlap
constexpr int kMaxStarted = 64;   // slurs remembered as started at one chord
constexpr int kMaxFingers = 10;   // finger numbers of one fingering record
constexpr int kNoObject = 8192;   // x beyond every object of a page
constexpr int kKeyLimit = 16384;  // candidate keys from here on are ignored
constexpr uint8_t kTupletByte = makeGroupKindByte(kGroupTuplet);                                 // 134
constexpr uint8_t kSlurByte = makeGroupKindByte(kGroupSlur);                                     // 142
constexpr uint8_t kSlurWhileBuildingByte = makeGroupKindByte(kGroupSlurWhileBuilding);           // 246
constexpr uint8_t kFingeringByte = makeMiscKindByte(kMiscFingering);                             // 127

// A slur group written at this chord: byte 0's offset and its curve's end.
struct StartedSlur {
  int32_t offset;
  int right;
};

// The chord being built.
struct Chord {
  uint8_t record[5 + kMaxChordHeads];
  int length = 0;
  int merged[kMaxMergedNotes];
  int nMerged = 0;
  int up = 0, down = 0;
  int articulation = 0;  // u: the mark of byte 2
  int ornaments = 0;     // t: the flags of byte 3
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float seconds = 0;
  StartedSlur started[kMaxStarted];
  int nStarted = 0;
  int staveKind = 0;
  float h = 0;  // half the stave's line gap
};

bool bit(int8_t v) { return v != 0; }

int headByte(const note& n, int staveKind, int accidental) {
  // On tablature the line is the string.
  if (staveKind == 1) return makeNotehead(n.fret, n.line);
  return makeNotehead(n.line, accidental);
}

void growBox(Chord& c, const note& n) {
  c.x1 = std::min<int>(c.x1, n.left);
  c.x2 = std::max<int>(c.x2, n.right);
  c.y1 = std::min<int>(c.y1, n.top);
  c.y2 = std::max<int>(c.y2, n.bottom);
}

int slotOf(const WriterChannel& w, int slur) {
  for (int k = 0; k < kWriterVoices; ++k)
    if (w.slurs[k].offset >= 0 && w.slurs[k].slur == slur) return k;
  return -1;
}

// Ends the slur or tie of a slot: its group gets the number of further
// chords it spans. One that spans none keeps its removal mark.
void closeSlot(WriterChannel& w, int k) {
  WriterSlur& slot = w.slurs[k];
  if (slot.offset < 0) return;
  if (slot.chords > 0) {
    uint8_t* group = writerAt(w, slot.offset);
    group[0] = static_cast<uint8_t>(std::max(0, slot.chords - 1) & 0xFF);
    group[1] = 0;
  }
  slot.offset = -1;
  slot.slur = -1;
}

// A slur or tie starting at note i (attachment kind 162, 163 or 164).
void startSlur(WriterChannel& w, Chord& c, int i, int kind, int s) {
  WriterLists& l = *w.lists;
  note& n = l.notes[i];
  const slurtie& curve = l.slurties[s];
  // Two curves to the same place from one chord are one slur.
  for (int k = 0; k < c.nStarted; ++k) {
    if (std::abs(c.started[k].right - curve.right) <= n.right - n.left) {
      writerAt(w, c.started[k].offset)[0] = kSlurByte;
      return;
    }
  }
  int k = 0;
  while (k < kWriterVoices && w.slurs[k].offset >= 0) ++k;
  if (k == kWriterVoices) return;
  w.slurs[k].slur = s;
  w.slurs[k].chords = kind == 162 ? 0 : 1;
  if (kind == 162 && n.value >= 7) {
    // A long note tied on takes the stem of the note it is tied to.
    for (int j = 0; j < l.nNotes; ++j) {
      const note& e = l.notes[j];
      if (e.staveIndex != n.staveIndex || e.value > 6) continue;
      for (int a = 0; a < std::clamp<int>(e.nAttached, 0, kMaxAttached); ++a)
        if (e.attached[a].kind == 167 && e.attached[a].ref == s) n.stemDown = e.stemDown;
    }
  }
  uint8_t first = kSlurWhileBuildingByte;
  if (kind != 163 && std::abs(n.top + n.gap / 2 - curve.top) <= 2 * n.gap) first = kSlurByte;
  const uint8_t group[kGroupRecordLength] = {first, 255, 255, static_cast<uint8_t>(curve.number),
                                             static_cast<uint8_t>(curve.shape)};
  const int32_t at = writerLength(w);
  if (!writerEmit(w, group, kGroupRecordLength)) return;
  w.slurs[k].offset = at + 1;
  addBox(curve.left, curve.right, curve.top, curve.bottom);
  if (c.nStarted < kMaxStarted) c.started[c.nStarted++] = {at, curve.right};
  if (kind == 163 || kind == 164) closeSlot(w, k);
}

// The attachments of note i that act before its chord: slur and tie ends
// first, then marks, starts, tuplets and floating symbols. Only the chord's
// head starts slurs and ties of every kind; a note joining it only ties on.
void walkAttachments(WriterChannel& w, Chord& c, int i, bool head) {
  WriterLists& l = *w.lists;
  int pos = 0, ref = 0;
  for (int kind; (kind = sthAttached(l.notes, i, &ref, 0, &pos, l.slurties, l.hairpins)) >= 0;) {
    if (kind == 167) {
      const int k = slotOf(w, ref);
      if (k >= 0) closeSlot(w, k);
    }
  }
  pos = 0;
  for (int kind; (kind = sthAttached(l.notes, i, &ref, 1, &pos, l.slurties, l.hairpins)) >= 0;) {
    const note& n = l.notes[i];
    if (kind >= 144 && kind <= 151) {
      static const int kMarks[8] = {1, 1, 2, 3, 4, 5, 6, 6};
      c.articulation = kMarks[kind - 144];
    } else if (kind >= 152 && kind <= 159) {
      static const int kFlags[8] = {0, 1, 1, 2, 3, 4, 5, 6};
      c.ornaments |= 1 << kFlags[kind - 152];
    } else if (kind == 162 || ((kind == 163 || kind == 164) && head)) {
      startSlur(w, c, i, kind, ref);
    } else if (kind == 192) {
      writeTupletGroup(w, ref, n.voice & 3, n.left, n.right, n.top, n.bottom);
    } else if (kind >= 208 && kind <= 215) {
      MakeFloatingSymbol(w, kind, ref, n.attached[pos - 1]);
    }
  }
}

// The tuplet slot of the head's voice: counted, closed and opened by the
// beams of short notes.
void keepTuplet(WriterChannel& w, const note& n) {
  WriterTuplet& slot = w.tuplets[n.voice & 3];
  const bool beamed = bit(n.beamed), beamStart = bit(n.beamStart);
  if (n.value <= 4 && beamed && !beamStart && slot.open) {
    ++slot.count;
    slot.length += CalcshdsqUnits(n.value, n.dots);
  }
  if (n.value > 4 || (beamed && beamStart)) sealTuplet(w, n.voice & 3);
  if (n.value <= 4 && beamed && beamStart) {
    slot.open = true;
    slot.count = 1;
    slot.length = CalcshdsqUnits(n.value, n.dots);
    slot.offset = writerLength(w);
    slot.boxIndex = readScan.nBoxes;
  }
}

// Whether the chord already holds a head where c's head byte would go.
bool headTaken(const Chord& c, int byte) {
  int same = 0;
  const uint8_t head = static_cast<uint8_t>(byte);
  for (int k = kNoteHeaderBytes; k < c.length; ++k) {
    if (c.staveKind == 1) {
      if (noteheadString(c.record[k]) == noteheadString(head)) return true;
    } else if (noteheadStep(c.record[k]) == noteheadStep(head)) {
      ++same;
    }
  }
  const int position = noteheadStep(head);
  return (position < 11 || position > 21) ? same >= 1 : same >= 2;
}

void joinChord(WriterChannel& w, Chord& c, int n, int j) {
  WriterLists& l = *w.lists;
  note& head = l.notes[n];
  note& other = l.notes[j];
  const NoteRecordWriter chord(c.record);
  if (other.value < head.value) chord.setDurationCode(other.value);
  growBox(c, other);
  c.seconds = other.playedDuration;
  const int byte = headByte(other, c.staveKind, noteAccidental(l.notes, j));
  // A chord record counts at most 31 heads; further heads are left out.
  if (!headTaken(c, byte) && c.length < kNoteHeaderBytes + kMaxChordHeads) {
    chord.setHead(chord.headCount(), static_cast<uint8_t>(byte));
    chord.setHeadCount(chord.headCount() + 1);
    ++c.length;
  }
  other.state = kWritten;
  if (other.scale >= 100) chord.setScaleFlag(true);
  if (bit(other.stemDown))
    ++c.down;
  else
    ++c.up;
  walkAttachments(w, c, j, false);
  if (c.nMerged < kMaxMergedNotes) c.merged[c.nMerged++] = j;
}

// The next note of the stave that may join or accompany head n, or -1.
int mergeCandidate(const WriterLists& l, const note& n) {
  int best = -1, bestKey = 0;
  for (int j = 0; j < l.nNotes; ++j) {
    const note& c = l.notes[j];
    if (c.staveIndex != n.staveIndex || c.state > 5 || c.staveTop == kMarkedSameTime) continue;
    if (n.chordId != 0 &&
        !((c.value == 7 && n.value == 7) || c.chordId == n.chordId || bit(c.stemDown) != bit(n.stemDown)))
      continue;
    int key = ((c.left + c.right) / 2 + c.left) / 2;
    if (c.crossStave != n.crossStave) key += 2 * SlightShift;
    if (key >= kKeyLimit) continue;
    if (best < 0 || key < bestKey) best = j, bestKey = key;
  }
  return best;
}

// Gathers the notes that join head n; the same-time state for the next
// chord (0 when none sounds with this one).
int mergeNotes(WriterChannel& w, Chord& c, int n) {
  WriterLists& l = *w.lists;
  const note& head = l.notes[n];
  int z = 0;
  for (;;) {
    const int j = mergeCandidate(l, head);
    if (j < 0) break;
    const note& o = l.notes[j];
    const bool shareChord = head.chordId != 0 && o.chordId == head.chordId;
    if (!shareChord && !compatibleSametimeOverlap(l.notes, l.nNotes, l.symbols, l.nSymbols, n, j, SlightShift, false))
      break;
    const bool sameStem = bit(o.stemDown) == bit(head.stemDown);
    bool another = !sameStem || o.voice != head.voice || bit(o.small) != bit(head.small) ||
                   o.crossStave != head.crossStave || !(o.value == head.value || (o.value <= 5 && head.value < 6));
    if (!another) {
      const int near = 2 * SlightShift;
      const bool joins = (shareChord && sameStem) || c.staveKind == 1 ||
                         (o.value == head.value && o.value > 6 && o.left - head.right <= near) ||
                         (std::abs(head.left - o.left) <= near && TailNoteOverlap(l.notes, n, j, c.h) &&
                          CompatibleTails(l.notes, n, j, c.h)) ||
                         (sameStem && o.left < (head.left + head.right) / 2);
      another = !joins;
    }
    if (another) {
      z = compatibleSametimeOverlap(l.notes, l.nNotes, l.symbols, l.nSymbols, n, j, SlightShift, true);
      if (z == 0) break;
      l.notes[j].staveTop = kMarkedSameTime;
      continue;
    }
    joinChord(w, c, n, j);
  }
  return z;
}

// The fingering record of the chord's notes: finger numbers from the
// lowest text up.
void writeFingering(WriterChannel& w, const Chord& c) {
  WriterLists& l = *w.lists;
  int numbers[kMaxFingers], middles[kMaxFingers];
  int count = 0;
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (int m = 0; m < c.nMerged && count < kMaxFingers; ++m) {
    int pos = 0, ref = 0;
    for (int code; count < kMaxFingers && (code = textAttached(l, c.merged[m], &ref, &pos)) >= 0;) {
      WriterText t;
      if (code != 31 || (ref & kLongTextRef) || !lookupText(l, ref, &t)) continue;
      const bool ten = t.length == 2 && t.units[0] == u'1' && t.units[1] == u'0';
      numbers[count] = ten ? 10 : (t.units[0] - u'0') & 15;
      middles[count] = (t.top + t.bottom) / 2;
      if (count == 0) x1 = t.left, x2 = t.right, y1 = t.top, y2 = t.bottom;
      x1 = std::min<int>(x1, t.left), x2 = std::max<int>(x2, t.right);
      y1 = std::min<int>(y1, t.top), y2 = std::max<int>(y2, t.bottom);
      *t.type = kTextConsumed;
      ++count;
    }
  }
  if (count == 0) return;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int k = 0; k + 1 < count; ++k) {
      if (middles[k] < middles[k + 1]) {
        std::swap(middles[k], middles[k + 1]);
        std::swap(numbers[k], numbers[k + 1]);
        swapped = true;
      }
    }
  }
  uint8_t record[8] = {kFingeringByte, 5, 0};
  for (int k = 0; k < count; ++k) record[3 + k / 2] |= static_cast<uint8_t>(numbers[k] << (k % 2 ? 4 : 0));
  if (writerEmit(w, record, 8)) addBox(x1, x2, y1, y2);
}

// Writes the chord headed by note n, taking `z` as the same-time state of
// the chord before; the same-time state it leaves for the next.
int writeOneChord(WriterChannel& w, int n, int z) {
  WriterLists& l = *w.lists;
  note& head = l.notes[n];
  Chord c;
  if (w.staveRecord >= 0) {
    setSlightShift(l.staves, w.staveRecord);
    c.h = static_cast<float>(calcStaveGapDbl(l.staves, l.last, w.staveRecord, &readScan) * 0.5);
    c.staveKind = l.staves[w.staveRecord].kind;
  }
  c.x1 = head.left, c.x2 = head.right, c.y1 = head.top, c.y2 = head.bottom;
  c.seconds = head.playedDuration;
  keepTuplet(w, head);
  for (WriterSlur& slot : w.slurs)
    if (slot.offset >= 0) ++slot.chords;
  walkAttachments(w, c, n, true);

  std::fill(c.record, c.record + kNoteHeaderBytes, uint8_t{0});
  const NoteRecordWriter chord(c.record);
  chord.setHeadCount(1);
  chord.setSameTime(z != 0);
  chord.setScaleFlag(head.scale >= 100);
  chord.setDurationCode(head.value);
  chord.setDots(head.dots);
  chord.setMark(c.articulation);
  chord.setWriterSameTimeMark(z == 1);
  chord.setCrossStave(head.crossStave < 0 ? 1 : head.crossStave > 0 ? 2 : 0);
  chord.setSmall(head.small & 1);
  chord.setArticulations(c.ornaments);
  chord.setHeadShape(head.headShape);
  chord.setGrace(head.grace & 1);
  chord.setVoice(head.voice);
  chord.setStemDown(head.stemDown & 1);
  chord.setBeam(((head.beamStart & 1) << 1) | (head.beamed & 1));
  chord.setHead(0, static_cast<uint8_t>(headByte(head, c.staveKind, noteAccidental(l.notes, n))));
  c.length = kNoteHeaderBytes + 1;
  head.state = kWritten;
  if (bit(head.stemDown))
    c.down = 1;
  else
    c.up = 1;
  c.merged[c.nMerged++] = n;

  const int next = mergeNotes(w, c, n);

  chord.setStemDown(c.down >= c.up);
  chord.setMark(c.articulation);
  chord.setArticulations(c.ornaments);
  sortNotes(reinterpret_cast<char*>(c.record), 5, c.length - 1, c.staveKind);
  writeFingering(w, c);
  if (!writerEmit(w, c.record, c.length)) return 0;
  addBox(c.x1, c.x2, c.y1, c.y2, c.seconds);

  for (int m = 0; m < c.nMerged; ++m) {
    const int j = c.merged[m];
    int pos = 0, ref = 0;
    for (int kind; (kind = sthAttached(l.notes, j, &ref, 1, &pos, l.slurties, l.hairpins)) >= 0;)
      if (kind == 176) writeGuitarFrame(w, ref, l.notes[j].left);
    pos = 0;
    for (int code; (code = textAttached(l, j, &ref, &pos)) >= 0;)
      writeAttachedText(w, code, ref, l.notes[j].left, l.notes[j].voice, false);
  }
  return next;
}

bool overlapsX(const note& a, const note& b) { return a.left < b.right && b.left < a.right; }

bool sameLook(const note& a, const note& b) {
  return a.value == b.value && bit(a.stemDown) == bit(b.stemDown) && bit(a.beamed) == bit(b.beamed) &&
         bit(a.beamStart) == bit(b.beamStart);
}

// A stem span of note n for stem placement k: upward spans end at the
// head's top, downward ones start at its bottom; a stem shorter than
// kMinTailLen is the point at `point`.
void stemSpan(const note& n, int k, float h, int point, int* lo, int* hi) {
  const int L = n.tailLength[k];
  if (L < kMinTailLen) {
    *lo = *hi = point;
    return;
  }
  const int length = static_cast<int>(std::trunc(L * 2 * h + h));
  if (k < 2)
    *lo = n.top - length, *hi = n.top;
  else
    *lo = n.bottom, *hi = n.bottom + length;
}

}  // namespace

void writeChordRecord(WriterChannel& w, int i) {
  WriterLists& l = *w.lists;
  int n = i;
  for (;;) {
    const int z = writeOneChord(w, n, w.sameTime);
    w.sameTime = 0;
    if (z == 0 || w.failed) return;
    for (int j = 0; j < l.nNotes; ++j)
      if (l.notes[j].staveTop == kMarkedSameTime) l.notes[j].staveTop = 0;
    // The note that sounds with the chord heads the next one.
    n = -1;
    for (int j = 0; j < l.nNotes; ++j) {
      const note& o = l.notes[j];
      if (o.staveIndex != l.notes[i].staveIndex || o.state > 5 || o.left >= kNoObject) continue;
      if (n < 0 || o.left < l.notes[n].left) n = j;
    }
    if (n < 0) return;
    w.sameTime = z;
  }
}

void sealTuplet(WriterChannel& w, int voice) {
  WriterTuplet& slot = w.tuplets[voice & 3];
  const WriterLists& l = *w.lists;
  if (slot.open && slot.offset >= 0 && slot.count > 0 && slot.text >= 0 && l.nTexts16 && slot.text < *l.nTexts16) {
    const text16& t = l.texts16[slot.text];
    const int number = t.text[0] - u'0';
    if (number == slot.count) {
      // The number says how many notes share the time of `normal` ordinary
      // ones; the group gets the real extent and the length of one note.
      static const int kNormal[10] = {0, 1, 3, 2, 6, 4, 4, 4, 12, 8};
      const int unit = std::max(1, slot.length / slot.count);
      const int extent = kNormal[number] * unit;
      uint8_t group[kGroupRecordLength] = {kTupletByte};
      const GroupRecordWriter tuplet(group);
      tuplet.setExtent(extent);
      tuplet.setVoice(voice);
      tuplet.setTupletCount(number);
      tuplet.setTupletUnit(unit);
      const int32_t at = slot.offset;
      if (writerInsert(w, at, group, kGroupRecordLength)) {
        for (WriterTuplet& other : w.tuplets)
          if (&other != &slot && other.offset > at) other.offset += kGroupRecordLength;
        for (WriterSlur& s : w.slurs)
          if (s.offset > at) s.offset += kGroupRecordLength;
        // The group's box goes in at the place the tuplet began.
        if (readScan.nBoxes > kMaxBoxes - 1) readScan.nBoxes = kMaxBoxes - 1;
        const int index = std::clamp<int>(slot.boxIndex, 0, readScan.nBoxes);
        const int moved = readScan.nBoxes - index;
        std::memmove(readScan.boxes[index + 1], readScan.boxes[index], moved * sizeof(readScan.boxes[0]));
        std::memmove(&readScan.boxSeconds[index + 1], &readScan.boxSeconds[index], moved * sizeof(float));
        readScan.boxes[index][0] = t.left;
        readScan.boxes[index][1] = t.right;
        readScan.boxes[index][2] = t.top;
        readScan.boxes[index][3] = t.bottom;
        readScan.boxSeconds[index] = 0;
        ++readScan.nBoxes;
        for (WriterTuplet& other : w.tuplets)
          if (&other != &slot && other.open && other.boxIndex > index) ++other.boxIndex;
      }
    }
  }
  slot = WriterTuplet{};
}

void writeTupletGroup(WriterChannel& w, int32_t ref, int voice, int x1, int x2, int y1, int y2) {
  const int code = (ref >> 16) & 31;
  const int64_t unit = int64_t(1) << code;
  const int64_t extent = (ref & 0xFF) * unit;
  uint8_t group[kGroupRecordLength] = {kTupletByte};
  const GroupRecordWriter tuplet(group);
  tuplet.setExtent(static_cast<int>(extent));
  tuplet.setVoice(voice);
  tuplet.setTupletBracket(BracketTuplets);
  tuplet.setTupletCount(static_cast<int>(ref >> 8));
  tuplet.setTupletUnit(static_cast<int>(unit));
  if (writerEmit(w, group, kGroupRecordLength)) addBox(x1, x2, y1, y2);
}

int noteAccidental(const note* notes, int i) {
  const note& n = notes[i];
  for (int a = 0; a < std::clamp<int>(n.nAttached, 0, kMaxAttached); ++a)
    if (n.attached[a].kind >= 128 && n.attached[a].kind <= 134) return n.attached[a].kind - 127;
  return 0;
}

int TailNoteOverlap(const note* notes, int i, int j, float h) {
  const note& A = notes[i];
  const note& B = notes[j];
  if (A.value > 6 || B.value > 6 || bit(A.stemDown) == bit(B.stemDown)) return 1;
  for (int k = 0; k < 4; ++k) {
    int a1, b1;
    stemSpan(A, k, h, A.top, &a1, &b1);
    for (int m = 0; m < 4; ++m) {
      int a2, b2;
      stemSpan(B, m, h, B.bottom, &a2, &b2);
      if (a2 < b1 && a1 < b2) return 1;
    }
  }
  return 0;
}

int CompatibleTails(const note* notes, int i, int j, float h) {
  const note& A = notes[i];
  const note& B = notes[j];
  if (A.value > 6 || B.value > 6) return 1;
  if (bit(A.stemRight) == bit(B.stemRight))
    return std::abs(A.left - B.left) < h && std::abs(A.right - B.right) < h ? 1 : 0;
  const note& plain = bit(A.stemRight) ? B : A;
  const note& other = bit(A.stemRight) ? A : B;
  return (plain.left - other.left >= h || plain.right - other.right >= h) ? 1 : 0;
}

int compatibleSametimeOverlap(const note* notes, int nNotes, const symbol* symbols, int nSymbols, int i, int j,
                              int shift, bool strict) {
  const note& A = notes[i];
  const note& B = notes[j];
  const bool aDown = bit(A.stemDown), bDown = bit(B.stemDown);
  const bool aBeamed = bit(A.beamed), bBeamed = bit(B.beamed);
  const bool aStart = bit(A.beamStart), bStart = bit(B.beamStart);
  const bool eitherLong = A.value > 6 || B.value > 6;
  const int w = (A.right - A.left) / 2;
  int d = w;
  if (aDown == bDown || eitherLong) {
    int reach = (A.value > 4 || (aBeamed && !aStart)) ? w : 0;
    if (B.value < 5) {
      if (bBeamed && !bStart) reach = 0;
      if (A.value <= 4 && aBeamed && bBeamed) reach = 0;
    }
    d = A.line == B.line ? 0 : reach;
  }
  if ((A.small & 1) || (B.small & 1)) d = 0;
  if (A.crossStave != B.crossStave && aDown != bDown &&
      ((A.crossStave > 0 && !aDown) || (B.crossStave > 0 && !bDown) || (A.crossStave < 0 && aDown) ||
       (B.crossStave < 0 && bDown)))
    d = (A.left - A.right) / 2;
  if (d > 0) {
    // A barline between them keeps them apart.
    for (int s = 0; s < nSymbols; ++s) {
      const symbol& y = symbols[s];
      if (y.type == kSymBarline0 && y.state <= 5 && y.staveIndex == A.staveIndex && y.right >= A.right &&
          y.left <= B.left)
        d = 0;
    }
  }
  if (aDown != bDown || eitherLong) {
    int tA = A.line, vA = A.line, tB = B.line, vB = B.line;
    for (int k = 0; k < nNotes; ++k) {
      const note& o = notes[k];
      if (k == i || k == j || o.state > 5 || o.staveTop == kMarkedSameTime || o.staveIndex != A.staveIndex) continue;
      if (overlapsX(o, A) && sameLook(o, A)) tA = std::max<int>(tA, o.line), vA = std::min<int>(vA, o.line);
      if (overlapsX(o, B) && sameLook(o, B)) tB = std::max<int>(tB, o.line), vB = std::min<int>(vB, o.line);
    }
    bool done = false;
    if (bDown || B.value > 6) {
      if (!((aDown && A.value <= 6) || vA - 2 < tB)) {
        d = 0;
        done = true;
      } else if (bDown && B.value <= 6) {
        done = true;
      }
    }
    if (!done && (aDown || A.value > 6) && vB >= tA + 2) d = 0;
  }
  if (A.value == B.value && A.value > 6) d = std::max(d, (A.right - A.left) / 4);
  if (B.left < A.right + d && A.left - d < B.right) return (B.left >= A.right || A.left >= B.right) ? 1 : 2;
  if (std::abs(A.left - B.left) > 3 * shift) return 0;
  if (strict && aDown != bDown) {
    for (int k = 0; k < nNotes; ++k) {
      const note& o = notes[k];
      if (k != j && o.state <= 5 && o.staveIndex == B.staveIndex && o.left > B.left && o.left < B.right) return 0;
    }
  }
  if (aBeamed) {
    if (bBeamed && bStart == aStart) return 2;
    if (!aStart) return 0;
  }
  return (bBeamed && bStart) ? 0 : 2;
}

void sortNotes(char* record, int from, int to, int staveType, int8_t* selection) {
  if (staveType != 0 && staveType != 1 && staveType != 2) return;
  auto key = [staveType](char b) {
    const int v = static_cast<uint8_t>(b);
    return staveType == 1 ? noteheadString(static_cast<uint8_t>(v)) : noteheadStep(static_cast<uint8_t>(v));
  };
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int k = from; k < to; ++k) {
      if (key(record[k]) <= key(record[k + 1])) continue;
      std::swap(record[k], record[k + 1]);
      if (selection && k >= 5 && k - 4 < 32) std::swap(selection[k - 5], selection[k - 4]);
      swapped = true;
    }
  }
}
