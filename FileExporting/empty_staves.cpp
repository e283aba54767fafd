// Empty stave systems and bar positions (see empty_staves.h): finding the
// stave whose bars stand in for an empty system, timing that system, and
// the counters and state at a position of a stave as the MIDI writer's
// walk reaches it. getStaveAndBar (score_playback.h) counts here too.
#include "FileExporting/empty_staves.h"

#include <climits>

#include "FileExporting/channel_walk.h"
#include "FileExporting/playback_texts.h"
#include "FileExporting/score_playback.h"

using namespace channel_walk;

namespace {

// End-of-system markers of the stave before offset (at or before it when
// inclusive), and how many of them lie in [from, to).
int markersBefore(int stave, int32_t offset, bool inclusive, int32_t from = 0, int32_t to = 0, int* within = nullptr) {
  int32_t length = 0;
  const char* area = channelOf(stave, &length);
  int count = 0;
  if (within) *within = 0;
  // With markers at offsets 0 and 1 and offset 1, the exclusive count is 1 and the inclusive count
  // 2. A missing stave gives 0, since recordLengthAt returns 0 for a null area.
  for (int32_t o = 0; inclusive ? o <= offset : o < offset;) {
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) break;
    if (markerAt(area, length, o) == kEndOfSegment) {
      ++count;
      if (within && o >= from && o < to) ++*within;
    }
    o += n;
  }
  return count;
}

// Where system k of the stave begins: after its k-th end-of-system marker
// and an end-of-page marker that follows it (for k = 0 the channel's start,
// after a leading end-of-page marker). -1 when the stave has fewer systems.
int32_t systemStart(int stave, int k) {
  int32_t length = 0;
  const char* area = channelOf(stave, &length);
  if (!area) return -1;
  int32_t o = 0;
  for (int seen = 0; seen < k;) {
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) return -1;
    if (markerAt(area, length, o) == kEndOfSegment) ++seen;
    o += n;
  }
  // The end-of-page marker belongs to the page before. Left in place, it would be taken for the
  // system's first record, and systemIsEmpty would call the system empty.
  if (markerAt(area, length, o) == kEndOfPage) ++o;
  return o;
}

// A system holds no bars when its first record ends it (or the score).
bool systemIsEmpty(int stave, int32_t start) {
  int32_t length = 0;
  const char* area = channelOf(stave, &length);
  // Needed before markerAt, which returns 0 outside the channel, the same as a plain barline.
  // systemStart can return the channel's very end when the last record is an end-of-system marker.
  if (start >= length) return true;
  const uint8_t marker = markerAt(area, length, start);
  return marker == kEndOfSegment || marker == kEndOfScore || marker == kEndOfPage;
}

bool replacementForSystem(int stave, int k, const int32_t* starts, int* replacementStave, int32_t* replacementOffset) {
  // Staves are tried in order from 1, so the lowest-numbered one with music in system k wins;
  // stave 0 is never a replacement.
  const int staves = staveCount();
  for (int s = 1; s < staves; ++s) {
    if (s == stave) continue;
    const int32_t start = systemStart(s, k);
    if (start < 0 || systemIsEmpty(s, start)) continue;
    *replacementStave = s;
    *replacementOffset = starts && starts[s] > start ? starts[s] : start;
    return true;
  }
  return false;
}

// Whether the system beginning at offset of the stave is empty: its first
// record is an end-of-system marker.
bool emptySystemAt(const char* area, int32_t length, int32_t offset) {
  // Narrower than systemIsEmpty: an end-of-page or end-of-score marker here does not count as an
  // empty system.
  return markerAt(area, length, offset) == kEndOfSegment;
}

// The tempo a tempo text sets after `tempo`.
long tempoAfterText(const char* record, int64_t available, long tempo) {
  char16_t text[kPlaybackTextUnits];
  if (!getTextRelative(record, available, text, kPlaybackTextUnits)) return tempo;
  int value = 0, kind = 0;
  // A tempo found by retrieveTempo wins over the interpreted text. A relative tempo is a
  // percentage, multiplied before dividing so that the fraction is not lost: 120 at 80 gives 9600
  // / 100 = 96.
  if (retrieveTempo(text, &value, nullptr)) return value;
  if (!interpretMusicText(text, &kind, &value) || value == 0) return tempo;
  if (kind == kPlayTempo) return value;
  if (kind == kPlayRelativeTempo) return tempo * value / 100;
  return tempo;
}

}  // namespace

bool staveSystemEmpty(int stave, int32_t from, int system) {
  int32_t length = 0;
  const char* area = channelOf(stave, &length);
  if (!area) return true;
  int32_t o = std::max<int32_t>(0, from);
  if (markerAt(area, length, o) == kEndOfPage) o += recordLengthAt(area, length, o);
  for (int seen = 0; seen < system;) {
    const int32_t n = recordLengthAt(area, length, o);
    // Running out of records before the wanted system means that the stave has fewer systems,
    // which counts as empty.
    if (n == 0) return true;
    if (markerAt(area, length, o) == kEndOfSegment) ++seen;
    o += n;
  }
  if (markerAt(area, length, o) == kEndOfPage) o += std::max<int32_t>(1, recordLengthAt(area, length, o));
  return systemIsEmpty(stave, o);
}

bool getEmptyStaveReplacement(int stave, int32_t offset, int* replacementStave, int32_t* replacementOffset,
                              const int32_t* starts) {
  int s = 0;
  int32_t o = 0;
  // Markers strictly before offset are counted, so an offset on the empty system's own end marker
  // still names that system. The outputs are written only on success.
  if (!replacementForSystem(stave, markersBefore(stave, offset, false), starts, &s, &o)) return false;
  if (replacementStave) *replacementStave = s;
  if (replacementOffset) *replacementOffset = o;
  return true;
}

int32_t getEmptyStaveTiming(int stave, int32_t offset, bool before, int* numerator, int* denominatorCode) {
  // These bounds cover the whole channel when the page or stave is outside the page table; on the
  // last page the upper bound stays open.
  int32_t pageFrom = 0, pageTo = INT32_MAX;
  if (CurrentPage >= 1 && CurrentPage <= kMaxPages && stave >= 0 && stave < kPageTableColumns) {
    pageFrom = PagePtr[CurrentPage - 1][stave];
    if (CurrentPage < NumPages && CurrentPage < kMaxPages) pageTo = PagePtr[CurrentPage][stave];
  }
  int onPage = 0;
  // onPage receives the markers counted within the current page, which is the system's index on
  // that page, while k counts from the channel's start.
  const int k = markersBefore(stave, offset, !before, pageFrom, pageTo, &onPage);
  int other = 0;
  int32_t o = 0;
  if (!replacementForSystem(stave, k, nullptr, &other, &o)) return 0;
  int32_t length = 0;
  const char* area = channelOf(other, &length);
  if (o > length) return 0;

  // Without a caller's time signature the bars are 4/4, code 5: 4 x 32 x 8 = 1024 ticks each.
  int num = numerator ? *numerator : 4, code = denominatorCode ? *denominatorCode : 5;
  int32_t ticks = 0;
  int bars = 0;
  bool music = false;
  for (;;) {
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) break;
    const char* r = area + o;
    const int kind = kindOf(r);
    if (kind == kBlockBarline) {
      if (byteAt(r, 0) >= 0x80) break;  // the system ends
      const int type = barlineType(r);
      // A start repeat closes a bar only if a bar or some music came before it in this system. A
      // system-start barline never closes one.
      if (type != kBarlineSystemStart && (type != kBarlineStartRepeat || bars > 0 || music)) {
        // A system beyond midiStartStave counts in full; otherwise bars before midiStartBar add no
        // ticks. With midiStartBar 2, four 4/4 bars give 2048. The bar counter advances either
        // way.
        if (onPage > midiStartStave || bars >= midiStartBar) ticks += barTicks(num, code);
        ++bars;
      }
      music = false;
    } else if (kind == kBlockTimeSig && timeCounts(r)) {
      num = timeNumerator(r);
      code = timeDenominatorCode(r);
    } else if (kind == kBlockNote || kind == kBlockRest) {
      music = true;
    }
    o += n;
  }
  if (numerator) *numerator = num;
  if (denominatorCode) *denominatorCode = code;
  return ticks;
}

// Two positions are kept: o in the stave itself and otherOffset in the replacement. While the
// replacement is read, o waits on the empty system's end marker.
bool GetPageStaveBarPositionFromTrackAndPtr(int stave, int32_t offset, int* page, int* system, int* bar,
                                            int* numerator, int* denominatorCode, int* clef, int* octaveMark,
                                            bool* keyIsSharps, int* keyCount, long* tempo, bool* inReplacement,
                                            int* replacementStave, int32_t* replacementOffset) {
  int pg = 1, sys = 0, br = 0, num = 4, code = 5, clefKind = 1, mark = 0, count = 0;
  bool sharps = false, replacing = false, reached = false;
  long bpm = MIDITempo;
  int other = -1;
  int32_t otherOffset = -1, otherLength = 0;
  const char* otherArea = nullptr;
  int32_t length = 0;
  const char* area = channelOf(stave, &length);

  // Reading moves to another stave's bars where a system of this one is
  // empty.
  auto enterEmptySystem = [&](int32_t at) {
    // Without a replacement the walk simply goes on with the stave's own marker.
    if (!emptySystemAt(area, length, at) || !getEmptyStaveReplacement(stave, at, &other, &otherOffset, nullptr))
      return;
    otherArea = channelOf(other, &otherLength);
    replacing = otherArea != nullptr;
  };

  int32_t o = 0;
  if (area) enterEmptySystem(o);
  while (area) {
    // Tested before any replacement bar is read, so an offset at the start of an empty system
    // stops with replacing set and otherOffset still at the first of those bars.
    if (o >= offset) {
      reached = offset <= length;
      break;
    }
    if (replacing) {
      const int32_t n = recordLengthAt(otherArea, otherLength, otherOffset);
      if (n == 0 || markerAt(otherArea, otherLength, otherOffset) >= 0x80) {
        replacing = false;  // back to this stave at its own end-of-system marker
        continue;
      }
      const char* r = otherArea + otherOffset;
      if (isBarline(r)) {
        ++br;
      } else if (kindOf(r) == kBlockTimeSig && timeCounts(r)) {
        // A time signature met in the replacement stays in force when the stave resumes; its
        // clefs, keys and tempo texts are not taken over.
        num = timeNumerator(r);
        code = timeDenominatorCode(r);
      }
      otherOffset += n;
      continue;
    }
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) break;
    const char* r = area + o;
    bool systemBoundary = false;
    switch (kindOf(r)) {
      case kBlockClef:
        clefKind = clefType(r);
        mark = clefOctaveMark(r);
        break;
      case kBlockKeySig:
        if (keyCounts(r)) {
          // The qualification is required: the parameters keyIsSharps and keyCount hide the
          // functions of the same names.
          sharps = channel_walk::keyIsSharps(r);
          count = channel_walk::keyCount(r);
        }
        break;
      case kBlockTimeSig:
        if (timeCounts(r)) {
          num = timeNumerator(r);
          code = timeDenominatorCode(r);
        }
        break;
      case kBlockMisc:
        if (miscType(r) == kMiscTempo) bpm = tempoAfterText(r, length - o, bpm);
        break;
      case kBlockBarline: {
        const uint8_t b = byteAt(r, 0);
        if (b < 0x80) {
          ++br;
        } else if (b == kEndOfSegment) {
          ++sys;
          br = 0;
          // Both kinds of boundary look for an empty system. After an end-of-system marker the
          // next record may be an end-of-page marker, which is no empty system, so the look is
          // repeated once that marker has been passed.
          systemBoundary = true;
        } else if (b == kEndOfPage) {
          ++pg;
          sys = br = 0;
          systemBoundary = true;
        }
        break;
      }
      default: break;
    }
    o += n;
    if (systemBoundary) enterEmptySystem(o);
  }

  if (page) *page = pg;
  if (system) *system = sys;
  if (bar) *bar = br;
  if (numerator) *numerator = num;
  if (denominatorCode) *denominatorCode = code;
  if (clef) *clef = clefKind;
  if (octaveMark) *octaveMark = mark;
  if (keyIsSharps) *keyIsSharps = sharps;
  if (keyCount) *keyCount = count;
  if (tempo) *tempo = bpm;
  if (inReplacement) *inReplacement = reached && replacing;
  if (replacementStave) *replacementStave = reached && replacing ? other : -1;
  if (replacementOffset) *replacementOffset = reached && replacing ? otherOffset : -1;
  return reached;
}

bool getStaveAndBar(int page, int channel, int offset, int* bar, int* system) {
  int32_t length = 0;
  const char* area = channelOf(channel, &length);
  if (!area || page < 0 || page >= kMaxPages || channel >= kPageTableColumns || offset < 0 || offset >= length)
    return false;
  // page counts from 0 here, as an index into PagePtr, unlike the page number from 1 that the
  // position walk above gives.
  int32_t o = PagePtr[page][channel];
  if (o < 0 || o > length) return false;
  int bars = 0, systems = 0;
  // The record at offset itself is counted, so an offset on the page's first barline gives bar 1.
  // A damaged record ends the count early, and the counts so far are still returned with true.
  while (o <= offset) {
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) break;
    const uint8_t marker = markerAt(area, length, o);
    // The kind must be tested as well, because markerAt returns 0 for notes and other records,
    // which alone would look like a plain barline.
    if (kindOf(area + o) == kBlockBarline && marker < 0x80) {
      ++bars;
    } else if (marker == kEndOfSegment) {
      ++systems;
      bars = 0;
    }
    o += n;
  }
  if (bar) *bar = bars;
  if (system) *system = systems;
  return true;
}
