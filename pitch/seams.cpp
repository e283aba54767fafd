// Stand-ins for the calls of pitch/seams.h; every definition is weak.
#include "pitch/seams.h"

#define TW_SEAM __attribute__((weak))

// The audio output's fixed threshold, stated by its owner.
TW_SEAM double TQCalcMinAudibleHarmonicAmpSV() { return 4.0; }

TW_SEAM uint32_t playbackSampleFromHarmonicGroupSampleBlock(uint32_t, uint32_t, double) { return 0; }
