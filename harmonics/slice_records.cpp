// The one computation on a slice record itself: where its partials sound.
#include "harmonics/slice_records.h"

float TQSlicePartialFrequency(const HarmonicGroupSlice& slice, uint32_t k) {
  if (k >= kTQSliceHarmonics) return 0.0f;
  const TQSlicePartial& p = slice.partials[k];
  if (p.harmonicNumber == 0) return p.frequency;
  const float h = p.harmonicNumber;
  return h * slice.fundamental * ((h * h - 1.0f) * slice.inharmonicity + 1.0f) + p.frequency;
}
