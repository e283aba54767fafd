// Helpers of the bar correction's tests: records of a stave channel built
// field by field, a bar buffer with room to grow, and the object table of
// the page being generated set to one box per record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"
#include "score/editor/core/bar_table.h"

namespace bar_records {

// Value codes.
constexpr int kEighth = 4, kQuarter = 5, kHalf = 6, kWhole = 7;

struct NoteFields {
  int value = 5;  // a quarter
  std::vector<int> heads = {16};
  int voice = 0;
  int dots = 0;
  bool sameTime = false;
  bool stemDown = false;
  bool beamed = false;
  bool beamStart = false;
  bool small = false;
  bool timeless = false;
  bool split = false;
  int cross = 0;  // record bits: 1 above, 2 below, 3 fixed
  bool mark = false;
};

inline Bytes noteRec(const NoteFields& f) {
  Bytes r(kNoteHeaderBytes + f.heads.size());
  const NoteRecordWriter w(r.data());
  w.setHeadCount(static_cast<int>(f.heads.size()));
  w.setSameTime(f.sameTime);
  w.setScaleFlag(f.mark);
  w.setDurationCode(f.value);
  w.setDots(f.dots);
  w.setWriterSameTimeMark(f.split);
  w.setCrossStave(f.cross);
  w.setSmall(f.small);
  w.setGrace(f.timeless);
  w.setVoice(f.voice);
  w.setStemDown(f.stemDown);
  w.setBeam((f.beamStart ? 2 : 0) | (f.beamed ? 1 : 0));
  for (size_t i = 0; i < f.heads.size(); ++i) w.setHead(static_cast<int>(i), static_cast<uint8_t>(f.heads[i]));
  return r;
}

// A plain note of a value in a voice.
inline Bytes noteOf(int value, int voice = 0) { return noteRec({.value = value, .voice = voice}); }

struct RestFields {
  int value = 5;
  int voice = 0;
  int dots = 0;
  bool sameTime = false;
  bool hidden = false;
  bool mark = false;
};

inline Bytes restRec(const RestFields& f) {
  Bytes r{kBlockRest, 0};
  const RestRecordWriter w(r.data());
  w.setDurationCode(f.value);
  w.setSameTime(f.sameTime);
  w.setDots(f.dots);
  w.setScaleFlag(f.mark);
  w.setHidden(f.hidden);
  w.setVoice(f.voice);
  return r;
}

inline Bytes multiRestRec(int bars, int voice = 0) {
  Bytes r{kBlockRest, 0};
  RestRecordWriter(r.data()).setMultiBar(bars);
  RestRecordWriter(r.data()).setVoice(voice);
  return r;
}

inline Bytes tupletRec(int actual, int count, int unit, int voice = 0, bool bracket = false) {
  Bytes r(kGroupRecordLength, 0);
  r[0] = makeGroupKindByte(kGroupTuplet);
  const GroupRecordWriter w(r.data());
  w.setExtent(actual);
  w.setVoice(voice);
  w.setTupletCount(count);
  w.setTupletBracket(bracket);
  w.setTupletUnit(unit + 1);
  return r;
}

// A slur as the bar tests have always stored it: bit 7 of its kind byte
// clear.
inline Bytes slurRec(int voice) {
  Bytes r(kGroupRecordLength, 0);
  r[0] = makeGroupKindByte(kGroupSlur) & 0x7F;
  GroupRecordWriter(r.data()).setExtent(8);
  GroupRecordWriter(r.data()).setVoice(voice);
  return r;
}

inline Bytes fingeringRec(std::initializer_list<uint8_t> data, unsigned version) {
  return miscRecord(kMiscFingering, Bytes(data), version);
}

inline Bytes barlineRec() { return {makeBarlineRecord(0)}; }
inline Bytes timeSigRec(int beats, int unit) { return timeRecord(beats, unit); }

// The score, the settings of the bar correction and the page's object
// table as every test of the bar correction starts from.
inline void resetBarCorrection() {
  emptyAllChannels();
  CurrentScoreVersion = 5;
  OneVoice = false;
  AdvancedCorrection = true;
  readScan.nBoxes = 0;
  std::fill_n(TabStave, kPageTableColumns, 0);
}

// A bar in a buffer with room for what the writing back adds, as score
// generation's bar buffer has: twice the bar and 512 bytes.
struct BarBuffer {
  std::vector<char> bytes;
  int length = 0;
  explicit BarBuffer(const Bytes& bar) : bytes(bar.size() * 2 + 512, 0), length(static_cast<int>(bar.size())) {
    if (!bar.empty()) std::memcpy(bytes.data(), bar.data(), bar.size());
  }
  char* data() { return bytes.data(); }
  Bytes bar() const { return Bytes(bytes.begin(), bytes.begin() + length); }
  Bytes upTo(int end) const { return Bytes(bytes.begin(), bytes.begin() + end); }
};

// Gives readScan n boxes, box i = (10 i, 10 i + 5, 100 + i, 110 + i).
inline void numberedBoxes(int n) {
  readScan.nBoxes = static_cast<int16_t>(n);
  for (int i = 0; i < n; ++i) {
    readScan.boxes[i][0] = static_cast<int16_t>(10 * i);
    readScan.boxes[i][1] = static_cast<int16_t>(10 * i + 5);
    readScan.boxes[i][2] = static_cast<int16_t>(100 + i);
    readScan.boxes[i][3] = static_cast<int16_t>(110 + i);
    readScan.boxSeconds[i] = static_cast<float>(i);
  }
}

// A bar table on the heap with its counts.
struct Table {
  std::unique_ptr<BarTableRow[]> rows = allocBarTable();
  int counts[kBarPositions] = {};
  int positions = 0;
  noterestid& at(int p, int e) { return rows[p][e]; }
  void read(const Bytes& bar, int object = -1) {
    makeEasyMusic(rec(bar), 0, static_cast<int>(bar.size()), object, rows.get(), counts, &positions);
  }
  void times(int out[4], int* maxEntries = nullptr) {
    int m = 0;
    barTiming(rows.get(), counts, positions, out, maxEntries ? maxEntries : &m);
  }
};

}  // namespace bar_records
