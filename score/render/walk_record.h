// The record the page walk is at in a channel, read safely: the rest and
// group cases take their record's length through getnumbytesBounded, so no
// record that would run past the page's end or the channel's used length is
// read, and pass a record over (index position and scan ordinal) where they
// do not draw it. Internal to the record cases of score/render.
#pragma once

#include <algorithm>
#include <cstdint>

#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_walk_state.h"

// The record at state.startPos[channel] and its length, or null when the
// channel has no record left there. A record cut short by the end of the
// data ends the channel's walk (its read position goes to the end).
inline const uint8_t* walkRecordAt(PageWalkState& state, int channel, int32_t* length) {
  *length = 0;
  if (channel < 0 || channel >= kWalkChannels || channel >= kChannelSlots) return nullptr;
  const char* area = manuscriptArea[channel];
  const int32_t at = state.startPos[channel];
  const int32_t end = std::min(state.endPos[channel], manuscriptPtr[channel]);
  if (!area || at < 0 || at >= end) return nullptr;
  const int32_t n = getnumbytesBounded(area + at, end - at, CurrentScoreVersion);
  if (n <= 0) {
    state.startPos[channel] = std::max(at, state.endPos[channel]);
    return nullptr;
  }
  *length = n;
  return reinterpret_cast<const uint8_t*>(area + at);
}

// A record not drawn still takes its index position and scan ordinal.
inline void passOverWalkRecord(PageWalkState& state, int channel, int32_t length) {
  skipdrawndata();
  ++state.scanOrdinal;
  state.startPos[channel] += length;
}
