// Phonemes and syllables (see syllables.h).
#include "spectrum/syllables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "song/note_queries.h"
#include "song/note_velocity.h"
#include "song/note_storage.h"
#include "song/song_model.h"
#include "spectrum/amplitude_histogram.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"
#include "spectrum/raw_samples.h"

// Finds consonant-like peaks and valleys in the display spectrum's measures and turns them into
// syllable starts. locatePhonemes fills two arrays that share one capacity; the syllableStartFrom
// functions convert an entry to a sample-block number, with 0 meaning no start. Before notes
// exist, nearby boundaries are judged from the frequency table; afterwards from the notes
// themselves. addRemainingSyllableStartsToTQNotes uses the stored gaps to split notes, so
// locatePhonemes must have run before it, while removeShortQuietNotes needs nothing but the note
// list.
TQFloatRangeWithPoint* g_TQHardPhonemeTime = nullptr;
uint32_t g_TQnHardPhonemes = 0;
TQFloatRangeWithPoint* g_TQPhonemeGapTime = nullptr;
uint32_t g_TQnPhonemeGaps = 0;
float g_TQMinSyllableDuration = 0.1f;
float g_TQMinPhonemeDurationForSyllable = 0.16f;
bool g_TQPrefs_DetectSyllables = true;
// Syllable flags set while splitting notes are copied to the original table from this block on;
// earlier original blocks keep their flags.
uint32_t g_TQStartBlockToReplaceSyllableFlags = 0;

namespace {

constexpr float kAllowedGapInNote = 0.1f;  // s
// Number of entries both arrays can hold. It is raised after both have grown, so it never exceeds
// the size of either.
uint32_t g_capacity = 0;

// Time step between spectrum columns, or 0 without a sample rate; callers must rule out 0 before
// dividing by it.
double ColumnSeconds() {
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate ? static_cast<double>(g_TQDisplaySpectrum.step) / rate : 0.0;
}

// Rounds a time to the nearest number of columns: with d = 0.01, 0.22 s gives 22 and 0.03 s gives
// 3.
uint32_t Window(double seconds, double d) { return static_cast<uint32_t>((d / 2 + seconds) / d); }

// Nearest block to a time: 0.1 s with blocks of 1/128 s is 12.8, hence block 13. Times at or
// before zero, and a track without a block duration, give 0.
uint32_t BlockOf(float t) {
  const double d = TQCurrentTrack().sampleBlockDuration;
  return d > 0 && t > 0 ? static_cast<uint32_t>(t / d + 0.5) : 0;
}

// The ends are inclusive, so ranges that merely touch overlap.
bool Overlaps(const TQFloatRangeWithPoint& a, const TQFloatRangeWithPoint& b) {
  return a.end >= b.start && a.start <= b.end;
}

}  // namespace

// Clearing the capacity with the pointers makes the next locatePhonemes allocate anew instead of
// writing through null.
void freePhonemes() {
  std::free(g_TQHardPhonemeTime), std::free(g_TQPhonemeGapTime);
  g_TQHardPhonemeTime = g_TQPhonemeGapTime = nullptr;
  g_TQnHardPhonemes = g_TQnPhonemeGaps = 0;
  g_capacity = 0;
}

// Returns false when memory runs out; a spectrum without columns counts as success with no events.
bool locatePhonemes() {
  const uint32_t N = std::min(g_TQDisplaySpectrum.nColumns, g_TQnHistogramColumns);
  const double d = ColumnSeconds();
  g_TQnHardPhonemes = g_TQnPhonemeGaps = 0;
  if (N == 0 || d <= 0) return true;
  // Bounds the number of events per array: columns of 0.01 s and a 0.1 s minimum make 10 columns
  // per syllable, so 1000 columns allow 100 entries. Later writes check against C.
  const uint32_t perSyllable = std::max<uint32_t>(1, static_cast<uint32_t>((g_TQMinSyllableDuration + d / 2) / d));
  const uint32_t C = N / perSyllable;
  if (C > g_capacity) {
    // The result goes to a temporary first, because a failed realloc leaves the old array
    // allocated and the global must still point to it.
    void* a = std::realloc(g_TQHardPhonemeTime, C * sizeof(TQFloatRangeWithPoint));
    if (!a) return false;
    g_TQHardPhonemeTime = static_cast<TQFloatRangeWithPoint*>(a);
    void* b = std::realloc(g_TQPhonemeGapTime, C * sizeof(TQFloatRangeWithPoint));
    if (!b) return false;
    g_TQPhonemeGapTime = static_cast<TQFloatRangeWithPoint*>(b);
    g_capacity = C;
  }
  const uint32_t w22 = Window(0.22, d), w20 = Window(0.2, d), w03 = Window(0.03, d);
  const double* R = g_TopHarmonicsRatio;
  const double* M = g_TotalMagnitude;
  auto time = [](uint32_t c) { return secsFromFFTBlock(c); };

  // 1. Hard phonemes: short peaks of the bright share.
  if (g_TQPrefs_DetectSyllables) {
    uint32_t floor = 0;
    // Starting and stopping 0.22 s from the ends leaves both side scans room; the second test
    // protects the read of the next column when that window rounds to 0.
    for (uint32_t c = w22; c + w22 < N && c + 1 < N;) {
      const double u = R[c];
      if (!(u >= 0.3 && R[c] > R[c + 1])) {
        ++c;
        continue;
      }
      int64_t lmin = -1, rmin = -1;
      double lv = u, rv = u;
      bool failed = false;
      // Walks left from the peak for the foot of its slope, no further than the end of the last
      // accepted phoneme, which keeps phonemes from reaching into each other.
      for (int64_t j = static_cast<int64_t>(c) - 1; j >= static_cast<int64_t>(c) - w22 && j >= floor && !failed; --j) {
        const double x = R[j];
        // Once the curve is 0.1 below the peak, a rise of more than 0.01 over the lowest value so
        // far means another event begins, so the foot is already known.
        if (x > lv + 0.01 && u - x >= 0.1) break;
        if (j >= static_cast<int64_t>(c) - w20) {
          if (x < lv) lv = x, lmin = j;
        } else if (x < lv - 0.02) {
          // Still falling by more than 0.02 between 0.2 and 0.22 s away means the slope is too
          // long for a short peak, and the candidate is dropped.
          failed = true;
          break;
        }
        if (j >= w03 && u - x >= 0.07) {
          bool lower = false;
          // After a drop of 0.07 the scan goes on only if some column within the next 0.03 s is at
          // least 0.01 lower; otherwise the curve has levelled out.
          for (int64_t q = j - 1; q >= j - w03 && q >= 0 && !lower; --q) lower = R[q] <= x - 0.01;
          if (!lower) break;
        }
      }
      for (uint32_t j = c + 1; j < c + w22 && j < N && !failed; ++j) {
        const double x = R[j];
        if (x > rv + 0.01 && u - x >= 0.1) break;
        if (j < c + w20) {
          if (x < rv) rv = x, rmin = j;
        } else if (x < rv - 0.02) {
          failed = true;
          break;
        }
        if (j + w03 < N && u - x >= 0.07) {
          bool lower = false;
          for (uint32_t q = j + 1; q < j + w03 && q < N && !lower; ++q) lower = R[q] <= x - 0.01;
          if (w03 <= 1 || !lower) break;
        }
      }
      uint32_t peakAt = c;
      const uint32_t lo = lmin >= 0 ? static_cast<uint32_t>(lmin) : c, hi = rmin >= 0 ? static_cast<uint32_t>(rmin) : c;
      for (uint32_t q = lo; q <= hi; ++q)
        if (R[q] > R[peakAt]) peakAt = q;
      // The required drop on both sides grows with the peak: a peak of 0.9 needs 0.36, while one
      // of 0.6 would need 0.24 and is held to 0.3.
      const double g = std::max(0.3, R[peakAt] / 2.5);
      if (!failed && lmin >= 0 && rmin >= 0 && u - lv >= g && u - rv >= g && g_TQnHardPhonemes < C) {
        g_TQHardPhonemeTime[g_TQnHardPhonemes++] = {time(lo), time(hi), time(peakAt), 0};
        floor = hi;
        c = hi + 1;
      } else {
        ++c;
      }
    }
  }

  // 2 and 3. Valleys of the bright share (gaps) and of the magnitude (dips).
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0 && !g_TQPrefs_DetectSyllables) continue;
    const double* V = pass == 0 ? R : M;
    uint32_t floor = 0;
    for (uint32_t c = w22; c + w22 < N && c + 1 < N;) {
      const double w = V[c];
      if (!(w < V[c + 1])) {
        ++c;
        continue;
      }
      int64_t lmax = -1, rmax = -1;
      double lv = w, rv = w, flat = ColumnSeconds();
      bool lfail = false, rfail = false, flatRun = true;
      for (int64_t j = static_cast<int64_t>(c) - 1; j >= static_cast<int64_t>(c) - w22 && j >= floor; --j) {
        const double x = V[j];
        if (pass == 0 ? (x < lv - 0.01 && x - w >= 0.1) : (x <= lv - 0.05 && x - w >= 0.1)) break;
        if (j >= static_cast<int64_t>(c) - w20) {
          if (x > lv) lv = x, lmax = j;
          if (pass == 0) {
            // Adds up the columns next to c that stay within 0.07 of it without a break. A ratio
            // valley whose floor lasts 0.07 s or more is refused later, so with 0.01 s columns a
            // floor of six passes.
            if (flatRun && std::fabs(x - w) <= 0.07)
              flat += ColumnSeconds();
            else
              flatRun = false;
          }
        } else if (x > lv + 0.02) {
          // A climb that continues past 0.2 s on the left disqualifies a ratio gap but merely ends
          // the scan for a magnitude dip; on the right side it is the other way round.
          lfail = pass == 0;
          break;
        }
      }
      flatRun = true;
      for (uint32_t j = c + 1; j < c + w22 && j < N; ++j) {
        const double x = V[j];
        if (pass == 0 ? (x < rv - 0.01 && x - w >= 0.1) : (x <= rv - 0.05 && x - w >= 0.1)) break;
        if (j < c + w20) {
          if (x > rv) rv = x, rmax = j;
          if (pass == 0) {
            if (flatRun && std::fabs(x - w) <= 0.07)
              flat += ColumnSeconds();
            else
              flatRun = false;
          }
        } else if (x > rv + 0.02) {
          rfail = pass == 1;
          break;
        }
      }
      uint32_t lowAt = c;
      const uint32_t lo = lmax >= 0 ? static_cast<uint32_t>(lmax) : c, hi = rmax >= 0 ? static_cast<uint32_t>(rmax) : c;
      for (uint32_t q = lo; q <= hi; ++q)
        if (V[q] <= V[lowAt]) lowAt = q;
      bool accept;
      if (pass == 0) {
        // The left side must rise by a third of the higher shoulder, the right by just 0.05. With
        // shoulders 0.6 and 0.45 and a low of 0.3, the left rise of 0.3 exceeds the 0.2 needed.
        accept = lv - w >= 0.05 && rv - w >= 0.05 && lv - w >= std::max(0.1, std::max(lv, rv) / 3) && !lfail &&
                 flat < 0.07 && (lv > 0.2 || rv > 0.2);
      } else {
        const float hf = rmax >= 0 ? getHarmonicFrequency(static_cast<uint32_t>(rmax), 1) : 0.0f;
        const double k = hf > 524 ? std::min(1.5, hf / 524.0) : 1.0;
        // The right rise decides here; the left needs barely more than 0.01. With rv = 0.66 the
        // rise must be 0.3, and at hf = 655 the factor 1.25 makes that 0.375. The factor stops
        // growing at 1.5, reached at 786.
        accept = lmax >= 0 && lv - w > 0.01 && std::max(0.2, rv / 2.2) * k <= rv - w && !rfail;
      }
      if (accept && g_TQnPhonemeGaps < C) {
        const TQFloatRangeWithPoint e{time(lo), time(hi), time(lowAt), static_cast<uint8_t>(pass)};
        bool takenBack = false;
        for (uint32_t h = 0; h < g_TQnHardPhonemes && !takenBack; ++h) {
          const TQFloatRangeWithPoint& p = g_TQHardPhonemeTime[h];
          // A magnitude dip gives way to any hard phoneme it overlaps, a ratio gap only to one too
          // short to be a syllable boundary by itself. The scan moves past the valley either way.
          takenBack = Overlaps(p, e) && (pass == 1 || p.end - p.start < g_TQMinPhonemeDurationForSyllable);
        }
        if (!takenBack) g_TQPhonemeGapTime[g_TQnPhonemeGaps++] = e;
        floor = lowAt;
        c = rmax >= 0 ? static_cast<uint32_t>(rmax) + 1 : c + 1;
      } else {
        ++c;
      }
    }
  }
  return true;
}

// Looks for a note boundary in the frequency table: a syllable flag, 0.1 s of consecutive empty
// blocks, or a jump of the first entry's frequency. A range that clamps to a single block has
// none.
bool rangeOverlapsTQFreqNoteStartOrEnd(float s, float e) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks == 0) return false;
  const uint32_t last = t.nSampleBlocks - 1;
  const uint32_t b0 = std::clamp(BlockOf(s), t.ftFirstBlockInMem, last);
  const uint32_t b1 = std::clamp(BlockOf(e), t.ftFirstBlockInMem, last);
  if (b1 <= b0) return false;
  const uint32_t gapLimit = freqBlockFromSecs(kAllowedGapInNote);
  uint32_t empty = 0;
  float p = 0;
  for (uint32_t b = b0; b < b1; ++b) {
    const LoudestFrequencies* lf = ftBlock(b);
    if (!lf) continue;
    if (lf->blockFlags & kTQBlockSyllableStart) return true;
    if (lf->nEntries == 0) {
      if (++empty >= gapLimit) return true;
      continue;
    }
    // Only the gap count restarts; p survives a shorter gap, so a pitch change across it is still
    // noticed.
    empty = 0;
    const float f = lf->entries[0].frequency;
    if (b > b0 && p != 0 && std::fabs(f - p) > p / halfSemitoneDivisor) return true;
    p = f;
  }
  return false;
}

bool rangeOverlapsTQNoteStartOrEnd(float s, float e, int fromNote) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks) {
    const uint32_t last = t.nSampleBlocks - 1;
    const uint32_t b0 = std::clamp(BlockOf(s), t.ftFirstBlockInMem, last);
    const uint32_t b1 = std::clamp(BlockOf(e), t.ftFirstBlockInMem, last);
    for (uint32_t b = b0; b < b1; ++b)
      if (const LoudestFrequencies* lf = ftBlock(b); lf && (lf->blockFlags & kTQBlockSyllableStart)) return true;
  }
  // Looks for a start or end inside the range. A note that spans the whole range does not count,
  // which is what lets a gap in its middle split it.
  for (uint32_t n = fromNote < 0 ? 0 : static_cast<uint32_t>(fromNote); n < t.nNotes; ++n) {
    const NotesFound& note = t.notes[n];
    if ((note.harmonicStartTime >= s && note.harmonicStartTime <= e) ||
        (note.harmonicEndTime >= s && note.harmonicEndTime <= e))
      return true;
  }
  return false;
}

uint32_t syllableStartFromPhonemeGap(const TQFloatRangeWithPoint* gap, int fromNote) {
  auto overlaps = [&](float a, float b) {
    return fromNote < 0 ? rangeOverlapsTQFreqNoteStartOrEnd(a, b) : rangeOverlapsTQNoteStartOrEnd(a, b, fromNote);
  };
  // Both the stretch from the lowest point to the gap's end and 0.1 s either side of that point
  // must be free of boundaries, so starts do not crowd together.
  if (overlaps(gap->point - 0.02f, gap->end + 0.02f) || overlaps(gap->point - 0.1f, gap->point + 0.1f)) return 0;
  const uint32_t b = BlockOf(gap->point);
  const TunewrightTrack& t = TQCurrentTrack();
  if (b < t.ftFirstBlockInMem || b >= t.nSampleBlocks) return 0;
  const LoudestFrequencies* lf = ftBlock(b);
  // A magnitude dip counts even within a long glissando; a ratio gap needs a block in memory
  // without that flag.
  if (gap->source == 1 || (lf && !(lf->blockFlags & kTQBlockLongGlissando))) return b;
  return 0;
}

uint32_t syllableStartFromHardPhoneme(const TQFloatRangeWithPoint* p) {
  const bool before = rangeOverlapsTQFreqNoteStartOrEnd(p->start - 0.1f, p->point + 0.02f);
  const bool after = rangeOverlapsTQFreqNoteStartOrEnd(p->point - 0.02f, p->end + 0.1f);
  // With boundaries on both sides the phoneme is already accounted for; a short one is dropped if
  // either side has one.
  if (before && after) return 0;
  if (p->end - p->start < g_TQMinPhonemeDurationForSyllable && (before || after)) return 0;
  const double d = ColumnSeconds();
  const uint32_t N = std::min(g_TQDisplaySpectrum.nColumns, g_TQnHistogramColumns);
  if (N == 0 || d <= 0) return 0;
  auto column = [&](float t) {
    // The columns count from the display's first sample, so its time is subtracted first. The
    // check of d above has ruled out a zero sample rate.
    const double rel =
        t - static_cast<double>(g_TQDisplaySpectrum.firstSample) / TQCurrentTrack().waveFormat.samplesPerSec;
    return std::min<uint32_t>(N - 1, rel > 0 ? static_cast<uint32_t>(rel / d + 0.5) : 0);
  };
  // Takes the phoneme's end if the bright share there is more than 0.1 below that at its start,
  // otherwise the start: 0.15 against 0.3 picks the end.
  const float at =
      g_TopHarmonicsRatio[column(p->end)] + 0.1 < g_TopHarmonicsRatio[column(p->start)] ? p->end : p->start;
  const uint32_t b = BlockOf(at);
  const TunewrightTrack& t = TQCurrentTrack();
  if (b < t.ftFirstBlockInMem || b >= t.nSampleBlocks) return 0;
  const LoudestFrequencies* lf = ftBlock(b);
  return lf && !(lf->blockFlags & kTQBlockLongGlissando) ? b : 0;
}

void addRemainingSyllableStartsToTQNotes(int firstNote) {
  TunewrightTrack& t = TQCurrentTrack();
  if (firstNote < 0 || static_cast<uint32_t>(firstNote) >= t.nNotes || g_TQnPhonemeGaps == 0) return;
  const double d = t.sampleBlockDuration;
  for (uint32_t g = 0; g < g_TQnPhonemeGaps; ++g) {
    const uint32_t b = syllableStartFromPhonemeGap(&g_TQPhonemeGapTime[g], firstNote);
    const float at = static_cast<float>(b * d);
    if (b == 0 || t.notes[firstNote].harmonicStartTime > at) continue;
    const float margin = static_cast<float>(std::max(0.1, 1.5 * d));
    for (uint32_t n = static_cast<uint32_t>(firstNote); n < t.nNotes; ++n) {
      const NotesFound& note = t.notes[n];
      // Both halves must be longer than the margin, which is 0.1 s unless a block lasts more than
      // about 0.067 s.
      if (!(note.harmonicStartTime + margin < at && at < note.harmonicEndTime - margin)) continue;
      if (!TQAddNote(g_TQCurrentTrack)) break;
      // The count already includes the added note. Splitting note 2 of 5 moves notes 2 to 4 up one
      // place and leaves a copy of note 2 behind, so both halves start out equal and then get
      // their new end and start.
      std::memmove(static_cast<void*>(&t.notes[n + 1]), &t.notes[n], (t.nNotes - 1 - n) * sizeof(NotesFound));
      NotesFound& a = t.notes[n];
      NotesFound& c = t.notes[n + 1];
      a.endTime = a.origEndTime = a.harmonicEndTime = at;
      c.startTime = c.origStartTime = c.harmonicStartTime = at;
      // The flag also makes syllableStartFromPhonemeGap refuse later gaps close to this one.
      if (LoudestFrequencies* lf = ftBlock(b)) lf->blockFlags |= kTQBlockSyllableStart;
      if (b >= g_TQStartBlockToReplaceSyllableFlags)
        if (LoudestFrequencies* o = ftOrigBlock(b)) o->blockFlags |= kTQBlockSyllableStart;
      break;
    }
  }
}

// Considers notes of at most 0.2 s and volume 79 or less. One survives if a neighbour less than 1
// s away has the same pitch, or if it has such a neighbour and none is more than 20 louder; an
// isolated one goes.
void removeShortQuietNotes(int firstNote) {
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t n = firstNote < 0 ? 0 : static_cast<uint32_t>(firstNote); n < t.nNotes;) {
    const NotesFound& note = t.notes[n];
    const int volume = TQNoteMIDIVolume(&note);
    if (note.endTime - note.startTime > 0.2f || volume > 79) {
      ++n;
      continue;
    }
    int neighbour[2] = {0, 0};
    bool keep = false;
    for (int side = 0; side < 2 && !keep; ++side) {
      const bool exists = side == 0 ? n > 0 : n + 1 < t.nNotes;
      if (!exists) continue;
      const NotesFound& o = t.notes[side == 0 ? n - 1 : n + 1];
      const bool counts = side == 0 ? note.startTime - o.endTime < 1.0f : o.startTime - note.endTime < 1.0f;
      if (!counts) continue;
      if (o.pitch[0].midiPitch == note.pitch[0].midiPitch) keep = true;
      neighbour[side] = TQNoteMIDIVolume(&o);
    }
    // Zero stands for no counted neighbour. A note of volume 60 stays beside one of 75 but is
    // removed if the other side has 85.
    if (!keep) keep = (neighbour[0] || neighbour[1]) && neighbour[0] <= volume + 20 && neighbour[1] <= volume + 20;
    if (keep)
      ++n;
    else
      TQRemoveNoteAt(n);
  }
}
