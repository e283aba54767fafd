// Stem directions of beamed runs (see stem_directions.h). A run's notes of
// one voice get their stems pointed away from the middle line by the
// average position of all their heads; bars with more than one voice keep
// the directions their records hold, as the voices then decide them.
#include "score/editor/core/stem_directions.h"

#include <cstdint>

#include "runtime/windows.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace {

constexpr int kMaxSegmentRecords = 256;  // records of a system segment looked at
constexpr int kMiddleLine = 16;          // note position of the stave's middle line
constexpr int kStaveShift = 32;          // positions one stave up or down
constexpr int kLongestBeamed = 4;        // duration code of an eighth
constexpr int kFirstUnstemmed = 7;       // a whole note and longer have no stem

const uint8_t* bytesOf(int channel) { return reinterpret_cast<const uint8_t*>(manuscriptArea[channel]); }

bool isNote(const uint8_t* r) { return recordKind(r) == kBlockNote; }
int durationOf(const uint8_t* note) { return NoteRecord(note).durationCode(); }
int voiceOf(const uint8_t* note) { return NoteRecord(note).voice(); }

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
  return durationOf(note) <= kLongestBeamed && NoteRecord(note).beamed() && !NoteRecord(note).beamStart();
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
    if (durationOf(r) > kLongestBeamed || !NoteRecord(r).beamed()) break;
    first = i;
    if (NoteRecord(r).beamStart()) break;
  }
  // On to its last note, summing the head positions as seen from this stave.
  int last = first, sum = 0, count = 0;
  for (int i = first; i < seg.count; ++i) {
    if (!noteOfVoice(i)) continue;
    const uint8_t* r = area + seg.offsets[i];
    if (i != first && !runGoesOn(r)) break;
    last = i;
    const NoteRecord note(r);
    const int cross = note.crossStave();
    const int shift = cross == 1 ? -kStaveShift : cross == 2 ? kStaveShift : 0;
    const int heads = note.headCount();
    const int32_t length = getnumbytes(reinterpret_cast<const char*>(r));
    for (int h = 0; h < heads && kNoteHeaderBytes + h < length; ++h) {
      sum += noteheadStep(note.head(h)) + shift;
      ++count;
    }
  }
  if (count == 0) return;

  // The bar around the run must hold notes of this one voice only.
  int barStart = 0, barEnd = seg.count;
  for (int i = first - 1; i >= 0; --i)
    if (recordKind(area + seg.offsets[i]) == kBlockBarline) {
      barStart = i + 1;
      break;
    }
  for (int i = last + 1; i < seg.count; ++i)
    if (recordKind(area + seg.offsets[i]) == kBlockBarline) {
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
    // A tie of the voice bends away from the stems: upward when they go down.
    if (noteOfVoice(i))
      NoteRecordWriter(r).setStemDown(down);
    else if (recordKind(r) == kBlockGroup && GroupRecord(r).type() == kGroupTie && GroupRecord(r).voice() == voice)
      GroupRecordWriter(r).setCurveUp(down);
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
