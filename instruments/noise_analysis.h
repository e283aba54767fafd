// noise_analysis.h - the noise analysis of the rip-cut mode: the noise groups
// (song/noise_groups.h) made from the noise bands each block leaves beside
// its harmonics (written by the detection's fill, harmonics/slice_noise.h),
// the typed regions (sibilants and the like) split out of those groups, and
// their attachment to the notes found. The analysis driver
// (audio_io/analysis_driver.h) calls these around group forming. Nothing in
// this program switches the rip-cut mode on (g_TQRipCutMonophonic), so these
// run only when a caller sets it.
#pragma once

#include <cstdint>

struct HarmonicGroup;
struct HarmonicGroupsSlice;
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

// The noise bands of the slice window (window blocks): one value, the mean
// over n blocks, the mean of a band and its two neighbours, and the sum over
// bands [lowBand, bandEnd) of n-block means.
float noiseAmpUnclaimedAtBlockBand(int32_t block, int band);
float avNoiseAmpUnclaimedAtBlockBand(int32_t first, int band, int n);
float avNoiseAmpUnclaimedAtBlockBandV(int32_t block, int band);
float avNoiseAmpUnclaimedAtBlockBands(int32_t first, int lowBand, int bandEnd, int n);
// The amplitude the current track's unattached groups hold at a window
// block and band.
float noiseAmpAtBlockBand(int32_t block, int band);

// Makes the current track's noise groups from the noise bands of absolute
// blocks [first, end), consuming the bands they take, and splits their
// typed parts out. False when the track's group array cannot be had.
bool createNoiseGroupsFromSlices(uint32_t first, uint32_t end);
// Types the current track's free groups and attaches those of a noise type
// to the nearest note pitch of the processed range [first, end), widening
// the note to cover them; groups that ended before the window are deleted.
void attachNoiseToNotesFound(uint32_t first, uint32_t end);

// Beside the analysis, over window blocks [first, end): the noise found
// under harmonics 5 onward of slices of 5 or more harmonics is taken from
// their amplitudes; each slice harmonic's amplitude, spread over its
// bandwidth and 4 bins either side as a Gaussian, is taken from the noise
// bands.
void filterNoiseFromHarmonicGroupSlices(uint32_t first, uint32_t end);
void removeHarmonicAmpFromNoiseSlices(uint32_t first, uint32_t end);
// The lowest and highest frequency of a group's harmonics that have
// amplitude, over the group or at one block; false when none has.
bool getNonNoiseHarmonicFrequencyRangeInGroup(const HarmonicGroup* group, float& low, float& high);
bool getNonNoiseHarmonicFrequencyRangeInGroupBlock(const HarmonicGroup* group, int32_t block, float& low,
                                                   float& high);
// Cuts a group's leading and trailing blocks in which no harmonic sounds.
void stripNoiseFromGroup(HarmonicGroup* group);
// The noise types of the instrument of the stored training group with a
// unique id; 0 when there is none.
uint32_t getNoiseTypesFromInstrumentId(uint32_t id);
