// The pseudo-random numbers of the evaluation pieces: SplitMix64, written out
// here so that a seed gives the same piece with every compiler and standard
// library (the standard distributions differ between library versions).
// Used by the piece generator (piece_generator.cpp) only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), from the top 53 bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double between(double low, double high) { return low + (high - low) * unit(); }
  // Uniform over low..high, both included.
  int integer(int low, int high) {
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int>(next() % span);
  }
  bool chance(double p) { return unit() < p; }
  // An index drawn with the given weights (all zero: the first).
  size_t weighted(const std::vector<double>& weights) {
    double total = 0;
    for (const double w : weights) total += w > 0 ? w : 0;
    if (total <= 0) return 0;
    double at = unit() * total;
    for (size_t i = 0; i < weights.size(); ++i) {
      if (weights[i] <= 0) continue;
      if (at < weights[i]) return i;
      at -= weights[i];
    }
    return weights.size() - 1;
  }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(next() % items.size())];
  }

 private:
  uint64_t state_;
};

}  // namespace bench
