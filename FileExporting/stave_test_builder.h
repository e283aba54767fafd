// Test helper of the playback texts and empty stave systems: writes stave
// channels record by record and remembers the offset of named records, on
// top of the score document's test helpers.
#pragma once

#include <map>
#include <string>

#include "score/doc/page_state.h"
#include "score/doc/score_test_util.h"

namespace stave_test {

constexpr unsigned kVersion = 5;

inline Bytes clef(int type, int octave = 0) { return {makeClefRecord(type), static_cast<uint8_t>(octave)}; }
// ignored: a hidden key or time signature, kept but not counted.
inline Bytes key(bool sharps, int count, bool ignored = false) { return {makeKeyRecord(sharps, count, ignored)}; }
inline Bytes time(int numerator, int code, bool ignored = false) {
  return timeRecord(numerator, code, {.hidden = ignored});
}
inline Bytes note() { return noteRecord(4, 0, {kNoteheadBottomLine}); }  // one notehead, the first voice
inline Bytes rest() { return restRecord(0, 0); }
inline Bytes barline(int type = 0) { return {makeBarlineRecord(type)}; }
inline Bytes endOfSystem() { return {kEndOfSegment}; }
inline Bytes endOfPage() { return {kEndOfPage}; }
inline Bytes endOfScore() { return {kEndOfScore}; }
inline Bytes text(int type, const std::u16string& words) { return relativeText(type, 0, 0, words, kVersion); }

// One stave channel being written; mark() names the offset of the next
// record.
struct Stave {
  Bytes bytes;
  std::map<std::string, int32_t> at;
  Stave& add(const Bytes& record) {
    bytes.insert(bytes.end(), record.begin(), record.end());
    return *this;
  }
  Stave& mark(const std::string& name) {
    at[name] = static_cast<int32_t>(bytes.size());
    return *this;
  }
  // n bars of one rest each.
  Stave& bars(int n) {
    for (int i = 0; i < n; ++i) add(rest()).add(barline());
    return *this;
  }
};

// Installs the staves as channels 1.. (channel 0 stays empty) with their
// page table.
inline void installScore(std::initializer_list<const Stave*> staves) {
  emptyAllChannels();
  CurrentScoreVersion = kVersion;
  setChannel(0, {});
  int c = 1;
  for (const Stave* s : staves) setChannel(c++, s->bytes);
  openScan.numStaves = c;
  setPageStats();
  CurrentPage = 1;
}

}  // namespace stave_test
