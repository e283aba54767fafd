// Harmonic group display and selection helpers (see group_display.h).
#include "harmonics/group_display.h"

#include "song/song_model.h"

double harmonicGroupSampleBlockStartTime(uint32_t a, uint32_t b, double scale) {
  const double difference = static_cast<double>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
  return difference * TQCurrentTrack().sampleBlockDuration * scale;
}
