// note_queries.cpp - presence, defaults, pitch statistics, note order and
// other small note operations (see song/note_queries.h).

#include "song/note_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "song/frequency_records.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"

namespace {

// Used on a ratio of durations, so it is a relative tolerance of 0.01 percent and not a time in
// seconds.
constexpr double kTimeTolerance = 0.0001;

// A negative number means the current track. The result is null when there are no tracks or the
// number is out of range, so callers must test it.
const TunewrightTrack* trackOrCurrent(int track) {
  if (track < 0) return tunewrightTracks.nTracks ? &TQCurrentTrack() : nullptr;
  if (static_cast<uint32_t>(track) >= tunewrightTracks.nTracks) return nullptr;
  return &tunewrightTracks.track[track];
}

}  // namespace

// ---------------------------------------------------------------------------
// Presence

uint8_t TQSensitivityThreshold(float sensitivity) {
  const double s = sensitivity;
  const double h = kTQMaxSensitivity / 2.0;
  // Two straight lines meet at the middle of the range: the lower half of the control covers the
  // first quarter of the thresholds and the upper half covers the other three quarters.
  const double x = s < h ? s * 0.25 / h : (s - h) * 0.75 / (kTQMaxSensitivity - h) + 0.25;
  // Adding 0.5 rounds to the nearest step. The middle setting gives 0.25 * 255 + 0.5 = 64.25,
  // stored as 64; the maximum gives 255.5, which must be clamped to fit the byte.
  const double v = std::max(0.0, std::min(255.0, x * 255.0 + 0.5));
  return static_cast<uint8_t>(v);
}

// The order of the tests matters. A missing note or track and a track with neither analysis flag
// count as present, and the score start is checked before percussion, so percussion before the
// start is hidden too.
bool TQNotePresent(const NotesFound* note, int track, float sensitivity) {
  const TunewrightTrack* t = trackOrCurrent(track);
  if (!note || !t) return true;
  if (!(t->flags & (kTQTrackAnalysedAudio | kTQTrackFilterAsAnalysed))) return true;
  if (note->harmonicStartTime < t->scoreStart) return false;
  if (TQNotePercussion(note)) return true;
  // A sensitivity of exactly -1 stands for the global setting. A note shows when its own byte is
  // at or below the threshold, so raising the sensitivity reveals more notes.
  const float s = sensitivity == -1.0f ? g_TQSensitivity : sensitivity;
  return note->sensitivity[2] <= TQSensitivityThreshold(s);
}

// The search includes from itself, so a caller stepping forward passes the last result plus 1. The
// note count is returned when nothing is found, and 0 for an unknown track.
uint32_t TQNextNotePresent(uint32_t track, uint32_t from) {
  if (track >= tunewrightTracks.nTracks) return 0;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  for (uint32_t i = from; i < t.nNotes; ++i)
    if (TQNotePresent(&t.notes[i], -1, -1.0f)) return i;
  return t.nNotes;
}

int32_t TQPrevNotePresent(uint32_t track, int32_t from) {
  if (track >= tunewrightTracks.nTracks) return -1;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  // A start past the end is pulled back to the last note. On an empty track this makes it -1, so
  // the loop is skipped and -1 is returned.
  if (from >= static_cast<int32_t>(t.nNotes)) from = static_cast<int32_t>(t.nNotes) - 1;
  for (int32_t i = from; i >= 0; --i)
    if (TQNotePresent(&t.notes[i], -1, -1.0f)) return i;
  return -1;
}

uint32_t TQNextNotePresent_CT(uint32_t from) { return TQNextNotePresent(g_TQCurrentTrack, from); }
int32_t TQPrevNotePresent_CT(int32_t from) { return TQPrevNotePresent(g_TQCurrentTrack, from); }

// ---------------------------------------------------------------------------
// Note properties

void setDefaultNoteProperties(NotesFound* note, int nPitches) {
  note->amplitude = TQ_Amplitude{0.0f, 0.0f, 0.0f};
  // The chord base is compared with note indices elsewhere, so this default also reads as note
  // 100. Code that gathers chord members must not rely on the base alone.
  note->chordBaseNote = 100.0f;
  note->instrument = 0;
  note->groupByte = 0;
  note->sensitivity[0] = note->sensitivity[1] = note->sensitivity[2] = 0;
  std::memset(static_cast<void*>(&note->notation), 0, sizeof(note->notation));
  note->voiceTrackId = 0;
  note->stave = 0;
  note->voice = 0;
  // With no pitches requested, nPitches and the pitch entries stay as they were. The note's times
  // are not set here in either case.
  if (nPitches > 0) {
    const int n = std::min<int>(nPitches, kTQMaxPitchesInChord);
    note->nPitches = static_cast<uint8_t>(n);
    for (int p = 0; p < n; ++p) {
      TQPitchInChord& pc = note->pitch[p];
      pc.frequency = 0.0f;
      pc.midiPitch = 0;
      pc.pitchAmplitude = 0;
      // The old pointer is overwritten and not freed, so a group the note still owns must be
      // released before this call.
      pc.harmonicGroup = nullptr;
      for (int32_t& id : pc.noiseId) id = -1;
    }
  }
}

float TQNoteDurationScale(const NotesFound* note) {
  const double detected = static_cast<double>(note->origEndTime) - note->origStartTime;
  if (detected == 0.0) return 1.0f;  // an empty detected span gives no ratio
  const double ratio = (static_cast<double>(note->harmonicEndTime) - note->harmonicStartTime) / detected;
  // Snapping to exactly 1 keeps float rounding from looking like a slight stretch.
  if (std::fabs(ratio - 1.0) < kTimeTolerance) return 1.0f;
  return static_cast<float>(ratio);
}

// The first pitch's group decides for the whole note. It is read whatever nPitches says, so that
// pointer must be null or valid even in a note without pitches.
bool TQNotePercussion(const NotesFound* note) {
  const HarmonicGroup* g = note->pitch[0].harmonicGroup;
  return g && (g->flags & kTQGroupPercussive);
}

void getTQNoteHarmonicStartAndEndBlocks(const NotesFound* note, int pitch, uint32_t* start, uint32_t* end,
                                        bool scaled) {
  *start = 0;
  *end = 0;
  // Both results are already 0 here, so a bad pitch or a missing group yields an empty span at
  // block 0.
  if (pitch < 0 || pitch >= note->nPitches) return;
  const HarmonicGroup* g = note->pitch[pitch].harmonicGroup;
  if (!g) return;
  const uint32_t b0 = sampleBlockFromTime(note->harmonicStartTime);
  *start = b0 + g->startBlock;
  // Only the end is stretched. With a note start at block 100, endBlock 50 and a scale of 1.5, the
  // end is 100 + 75 = 175, rounded to the nearest block.
  if (scaled)
    *end = b0 + static_cast<uint32_t>(g->endBlock * TQNoteDurationScale(note) + 0.5);
  else
    *end = b0 + g->endBlock;
}

// Forwards to the unsigned version, so both follow the same rules and 0, 0 again stands for no
// group.
void getTQNoteHarmonicStartAndEndBlocks(const NotesFound* note, int pitch, int32_t* start, int32_t* end, bool scaled) {
  uint32_t s = 0;
  uint32_t e = 0;
  getTQNoteHarmonicStartAndEndBlocks(note, pitch, &s, &e, scaled);
  *start = static_cast<int32_t>(s);
  *end = static_cast<int32_t>(e);
}

int32_t getRelativeBlockAndHarmonicGroup(const NotesFound* note, int pitch, uint32_t block, HarmonicGroup** group) {
  HarmonicGroup* g = (pitch >= 0 && pitch < note->nPitches) ? note->pitch[pitch].harmonicGroup : nullptr;
  *group = g;
  // A result of 0 is also a valid block, so callers must test the group pointer to tell failure
  // from the note's first block.
  if (!g) return 0;
  // The result counts from the note's harmonic start, not from the group's startBlock. Both sides
  // are made signed before subtracting, so a block ahead of the note gives a negative number.
  return static_cast<int32_t>(block) - static_cast<int32_t>(sampleBlockFromTime(note->harmonicStartTime));
}

// Several kinds share one id, for instance 7 and 15 both give 7. Kinds without a case, such as 0,
// 18 and those above 20, give 0.
uint16_t TQSkeletonInstrumentId(uint32_t kind) {
  switch (kind) {
    case 1:
    case 2: return 1;
    case 3: return 3;
    case 4:
    case 5: return 4;
    case 6: return 6;
    case 7:
    case 15: return 7;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return static_cast<uint16_t>(kind);
    case 13:
    case 16: return 13;
    case 14:
    case 17: return 14;
    case 19:
    case 20: return static_cast<uint16_t>(kind);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Pitches of a note

static const NotesFound* currentNote(uint32_t note) {
  // Null covers both an empty song and an index past the end; the functions below turn it into
  // their own default.
  if (tunewrightTracks.nTracks == 0) return nullptr;
  const TunewrightTrack& t = TQCurrentTrack();
  return note < t.nNotes ? &t.notes[note] : nullptr;
}

// The strict comparison keeps the first of several equal pitches. The result is 0 for a missing
// note too, so it does not prove that the note exists.
int TQHighestPitchIndex(uint32_t note) {
  const NotesFound* n = currentNote(note);
  if (!n) return 0;
  int best = 0;
  for (int p = 1; p < n->nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p)
    if (n->pitch[p].midiPitch > n->pitch[best].midiPitch) best = p;
  return best;
}

int TQLowestPitchIndex(uint32_t note) {
  const NotesFound* n = currentNote(note);
  if (!n) return 0;
  int best = 0;
  for (int p = 1; p < n->nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p)
    if (n->pitch[p].midiPitch < n->pitch[best].midiPitch) best = p;
  return best;
}

// Starting from 255 and 0 lets the first pitch replace both. If they come back unchanged, with low
// above high, the note is missing or has no pitches.
void TQNotePitchRange(uint32_t note, uint8_t* low, uint8_t* high) {
  *low = 255;
  *high = 0;
  const NotesFound* n = currentNote(note);
  if (!n) return;
  for (int p = 0; p < n->nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
    *low = std::min(*low, n->pitch[p].midiPitch);
    *high = std::max(*high, n->pitch[p].midiPitch);
  }
}

static const NotesFound* trackNote(uint32_t track, uint32_t note) {
  if (track >= tunewrightTracks.nTracks) return nullptr;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  return note < t.nNotes ? &t.notes[note] : nullptr;
}

uint8_t TQAverageNotePitch(uint32_t track, uint32_t note) {
  const NotesFound* n = trackNote(track, note);
  if (!n || n->nPitches == 0) return 0;
  // The same capped count limits the sum and divides it, so a too large nPitches neither reads
  // past the array nor skews the average.
  const int count = std::min<int>(n->nPitches, kTQMaxPitchesInChord);
  uint32_t sum = 0;
  for (int p = 0; p < count; ++p) sum += n->pitch[p].midiPitch;
  // Integer division drops the fraction: pitches 60, 64 and 67 sum to 191 and give 63.
  return static_cast<uint8_t>(sum / count);
}
uint8_t TQAverageNotePitch(uint32_t note) { return TQAverageNotePitch(g_TQCurrentTrack, note); }

uint32_t TQAverageNoteAmplitude(uint32_t track, uint32_t note) {
  const NotesFound* n = trackNote(track, note);
  if (!n || n->nPitches == 0) return 0;
  const int count = std::min<int>(n->nPitches, kTQMaxPitchesInChord);
  uint64_t sum = 0;  // ten 32-bit amplitudes may pass 32 bits
  for (int p = 0; p < count; ++p) sum += n->pitch[p].pitchAmplitude;
  return static_cast<uint32_t>(sum / count);
}
uint32_t TQAverageNoteAmplitude(uint32_t note) { return TQAverageNoteAmplitude(g_TQCurrentTrack, note); }

// Only the pointers change places; the pitch records stay where they are in their notes.
void TQSortNotePitches(TQPitchInChord** pitches, int count) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      // The comparison must stay strict. If equal frequencies were swapped too, each pass would
      // set the flag again and the loop would not end.
      if (pitches[i + 1]->frequency < pitches[i]->frequency) {
        std::swap(pitches[i], pitches[i + 1]);
        swapped = true;
      }
    }
  }
}

// Moves the selection and hover marks of one pitch of a note to another.
static void followSwap(uint32_t note, int a, int b) {
  // These hold positions in the selection list, not pitch numbers, with -1 for a pitch that is not
  // selected.
  int32_t ia = -1;
  int32_t ib = -1;
  for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s) {
    if (g_TQSelectedNotes[s].note != static_cast<int32_t>(note)) continue;
    if (g_TQSelectedNotes[s].pitch == a) ia = static_cast<int32_t>(s);
    if (g_TQSelectedNotes[s].pitch == b) ib = static_cast<int32_t>(s);
  }
  // If both pitches are selected, the exchange leaves the same two selected and nothing needs to
  // change. If just one is, its entry is renamed to the pitch's new place.
  if ((ia >= 0) != (ib >= 0)) {
    if (ia >= 0)
      g_TQSelectedNotes[ia].pitch = static_cast<uint8_t>(b);
    else
      g_TQSelectedNotes[ib].pitch = static_cast<uint8_t>(a);
  }
  if (g_TQOverNote == static_cast<int32_t>(note)) {
    if (g_TQOverNotePitch == a)
      g_TQOverNotePitch = b;
    else if (g_TQOverNotePitch == b)
      g_TQOverNotePitch = a;
  }
}

void TQSortNotePitches(uint32_t track, uint32_t note, bool leaveSelection) {
  if (track >= tunewrightTracks.nTracks) return;
  TunewrightTrack& t = tunewrightTracks.track[track];
  if (note >= t.nNotes) return;
  NotesFound& n = t.notes[note];
  const int count = std::min<int>(n.nPitches, kTQMaxPitchesInChord);
  // The selection and hover marks hold indices into the current track's notes, so sorting another
  // track must leave them alone.
  const bool follow = !leaveSelection && track == g_TQCurrentTrack;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      if (n.pitch[i + 1].frequency < n.pitch[i].frequency) {
        std::swap(n.pitch[i], n.pitch[i + 1]);
        // Called for every single exchange, so a mark can travel several places. With frequencies
        // 300, 200, 100 a mark on pitch 0 moves to 1 and then to 2.
        if (follow) followSwap(note, i, i + 1);
        swapped = true;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Note order

namespace {

// Orders by the purified span, so a caller that wants another order must first copy those times
// in, as the full sort in ensureTQNotesInChronologicalOrder does with the harmonic times.
bool lessThan(const NotesFound& a, const NotesFound& b) {
  return a.purifiedStartTime < b.purifiedStartTime ||
         (a.purifiedStartTime == b.purifiedStartTime && a.purifiedEndTime < b.purifiedEndTime);
}

}  // namespace

// Sorts in place with the first element of each range as pivot. Notes with equal spans may change
// their relative order. Nothing is reported through the result, which is 0 on every path.
int quickSortNotes(NotesFound* notes, uint32_t count, bool remap) {
  if (!notes || count < 2) return 0;
  // Holds each slot's original index and is moved in step with the notes, so the marks can be
  // corrected once at the end.
  std::vector<uint32_t> origin(count);
  for (uint32_t i = 0; i < count; ++i) origin[i] = i;
  struct Range {
    // Signed, because a pivot that lands at index 0 pushes the empty range 0 to -1.
    int64_t lo, hi;
  };
  // Pending ranges sit on the heap instead of in recursive calls. Input already in order splits
  // off one note at a time, which would make recursion as deep as the track is long.
  std::vector<Range> stack;
  stack.reserve(count);
  stack.push_back({0, static_cast<int64_t>(count) - 1});
  NotesFound pivot;
  while (!stack.empty()) {
    const Range r = stack.back();
    stack.pop_back();
    if (r.hi - r.lo < 1) continue;
    // Copying the pivot out leaves a hole at lo. The scans fill it from the right and then from
    // the left, and each move opens a new hole on the other side.
    std::memcpy(static_cast<void*>(&pivot), &notes[r.lo], sizeof(NotesFound));
    const uint32_t pivotOrigin = origin[r.lo];
    int64_t lo = r.lo;
    int64_t hi = r.hi;
    while (lo < hi) {
      while (lo < hi && !lessThan(notes[hi], pivot)) hi--;
      if (lo < hi) {
        std::memcpy(static_cast<void*>(&notes[lo]), &notes[hi], sizeof(NotesFound));
        origin[lo] = origin[hi];
        lo++;
      }
      while (lo < hi && !lessThan(pivot, notes[lo])) lo++;
      if (lo < hi) {
        std::memcpy(static_cast<void*>(&notes[hi]), &notes[lo], sizeof(NotesFound));
        origin[hi] = origin[lo];
        hi--;
      }
    }
    // The scans have met at the last hole, which is the pivot's final place. Writing it back
    // restores the one note that was missing from the array.
    std::memcpy(static_cast<void*>(&notes[lo]), &pivot, sizeof(NotesFound));
    origin[lo] = pivotOrigin;
    // The left part is pushed first so that the right part is processed
    // first.
    stack.push_back({r.lo, lo - 1});
    stack.push_back({lo + 1, r.hi});
  }
  if (remap) {
    std::vector<int32_t> where(count, -1);
    // Inverts origin: if slot 2 now holds the note that was at 5, index 5 must become 2.
    for (uint32_t i = 0; i < count; ++i) where[origin[i]] = static_cast<int32_t>(i);
    auto mapIndex = [&](int32_t& index) {
      // Negative values, such as -1 for no hover, and indices past the sorted notes are left
      // alone.
      if (index >= 0 && static_cast<uint32_t>(index) < count) index = where[index];
    };
    mapIndex(g_TQOverNote);
    mapIndex(g_TQOverNoteOther);
    for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s) mapIndex(g_TQSelectedNotes[s].note);
  }
  return 0;
}

void clipTQNotesAfterEdit() {
  TunewrightTrack& t = TQCurrentTrack();
  // Only neighbours are compared, so the notes must already be in start order. Writing the test as
  // i + 1 < nNotes also avoids the unsigned wrap that nNotes - 1 would cause on an empty track.
  for (uint32_t i = 0; i + 1 < t.nNotes; ++i) {
    NotesFound& a = t.notes[i];
    NotesFound& b = t.notes[i + 1];
    if (!(b.startTime < a.endTime)) continue;
    const float spanA = a.harmonicEndTime - a.harmonicStartTime;
    const float spanB = b.harmonicEndTime - b.harmonicStartTime;
    // The note with the shorter harmonic span gives way, and on a tie the later one does. With 1.0
    // to 1.5 followed by 1.4 to 2.4, the first is cut to end at 1.4.
    if (spanA < spanB) {
      a.harmonicEndTime = b.harmonicStartTime;
      a.endTime = b.startTime;
    } else {
      b.harmonicStartTime = a.harmonicEndTime;
      b.startTime = a.endTime;
    }
  }
}

// ---------------------------------------------------------------------------
// Durations and blocks

double TQMinNoteDuration(int program, int pitch) {
  if (program == 52 || program == 53 || program == 78) return 0.05;
  if (pitch <= 24) return 0.25;
  if (pitch >= 60) return 1.0 / 12.0;
  // Falls in a straight line from 0.25 at pitch 24 to 1/12 at pitch 60; halfway, at pitch 42, it
  // gives 1/6. The limits above keep the line from running on outside that range.
  return 0.25 - (pitch - 24) / 36.0 * (0.25 - 1.0 / 12.0);
}

double TQMaxNoteDuration(int program, int pitch) {
  if (program >= 0 && program <= 5) {
    if (pitch <= 24) return 10.0;
    if (pitch >= 68) return 5.0;
    // The line runs from 10 at pitch 24 to 5 at pitch 68, so pitch 46 gives 7.5. The second
    // program range does the same from 5 to 3, with 4 at pitch 46.
    return 10.0 - (pitch - 24) / 44.0 * 5.0;
  }
  if (program >= 24 && program <= 39) {
    if (pitch <= 24) return 5.0;
    if (pitch >= 68) return 3.0;
    return 5.0 - (pitch - 24) / 44.0 * 2.0;
  }
  return 1000.0;
}

uint32_t roundDiv(float a, float b) {
  if (b == 0.0f) return 0;
  double q = 2.0 * a / b;
  // Works in half units: an odd count of halves is raised by one, which rounds to nearest with
  // halves going up. For 7 / 2, q is 7, becomes 8 and gives 4; for 2.4 / 1, q is 4.8 and gives 2.
  if (static_cast<uint64_t>(std::max(q, 0.0)) % 2 == 1) q += 1.0;
  const double half = std::max(0.0, q / 2.0);
  // Converting a double beyond the 32-bit range is undefined in C++, so large quotients stop at
  // the highest value.
  return half >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(half);
}

double TQAmplitudeMultiplierFromDecibels(double dB) { return std::pow(10.0, dB / 10.0); }

uint32_t freqBlockFromSecs(double seconds) {
  if (tunewrightTracks.nTracks == 0) return 0;
  const double d = TQCurrentTrack().sampleBlockDuration;
  // Written as a negated test so that a NaN duration is refused along with zero and negative ones.
  if (!(d > 0.0)) return 0;
  // Adding half a block picks the nearest block: with blocks of 0.01, 0.126 seconds gives 13. A
  // time from secsFromFreqBlock thus finds its block again even if rounding left it slightly low.
  const double blocks = (std::max(seconds, 0.0) + d / 2.0) / d;
  return blocks >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(blocks);
}

double secsFromFreqBlock(uint32_t block) {
  return tunewrightTracks.nTracks ? block * TQCurrentTrack().sampleBlockDuration : 0.0;
}

namespace {
bool peakInside(float frequency, uint32_t block, uint32_t entry, float divisor, bool original) {
  if (tunewrightTracks.nTracks == 0) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  // Only a window of blocks is in memory, with the end block excluded. This test must come before
  // the subtraction below, which would wrap for a block ahead of the window.
  if (!t.ftLoudest || block < t.ftFirstBlockInMem || block >= t.ftEndBlockInMem) return false;
  const LoudestFrequencies& list = t.ftLoudest[block - t.ftFirstBlockInMem];
  if (entry >= list.nEntries || entry >= kTQMaxPeaksPerBlock) return false;
  const LoudestFrequencyEntry& e = list.entries[entry];
  // An entry with zero amplitude counts as no peak. The original flag only chooses which amplitude
  // is tested; the frequency compared is the same for both.
  if ((original ? e.origAmplitude : e.amplitude) == 0) return false;
  // The margin is relative, and a larger divisor narrows it: 440 with a divisor of 100 accepts
  // 435.6 to 444.4, both ends included.
  const float margin = frequency / divisor;
  return frequency - margin <= e.frequency && e.frequency <= frequency + margin;
}
}  // namespace

bool frequencyInsideBlock(float frequency, uint32_t block, uint32_t entry, float divisor) {
  return peakInside(frequency, block, entry, divisor, false);
}
bool frequencyInsideOrigBlock(float frequency, uint32_t block, uint32_t entry, float divisor) {
  return peakInside(frequency, block, entry, divisor, true);
}

void TQKeepAdjacentNoteJoins(uint32_t) {}
void TQShiftNoteFormantForPitchShift(uint32_t, int, float) {}
void TQUpdateNumBlocks(uint32_t) {}
void TQUpdateNumBlocks_CT() {}

// ---------------------------------------------------------------------------
// Edited notes

double timingFuncSlideTiming(double position, double length, double value, double percent) {
  if (length == 0.0) return value;
  // The change grows from nothing at position 0 to the full percentage at the end. For value 0.2,
  // 50 percent and length 4, position 2 gives 0.25 and position 4 gives 0.3.
  return value + percent * position * (value / length) / 100.0;
}
// Ignores the old value and the position: the result is a percentage of one block, so 150 means
// one and a half blocks. It reads the current track, which must exist.
double timingFuncSetTiming(double, double, double, double percent) {
  return percent * TQCurrentTrack().sampleBlockDuration / 100.0;
}
double timingFuncAdjustTiming(double, double, double value, double percent) { return value + percent * value / 100.0; }
double timingFuncHoldMiddle(double position, double length, double value, double percent) {
  const double half = length / 2.0;
  if (half == 0.0) return value;
  // Distance to the nearer end, so the effect is the same on both sides of the middle.
  const double distance = position < half ? position : length - position;
  // The exponent is 0 at both ends, which keep their value, and percent / 100 in the middle. There
  // 100 percent doubles the value and -100 halves it.
  return value * std::pow(2.0, distance * percent / half / 100.0);
}

// ---------------------------------------------------------------------------
// Tracks

int TQFirstSelectedTrack() {
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    if (g_TQSelectedTrack[t]) return static_cast<int>(t);
  return -1;
}
int TQFirstTunewrightTrackSelected() { return TQFirstSelectedTrack(); }
// Takes the first track without the analysed-audio flag, selected or not. The result is -1 if
// there is none, so it must be checked before use as an index.
int TQFirstNotationTrack() {
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    if (!(tunewrightTracks.track[t].flags & kTQTrackAnalysedAudio)) return static_cast<int>(t);
  return -1;
}
