// Whether a pickup the notes propose stands against the loudness of the
// downbeats.
#include "rhythm/stage/downbeat_loudness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DownbeatLoudness::Onset;

// Eight bars `length` long from `music`, `beats` beats each, an onset on
// every beat: the first beat of each bar at `first`, the beat `accented`
// (counted from 0) at `other`, the rest at 1.
std::vector<Onset> bars(float music, float length, int beats, int accented, double first, double other) {
  std::vector<Onset> onsets;
  const float beat = length / static_cast<float>(beats);
  for (int bar = 0; bar < 8; ++bar)
    for (int b = 0; b < beats; ++b)
      onsets.push_back({music + bar * length + b * beat, b == 0 ? first : b == accented ? other : 1.0});
  return onsets;
}

TEST(DownbeatLoudness, APickupStandsUnlessTheMusicStartsOnTheLouderDownbeats) {
  const struct {
    const char* name;
    int beats, accented;  // the beat (from 0) the proposed downbeat falls on
    double first, other;  // loudness of the bars' first beats and of that beat
    float late;           // how late the first onset was found (seconds)
    bool stands;
  } cases[] = {
      {"3/4, the music starts on the loud beats", 3, 1, 4.0, 2.0, 0, false},
      {"3/4, the proposed downbeats are the loud ones", 3, 1, 2.0, 4.0, 0, true},
      {"2/4, the music starts on the loud beats", 2, 1, 4.0, 2.0, 0, false},
      {"4/4, a beat later, the music starts on the loud beats", 4, 1, 4.0, 2.0, 0, false},
      {"4/4, half a bar: the third beat is accented too", 4, 2, 4.0, 2.0, 0, true},
      {"the first onset found late: the same bars", 3, 0, 4.0, 2.0, 0.05f, true},
  };
  const float length = 1.5f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Onset> onsets = bars(0.5f, length, c.beats, c.accented, c.first, c.other);
    // A first onset found late, and the loudest of all.
    if (c.late > 0) onsets.front() = {onsets.front().time + c.late, 8.0};
    const float music = onsets.front().time;
    // The proposed downbeat: the accented beat of the first bar, or with a
    // first onset found late, the next bar's first beat.
    const float pickup = 0.5f + (c.accented ? c.accented * length / c.beats : length);
    EXPECT_EQ(DownbeatLoudness::pickupStands(onsets, music, pickup, length, c.beats), c.stands);
  }
}

// Too few bar starts with an onset in either phase: the loudness cannot
// tell, and the notes' pickup stands.
TEST(DownbeatLoudness, TooFewBarStartsLeaveThePickup) {
  const std::vector<Onset> onsets = {{0.5f, 4.0}, {1.0f, 1.0}, {2.0f, 4.0}, {2.5f, 1.0}};
  EXPECT_FALSE(DownbeatLoudness::musicStartLouder(onsets, 0.5f, 1.0f, 1.5f));
  EXPECT_TRUE(DownbeatLoudness::pickupStands(onsets, 0.5f, 1.0f, 1.5f, 3));
}

}  // namespace
