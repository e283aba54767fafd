// Clean-up filters of the monophonic frequency table (see
// cleanup_filters.h).
#include "spectrum/cleanup_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

// Removes noise from a table of 8-bit levels, one row per block and one column per log-spaced
// frequency bin, where 0 means nothing sounds. The filters work in place and mostly look at runs,
// unbroken stretches of non-zero blocks in one bin, judging them by length, loudness and
// neighbours. They are independent passes that the caller orders, and each sees what earlier ones
// have zeroed. Times are turned into block counts by freqBlockFromSecs, and the mode globals set
// several thresholds. Scratch buffers come from the caller.
constexpr float kHumCeiling = 100.0f;  // Hz: loud bins above it rule a block out of the hum profile

float SecondaryCutoff() { return g_TQTeaching ? gFFTSecondaryCutoff_Teaching : gFFTSecondaryCutoff_Reading; }

// k counts from the table's first column, so firstBin has to be added to get the position on the
// logarithmic scale.
float BinFrequency(uint32_t firstBin, uint32_t k) {
  return std::pow(10.0f, static_cast<float>(firstBin + k) * kTQLog10Semitone / g_TQSemitoneDivisions);
}

// A view that neither owns the levels nor checks indexes. at() gives a writable reference even
// through a const Table.
struct Table {
  uint8_t* t;
  uint32_t blocks, bins;
  uint8_t& at(uint32_t r, uint32_t k) const { return t[static_cast<std::size_t>(r) * bins + k]; }
};

}  // namespace

// Averages the blocks whose loud bins all lie at or below kHumCeiling; blocks with no loud bin are
// left out as well. With a scale of 255 and a cutoff of 45, loud means 114 or more, or 89 in
// monophonic mode. The caller frees the result, which is null when allocation fails and all zeros
// when no block qualifies.
uint32_t* calculateBackgroundHum(const uint8_t* table, uint32_t blocks, uint32_t bins, uint32_t firstBin,
                                 uint32_t scale) {
  // At least one element is requested, so that an empty table cannot look like a failed
  // allocation.
  uint32_t* hum = static_cast<uint32_t*>(std::calloc(bins ? bins : 1, sizeof(uint32_t)));
  if (!hum) return nullptr;
  int c = static_cast<int>(SecondaryCutoff());
  if (TQMonophonic) c = std::max(0, c - 10);
  const uint32_t loud = scale * static_cast<uint32_t>(c) / 100;
  std::vector<uint64_t> sums(bins, 0);
  uint32_t humBlocks = 0;
  for (uint32_t r = 0; r < blocks; ++r) {
    const uint8_t* row = table + static_cast<std::size_t>(r) * bins;
    bool anyLoud = false, loudAbove = false;
    for (uint32_t k = 0; k < bins; ++k) {
      if (row[k] < loud) continue;
      anyLoud = true;
      if (BinFrequency(firstBin, k) > kHumCeiling) loudAbove = true;
    }
    if (!anyLoud || loudAbove) continue;
    ++humBlocks;
    for (uint32_t k = 0; k < bins; ++k) sums[k] += row[k];
  }
  if (humBlocks)
    for (uint32_t k = 0; k < bins; ++k) hum[k] = static_cast<uint32_t>((sums[k] + 0.5) / humBlocks);
  return hum;
}

void removeBackgroundHum(uint8_t* table, uint32_t blocks, uint32_t bins, const uint32_t* hum) {
  for (uint32_t r = 0; r < blocks; ++r)
    for (uint32_t k = 0; k < bins; ++k) {
      uint8_t& v = table[static_cast<std::size_t>(r) * bins + k];
      // Stops at 0, since a plain subtraction would wrap a quiet entry round to a loud one.
      v = v > hum[k] ? static_cast<uint8_t>(v - hum[k]) : 0;
    }
}

// Zeroes entries below a threshold unless they bridge louder ones: an entry stays if its bin has a
// strong or already marked entry within 80 ms on both sides. At a threshold of 114, a 60 between
// two 120s survives. The first and last blocks lack one side, so weak entries there go. In
// monophonic mode the threshold is 5, so everything below it falls under the cut at 9 and nothing
// gets marked. marks needs blocks x bins bytes.
void removeLowAmplitudes(uint8_t* table, uint8_t* marks, uint32_t blocks, uint32_t bins, uint32_t scale) {
  if (!table || !marks) return;
  Table tb{table, blocks, bins};
  std::memset(marks, 0, static_cast<std::size_t>(blocks) * bins);
  const uint32_t t = TQMonophonic ? 5u : static_cast<uint32_t>(SecondaryCutoff() * scale) / 100u;
  const uint32_t w = freqBlockFromSecs(0.08);
  auto examined = [&](uint32_t k) {
    if (!TQMonophonic) return true;
    const float f = BinFrequency(gridBlock.firstLogBin, k);
    return f <= g_TQMaxNoiseFrequency;
  };
  auto mark = [&](uint32_t r, uint32_t k) -> uint8_t& { return marks[static_cast<std::size_t>(r) * bins + k]; };
  auto support = [&](uint32_t r, uint32_t k, bool before) {
    for (uint32_t d = 1; d <= w; ++d) {
      if (before ? r < d : r + d >= blocks) break;
      const uint32_t q = before ? r - d : r + d;
      if (tb.at(q, k) >= t || mark(q, k)) return true;
    }
    return false;
  };
  // A new mark can support further entries, hence the repeat. It ends because marks are never
  // taken back within a call.
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t k = 0; k < bins; ++k) {
      if (!examined(k)) continue;
      for (uint32_t r = 0; r < blocks; ++r) {
        uint8_t& v = tb.at(r, k);
        if (mark(r, k) || v >= t || v == 0) continue;
        if (v <= 9) {
          v = 0;
          continue;
        }
        if (support(r, k, true) && support(r, k, false)) {
          mark(r, k) = 1;
          changed = true;
        }
      }
    }
  }
  for (uint32_t k = 0; k < bins; ++k) {
    if (!examined(k)) continue;
    for (uint32_t r = 0; r < blocks; ++r)
      if (!mark(r, k) && tb.at(r, k) < t) tb.at(r, k) = 0;
  }
}

namespace {

// Removes the isolated short runs of one bin; true when any went.
bool RemoveBlipsInBin(const Table& tb, uint32_t k, uint32_t m, bool all) {
  bool removed = false;
  for (uint32_t r = 0; r < tb.blocks;) {
    if (tb.at(r, k) == 0) {
      ++r;
      continue;
    }
    uint32_t e = r;
    bool isolated = true;
    while (e < tb.blocks && tb.at(e, k) != 0) {
      const uint8_t v = tb.at(e, k);
      if (tb.bins > 1) {
        const bool hasLower = k > 0, hasUpper = k + 1 < tb.bins;
        const uint8_t lo = hasLower ? tb.at(e, k - 1) : 0, hi = hasUpper ? tb.at(e, k + 1) : 0;
        if (!hasLower) {
          if (v < hi || hi != 0) isolated = false;
        } else if (!hasUpper) {
          if (v < lo) isolated = false;
        } else if (v < lo || v < hi || (lo != 0 && hi != 0)) {
          isolated = false;
        }
      }
      ++e;
    }
    if (e - r < m && (isolated || all)) {
      for (uint32_t q = r; q < e; ++q) tb.at(q, k) = 0;
      removed = true;
    }
    r = e;
  }
  return removed;
}

}  // namespace

void removeAmplitudeBlips(uint8_t* table, uint32_t blocks, uint32_t bins, float maximumFrequency, uint32_t firstBin,
                          bool removeAllShortRuns) {
  Table tb{table, blocks, bins};
  const uint32_t m = freqBlockFromSecs(0.1);
  // Removing a run can isolate the one beside it, so upward and downward sweeps alternate until
  // neither removes anything.
  for (bool again = true; again;) {
    again = false;
    for (uint32_t k = 0; k < bins; ++k) {
      if (BinFrequency(firstBin, k) > maximumFrequency) break;
      again |= RemoveBlipsInBin(tb, k, m, removeAllShortRuns);
    }
    for (uint32_t k = bins; k-- > 0;) {
      // The downward sweep starts above the limit and has to skip those bins, whereas the upward
      // one can stop at the first.
      if (BinFrequency(firstBin, k) > maximumFrequency) continue;
      again |= RemoveBlipsInBin(tb, k, m, removeAllShortRuns);
    }
  }
}

// Zeroes a run that stays below the threshold and starts less than 0.2 s after a strong run ended
// in the same bin. Weak runs do not move strongEnd, so a chain of them is measured from the strong
// one. If 0.2 s is 20 blocks and the strong run ends at 50, a weak run at 65 goes and one at 70
// stays.
void removeWeakNoteTrails(uint8_t* table, uint32_t blocks, uint32_t bins, uint32_t threshold) {
  Table tb{table, blocks, bins};
  const uint32_t gap = freqBlockFromSecs(0.2);
  for (uint32_t k = 0; k < bins; ++k) {
    bool strongSeen = false;
    uint32_t strongEnd = 0;  // one past the last strong run
    for (uint32_t r = 0; r < blocks;) {
      if (tb.at(r, k) == 0) {
        ++r;
        continue;
      }
      uint32_t e = r;
      uint32_t peak = 0;
      while (e < blocks && tb.at(e, k) != 0) peak = std::max<uint32_t>(peak, tb.at(e++, k));
      if (peak >= threshold) {
        strongSeen = true;
        strongEnd = e;
      } else if (strongSeen && r - strongEnd < gap) {
        for (uint32_t q = r; q < e; ++q) tb.at(q, k) = 0;
      }
      r = e;
    }
  }
}

// Flattens the bump that a note's attack causes in other bins. For each run start it finds the
// attack's peak block, then takes quieter runs there that began more than 0.12 s earlier and
// lowers them to a straight line across the attack.
void removeAttackInterference(uint8_t* table, uint32_t blocks, uint32_t bins) {
  Table tb{table, blocks, bins};
  const uint32_t b = freqBlockFromSecs(0.12);
  for (uint32_t i = 0; i < bins; ++i) {
    for (uint32_t d = 0; d < blocks;) {
      if (tb.at(d, i) == 0 || (d > 0 && tb.at(d - 1, i) != 0)) {
        ++d;
        continue;
      }
      // The attack: entries of at least 64 following the run's start.
      uint32_t f = d, p = tb.at(d, i), a = d + 1;
      while (a < blocks && a <= d + b && tb.at(a, i) >= 64) {
        if (tb.at(a, i) > p) p = tb.at(a, i), f = a;
        ++a;
      }
      for (uint32_t j = 0; j < bins; ++j) {
        if (j == i) continue;
        const uint32_t q = tb.at(f, j);
        if (q == 0 || q >= p) continue;
        uint32_t o = f, l = f;
        while (o > 0 && tb.at(o - 1, j) != 0) --o;
        while (l + 1 < blocks && tb.at(l + 1, j) != 0) ++l;
        // A run touching the first block has an unknown start and is skipped through this. One
        // reaching the last block gets its line only up to the peak.
        if (o == 0) o = f;
        if (l == blocks - 1) l = f;
        const bool before = o + b<d, after = o> d + b;
        if (!before && !after) continue;
        const int64_t r0 = std::max<int64_t>(o, static_cast<int64_t>(f) - b / 2 - 1);
        const int64_t r1 = std::min<int64_t>(l, static_cast<int64_t>(f) + b / 2 + 1);
        if (r1 - r0 < 2) continue;
        const int e0 = tb.at(r0, j), e1 = tb.at(r1, j);
        // A run that rises across the span may be a note of its own, so it is left alone.
        if (e0 + tb.at(r0 + 1, j) < e1 + tb.at(r1 - 1, j)) continue;
        for (int64_t m = r0 + 1; m < r1; ++m) {
          // From 100 at block 10 to 60 at block 20, the line at block 15 is 80: an entry of 120
          // drops to 80 and one of 70 stays.
          const int64_t line = std::min<int64_t>(255, e0 + (m - r0) * (e1 - e0) / (r1 - r0));
          uint8_t& v = tb.at(static_cast<uint32_t>(m), j);
          if (line > 0 && line < v) v = static_cast<uint8_t>(line);
        }
      }
      d = std::max(a, d + 1);
    }
  }
}

// Separates repeated notes that run together in one bin. After a stretch of 80 or more falls below
// 80 at D, it follows the dip, keeping its lowest value w at block t, until three zeros in a row
// or a re-attack at u. If the dip and the new note are long or sharp enough, the entries before
// the re-attack are zeroed.
void removeNoteJoins(uint8_t* table, uint32_t blocks, uint32_t bins) {
  Table tb{table, blocks, bins};
  const uint32_t b = freqBlockFromSecs(0.12), c = freqBlockFromSecs(0.1), d = freqBlockFromSecs(0.05),
                 e = freqBlockFromSecs(0.08), f = freqBlockFromSecs(0.15), g = f;
  for (uint32_t k = 0; k < bins; ++k) {
    auto v = [&](uint32_t r) -> int { return tb.at(r, k); };
    uint32_t h = 0, r = 0;
    while (r < blocks) {
      if (v(r) < 80) {
        ++r;
        continue;
      }
      while (r < blocks && v(r) >= 80) ++r;
      if (r >= blocks || v(r) == 0) continue;
      const uint32_t D = r;
      int w = v(D);
      uint32_t t = D;
      int prev = v(D), zeros = 0;
      uint32_t q = D + 1, resume = blocks;
      bool ended = false;
      while (q < blocks && !ended) {
        const int x = v(q);
        if (x == 0) {
          if (++zeros == 3) {
            resume = q + 1;
            ended = true;
            break;
          }
          prev = x;
          ++q;
          continue;
        }
        zeros = 0;
        // A re-attack is a value of 80 or more, or a step of more than 30 above the previous
        // block.
        if (x < 80 && x <= prev + 30) {
          if (x < w) w = x, t = q;
          prev = x;
          ++q;
          continue;
        }
        // A re-attack at u: its peak, then its sustain.
        const uint32_t u = q;
        int G = x;
        uint32_t F = u, j = u + 1;
        bool raising = true;
        while (j < blocks && v(j) >= v(j - 1)) {
          if (raising && v(j) - v(j - 1) > 30) raising = false;
          if (raising && v(j) > G) G = v(j), F = j;
          ++j;
        }
        uint32_t sustainEnd = j;
        if (j < blocks) {
          int lowest = v(j);
          while (sustainEnd < blocks && v(sustainEnd) != 0 && v(sustainEnd) <= lowest + 8)
            lowest = std::min(lowest, v(sustainEnd++));
        }
        const uint32_t S = sustainEnd - (j - 1);
        const uint32_t L = u - D;
        const bool longDip = L >= c;
        const bool sustained = L >= e && S >= g;
        const bool sharp = L >= d && G > w + 64;
        if (!(longDip || sustained || sharp)) {
          resume = u;  // rejected: a new strong part starts here
          ended = true;
          break;
        }
        // A merely sharp re-attack is cut up to its peak, the others only up to where they start.
        const uint32_t cutEnd = (longDip || sustained) ? u : F;
        // If the next block is already below 48, this was a lone spike and the dip goes on.
        if (u + 1 < blocks && v(u + 1) < 48) {
          prev = x;
          ++q;
          continue;
        }
        resume = u;
        ended = true;
        // No cut is made when the dip stays at 50 or more, or within 0.12 s of the last cut.
        if (w >= 50 || u < h + b) break;
        uint32_t top = t;
        int largest = v(t);
        while (top > 0 && v(top - 1) != 0 && v(top - 1) + 20 >= largest) largest = std::max(largest, v(--top));
        if (t - top < f) break;
        // The cut starts a quarter of the decay before the lowest point, but not before D. With D
        // at 100 and t at 120 it starts at block 115.
        const uint32_t reach = std::max<uint32_t>(2, (t - D) / 4);
        for (uint32_t m = std::max(D, t >= reach ? t - reach : 0); m < cutEnd; ++m)
          if (v(m) < 80) tb.at(m, k) = 0;
        h = cutEnd;
        resume = cutEnd;
      }
      r = ended ? resume : blocks;
    }
  }
}

// Clears short bursts that spread over more than a semitone, as the click of an attack does. From
// each run shorter than the shortest note its bin allows, it measures the widest unbroken streak
// of bins upward, then looks at the run of every bin in that streak.
void removeExcessiveAttackNoise(uint8_t* table, uint32_t blocks, uint32_t bins, float logStep, uint32_t firstBin) {
  Table tb{table, blocks, bins};
  std::vector<uint32_t> shortest(bins);
  for (uint32_t l = 0; l < bins; ++l) {
    const float f = std::pow(10.0f, static_cast<float>(firstBin + l) * logStep);
    shortest[l] = freqBlockFromSecs(TQMinNoteDuration(255, getSemitoneFromFrequency(f, 440.0f)));
  }
  const uint32_t perSemitone = static_cast<uint32_t>(g_TQSemitoneDivisions);
  const uint32_t reach = freqBlockFromSecs(0.1);
  for (uint32_t l = 0; l < bins; ++l) {
    for (uint32_t r = 0; r < blocks;) {
      if (tb.at(r, l) == 0) {
        ++r;
        continue;
      }
      uint32_t e = r;
      while (e < blocks && tb.at(e, l) != 0) ++e;
      if (e - r >= shortest[l]) {
        r = e;
        continue;
      }
      uint32_t height = 1;
      for (uint32_t q = r; q < e; ++q) {
        uint32_t hq = 0;
        while (l + hq < bins && tb.at(q, l + hq) != 0) ++hq;
        height = std::max(height, hq);
      }
      if (height > perSemitone) {
        // The run of each bin of the streak that overlaps it.
        std::vector<uint32_t> from(height, 0), to(height, 0);
        for (uint32_t i = 0; i < height; ++i) {
          uint32_t q = r;
          while (q < e && tb.at(q, l + i) == 0) ++q;
          if (q == e) continue;
          uint32_t a = q, z = q;
          while (a > 0 && tb.at(a - 1, l + i) != 0) --a;
          while (z < blocks && tb.at(z, l + i) != 0) ++z;
          from[i] = a, to[i] = z;
        }
        std::vector<bool> clear(height, false);
        for (uint32_t i = 0; i < height; ++i) {
          // A bin without an overlapping run is not cleared itself, but its length of 0 counts as
          // short for its neighbours.
          bool allShort = to[i] > from[i];
          for (uint32_t i2 = (i > reach ? i - reach : 0); i2 < height && i2 <= i + reach && allShort; ++i2)
            allShort = to[i2] - from[i2] < shortest[l + i2];
          clear[i] = allShort;
        }
        for (uint32_t i = 0; i < height; ++i)
          if (clear[i])
            for (uint32_t q = from[i]; q < to[i]; ++q) tb.at(q, l + i) = 0;
      }
      r = e;
    }
  }
}

// Zeroes the quiet halo around a start entry, spreading through entries within 31 of seed and
// inside bounds. Comparing with seed, not with the previous entry, keeps the fill from climbing
// gradually into a note. Peaks are judged on copy, which stays unchanged, so entries already
// cleared do not distort the tests.
void removeBlockRec(uint8_t* table, const uint8_t* copy, uint32_t blocks, uint32_t bins, uint32_t maximum,
                    uint32_t block, uint32_t bin, uint32_t seed, const TQBlockRect& bounds) {
  Table tb{table, blocks, bins};
  Table cp{const_cast<uint8_t*>(copy), blocks, bins};
  const uint32_t r0 = bounds.firstBlock, r1 = std::min(blocks, bounds.endBlock);
  const uint32_t k0 = bounds.firstBin, k1 = std::min(bins, bounds.endBin);
  const int s = static_cast<int>(seed);
  // The recursion into neighbouring entries runs on a stack of entries to
  // visit, so that a large halo cannot overflow the thread's stack.
  struct Entry {
    uint32_t r, k;
  };
  std::vector<Entry> work{{block, bin}};
  while (!work.empty()) {
    Entry at = work.back();
    work.pop_back();
    for (uint32_t kk = at.k; kk < k1; ++kk) {
      const int v = tb.at(at.r, kk);
      // The start entry may equal maximum, while entries reached from it must be below.
      if (v == 0 || v >= static_cast<int>(maximum) + (kk == at.k ? 1 : 0) || (kk != at.k && std::abs(v - s) >= 32))
        break;
      const int cv = cp.at(at.r, kk);
      const bool peak = (kk == 0 || cv >= cp.at(at.r, kk - 1)) && (kk + 1 >= bins || cv >= cp.at(at.r, kk + 1));
      if (peak) {
        // A frequency peak is kept if it is a brief dip between louder blocks, or if its run was
        // earlier more than 48 above the seed.
        bool keep = at.r > r0 && at.r + 1 < r1 && cp.at(at.r - 1, kk) > cv + 16 && cp.at(at.r + 1, kk) > cv + 16;
        for (uint32_t q = at.r; !keep && q > 0 && cp.at(q - 1, kk) != 0; --q) keep = cp.at(q - 1, kk) > s + 48;
        if (!keep && kk > 0 && kk + 1 < bins) {
          auto above = [&](uint32_t q) {
            return cp.at(q, kk) >= cp.at(q, kk - 1) + 32 && cp.at(q, kk) >= cp.at(q, kk + 1) + 32;
          };
          int64_t back = static_cast<int64_t>(at.r) - 1;
          while (back >= 0 && above(static_cast<uint32_t>(back))) --back;
          uint32_t fwd = at.r + 1;
          while (fwd < blocks && above(fwd)) ++fwd;
          // Keeps a ridge of four or more blocks, counting this one, that stands at least 32 above
          // both neighbouring bins.
          keep = static_cast<int64_t>(fwd) - back - 1 > 3;
        }
        if (keep) break;
      }
      tb.at(at.r, kk) = 0;
      auto consider = [&](uint32_t rr, uint32_t k2) {
        if (rr < r0 || rr >= r1 || k2 < k0 || k2 >= k1) return;
        const int x = tb.at(rr, k2);
        // An entry can be queued twice; the second visit finds 0 and stops. Only cleared entries
        // queue others, so the work is finite.
        if (x > 0 && x < static_cast<int>(maximum) && std::abs(x - s) <= 31) work.push_back({rr, k2});
      };
      if (at.r > 0) consider(at.r - 1, kk);
      consider(at.r + 1, kk);
      if (kk > 0) consider(at.r, kk - 1);
    }
  }
}

// Starts a fill at each entry of at most maximum that has a neighbour more than 48 louder: 40
// beside 100 qualifies, 40 beside 88 does not. Border entries are not used as starts because they
// lack a neighbour. copy needs blocks x bins bytes and is overwritten.
void removeSurroundingAmplitudes(uint8_t* table, uint8_t* copy, uint32_t blocks, uint32_t bins, uint32_t maximum) {
  if (blocks < 3 || bins < 3) return;
  Table tb{table, blocks, bins};
  std::memcpy(copy, table, static_cast<std::size_t>(blocks) * bins);
  Table cp{copy, blocks, bins};
  const uint32_t e = static_cast<uint32_t>(2 * g_TQSemitoneDivisions);
  const uint32_t span = freqBlockFromSecs(1.5);
  for (uint32_t r = 1; r + 1 < blocks; ++r) {
    for (uint32_t k = 1; k + 1 < bins; ++k) {
      const uint32_t a = cp.at(r, k);
      // The table is checked as well as the copy, since an earlier fill may have cleared this
      // entry.
      if (a == 0 || a > maximum || tb.at(r, k) == 0) continue;
      if (a + 48 >= cp.at(r, k - 1) && a + 48 >= cp.at(r, k + 1) && a + 48 >= cp.at(r - 1, k) &&
          a + 48 >= cp.at(r + 1, k))
        continue;
      // Limits each fill to 1.5 s and two semitones either way, with exclusive upper ends.
      const TQBlockRect bounds{r > span ? r - span : 0, std::min(blocks, r + span), k > e ? k - e : 0,
                               std::min(bins, k + e)};
      removeBlockRec(table, copy, blocks, bins, maximum, r, k, a, bounds);
    }
  }
}
