// noise_analysis.h - noise types: the typed regions of noise (sibilants and
// the like) that the rip-cut analysis splits out of a track's noise groups
// (song/noise_groups.h) and decides. The rip-cut analysis is never switched
// on in this program (g_TQRipCutMonophonic stays false), so the analysis
// layers' noise calls keep their "nothing to do" answers; these are the
// typing steps on groups that exist.
#pragma once

#include <cstdint>

struct NoiseGroup;

struct TQNoiseTypeDesc {
  uint8_t type;  // 255 ends the table
  float shortest, longest;  // seconds
  uint16_t regions[4];      // 0 ends the list
};

struct TQNoiseRegion {
  uint16_t id;  // 0xFFFF ends the table
  float lowest, highest;  // Hz
  float timeContrast, contrastBelow, contrastAbove;
};

extern const TQNoiseTypeDesc g_TQNoiseTypeDescs[];
extern const TQNoiseRegion g_TQNoiseRegions[];

const TQNoiseRegion* TQNoiseRegionFromId(uint16_t id);
// The best noise type of a group with the block offset and length of its
// region; -1 (offset and length -1) when none qualifies.
int TQLocateNoiseTypesInNoiseGroup(const NoiseGroup* group, int& offset, int& length);
// Splits the best typed part out of the current track's group at index as a
// new group of that type; false when there is none or no room.
bool TQRetrieveFeaturesFromNoiseBlock(uint32_t index);
// Sets the type of a group to 44 when its band and time shape is that of a
// sibilant; otherwise leaves it.
void calcNoiseType(NoiseGroup* group);
// Whether a band serves the noise types of a bit set.
bool noiseBandUsedForNoiseTypes(int band, uint32_t types);
uint32_t getNoiseTypesForInstrument(int instrument, int style);
