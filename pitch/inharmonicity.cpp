// The weighted least-squares fit of F = k f + k (k^2 - 1) f B, in two passes
// (the second with the fundamental of the first when it is being fitted),
// over the full set and over each leave-one-out set.
//
// Zero denominators (no weighted harmonics left, a fundamental of 0, a
// singular system) leave the fundamental as it was and B at 0 rather than
// dividing by zero.
#include "pitch/inharmonicity.h"

#include <cmath>

#include "song/song_model.h"

namespace {
constexpr uint32_t kNoneLeftOut = 0xFFFFFFFFu;
}

float calcInharmonicityCoefficient(float& fundamental, float* frequencies, const double* weights, uint32_t n,
                                   InharmonicityOptions options) {
  const float step = TQCurrentTrack().hiresBinSpacing;
  const bool fitFundamental = fundamental == 0.0f;

  uint32_t usable = 0;
  float estimate = 0.0f;
  for (uint32_t i = 0; i < n && usable < 4; ++i) {
    if (weights[i] != 0.0 && frequencies[i] != 0.0f) {
      if (usable == 0) estimate = frequencies[i] / static_cast<float>(i + 1);
      ++usable;
    }
  }

  float bestB = 0.0f;
  if (usable < 2) {
    if (fitFundamental) fundamental = estimate;
  } else {
    const float given = fundamental;
    bool taken = false;
    float bestE = 0.0f;
    // kNoneLeftOut first, then each j = 0 .. n - 2.
    for (uint32_t c = 0; c < n; ++c) {
      const uint32_t leftOut = c == 0 ? kNoneLeftOut : c - 1;
      if (leftOut != kNoneLeftOut) {
        if (usable < 4) break;
        if (!(weights[leftOut] != 0.0 && frequencies[leftOut] != 0.0f)) continue;
      }
      float f = fitFundamental ? 0.0f : given;
      float S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0;
      for (int pass = 0; pass < 2; ++pass) {
        S1 = S2 = S3 = S4 = S5 = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
          if (i == leftOut || weights[i] == 0.0) continue;
          const double k = i + 1.0, m = k * k - 1.0, w2 = weights[i] * weights[i];
          double F = frequencies[i];
          if (f > 0.0f && F < k * f) F = k * f;
          S1 += static_cast<float>(w2 * k * k * m * m);
          S2 += static_cast<float>(w2 * k * k * m);
          S3 += static_cast<float>(w2 * k * m * F);
          if (fitFundamental) {
            S4 += static_cast<float>(w2 * k * k);
            S5 += static_cast<float>(w2 * k * F);
          }
        }
        if (fitFundamental) {
          const float den = S2 * S2 - S1 * S4;
          if (den != 0.0f) f = (S2 * S3 - S1 * S5) / den;
        }
      }
      float B = (S1 * f != 0.0f) ? (S3 - f * S2) / (S1 * f) : 0.0f;
      const float fHz = options.fundamentalInHiresBins ? f * step : f;
      const float upper = static_cast<float>(1.5e-05 * std::pow(static_cast<double>(fHz), 0.459));
      if (B > upper) B = upper;
      const float lower = f != 0.0f ? step / (f * 8.0f * 63.0f) : 0.0f;
      if (B < lower || !(B >= 0.0f)) B = 0.0f;

      float E = 0.0f;
      for (uint32_t i = 0; i < n; ++i) {
        if (i == leftOut) continue;
        const float k = static_cast<float>(i + 1), m = k * k - 1.0f;
        const float e = k * f * (1.0f + m * B) - frequencies[i];
        E += e * e;
      }
      const uint32_t divisor = leftOut == kNoneLeftOut ? n : n - 1;
      if (divisor > 0) E /= static_cast<float>(divisor);

      if (!taken || E < bestE) {
        taken = true;
        bestE = E;
        bestB = B;
        if (fitFundamental) fundamental = f;
      }
    }
  }

  if (options.rewriteFrequencies)
    for (uint32_t i = 0; i < n; ++i) {
      const float k = static_cast<float>(i + 1);
      frequencies[i] = k * fundamental * (1.0f + (k * k - 1.0f) * bestB);
    }
  return bestB;
}
