// Reading the records behind the drawn-object index: the record at a drawn
// position (checked against its channel's used end), the fields of notes
// and rests that the bar passes and the attachment pass compare, the page's
// object box of a position, and moving a selection position along when the
// records of a bar change places. Used by bar_ordering.cpp and
// attachments.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/drawn_objects.h"

namespace drawn_records {

// The record at drawn position n, or null when the entry's channel or
// offset does not lie inside a used channel.
inline uint8_t* recordAt(int n) {
  if (n < 0 || n >= ndrawndata) return nullptr;
  const DrawnEntry& e = drawndata[n];
  if (e.channel < 0 || e.channel >= kChannelSlots || !manuscriptArea[e.channel]) return nullptr;
  if (e.offset < 0 || e.offset >= manuscriptPtr[e.channel]) return nullptr;
  return reinterpret_cast<uint8_t*>(manuscriptArea[e.channel]) + e.offset;
}

// The length of the record at drawn position n, 0 when it runs past its
// channel's used end.
inline int32_t lengthAt(int n) {
  const uint8_t* r = recordAt(n);
  if (!r) return 0;
  const DrawnEntry& e = drawndata[n];
  return getnumbytesBounded(reinterpret_cast<const char*>(r), manuscriptPtr[e.channel] - e.offset,
                            CurrentScoreVersion);
}

inline bool isNote(const uint8_t* r) { return r && recordKind(r) == kBlockNote; }
// A rest of one bar or less (multirests take no part in the bar passes).
inline bool isNormalRest(const uint8_t* r) { return r && recordKind(r) == kBlockRest && !RestRecord(r).multiBar(); }
inline bool isBarlineKind(const uint8_t* r) { return r && recordKind(r) == kBlockBarline; }
inline int voiceOf(const uint8_t* r) { return isNote(r) ? NoteRecord(r).voice() : RestRecord(r).voice(); }

// The page's object box of a position: x1, x2, y1, y2.
inline const int16_t* boxOf(int n) { return openScan.boxes[n < 0 || n >= kBoxSlots ? 0 : n]; }

// Exchanges the object boxes of two positions when both have one.
inline void swapBoxes(int a, int b) {
  if (a < 0 || b < 0 || a >= openScan.nBoxes || b >= openScan.nBoxes) return;
  for (int i = 0; i < 4; ++i) std::swap(openScan.boxes[a][i], openScan.boxes[b][i]);
  std::swap(openScan.boxSeconds[a], openScan.boxSeconds[b]);
}

// The selection positions a record move shifts: the single selection, the
// object under the pointer, the multiple selection and an extra position.
struct FollowedPositions {
  std::span<int16_t> multiple;
  int* extra = nullptr;
};

}  // namespace drawn_records
