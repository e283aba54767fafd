// Loudness at the downbeats (downbeat_loudness.cpp): which of two phases of
// a bar the track's loudness puts the downbeats on. Players accent the
// downbeat of a bar, so of two phases whose onsets fit the metre alike the
// louder one holds the downbeats. The barline search asks it before it gives
// the music a pickup: one whose downbeats are quieter than those of the
// bars starting with the music is none.
#pragma once

#include <vector>

namespace DownbeatLoudness {

// An onset of the music: its time in seconds and the track's loudness as the
// onset sounds (any linear measure of amplitude; 0 or less when silent).
struct Onset {
  float time = 0;
  double loudness = 0;
};

// Whether the bars `length` long that start with the music at `music` have
// louder downbeats than the bars of the same length that start at `pickup`
// (a downbeat after the music's first onset, which makes the notes before it
// a pickup): the mean level (in decibels) of the onsets that fall on each
// phase's bar starts. Where fewer than kLeastBars bar starts of either phase
// have an onset, the loudness cannot tell them apart and the answer is no.
bool musicStartLouder(const std::vector<Onset>& onsets, float music, float pickup, float length);

}  // namespace DownbeatLoudness
