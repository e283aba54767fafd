// mel_filters.h - the 40 triangular mel filters that the timbre colour of a
// group and the cepstral characteristics measure harmonics with: 42 edges
// from 0 Hz to about 7420 Hz, evenly spaced in mel, and the cosine of each
// filter's centre for the colour's single cepstral term.
#pragma once

#include <cmath>

struct TQMelFilters {
  static constexpr int kFilters = 40;
  double edge[kFilters + 2];
  double cosine[kFilters];

  TQMelFilters() {
    const double D = (2595 * std::log10(1 + 8000.0 / 700) - 2595 * std::log10(1 + 50.0 / 700)) / (kFilters + 1);
    for (int k = 0; k < kFilters + 2; ++k) edge[k] = 700 * (std::pow(10.0, k * D / 2595) - 1);
    for (int j = 0; j < kFilters; ++j) cosine[j] = std::cos((j + 0.5) * 6.283185307179586 / kFilters);
  }

  // Weight of filter j (edges j, j + 1, j + 2) at frequency f.
  double weight(int j, double f) const {
    const double lo = edge[j], mid = edge[j + 1], hi = edge[j + 2];
    if (f >= lo && f < mid) return (f - lo) / (mid - lo);
    if (f >= mid && f < hi) return (f - hi) / (mid - hi);
    return 0;
  }

  // The tables, made on first use.
  static const TQMelFilters& get() {
    static const TQMelFilters tables;
    return tables;
  }
};
