// Stand-ins for the calls of pitch/seams.h; every definition is weak.
#include "pitch/seams.h"

#define TW_SEAM __attribute__((weak))


TW_SEAM float g_TQBackgroundNoiseForHarmonicsAmp = 0.0f;
