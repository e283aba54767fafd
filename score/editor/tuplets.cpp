// Tuplets of the score editor (see tuplets.h).
#include "score/editor/tuplets.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/attaching.h"
#include "score/editor/core/tuplet_duration.h"
#include "score/editor/drawn_records.h"
#include "score/editor/object_builders.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"

namespace {

using drawn_records::isBarlineKind;
using drawn_records::isNormalRest;
using drawn_records::isNote;
using drawn_records::recordAt;
using drawn_records::voiceOf;

// Builds tuplet records and puts them in front of the selected note or rest. Both Create functions
// fill the grouping template with number, bracket and m; AddTupletToNote then checks the
// neighbours through NestingTuplet and OverlappingTuplet, works out span, voice and unit, and
// inserts. The two checks walk the drawn index within one channel and add up durations, while
// applyTupletFormat walks the stored bytes instead and so reaches pages that are not drawn.
constexpr uint8_t kTupletByte0 = 0x86;  // kind 6, group type 0, bit 7 set

// Compares the whole byte, so other group types do not match; a null record is no tuplet.
bool isTuplet(const uint8_t* r) { return r && r[0] == kTupletByte0; }
int tupletVoice(const uint8_t* r) { return GroupRecord(r).voice(); }
int tupletNumber(const uint8_t* r) { return GroupRecord(r).tupletCount(); }

// A note's or plain rest's duration in span units: 2^value, each dot half
// of the part before (rests: value in bits 4-6 of byte 0, dots in bits 0-1
// of byte 1).
int duration(const uint8_t* r) {
  // A rest of code 5 with one dot gives 32 + 16 = 48.
  if (isNote(r)) return attaching::noteDuration(r);
  int part = 1 << RestRecord(r).durationCode(), total = part;
  for (int d = 0; d < RestRecord(r).dots(); ++d) {
    part /= 2;
    total += part;
  }
  return total;
}

// Notes and plain rests of the tuplet's voice fill it, and so do those of
// voice 2 whatever the tuplet's voice.
int fillingDuration(const uint8_t* r, int voice) {
  // Barlines, texts and other records take no time and count 0.
  if (!isNote(r) && !isNormalRest(r)) return 0;
  const int v = voiceOf(r);
  return v == voice || v == 2 ? duration(r) : 0;
}

bool sameChannel(int a, int b) { return drawndata[a].channel == drawndata[b].channel; }

}  // namespace

void CreateTuplet(int n, int m, bool bracket) {
  if (editrectn >= 0 && nedmults <= 1) {
    CreateQuickTuplet(n, m, bracket);
    return;
  }
  // n stays below 128 because bit 7 of its byte is the bracket; m may be 0 for the usual count.
  if (n < 2 || n > 127 || m < 0 || m > 126) {
    Msgs_Report(0, kMsgTupletNumbers);
    return;
  }
  // The selection is dropped so that the tuplet waits for a place.
  editrectn = -1;
  nedmults = 0;
  if (outputWin) Window_ForceWholeRedraw(outputWin);
  // Span and voice stay 0 until a note is known. Five with a bracket is 5 + 128 = 0x85.
  const char tuplet[kGroupRecordLength] = {static_cast<char>(kTupletByte0), 0, 0,
                                           static_cast<char>(n + (bracket ? 128 : 0)), static_cast<char>(m)};
  std::memcpy(edgroupingBlock, tuplet, sizeof tuplet);
  attaching::useTemplate(edgroupingBlock, kBlockGroup);
  executeObjectEdit();
}

void CreateQuickTuplet(int n, int m, bool bracket) {
  if (n < 2 || n > 127 || m < 0 || m > 126) return;
  const char tuplet[kGroupRecordLength] = {static_cast<char>(kTupletByte0), 0, 0,
                                           static_cast<char>(n + (bracket ? 128 : 0)), static_cast<char>(m)};
  std::memcpy(edgroupingBlock, tuplet, sizeof tuplet);
  // The edit block stays what it was: the selected record.
  AddTupletToNote(edgroupingBlock, editBlock);
}

void AddTupletToNote(char* tuplet, char*) {
  const int p = editrectn;
  const uint8_t* selected = recordAt(p);
  if (!isNote(selected) && !isNormalRest(selected)) return;
  // The unit is stored as one less in a single byte, so 256 is the largest that fits.
  const int d = std::clamp(duration(selected), 1, 256);
  const int v = voiceOf(selected);
  if (NestingTuplet(p, v)) {
    // With a multiple selection the refusal is silent.
    if (nedmults <= 0) Msgs_Report(0, kMsgTupletNesting);
    return;
  }
  const int n = GroupRecord(tuplet).tupletCount();
  const int total = n * d;
  if (OverlappingTuplet(p, v, total)) {
    if (nedmults <= 0) Msgs_Report(0, kMsgTupletOverlapping);
    return;
  }
  // The template is changed below and put back after the insert, so that byte 4 holds m again for
  // the next note.
  char saved[kGroupRecordLength];
  std::memcpy(saved, tuplet, sizeof saved);
  const int m = static_cast<uint8_t>(tuplet[4]);
  // Five eighths in the time of four: total 5 * 16 = 80, span 80 * 4 / 5 = 64.
  const int span = m == 0 ? TupletDuration(n, total) : total * m / std::max(n, 1);
  const GroupRecordWriter written(tuplet);
  written.setExtent(span);
  written.setVoice(v);
  written.setTupletUnit(d);

  const int16_t* box = drawn_records::boxOf(p);
  // Voices 0 and 2 have the tuplet at the note's top, the others at its bottom.
  const int y = (v == 0 || v == 2) ? box[2] : box[3];
  InsertBefore = 1;
  attaching::setBox(box[0], box[1], y, y);
  char* before = editBlock;
  attaching::insertAttached(tuplet);
  std::memcpy(tuplet, saved, sizeof saved);
  editBlock = before;
  // The note or rest is one position further on: select it again.
  selrectn = editrectn + 1;
  seteditBlock(false);
  OrigBytes = getnumbytes(editBlock);
}

bool NestingTuplet(int position, int voice) {
  if (position <= 0 || position >= ndrawndata) return false;
  int tuplet = -1;
  // Searches back for the nearest tuplet of the voice; a barline or another channel ends the
  // search with no nesting.
  for (int i = position - 1; i >= 0 && sameChannel(i, position); --i) {
    const uint8_t* r = recordAt(i);
    if (!r || isBarlineKind(r)) return false;
    if (isTuplet(r) && tupletVoice(r) == voice) {
      tuplet = i;
      break;
    }
  }
  if (tuplet < 0) return false;
  const uint8_t* t = recordAt(tuplet);
  // The notated length, not the span: a triplet of eighths covers (15 + 1) * 3 = 48. After two
  // eighths the sum is 32, still inside; after three it is filled.
  const int notated = (t[4] + 1) * tupletNumber(t);
  int sum = 0;
  for (int i = tuplet + 1; i < position; ++i) {
    const uint8_t* r = recordAt(i);
    if (!r) return false;
    sum += fillingDuration(r, voice);
    if (sum >= notated) return false;
  }
  return true;
}

bool OverlappingTuplet(int position, int voice, int total) {
  if (position < 0 || position >= ndrawndata) return false;
  int sum = 0;
  for (int i = position; i < ndrawndata && sameChannel(i, position); ++i) {
    const uint8_t* r = recordAt(i);
    if (!r || isBarlineKind(r)) return false;
    // Tested before the sum grows, so a tuplet met with 32 of 48 units passed overlaps, while one
    // right after the 48th does not.
    if (isTuplet(r) && tupletVoice(r) == voice) return true;
    sum += fillingDuration(r, voice);
    if (sum >= total) return false;
  }
  return false;
}

void applyTupletFormat(bool bracket) {
  for (int c = 0; c < std::min<int>(openScan.numStaves, kChannelSlots); ++c) {
    char* area = manuscriptArea[c];
    if (!area) continue;
    for (int32_t at = 0; at < manuscriptPtr[c];) {
      const int32_t length = getnumbytesBounded(area + at, manuscriptPtr[c] - at, CurrentScoreVersion);
      // A length of 0 would keep the loop on the same record for ever.
      if (length <= 0) break;
      uint8_t* r = reinterpret_cast<uint8_t*>(area + at);
      // The bracket is in byte 3, hence at least 4 bytes; the type test keeps slurs, also group
      // records, unchanged.
      if (recordKind(r) == kBlockGroup && GroupRecord(r).type() == kGroupTuplet && length >= 4)
        GroupRecordWriter(r).setTupletBracket(bracket);
      at += length;
    }
  }
  if (outputWin && tb::IsWindowVisible(outputWin) && NTIsMainThread()) Window_ForceWholeRedraw(outputWin);
}
