// Stub of the drawing of the record kinds (see score/render/record_drawers.h):
// not built yet, each handler only steps past its record and gives it its
// place in the drawn-object index. The code that draws a kind deletes its
// function here.
#include "score/render/record_drawers.h"

#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/render/drawn_objects.h"

namespace {

void stepPast(PageWalkState& state, int channel) {
  if (channel < 0 || channel >= kWalkChannels) return;
  const int32_t at = state.startPos[channel];
  const int32_t end = state.endPos[channel];
  const char* area = manuscriptArea[channel];
  if (!area || at >= end) return;
  const int32_t n = getnumbytesBounded(area + at, end - at, CurrentScoreVersion);
  state.startPos[channel] = n > 0 ? at + n : end;
  skipdrawndata();
  ++state.scanOrdinal;
}

}  // namespace

void drawChordRecord(PageWalkState& state, int channel) { stepPast(state, channel); }
