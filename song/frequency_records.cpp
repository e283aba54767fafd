// frequency_records.cpp - the analysis grid's description and the current
// track's high-resolution bin arithmetic (see frequency_records.h).
#include "song/frequency_records.h"

#include "song/song_model.h"

TQGridBlock gridBlock = {};
float gMaximumMergingFrequency = 0.0f;
bool g_TQSaveHiresPhaseData = false;

// Bin 0 begins one ftBinSpacing above 0 Hz, and the added half bin gives the centre: with an
// ftBinSpacing of 10 and bins of 2 Hz, bin 3 is at 17 Hz.
float hiresFreqBlockFreq(uint32_t bin) {
  const TunewrightTrack& t = TQCurrentTrack();
  return (bin + 0.5f) * t.hiresBinSpacing + t.ftBinSpacing;
}

uint32_t hiresFreqBlockFromFreq(float frequency, bool clamp) {
  const TunewrightTrack& t = TQCurrentTrack();
  // Written as a negated test so that a NaN spacing, like zero, returns bin 0.
  if (!(t.hiresBinSpacing > 0.0f)) return 0;
  const float above = frequency - t.ftBinSpacing;
  uint32_t bin = above > 0.0f ? static_cast<uint32_t>(above / t.hiresBinSpacing) : 0;
  if (clamp && bin > gridBlock.nHiresBins) bin = gridBlock.nHiresBins;
  return bin;
}
