// The timing of a bar computed from its bar table, the comparisons of voice
// times that the voice and rhythm searches score their candidates by, and
// the small tests on entries they share (see bar_table.h).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "score/editor/core/bar_table.h"
#include "score/editor/core/beat_alignment.h"

namespace {

// A tuplet running in one voice, in beat units.
struct RunningTuplet {
  // True from the entry that carries the tuplet's count until the entries have used up its nominal
  // length.
  bool open = false;
  // Time the whole tuplet takes in the bar.
  int64_t real = 0;
  // Time its notes would take as written, without the tuplet.
  int64_t nominal = 0;
  // Written length of the entries met so far, compared with nominal to find the end.
  int64_t consumed = 0;
  // Part of real not yet handed out; the closing entry receives what is left of it.
  int64_t remaining = 0;
};

// The length a note or rest of `length` lasts inside the voice's tuplet:
// scaled by real / nominal and rounded, the last one taking up what the
// rounding left so that the whole tuplet adds exactly its real length.
int scaleInTuplet(RunningTuplet& t, int length) {
  // Three eighths (128 each) in the time of a quarter give real 256 and nominal 384. Each scales
  // to 85, which leaves 1 over, so the third returns 86 and the sum is 256.
  t.consumed += length;
  int64_t scaled = length;
  if (t.consumed <= t.nominal) {
    scaled = (int64_t(length) * t.real * 2 / t.nominal + 1) / 2;
    t.remaining -= scaled;
    if (t.consumed == t.nominal) scaled += t.remaining;
  }
  // An entry that runs past the nominal end keeps its unscaled length and closes the tuplet too.
  if (t.consumed >= t.nominal) t.open = false;
  return static_cast<int>(scaled);
}

// Has to be checked before e.voice is used as an index into the four-element arrays below.
bool hasVoice(const noterestid& e) { return e.voice < kNoVoice; }

}  // namespace

// A quarter (value 5) is 8 << 5 = 256; one dot makes it 384, two make it 448. Dots beyond the
// third add nothing, value 15 lasts 1 unit whatever its dots, and other values outside 0-14 give
// 0.
int calcDuration(int value, int dots) {
  if (value == 15) return 1;
  if (value < 0 || value > 15) return 0;
  const int base = 8 << value;
  int length = base;
  for (int d = 1; d <= dots && d <= 3; ++d) length += base >> d;
  return length;
}

// Four quarters are 4 << 5 << 3 = 1024, the same as one whole note from calcDuration. The limits
// keep the shifts within an int, and -1 is what equalVoiceTiming and differenceInVoiceTiming take
// as an unknown length.
int barLengthOf(int tsigtop, int tsigbot) {
  if (tsigtop < 0 || tsigbot < 0 || tsigbot > 15 || tsigtop > 255) return -1;
  return tsigtop << tsigbot << 3;
}

bool barTiming(BarTableRow table[], int counts[], int positions, int times[4], int* maxEntries) {
  // The zeros also matter to equaliseBeatc, which clears its global memory of the previous
  // position only when all four times are 0.
  std::fill_n(times, 4, 0);
  int entries[4] = {};
  RunningTuplet tuplets[4];
  bool whole = false;
  for (int p = 0; p < positions; ++p) {
    int noteLen[4] = {}, restLen[4] = {};
    bool present[4] = {};
    bool allTimeless = true;
    for (int i = 0; i < counts[p]; ++i) {
      const noterestid& e = table[p][i];
      if (!hasVoice(e)) continue;
      const int v = e.voice;
      present[v] = true;
      ++entries[v];
      if (e.duration >= kWholeNoteUnits) whole = true;
      // Notes and rests are kept apart because equaliseBeatc moves a voice up only for a note, not
      // for a rest.
      if (!(e.flags & kNRNote)) {
        restLen[v] = std::max(restLen[v], e.duration);
        allTimeless = false;
      } else if (!(e.flags & kNRTimeless)) {
        noteLen[v] = std::max(noteLen[v], e.duration);
        allTimeless = false;
      }
      // Opened before the lengths are scaled, so the entry that carries the tuplet is already
      // scaled by it. A new tuplet replaces one still running in the voice.
      if (e.tuplet.count != 0) {
        RunningTuplet& t = tuplets[v];
        t.open = true;
        t.real = int64_t(e.tuplet.actual) * 8;
        t.nominal = int64_t(e.tuplet.count) * (e.tuplet.unit + 1) * 8;
        t.consumed = 0;
        t.remaining = t.real;
      }
    }
    int length[4];
    for (int v = 0; v < 4; ++v) length[v] = restLen[v] > noteLen[v] ? restLen[v] : noteLen[v];
    // Each voice's length is scaled once at a position, however many
    // entries it has there.
    if (!allTimeless)
      for (int v = 0; v < 4; ++v)
        if (present[v] && tuplets[v].open) length[v] = scaleInTuplet(tuplets[v], length[v]);
    // Must come before the lengths are added: it aligns the times at which this position starts.
    equaliseBeatc(times, noteLen, restLen);
    // A voice with only timeless notes here has both lengths 0 and does not advance.
    for (int v = 0; v < 4; ++v)
      if (noteLen[v] > 0 || restLen[v] > 0) times[v] += length[v];
  }
  if (maxEntries) *maxEntries = *std::max_element(entries, entries + 4);
  return whole;
}

// Acts only when voice 0 fills the bar exactly and no other voice overruns it: with a bar of 1024,
// {1024, 768, 0, 0} becomes {1024, 1024, 0, 0}. A time of 0 means an unused voice and stays 0.
void equaliseMissingRests(int times[4], int barLength) {
  if (times[0] != barLength) return;
  for (int v = 1; v < 4; ++v)
    if (times[v] > barLength) return;
  for (int v = 1; v < 4; ++v)
    if (times[v] > 0) times[v] = barLength;
}

// Returns the shared time of the voices in use, -1 when they disagree with each other or with
// expected, and 0 when no voice has time, even if a length was expected.
int equalVoiceTiming(const int times[4], int expected) {
  int common = 0;
  for (int v = 0; v < 4; ++v) {
    if (times[v] == 0) continue;
    if (common != 0 && times[v] != common) return -1;
    if (expected != -1 && times[v] != expected) return -1;
    common = times[v];
  }
  return common;
}

// For {1024, 768, 1024, 0} and a bar of 1024 the result is 256. With -1 each voice is measured
// against the others, and voice 1 gives the largest sum, 512; a lone voice then gives 0.
int differenceInVoiceTiming(const int times[4], int barLength) {
  if (barLength != -1) {
    int sum = 0;
    for (int v = 0; v < 4; ++v)
      if (times[v] != 0) sum += std::abs(times[v] - barLength);
    return sum;
  }
  int largest = 0;
  for (int v = 0; v < 4; ++v) {
    if (times[v] == 0) continue;
    int sum = 0;
    for (int w = 0; w < 4; ++w)
      if (w != v && times[w] != 0) sum += std::abs(times[v] - times[w]);
    largest = std::max(largest, sum);
  }
  return largest;
}

// Takes the worst single voice instead of a sum. Here -1 has no special meaning, so barLength must
// be a real length.
int maxVoiceTimingDifference(const int times[4], int barLength) {
  int largest = 0;
  for (int v = 0; v < 4; ++v)
    if (times[v] != 0) largest = std::max(largest, std::abs(barLength - times[v]));
  return largest;
}

int sumOfVoiceTiming(const int times[4]) { return times[0] + times[1] + times[2] + times[3]; }

// Counts entries, not distinct voices, so two notes of one voice at a position count as two. The
// result is at least 1.
int calcMaxVoices(BarTableRow table[], int counts[], int positions, bool countSplit) {
  if (OneVoice || positions <= 0) return 1;
  int most = 1;
  for (int p = 0; p < positions; ++p) {
    int n = 0;
    for (int i = 0; i < counts[p]; ++i) {
      const noterestid& e = table[p][i];
      if (hasVoice(e) && !(e.flags & kNRTimeless) && (countSplit || !(e.flags & kNRSplit))) ++n;
    }
    most = std::max(most, n);
  }
  return most;
}

// Counts each voice once however many entries it has, and gives 0 when no entry has a voice.
int concurrentVoices(const noterestid* position, int count) {
  bool seen[4] = {};
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (hasVoice(position[i]) && !seen[position[i].voice]) {
      seen[position[i].voice] = true;
      ++n;
    }
  return n;
}

// Rests count as well, and several entries of the same voice still pass.
bool isSingleVoiceNote(const noterestid* position, int count) { return concurrentVoices(position, count) == 1; }

bool sameVoiceAsConcurrentNote(int voice, const noterestid* position, int count) {
  for (int i = 0; i < count; ++i)
    if ((position[i].flags & kNRNote) && position[i].voice == voice) return true;
  return false;
}

void stemMarks(const noterestid* e, int maxVoices, bool* up, bool* down) {
  *up = *down = false;
  // Rests, entries without a voice and values from the whole note (7) up leave both marks false.
  if (!(e->flags & kNRNote) || !hasVoice(*e) || e->value >= 7) return;
  const bool stemDown = e->flags & kNRStemDown;
  // For a cross-stave note the stem flag is ignored: with one voice either direction is possible,
  // otherwise the sign of crossStave decides.
  if (e->crossStave == 0) {
    *up = !stemDown;
    *down = stemDown;
  } else if (maxVoices < 2) {
    *up = *down = true;
  } else if (e->crossStave < 0) {
    *up = true;
  } else {
    *down = true;
  }
}

// An entry without marks matches nothing, not even another one without marks.
bool compatibleStems(const noterestid* a, const noterestid* b, int maxVoices) {
  bool aUp, aDown, bUp, bDown;
  stemMarks(a, maxVoices, &aUp, &aDown);
  stemMarks(b, maxVoices, &bUp, &bDown);
  return (aUp && bUp) || (aDown && bDown);
}

void attachBeams(BarTableRow table[], int counts[], int positions) {
  const int maxVoices = calcMaxVoices(table, counts, positions, true);
  for (int p = 0; p < positions; ++p) {
    for (int i = 0; i < counts[p]; ++i) {
      // Read through a reference, so a note marked as joined earlier in this pass no longer starts
      // a search of its own.
      const noterestid& first = table[p][i];
      if (!hasVoice(first) || !(first.flags & kNRNote) || (first.flags & (kNRBeamed | kNRJoined)) != kNRBeamed)
        continue;
      noterestid* next = nullptr;
      // Takes the first note of any voice at a later position, passing over rests. If that note
      // does not qualify, the search does not go on to a further one.
      for (int q = p + 1; q < positions && !next; ++q)
        for (int j = 0; j < counts[q] && !next; ++j)
          if (hasVoice(table[q][j]) && (table[q][j].flags & kNRNote)) next = &table[q][j];
      if (next && (next->flags & (kNRBeamed | kNRJoined)) == kNRBeamed && compatibleStems(&first, next, maxVoices))
        next->flags |= kNRJoined;
    }
  }
}
