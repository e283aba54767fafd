// Page finishing of slurs and ties (see page_finishing.h). Every walk goes
// record by record by the length rule of the record format and stops at a
// record that would run past the range; no record changes its length, so
// the channels and the page's markers stay valid.
#include "score/generate/page_finishing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/generate/record_writer.h"

namespace {

constexpr uint8_t kSlur = 0x8e;
constexpr uint8_t kTie = 0x96;
constexpr uint8_t kSlurNotTie = 0xf6;  // a slur that must not become a tie
constexpr uint8_t kRemoved = 0xfe;     // skipped by every reader
constexpr uint8_t kUnended = 0xff;     // bytes 1 and 2 of a slur that never met its end
constexpr int kUnitsPerBar = 128;      // a bar of a multi-bar rest, in 128th notes

uint8_t* bytesOf(char* channel, int offset) { return reinterpret_cast<uint8_t*>(channel) + offset; }

int recordLength(char* channel, int offset, int end) {
  if (offset >= end) return 0;
  return getnumbytesBounded(channel + offset, end - offset, CurrentScoreVersion);
}

bool isChord(const uint8_t* r) { return recordKind(r) == kBlockNote; }
bool isRest(const uint8_t* r) { return recordKind(r) == kBlockRest; }
int chordVoice(const uint8_t* r) { return NoteRecord(r).voice(); }
int chordHeads(const uint8_t* r) { return NoteRecord(r).headCount(); }
int chordUnits(const uint8_t* r) { return CalcshdsqUnits(NoteRecord(r).durationCode(), NoteRecord(r).dots()); }
int restVoice(const uint8_t* r) { return RestRecord(r).voice(); }

int restUnits(const uint8_t* r) {
  const RestRecord rest(r);
  if (rest.multiBar()) return kUnitsPerBar * rest.barCount();
  return CalcshdsqUnits(rest.durationCode(), rest.dots());
}

// The slur at r becomes a tie over one unit, or is removed when a tie
// already stands before the same chord.
void makeTie(uint8_t* r, bool tieBefore) {
  if (tieBefore) {
    r[0] = kRemoved;
    return;
  }
  r[0] = kTie;
  r[1] = 1;
  r[2] &= 0xC0;
}

// Whether chord b repeats the heads of chord a: the counts may differ by at
// most half the smaller, and two thirds of a's heads (at least one) must
// stand at a position (or on a string) that b also has.
bool sameHeads(const uint8_t* a, const uint8_t* b, bool tablature) {
  const int p = chordHeads(a), q = chordHeads(b);
  if (std::abs(q - p) > std::min(p, q) / 2) return false;
  const int mask = tablature ? 0xE0 : 0x1F;
  int matched = 0;
  for (int i = 0; i < p; ++i) {
    for (int j = 0; j < q; ++j) {
      if ((a[5 + i] & mask) == (b[5 + j] & mask)) {
        ++matched;
        break;
      }
    }
  }
  return matched >= std::max(1, 2 * p / 3);
}

// Follows a slur of extent `extent` in `voice` from byte `from`: true when
// it reaches exactly the voice's chord after its first one and that chord
// repeats the first one's heads. The extent, as setSTTiming measures it,
// counts the chords after the first, so the sum here starts after it too.
bool joinsLikeATie(char* channel, int from, int end, int extent, int voice, bool tablature) {
  const uint8_t* first = nullptr;
  int sum = 0;
  for (int o = from, n; (n = recordLength(channel, o, end)) > 0; o += n) {
    const uint8_t* r = bytesOf(channel, o);
    if (isChord(r)) {
      if (chordVoice(r) != voice) continue;
      if (!first) {
        first = r;
        continue;
      }
      sum += chordUnits(r);
      return sum == extent && sameHeads(first, r, tablature);
    }
    if (isRest(r) && restVoice(r) == voice) return false;
  }
  return false;
}

}  // namespace

void setSTTiming(char* channel, int start, int* end) {
  if (!channel || !end) return;
  const int stop = *end;
  for (int o = start, n; (n = recordLength(channel, o, stop)) > 0; o += n) {
    uint8_t* slur = bytesOf(channel, o);
    if ((slur[0] != kSlur && slur[0] != kSlurNotTie) || n != kGroupRecordLength) continue;
    if (slur[1] == kUnended && slur[2] == kUnended) {
      slur[0] = kRemoved;
      slur[1] = slur[2] = 0;
      continue;
    }
    const int further = slur[1];
    int voice = -1, sum = 0, chords = 0;
    bool written = false;
    for (int q = o + n, m; !written && (m = recordLength(channel, q, stop)) > 0; q += m) {
      const uint8_t* r = bytesOf(channel, q);
      if (isChord(r)) {
        if (voice < 0) {
          voice = chordVoice(r);
          continue;
        }
        ++chords;
        if (chordVoice(r) == voice) sum += chordUnits(r);
        if (sum > 0 && chords >= further + 1) {
          const GroupRecordWriter group(slur);
          group.setExtent(sum);
          group.setVoice(voice);
          written = true;
        }
      } else if (isRest(r) && voice >= 0 && restVoice(r) == voice) {
        sum += restUnits(r);
      }
    }
    if (!written) slur[1] = slur[2] = 0;
  }
}

void setSlurs(char* channel, int start, int end, int stave) {
  if (!channel) return;
  const bool tablature = stave >= 0 && stave < kPageTableColumns && TabStave[stave] != 0;
  bool tieBefore = false;
  for (int o = start, n; (n = recordLength(channel, o, end)) > 0; o += n) {
    uint8_t* r = bytesOf(channel, o);
    if (r[0] == kTie) {
      tieBefore = true;
    } else if (isChord(r)) {
      tieBefore = false;
    } else if (r[0] == kSlur && n == kGroupRecordLength) {
      const int extent = GroupRecord(r).extent();
      const int voice = GroupRecord(r).voice();
      if (extent == 0 || joinsLikeATie(channel, o + n, end, extent, voice, tablature)) {
        makeTie(r, tieBefore);
        tieBefore = true;
      }
    }
  }
  for (int o = start, n; (n = recordLength(channel, o, end)) > 0; o += n)
    if (static_cast<uint8_t>(channel[o]) == kSlurNotTie) channel[o] = static_cast<char>(kSlur);
}

void invalidateSlurs(char* channel, int start, int end) {
  if (!channel) return;
  for (int o = start, n; (n = recordLength(channel, o, end)) > 0; o += n)
    if (static_cast<uint8_t>(channel[o]) == kSlur) channel[o] = static_cast<char>(kRemoved);
}

int FinishPage() {
  const int channels = std::min<int>(readScan.numStaves, kUsedChannels);
  for (int k = 1; k < channels; ++k) {
    char* channel = manuscriptAreaT[k];
    if (!channel) continue;
    setSTTiming(channel, 0, &manuscriptPtrT[k]);
    setSlurs(channel, 0, manuscriptPtrT[k], k);
    invalidateSlurs(channel, 0, manuscriptPtrT[k]);
  }
  return 1;
}
