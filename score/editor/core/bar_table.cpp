// Reading a bar of a stave channel into its bar table and writing the table
// back into the records (see bar_table.h). The records are walked with
// their lengths checked against the end of the bar and of the channel, so
// a damaged record ends the walk instead of leading it past the data.
#include "score/editor/core/bar_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/errors.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/core/editor_core_messages.h"

bool OneVoice = false;
bool AdvancedCorrection = true;

namespace {

constexpr uint8_t kTupletRecordByte = 0x86;     // group record, type 0 (tuplet)
constexpr uint8_t kFingeringRecordByte = 0x7F;  // misc record, subtype 15
constexpr int kTupletRecordLength = 5;
constexpr int kFingeringBytes = 5;

const uint8_t* bytesAt(const char* data, int offset) { return reinterpret_cast<const uint8_t*>(data + offset); }

bool isTupletRecord(const uint8_t* r) { return recordKind(r) == kBlockGroup && GroupRecord(r).type() == kGroupTuplet; }
bool isFingeringRecord(const uint8_t* r) { return r[0] == kFingeringRecordByte; }
bool isHeadlessNote(const uint8_t* r) { return recordKind(r) == kBlockNote && NoteRecord(r).headCount() == 0; }
bool isMultiBarRest(const uint8_t* r) { return recordKind(r) == kBlockRest && RestRecord(r).multiBar(); }

// The channel (or twin channel) whose bytes data is: its used length and
// its memory block; both null for any other buffer.
struct ChannelOfData {
  int32_t* used = nullptr;
  ManHandle* block = nullptr;
};

ChannelOfData channelOf(const char* data) {
  for (int c = 0; c < kChannelSlots; ++c) {
    if (data == manuscriptArea[c]) return {&manuscriptPtr[c], manuscriptArea_H[c]};
    if (data == manuscriptAreaT[c]) return {&manuscriptPtrT[c], manuscriptAreaT_H[c]};
  }
  return {};
}

// The end of the bytes that may be read: to, but never past a channel's
// used length.
int readableEnd(const char* data, int to) {
  const ChannelOfData ch = channelOf(data);
  return ch.used ? std::min<int>(to, *ch.used) : to;
}

// The length of the record at offset when it lies wholly before end; 0
// for a damaged record or one that would cross end.
int recordLength(const char* data, int offset, int end) {
  return getnumbytesBounded(data + offset, end - offset, CurrentScoreVersion);
}

// Box of object obj of readScan, when the object table has it.
bool boxOf(int obj, std::array<int16_t, 4>& box) {
  if (obj < 0 || obj >= std::clamp<int>(readScan.nBoxes, 0, kMaxBoxes)) return false;
  std::copy_n(readScan.boxes[obj], 4, box.begin());
  return true;
}

// The data bytes of a fingering record (2-6 up to version 2, 3-7 after),
// as many as the record holds.
void readFingering(const uint8_t* r, int length, uint8_t out[kFingeringBytes]) {
  const int first = CurrentScoreVersion >= kFirstUnicodeScoreVersion ? 3 : 2;
  for (int i = 0; i < kFingeringBytes; ++i) out[i] = first + i < length ? r[first + i] : 0;
}

void fillNote(noterestid& e, const uint8_t* r) {
  const NoteRecord note(r);
  const int heads = note.headCount();
  e.voice = note.voice();
  e.value = note.durationCode();
  e.dots = note.dots();
  e.duration = calcDuration(e.value, e.dots);
  e.flags = kNRNote;
  if (e.value <= 6) e.flags |= kNRStemmed;
  if (note.small()) e.flags |= kNRSmall;
  if (note.grace()) e.flags |= kNRTimeless;
  if (note.beamed() && e.value < 5) {
    e.flags |= kNRBeamed;
    if (!note.beamStart()) e.flags |= kNRJoined;
  }
  if (note.stemDown()) e.flags |= kNRStemDown;
  if (note.writerSameTimeMark()) e.flags |= kNRSplit;
  for (int h = 0; h < heads; ++h) {
    const uint8_t step = static_cast<uint8_t>(noteheadStep(note.head(h)));
    e.minLine = std::min(e.minLine, step);
    e.maxLine = std::max(e.maxLine, step);
  }
  const int cross = note.crossStave();
  e.crossStave = cross == 1 ? -1 : cross == 2 ? 1 : 0;
  e.fingeringFlags |= kNRFingeringKeep;
}

void fillRest(noterestid& e, const uint8_t* r) {
  const RestRecord rest(r);
  e.voice = rest.voice();
  e.flags = 0;
  e.crossStave = 0;
  if (isMultiBarRest(r)) {
    e.duration = 0;
    e.value = 8;
    e.dots = 0;
    return;
  }
  e.value = rest.durationCode();
  e.dots = rest.dots();
  e.duration = calcDuration(e.value, e.dots);
  if (rest.hidden()) e.flags |= kNRHiddenRest;
}

// Walks the entries of a table in reading order.
class EntryCursor {
 public:
  EntryCursor(BarTableRow* table, const int* counts, int positions)
      : m_table(table), m_counts(counts), m_positions(positions) {
    skipEmpty();
  }
  bool done() const { return m_p >= m_positions; }
  int position() const { return m_p; }
  int entry() const { return m_e; }
  noterestid& current() { return m_table[m_p][m_e]; }
  void next() {
    ++m_e;
    skipEmpty();
  }

 private:
  void skipEmpty() {
    while (m_p < m_positions && m_e >= m_counts[m_p]) {
      ++m_p;
      m_e = 0;
    }
  }
  BarTableRow* m_table;
  const int* m_counts;
  int m_positions;
  int m_p = 0, m_e = 0;
};

bool earlierEntryPresent(const noterestid* position, int entry) {
  for (int i = 0; i < entry; ++i)
    if (position[i].voice != kNoVoice) return true;
  return false;
}

bool earlierEntryDeleted(const noterestid* position, int entry) {
  for (int i = 0; i < entry; ++i)
    if (position[i].voice == kNoVoice) return true;
  return false;
}

uint8_t crossStaveBits(int8_t crossStave, uint8_t old) {
  if (crossStave < 0) return 1;
  if (crossStave > 0) return 2;
  return old == 3 ? 3 : 0;  // a fixed placement stays fixed
}

// A beamed note that starts a beam of its own is joined to the beam of a
// beamed note at the previous position when the two can share it.
void joinToPreviousBeam(BarTableRow table[], const int counts[], int p, noterestid& e, int maxVoices) {
  if (p == 0 || (e.flags & (kNRBeamed | kNRJoined)) != kNRBeamed) return;
  for (int i = 0; i < counts[p - 1]; ++i) {
    const noterestid& prev = table[p - 1][i];
    if (prev.voice == kNoVoice || !(prev.flags & kNRNote)) continue;
    if ((prev.flags & (kNRBeamed | kNRJoined)) == kNRBeamed && compatibleStems(&prev, &e, maxVoices)) {
      e.flags |= kNRJoined;
      return;
    }
  }
}

void rewriteNote(uint8_t* r, BarTableRow table[], const int counts[], int p, int entry, int maxVoices, bool clearMark) {
  noterestid& e = table[p][entry];
  const NoteRecordWriter note(r);
  note.setSameTime(earlierEntryPresent(table[p], entry));
  note.setDurationCode(e.value & 15);
  note.setDots(e.dots & 3);
  if (clearMark) note.setScaleFlag(false);
  note.setVoice(e.voice & 3);
  note.setSmall(e.flags & kNRSmall);
  note.setGrace(e.flags & kNRTimeless);
  note.setWriterSameTimeMark(e.flags & kNRSplit);
  note.setCrossStave(crossStaveBits(e.crossStave, note.crossStave()));
  if (note.beamed()) {
    joinToPreviousBeam(table, counts, p, e, maxVoices);
    note.setBeamStart(!(e.flags & kNRJoined));
  }
}

void rewriteRest(uint8_t* r, const noterestid* position, int entry, bool clearMark) {
  const noterestid& e = position[entry];
  const bool multi = isMultiBarRest(r);
  const RestRecordWriter rest(r);
  if (!multi && earlierEntryDeleted(position, entry)) rest.setSameTime(false);
  rest.setVoice(e.voice & 3);
  if (multi) return;
  if (e.value < 8) {
    rest.setDurationCode(e.value & 7);
    rest.setDots(e.dots & 3);
    rest.setHidden(e.flags & kNRHiddenRest);
  }
  if (clearMark) rest.setScaleFlag(false);
}

std::array<int16_t, 4> boxOrOwn(const int16_t words[3], uint32_t fourth, const std::array<int16_t, 4>& own) {
  std::array<int16_t, 4> box{words[0], words[1], words[2], static_cast<int16_t>(fourth & 0xFFFF)};
  if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
    box = own;
    box[3] = box[2];
  }
  return box;
}

// The writing of one bar: the new bytes of the range and the page's object
// table as it will be, committed only when the whole bar fits.
class BarWriter {
 public:
  BarWriter(const char* data, int from, int object) : m_data(data), m_from(from), m_object(object) {
    if (object < 0) return;
    const int n = std::clamp<int>(readScan.nBoxes, 0, kMaxBoxes);
    m_boxes.resize(n);
    for (int i = 0; i < n; ++i) std::copy_n(readScan.boxes[i], 4, m_boxes[i].begin());
    m_seconds.assign(readScan.boxSeconds, readScan.boxSeconds + n);
  }

  int outOffset() const { return m_from + static_cast<int>(m_out.size()); }
  const std::vector<char>& bytes() const { return m_out; }
  bool refusedObjects() const { return m_refused; }
  int object() const { return m_object; }

  // The box of the object about to be written.
  std::array<int16_t, 4> currentBox() const {
    if (m_object >= 0 && m_object < static_cast<int>(m_boxes.size())) return m_boxes[m_object];
    return {};
  }

  // A record of the range written as it is (or rewritten in place); a
  // note record without heads has no object of its own.
  void keep(int oldOffset, const uint8_t* record, int length) {
    mapOffset(oldOffset);
    m_out.insert(m_out.end(), record, record + length);
    if (m_object >= 0 && !isHeadlessNote(record)) ++m_object;
  }
  // A record of the range left out; its box goes with it.
  std::pair<std::array<int16_t, 4>, float> drop(int oldOffset) {
    m_unresolved.push_back(oldOffset);
    std::pair<std::array<int16_t, 4>, float> gone{{}, 0.0f};
    if (m_object >= 0 && m_object < static_cast<int>(m_boxes.size())) {
      gone = {m_boxes[m_object], m_seconds[m_object]};
      m_boxes.erase(m_boxes.begin() + m_object);
      m_seconds.erase(m_seconds.begin() + m_object);
    }
    return gone;
  }
  // A record written that the range did not hold at this place, with its
  // box; reserved boxes are kept free for records held back to be put back.
  // False when the page has no room for another object.
  bool insert(const uint8_t* record, int length, const std::array<int16_t, 4>& box, float seconds, int reserved,
              int oldOffset = -1) {
    if (m_object >= 0 && m_object <= static_cast<int>(m_boxes.size())) {
      if (static_cast<int>(m_boxes.size()) + reserved >= kMaxBoxes) {
        m_refused = true;
        return false;
      }
      m_boxes.insert(m_boxes.begin() + m_object, box);
      m_seconds.insert(m_seconds.begin() + m_object, seconds);
    }
    if (oldOffset >= 0) mapOffset(oldOffset);
    m_out.insert(m_out.end(), record, record + length);
    if (m_object >= 0) ++m_object;
    return true;
  }
  // Bytes after a damaged record, copied as they are.
  void copyRest(int oldOffset, int length) {
    mapOffset(oldOffset);
    m_out.insert(m_out.end(), m_data + oldOffset, m_data + oldOffset + length);
  }

  void commitBoxes() const {
    const int n = static_cast<int>(m_boxes.size());
    for (int i = 0; i < n; ++i) std::copy_n(m_boxes[i].begin(), 4, readScan.boxes[i]);
    std::copy(m_seconds.begin(), m_seconds.end(), readScan.boxSeconds);
    readScan.nBoxes = static_cast<int16_t>(n);
  }

  // Where a record that began at oldOffset now begins; -1 when unknown.
  int newOffsetOf(int oldOffset) const {
    for (const auto& [from, to] : m_moves)
      if (from == oldOffset) return to;
    return -1;
  }

 private:
  void mapOffset(int oldOffset) {
    const int now = outOffset();
    for (int old : m_unresolved) m_moves.emplace_back(old, now);
    m_unresolved.clear();
    m_moves.emplace_back(oldOffset, now);
  }

  const char* m_data;
  int m_from;
  int m_object;
  std::vector<char> m_out;
  std::vector<std::array<int16_t, 4>> m_boxes;
  std::vector<float> m_seconds;
  std::vector<std::pair<int, int>> m_moves;
  std::vector<int> m_unresolved;
  bool m_refused = false;
};

// A tuplet or fingering record met before the note or rest that takes it:
// left out when an entry writes it anew, put back as it was otherwise.
struct HeldRecord {
  int offset;
  int length;
  bool tuplet;
  std::array<int16_t, 4> box;
  float seconds;
};

bool s_pageFullReported = false;

}  // namespace

std::unique_ptr<BarTableRow[]> allocBarTable() {
  return std::unique_ptr<BarTableRow[]>(new (std::nothrow) BarTableRow[kBarPositions]);
}

void copyBarTable(BarTableRow to[], int toCounts[], const BarTableRow from[], const int fromCounts[], int positions) {
  positions = std::clamp(positions, 0, kBarPositions);
  for (int p = 0; p < positions; ++p) std::copy_n(from[p], kPositionEntries, to[p]);
  std::copy_n(fromCounts, positions, toCounts);
  std::fill(toCounts + positions, toCounts + kBarPositions, 0);
}

void makeEasyMusic(const char* data, int from, int to, int object, BarTableRow table[], int counts[], int* positions) {
  std::fill_n(counts, kBarPositions, 0);
  *positions = 0;
  if (!data || from < 0 || from >= to) return;
  const int end = readableEnd(data, to);

  bool tupletPending = false, fingeringPending = false;
  noterestidTuplet tuplet;
  uint8_t fingering[kFingeringBytes] = {};
  std::array<int16_t, 4> fingeringBox{};
  int current = -1;
  int obj = object;
  for (int pos = from; pos < end;) {
    const int length = recordLength(data, pos, end);
    if (length == 0) break;
    const uint8_t* r = bytesAt(data, pos);
    const int kind = recordKind(r);
    if (isHeadlessNote(r)) {
      pos += length;
      continue;
    }
    std::array<int16_t, 4> box{};
    const bool hasBox = boxOf(obj, box);
    if (kind == kBlockNote || kind == kBlockRest) {
      const bool sameTime = kind == kBlockNote ? NoteRecord(r).sameTime() : RestRecord(r).sameTime();
      int p = current + 1;
      if (sameTime && (current < 0 || counts[current] < kPositionEntries)) p = std::max(current, 0);
      if (p >= kBarPositions) break;
      current = p;
      noterestid& e = table[p][counts[p]++];
      e = noterestid{};
      if (kind == kBlockNote) {
        fillNote(e, r);
        if (fingeringPending) {
          std::copy_n(fingering, kFingeringBytes, e.fingering);
          std::copy_n(fingeringBox.begin(), 3, e.fingeringBox);
          e.fingeringFlags = (e.fingeringFlags & ~0xFFFFu) | static_cast<uint16_t>(fingeringBox[3]) | kNRFingering;
          fingeringPending = false;
        }
      } else {
        fillRest(e, r);
      }
      if (hasBox) {
        e.top = box[2];
        e.bottom = box[3];
      }
      if (tupletPending) {
        e.tuplet = tuplet;
        tupletPending = false;
      }
    } else if (isTupletRecord(r)) {
      tuplet = noterestidTuplet{};
      const GroupRecord group(r);
      tuplet.actual = group.extent();
      tuplet.extent = kTupletToBarEnd;
      tuplet.count = group.tupletCount();
      tuplet.unit = group.tupletUnit() - 1;  // kept as stored
      if (group.tupletBracket()) tuplet.boxWord |= kNRTupletBracket;
      if (hasBox) {
        std::copy_n(box.begin(), 3, tuplet.box);
        tuplet.boxWord |= static_cast<uint16_t>(box[3]);
      }
      tupletPending = true;
    } else if (isFingeringRecord(r)) {
      readFingering(r, length, fingering);
      fingeringBox = hasBox ? box : std::array<int16_t, 4>{};
      fingeringPending = true;
    }
    if (obj >= 0) ++obj;
    pos += length;
  }
  *positions = current + 1;
}

int setEasyMusic(char* data, int from, int to, BarTableRow table[], int counts[], int positions, int object,
                 int* offsets, bool clearMark, int capacity) {
  if (!data || from < 0 || from >= to) return from;
  const ChannelOfData channel = channelOf(data);
  if (channel.used) to = std::min<int>(to, *channel.used);
  if (from >= to) return from;
  const int tailEnd = channel.used ? *channel.used : to;
  if (capacity < 0) capacity = channel.block ? channel.block->size : to;
  if (object >= 0 && readScan.nBoxes < kMaxBoxes) s_pageFullReported = false;

  const int maxVoices = calcMaxVoices(table, counts, positions, true);
  BarWriter writer(data, from, object);
  EntryCursor cursor(table, counts, positions);
  std::vector<HeldRecord> held;
  const auto putBack = [&] {
    for (const HeldRecord& h : held) writer.insert(bytesAt(data, h.offset), h.length, h.box, h.seconds, 0, h.offset);
    held.clear();
  };
  const auto dropHeld = [&](bool fingeringsToo) {
    std::erase_if(held, [&](const HeldRecord& h) { return h.tuplet || fingeringsToo; });
  };

  int pos = from;
  for (; pos < to;) {
    const int length = recordLength(data, pos, to);
    if (length == 0) break;
    const uint8_t* r = bytesAt(data, pos);
    const int kind = recordKind(r);
    const bool noteOrRest = (kind == kBlockNote && !isHeadlessNote(r)) || kind == kBlockRest;
    if (cursor.done() || isHeadlessNote(r)) {
      if (noteOrRest) putBack();
      writer.keep(pos, r, length);
    } else if (isTupletRecord(r) || isFingeringRecord(r)) {
      const auto [box, seconds] = writer.drop(pos);
      held.push_back({pos, length, isTupletRecord(r), box, seconds});
    } else if (noteOrRest) {
      const int p = cursor.position(), i = cursor.entry();
      noterestid& e = cursor.current();
      cursor.next();
      dropHeld(kind == kBlockNote);
      if (e.voice == kNoVoice) {
        writer.drop(pos);
        pos += length;
        continue;
      }
      const int reserved = static_cast<int>(held.size());
      if (e.tuplet.count != 0) {
        uint8_t record[kTupletRecordLength] = {kTupletRecordByte, 0, 0, 0, e.tuplet.unit};
        const GroupRecordWriter group(record);
        group.setExtent(e.tuplet.actual);
        group.setVoice(e.voice & 3);
        group.setTupletCount(e.tuplet.count);
        group.setTupletBracket(e.tuplet.boxWord & kNRTupletBracket);
        writer.insert(record, kTupletRecordLength, boxOrOwn(e.tuplet.box, e.tuplet.boxWord, writer.currentBox()), 0.0f,
                      reserved);
      }
      if (kind == kBlockNote && (e.fingeringFlags & kNRFingering) && (e.fingeringFlags & kNRFingeringKeep)) {
        std::vector<uint8_t> record{kFingeringRecordByte, kFingeringBytes};
        if (CurrentScoreVersion >= kFirstUnicodeScoreVersion) record.push_back(0);
        record.insert(record.end(), e.fingering, e.fingering + kFingeringBytes);
        writer.insert(record.data(), static_cast<int>(record.size()),
                      boxOrOwn(e.fingeringBox, e.fingeringFlags, writer.currentBox()), 0.0f, reserved);
      }
      std::vector<uint8_t> rewritten(r, r + length);
      if (kind == kBlockNote)
        rewriteNote(rewritten.data(), table, counts, p, i, maxVoices, clearMark);
      else
        rewriteRest(rewritten.data(), table[p], i, clearMark);
      writer.keep(pos, rewritten.data(), length);
    } else if (kind == kBlockGroup) {
      std::vector<uint8_t> rewritten(r, r + length);
      const uint16_t voice = cursor.current().voice;
      GroupRecordWriter(rewritten.data()).setVoice(voice == kNoVoice ? 0 : voice & 3);
      writer.keep(pos, rewritten.data(), length);
    } else {
      writer.keep(pos, r, length);
    }
    pos += length;
  }
  putBack();
  if (pos < to) writer.copyRest(pos, to - pos);

  const int newTo = writer.outOffset();
  const int tailLength = tailEnd - to;
  if (newTo + tailLength > capacity) return to;  // no room to grow: the bar stays as it was
  if (writer.refusedObjects() && !s_pageFullReported) {
    s_pageFullReported = true;
    Msgs_Report(0, kMsgPageObjectsFull, kMaxBoxes);
  }
  std::memmove(data + newTo, data + to, tailLength);
  std::memcpy(data + from, writer.bytes().data(), writer.bytes().size());
  if (channel.used) *channel.used = newTo + tailLength;
  if (object >= 0) writer.commitBoxes();
  if (offsets) {
    for (int k = 0; k < 4; ++k) {
      if (offsets[k] >= to) {
        offsets[k] += newTo - to;
      } else if (offsets[k] >= from) {
        const int moved = writer.newOffsetOf(offsets[k]);
        if (moved >= 0) offsets[k] = moved;
      }
    }
  }
  return newTo;
}
