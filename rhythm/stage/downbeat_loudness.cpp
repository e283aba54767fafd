// Which of two phases of a bar the loudness puts the downbeats on
// (downbeat_loudness.h).
#include "rhythm/stage/downbeat_loudness.h"

#include <algorithm>
#include <cmath>

namespace DownbeatLoudness {
namespace {

constexpr double kReach = 0.07;  // seconds: an onset this near a bar start falls on it
constexpr unsigned kLeastBars = 3;

// The mean level in decibels of the onsets that fall on the bar starts
// `downbeat` + k `length` (k >= 0), and how many bar starts had one.
double meanLevelAtBarStarts(const std::vector<Onset>& onsets, float downbeat, float length, unsigned& bars) {
  double sum = 0;
  bars = 0;
  for (const Onset& o : onsets) {
    if (!(o.loudness > 0) || o.time < downbeat - kReach) continue;
    const double x = (o.time - downbeat) / length;
    if (std::fabs(x - std::round(x)) * length >= kReach) continue;
    sum += 20 * std::log10(o.loudness);
    ++bars;
  }
  return bars ? sum / bars : 0.0;
}

}  // namespace

bool musicStartLouder(const std::vector<Onset>& onsets, float music, float pickup, float length) {
  if (!(length > 0)) return false;
  unsigned pickupBars = 0, musicBars = 0;
  const double atPickup = meanLevelAtBarStarts(onsets, pickup, length, pickupBars);
  const double atMusic = meanLevelAtBarStarts(onsets, music, length, musicBars);
  if (pickupBars < kLeastBars || musicBars < kLeastBars) return false;
  return atMusic > atPickup;
}

}  // namespace DownbeatLoudness
