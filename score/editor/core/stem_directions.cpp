// Stem directions of beamed runs (see stem_directions.h). A run's notes of
// one voice get their stems pointed away from the middle line by the
// average position of all their heads; bars with more than one voice keep
// the directions their records hold, as the voices then decide them.
#include "score/editor/core/stem_directions.h"

#include <cstdint>

#include "runtime/windows.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace {

constexpr int kMaxSegmentRecords = 256;  // records of a system segment looked at
constexpr int kMiddleLine = 16;          // note position of the stave's middle line
constexpr int kStaveShift = 32;          // positions one stave up or down
constexpr int kLongestBeamed = 4;        // duration code of an eighth
constexpr int kFirstUnstemmed = 7;       // a whole note and longer have no stem
constexpr uint8_t kStemDown = 0x20;      // byte 4 of a note
constexpr uint8_t kBeamed = 0x40;        // byte 4 of a note
constexpr uint8_t kBeamStart = 0x80;     // byte 4 of a note
constexpr uint8_t kTieStemsDown = 0x80;  // byte 4 of a tie group
constexpr uint8_t kTieGroup = 0x16;      // byte 0 of a tie group without bit 7

const uint8_t* bytesOf(int channel) { return reinterpret_cast<const uint8_t*>(manuscriptArea[channel]); }

bool isNote(const uint8_t* r) { return (r[0] & 7) == kBlockNote; }
int durationOf(const uint8_t* note) { return (note[1] >> 2) & 15; }
int voiceOf(const uint8_t* note) { return (note[4] >> 3) & 3; }

// The records of the system segment around offset, in order, and the
// index of the record at offset (-1 when no record starts there).
struct Segment {
  int32_t offsets[kMaxSegmentRecords];
  int count = 0;
  int at = -1;
};

Segment segmentAround(int channel, int offset) {
  Segment seg;
  const uint8_t* area = bytesOf(channel);
  const int32_t end = manuscriptPtr[channel];
  // The segment starts one past the last marker at or before offset.
  int32_t start = 0;
  for (int32_t p = 0; p < end && p <= offset;) {
    const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(area + p), end - p, CurrentScoreVersion);
    if (n <= 0) return seg;
    if (area[p] == kEndOfSegment) start = p + n;
    p += n;
  }
  for (int32_t p = start; p < end && seg.count < kMaxSegmentRecords;) {
    if (area[p] == kEndOfSegment) break;
    const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(area + p), end - p, CurrentScoreVersion);
    if (n <= 0) break;
    if (p == offset) seg.at = seg.count;
    seg.offsets[seg.count++] = p;
    p += n;
  }
  return seg;
}

bool runGoesOn(const uint8_t* note) {
  return durationOf(note) <= kLongestBeamed && (note[4] & kBeamed) && !(note[4] & kBeamStart);
}

}  // namespace

void updateNoteTailDirection(int channel, int offset) {
  if (channel < 0 || channel >= kChannelSlots || channel >= kPageTableColumns || !manuscriptArea[channel]) return;
  if (TabStave[channel] != 0 || offset < 0 || offset + 5 > manuscriptPtr[channel]) return;
  const uint8_t* area = bytesOf(channel);
  if (!isNote(area + offset) || durationOf(area + offset) >= kFirstUnstemmed) return;
  const Segment seg = segmentAround(channel, offset);
  if (seg.at < 0) return;
  const int voice = voiceOf(area + offset);
  auto noteOfVoice = [&](int i) {
    const uint8_t* r = area + seg.offsets[i];
    return isNote(r) && voiceOf(r) == voice;
  };

  // Back to the run's first note: every note passed is a beamed eighth or
  // shorter, and the walk stops at the note that starts the run.
  int first = seg.at;
  for (int i = seg.at; i >= 0; --i) {
    if (!noteOfVoice(i)) continue;
    const uint8_t* r = area + seg.offsets[i];
    if (durationOf(r) > kLongestBeamed || !(r[4] & kBeamed)) break;
    first = i;
    if (r[4] & kBeamStart) break;
  }
  // On to its last note, summing the head positions as seen from this stave.
  int last = first, sum = 0, count = 0;
  for (int i = first; i < seg.count; ++i) {
    if (!noteOfVoice(i)) continue;
    const uint8_t* r = area + seg.offsets[i];
    if (i != first && !runGoesOn(r)) break;
    last = i;
    const int cross = (r[2] >> 3) & 3;
    const int shift = cross == 1 ? -kStaveShift : cross == 2 ? kStaveShift : 0;
    const int heads = r[0] >> 3;
    const int32_t length = getnumbytes(reinterpret_cast<const char*>(r));
    for (int h = 0; h < heads && 5 + h < length; ++h) {
      sum += (r[5 + h] & 31) + shift;
      ++count;
    }
  }
  if (count == 0) return;

  // The bar around the run must hold notes of this one voice only.
  int barStart = 0, barEnd = seg.count;
  for (int i = first - 1; i >= 0; --i)
    if ((area[seg.offsets[i]] & 7) == kBlockBarline) {
      barStart = i + 1;
      break;
    }
  for (int i = last + 1; i < seg.count; ++i)
    if ((area[seg.offsets[i]] & 7) == kBlockBarline) {
      barEnd = i;
      break;
    }
  for (int i = barStart; i < barEnd; ++i) {
    const uint8_t* r = area + seg.offsets[i];
    if (isNote(r) && voiceOf(r) != voice) return;
  }

  const bool down = sum / count >= kMiddleLine;
  uint8_t* writable = reinterpret_cast<uint8_t*>(manuscriptArea[channel]);
  for (int i = first; i <= last; ++i) {
    uint8_t* r = writable + seg.offsets[i];
    uint8_t bit = 0;
    if (noteOfVoice(i))
      bit = kStemDown;
    else if ((r[0] & 0x7F) == kTieGroup && ((r[2] >> 6) & 3) == voice)
      bit = kTieStemsDown;
    if (!bit) continue;
    r[4] = static_cast<uint8_t>(down ? (r[4] | bit) : (r[4] & ~bit));
  }
}

void updateNoteTailDirectionsInStave(int stave, bool redraw) {
  if (stave < 0 || stave >= kChannelSlots || !manuscriptArea[stave]) return;
  for (int32_t p = 0; p < manuscriptPtr[stave];) {
    const int32_t n = getnumbytesBounded(manuscriptArea[stave] + p, manuscriptPtr[stave] - p, CurrentScoreVersion);
    if (n <= 0) break;
    if (isNote(bytesOf(stave) + p)) updateNoteTailDirection(stave, p);
    p += n;
  }
  if (redraw) Window_ForceWholeRedraw(outputWin);
}
