// Harmonic group display and selection helpers: the time of a group's
// sample block, and (with the wave view) the screen geometry, hit tests and
// selection of harmonics.
#pragma once

#include <cstdint>

#include "harmonics/harmonic_group.h"

// (a - b) x the current track's block duration x scale, in seconds.
double harmonicGroupSampleBlockStartTime(uint32_t a, uint32_t b, double scale);
