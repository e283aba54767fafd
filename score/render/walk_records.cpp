// Reading the walk's records (see walk_records.h).
#include "score/render/walk_records.h"

#include <algorithm>

#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/drawn_objects.h"

bool walkRecordAt(PageWalkState& state, int channel, WalkRecord* record) {
  if (channel < 0 || channel >= kWalkChannels) return false;
  const int32_t at = state.startPos[channel];
  const int32_t end = manuscriptArea[channel] ? std::min(state.endPos[channel], manuscriptPtr[channel]) : 0;
  if (at < 0 || at >= end) {
    // Nothing readable is left before the page's end: the channel's walk
    // ends, so that a caller looping to the page's end stops.
    if (at < state.endPos[channel]) state.startPos[channel] = state.endPos[channel];
    return false;
  }
  const int32_t n = getnumbytesBounded(manuscriptArea[channel] + at, end - at, CurrentScoreVersion);
  if (n <= 0) {
    // A record that runs past the channel's bytes is not read: the walk of
    // this channel ends here.
    state.startPos[channel] = state.endPos[channel];
    passOverWalkRecord(state);
    return false;
  }
  record->at = manuscriptArea[channel] + at;
  record->pos = at;
  record->length = n;
  return true;
}

void stepPastWalkRecord(PageWalkState& state, int channel, const WalkRecord& record) {
  if (channel >= 0 && channel < kWalkChannels) state.startPos[channel] = record.pos + record.length;
}

void passOverWalkRecord(PageWalkState& state) {
  ++state.scanOrdinal;
  skipdrawndata();
}

int walkStaveLines(int channel) {
  if (channel < 0 || channel >= kPageTableColumns) return 5;
  return std::clamp<int>(StaveNumLines[channel], 1, kMaxStaveLines);
}

int walkStaveHeight(const PageWalkState& state, int channel) {
  const int lines = walkStaveLines(channel);
  return (lines - 1) * (lines < 4 ? 2 : 1) * state.lineSpacing;
}

SymbolMap::SymbolMap(const int32_t* map) {
  for (int i = 0; i < kTransEntries; ++i) entries[i] = static_cast<uint8_t>(map[i]);
}
