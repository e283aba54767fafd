// The span of a tuplet; see tuplet_duration.h.
#include "score/editor/core/tuplet_duration.h"

int TupletDuration(int n, int total) {
  if (n <= 0) return 0;  // no notes: no span
  const bool powerOfTwo = n >= 2 && n <= 256 && (n & (n - 1)) == 0;
  if (powerOfTwo) return total * 3 / 2;
  int i = 0;
  while (i <= 7 && n > (1 << i)) ++i;  // the smallest i with n at most 2^i, else 8
  if (i == 0) return total;            // a single note lasts what it is written
  return (total << (i - 1)) / n;
}
