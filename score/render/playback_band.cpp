// The bar being played (see playback_band.h): a scan of the drawn-object
// index for the barlines of one channel, asking playback which bar each
// one opens.
#include "score/render/playback_band.h"

#include <algorithm>

#include "score/doc/score_channels.h"
#include "score/render/drawn_objects.h"

namespace {

// The index entry's record is a kind-0 record of the channel (barlines and
// markers), its offset checked against the channel's used length.
bool IsBarlineEntry(const DrawnEntry& e, int channel) {
  if (e.channel != channel || !manuscriptArea[channel]) return false;
  if (e.offset < 0 || e.offset >= manuscriptPtr[channel]) return false;
  return (static_cast<uint8_t>(manuscriptArea[channel][e.offset]) & 7) == 0;
}

}  // namespace

bool FindPlayedBar(int channel, int bar, int system, BarLocator locate, PlayedBar* out) {
  if (!locate || !out || channel < 0 || channel >= kChannelSlots) return false;
  const int entries = std::clamp<int>(ndrawndata, 0, kMaxDrawnObjects);
  const int staves = std::clamp<int>(ndstaves, 0, kDrawnStaveRows);
  int opening = -1, closing = -1;
  for (int i = 0; i < entries && closing < 0; ++i) {
    const DrawnEntry& e = drawndata[i];
    if (!IsBarlineEntry(e, channel) || e.stave < 0 || e.stave >= staves) continue;
    int b = 0, s = 0;
    if (!locate(CurrentPage - 1, channel, e.offset, &b, &s) || s != system) continue;
    if (b == bar && opening < 0)
      opening = i;
    else if (b == bar + 1)
      closing = i;
  }
  if (opening < 0 && closing < 0) return false;
  const int stave = drawndata[opening >= 0 ? opening : closing].stave;
  // A next barline on another drawn stave does not close this bar.
  if (closing >= 0 && opening >= 0 && drawndata[closing].stave != stave) closing = -1;
  out->stave = stave;
  out->left = opening >= 0 ? drawndata[opening].x1 : dstavexst[stave];
  out->right = closing >= 0 ? drawndata[closing].x2 : dstavexen[stave];
  return true;
}
