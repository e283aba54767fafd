// Staves within their systems, their shift distances, the time signature
// in force at a system and the tidying of the channels before a page is
// written (see stave_groups.h).
#include "score/editor/core/stave_groups.h"

#include <algorithm>

#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

int SlightShift = 1;
int smSlightShift = 1;
float flSlightShift = 0.0f;

namespace {

constexpr int kStaveInfoRoom = 128;  // bytes made free in each channel before a page

// x made even by adding 1 when odd, halved, at least 1.
int halfEven(int x) {
  if (x % 2 != 0) ++x;
  return std::max(1, x / 2);
}

struct TimeSignatureFound {
  bool found = false;
  int beats = 0, unit = 0;
  int markers = -1;  // end-of-system markers passed before it
};

// A time signature record that is taken as the one in force.
bool inForce(const uint8_t* r) { return recordKind(r) == kBlockTimeSig && !timeRecordHidden(r); }

// Reads one channel for calcStaveTimeSig. For system 0: 1 a time
// signature came first, -1 a barline or marker did, 0 neither.
int firstInChannel(const char* area, int length, TimeSignatureFound& answer) {
  for (int o = 0; o < length;) {
    const int n = getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
    if (n == 0) break;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(area + o);
    if (inForce(r)) {
      answer = {true, timeRecordNumerator(r), timeRecordDenominatorCode(r), 0};
      return 1;
    }
    if (recordKind(r) == kBlockBarline) return -1;
    o += n;
  }
  return 0;
}

void lastBeforeSystem(const char* area, int length, int system, TimeSignatureFound& answer) {
  int markers = 0;
  for (int o = 0; o < length && markers < system;) {
    const int n = getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
    if (n == 0) break;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(area + o);
    if (r[0] == kEndOfSegment) {
      ++markers;
    } else if (inForce(r) && markers >= answer.markers) {
      answer = {true, timeRecordNumerator(r), timeRecordDenominatorCode(r), markers};
    }
    o += n;
  }
}

// Offset of the last whole record of a channel, -1 when it has none.
int lastRecordOffset(const char* area, int length) {
  int last = -1;
  for (int o = 0; o < length;) {
    const int n = getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
    if (n == 0) break;
    last = o;
    o += n;
  }
  return last;
}

}  // namespace

int getStavefromGroup(const stave* staves, int count, int first, int number) {
  if (!staves || first < 0 || first >= count) return -1;
  for (int i = first; i < count && staves[i].group == staves[first].group; ++i)
    if (staves[i].staveNumber == number + 1) return i;
  return -1;
}

int numStavesinGroup(const stave* staves, int count, int first) {
  if (!staves || first < 0 || first >= count) return 0;
  int n = 0;
  while (first + n < count && staves[first + n].group == staves[first].group) ++n;
  return n;
}

int numNormalStavesinGroup(const stave* staves, int count, int first) {
  const int n = numStavesinGroup(staves, count, first);
  return static_cast<int>(std::count_if(staves + std::max(first, 0), staves + std::max(first, 0) + n,
                                        [](const stave& s) { return s.kind == 0 || s.kind == 2; }));
}

void setSlightShift(const stave* staves, int index) {
  const stave& s = staves[index];
  if (s.kind == 2) {
    // A stave without lines of its own takes its sizes from the page's
    // resolution, as its line gap does (resolution / 12).
    const int reference = readScan.dpi;
    SlightShift = halfEven(reference / 100);
    smSlightShift = halfEven(reference / 200);
    flSlightShift = reference / 100.0f;
    return;
  }
  const int height = s.y2 - s.y1;
  const int percent = s.kind == 1 && s.nlines == 6 ? 3 : 4;
  SlightShift = halfEven(height * percent / 50);
  smSlightShift = halfEven(height * percent / 100);
  flSlightShift = height * percent / 100.0f;
}

bool calcStaveTimeSig(int system, int& beats, int& unit, int& barLength, const readscanattr* page, bool generated) {
  if (!page || page->numStaves < 2) return false;
  TimeSignatureFound answer;
  const int channels = std::min<int>(page->numStaves, kUsedChannels);
  for (int c = 1; c < channels; ++c) {
    const char* area = generated ? manuscriptAreaT[c] : manuscriptArea[c];
    const int length = area ? (generated ? manuscriptPtrT[c] : manuscriptPtr[c]) : 0;
    if (system <= 0) {
      const int first = firstInChannel(area, length, answer);
      if (first != 0) break;
    } else {
      lastBeforeSystem(area, length, system, answer);
    }
  }
  if (!answer.found) return false;
  beats = answer.beats;
  unit = answer.unit;
  barLength = beats << unit << 3;
  return true;
}

bool SetStaveInfo() {
  for (int c = 0; c < kUsedChannels; ++c) {
    if (!MoreManMem(c, kStaveInfoRoom)) return false;
    const int last = lastRecordOffset(manuscriptArea[c], manuscriptPtr[c]);
    if (last >= 0 && static_cast<uint8_t>(manuscriptArea[c][last]) == kEndOfScore && last + 1 == manuscriptPtr[c])
      manuscriptPtr[c] = last;
    if (NumPages >= 1 && NumPages <= kMaxPages) PagePtr[NumPages - 1][c] = manuscriptPtr[c];
  }
  return true;
}

void removeStave(stave* staves, int* count, int index) {
  if (!staves || !count || index < 0 || index >= *count) return;
  std::copy(staves + index + 1, staves + *count, staves + index);
  --*count;
}
