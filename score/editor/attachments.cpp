// Reattaching slurs, pedal marks, ornaments and texts (see attachments.h).
// Pass 1 takes the attached groups, pass 2 the attached misc records; both
// find the nearest fitting note or rest by the page's object boxes and
// move the record in the channel, with its drawn entry and box, next to it.
#include "score/editor/attachments.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "score/doc/record_fields.h"
#include "score/doc/score_document.h"
#include "score/editor/drawn_records.h"
#include "score/editor/selection.h"
#include "score/generate/layout_state.h"
#include "score/generate/page_finishing.h"

using namespace drawn_records;

namespace {

constexpr uint8_t kSlur = 0x8E;        // byte 0 of an attached slur
constexpr uint8_t kPedal = 0xD6;       // byte 0 of a pedal mark
constexpr uint8_t kOrnament = 0xE6;    // byte 0 of an ornament
constexpr int32_t kLongRecord = 512;   // records this long are never moved
constexpr int kLastAttachedMisc = 24;  // misc subtypes above are page texts
// Stored offsets per box unit are kOffsetUnitsPerDot / the page image's
// dots per inch.
constexpr double kOffsetUnitsPerDot = 50.8 * 0.5;

// The drawn positions of the stave being recalculated.
struct Range {
  int channel, stave, first, end;
  bool belongs(int n) const {
    return n >= 0 && n < end && drawndata[n].channel == channel && (drawndata[n].stave == stave || drawndata[n].stave < 0);
  }
};

int x1Of(int n) { return boxOf(n)[0]; }
int x2Of(int n) { return boxOf(n)[1]; }
int centreOf(int n) { return (x1Of(n) + x2Of(n)) / 2; }

bool isNoteOrRest(const uint8_t* r) { return r && (recordKind(r) == kBlockNote || recordKind(r) == kBlockRest); }

// Distance from a slur's start (or end) point (x, y) to a note's box.
int slurDistance(int x, int y, int n) {
  const int x1 = boxOf(n)[0], x2 = boxOf(n)[1], y1 = boxOf(n)[2], y2 = boxOf(n)[3];
  const int w = x2 - x1;
  long dx = x < (x1 + x2) / 2 ? x1 - x : x - x2;
  long dy = y < (y1 + y2) / 2 ? y1 - y : y - y2;
  dy += w / 3;
  dx = std::max(0L, dx);
  dy = std::max(0L, dy);
  return static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Moves the record at drawn position `from` so that it stands at channel
// offset `target` (the start of the record at drawn position `to`, or the
// end of the one before it), taking its drawn entry and box along and
// shifting what lies between by one place. Returns the record's new
// position.
int moveRecord(const Range& range, int from, int to, int32_t target, std::span<int16_t> multiple) {
  const int c = range.channel;
  const int32_t length = lengthAt(from);
  const int32_t offset = drawndata[from].offset;
  if (length <= 0 || length >= kLongRecord || to == from || to == from + 1) return from;
  // Records out of order against their entries are left where they are.
  if (to > from ? target < offset + length || target > manuscriptPtr[c] : target > offset || target < 0) return from;
  std::vector<char> held(manuscriptArea[c] + offset, manuscriptArea[c] + offset + length);
  const DrawnEntry entry = drawndata[from];
  int16_t box[4];
  std::memcpy(box, openScan.boxes[from], sizeof box);
  const float seconds = openScan.boxSeconds[from];
  const bool boxesMove = (to > from ? to - 1 : from) < openScan.nBoxes;
  int now;
  if (to > from) {
    std::memmove(manuscriptArea[c] + offset, manuscriptArea[c] + offset + length,
                 static_cast<size_t>(target - offset - length));
    std::memcpy(manuscriptArea[c] + target - length, held.data(), held.size());
    for (int i = from + 1; i < to; ++i) {
      drawndata[i - 1] = drawndata[i];
      if (drawndata[i - 1].channel == c) drawndata[i - 1].offset -= length;
      if (boxesMove) {
        std::memcpy(openScan.boxes[i - 1], openScan.boxes[i], sizeof box);
        openScan.boxSeconds[i - 1] = openScan.boxSeconds[i];
      }
    }
    now = to - 1;
    drawndata[now] = entry;
    drawndata[now].offset = target - length;
  } else {
    std::memmove(manuscriptArea[c] + target + length, manuscriptArea[c] + target,
                 static_cast<size_t>(offset - target));
    std::memcpy(manuscriptArea[c] + target, held.data(), held.size());
    for (int i = from; i > to; --i) {
      drawndata[i] = drawndata[i - 1];
      if (drawndata[i].channel == c) drawndata[i].offset += length;
      if (boxesMove) {
        std::memcpy(openScan.boxes[i], openScan.boxes[i - 1], sizeof box);
        openScan.boxSeconds[i] = openScan.boxSeconds[i - 1];
      }
    }
    now = to;
    drawndata[now] = entry;
    drawndata[now].offset = target;
  }
  if (boxesMove) {
    std::memcpy(openScan.boxes[now], box, sizeof box);
    openScan.boxSeconds[now] = seconds;
  }
  auto follow = [&](int x) {
    if (x == from) return now;
    if (to > from && x > from && x < to) return x - 1;
    if (to < from && x >= to && x < from) return x + 1;
    return x;
  };
  editrectn = follow(editrectn);
  selrectn = follow(selrectn);
  for (int16_t& m : multiple) m = static_cast<int16_t>(follow(m));
  return now;
}

// Moves the record at `from` directly in front of drawn position n.
int moveInFront(const Range& range, int from, int n, std::span<int16_t> multiple) {
  return moveRecord(range, from, n, drawndata[n].offset, multiple);
}

// Moves the record at `from` directly after drawn position n.
int moveAfter(const Range& range, int from, int n, std::span<int16_t> multiple) {
  const int32_t end = drawndata[n].offset + lengthAt(n);
  return moveRecord(range, from, n + 1, end, multiple);
}

// Whether the drawn entries of the stave still match its channel.
bool indexMatches(const Range& range) {
  const int32_t used = manuscriptPtr[range.channel];
  for (int n = range.first; range.belongs(n); ++n) {
    const int32_t offset = drawndata[n].offset;
    if (offset < 0 || offset >= used) return false;
    const int32_t length = lengthAt(n);
    if (length <= 0 || offset + length > used) return false;
    if (g_JustOpened && length >= kLongRecord) return false;
  }
  return true;
}

void attachGroups(const Range& range, std::span<int16_t> multiple) {
  int32_t f0 = INT32_MAX, f1 = -1;
  for (int g = range.first; range.belongs(g);) {
    uint8_t* record = recordAt(g);
    const uint8_t kind = record ? record[0] : 0;
    if (kind != kSlur && kind != kPedal && kind != kOrnament) {
      ++g;
      continue;
    }
    const bool slur = kind == kSlur;
    const int x1g = x1Of(g), x2g = x2Of(g), y1g = boxOf(g)[2], y2g = boxOf(g)[3];
    // A slur starts at a note with a later note of its voice; the others
    // attach to any note or rest.
    auto laterNoteOfVoice = [&](int n) {
      for (int i = n + 1; range.belongs(i); ++i) {
        const uint8_t* r = recordAt(i);
        if (isNote(r) && voiceOf(r) == voiceOf(recordAt(n))) return true;
      }
      return false;
    };
    int nearest = -1, best = INT_MAX;
    for (int n = range.first; range.belongs(n); ++n) {
      const uint8_t* r = recordAt(n);
      int d;
      if (slur) {
        if (!isNote(r) || !laterNoteOfVoice(n)) continue;
        const int w = x2Of(n) - x1Of(n);
        if (x1g > x2Of(n) + (3 * w) / 2) continue;
        d = slurDistance(x1g, y1g, n);
      } else {
        if (!isNoteOrRest(r)) continue;
        d = kind == kPedal ? std::abs(x1g - centreOf(n)) : std::abs((x1g + x2g) / 2 - centreOf(n));
      }
      if (d < best) {
        best = d;
        nearest = n;
      }
    }
    if (nearest < 0) {
      record[1] = 0;
      ++g;
      continue;
    }
    const int voiceN = voiceOf(recordAt(nearest));
    int follower = -1;
    for (int n = g; range.belongs(n); ++n) {
      const uint8_t* r = recordAt(n);
      if (slur ? isNote(r) : isNoteOrRest(r)) {
        follower = n;
        break;
      }
    }
    if (follower < 0) {
      ++g;
      continue;
    }
    const bool drifted = std::abs(centreOf(nearest) - centreOf(follower)) > x2Of(follower) - x1Of(follower) ||
                         voiceOf(recordAt(follower)) != voiceN;
    int at = g;
    bool moved = false;
    if (nearest != g + 1 && drifted) {
      at = moveInFront(range, g, nearest, multiple);
      moved = at != g;
      if (moved) {
        record = recordAt(at);
        GroupRecordWriter(record).setVoice(voiceN);
      }
    }
    f0 = std::min(f0, drawndata[at].offset);
    if (slur) {
      const int voice = GroupRecord(record).voice();
      int count = 0, bestCount = 0, bestEnd = INT_MAX;
      for (int n = at + 1; range.belongs(n); ++n) {
        const uint8_t* r = recordAt(n);
        if (!isNote(r) || voiceOf(r) != voice) continue;
        ++count;
        // The timing pass reads whole records: the range ends after it.
        f1 = std::max(f1, drawndata[n].offset + lengthAt(n));
        const int d = slurDistance(x2g, y2g, n);
        if (d < bestEnd) {
          bestEnd = d;
          bestCount = count;
        }
      }
      record[1] = static_cast<uint8_t>(bestCount > 1 ? bestCount - 2 : 0);
    }
    // After a move toward the end the next record now stands at g.
    g = moved && at > g ? g : g + 1;
  }
  if (f0 != INT32_MAX && f1 >= 0) {
    f1 = std::max(f1, f0);
    setSTTiming(manuscriptArea[range.channel], f0, &f1);
  }
}

// The two sets of attached misc records: 1 after a note or rest, 2 before
// a note, 0 neither.
int attachedSet(const uint8_t* r, int32_t length) {
  if (!r || recordKind(r) != kBlockMisc || length >= kLongRecord) return 0;
  switch (miscRecordType(r)) {
    case kMiscStaffText: case kMiscLyric: case kMiscRehearsal: case kMiscCoda: case kMiscSegno: case kMiscEnding:
    case kMiscGuitarChord: case kMiscDynamic: case kMiscTechnique: case kMiscTempo: case kMiscItalicText:
      return 1;
    case kMiscFingering: case kMiscCrescendo: case kMiscDiminuendo:
      return 2;
    default:
      return 0;
  }
}

bool measuredByCentre(int subtype) {
  return subtype == kMiscStaffText || subtype == kMiscRehearsal || subtype == kMiscGuitarChord ||
         subtype == kMiscFingering || subtype == kMiscItalicText;
}

// Rewrites the offset field of an attached text from o box units.
void writeOffset(uint8_t* r, int32_t length, int set, int o) {
  const MiscHeader misc(r, CurrentScoreVersion);
  const int at = misc.payloadOffset();
  uint8_t* payload = r + at;
  const int value = static_cast<int>(o * impixtomm0_5);
  if (set == 1) {
    if (at < length) payload[0] = encodeSignMagnitude(value);
  } else if (misc.type() != kMiscFingering && at + 1 < length) {
    setPayloadWord(payload, encodeSignMagnitude16(value));
  }
}

void attachTexts(const Range& range, std::span<int16_t> multiple) {
  const int c = range.channel;
  auto otherStave = [&](int n) { return n >= 0 && drawndata[n].stave >= 0 && drawndata[n].stave != range.stave; };
  for (int t = range.first; t < range.end && drawndata[t].channel == c;) {
    const uint8_t* record = recordAt(t);
    const int set = otherStave(t) ? 0 : attachedSet(record, lengthAt(t));
    if (!set) {
      ++t;
      continue;
    }
    const int subtype = miscRecordType(record);
    auto fits = [&](int n) { return set == 1 ? isNoteOrRest(recordAt(n)) : isNote(recordAt(n)); };
    const int x1t = x1Of(t), x2t = x2Of(t);
    int nearest = -1, best = INT_MAX;
    bool before = false, after = false;
    for (int n = range.first; n < range.end && drawndata[n].channel == c && !otherStave(n); ++n) {
      if (n == t || !fits(n)) continue;
      (n < t ? before : after) = true;
      const int d = measuredByCentre(subtype) ? std::abs((x1t + x2t) / 2 - centreOf(n)) : std::abs(x1Of(n) - x1t);
      if (d < best) {
        best = d;
        nearest = n;
      }
    }
    if (nearest < 0 || (set == 2 && !after) || (set == 1 && !before)) {
      ++t;
      continue;
    }
    const int o = x1t - x1Of(nearest);
    // Texts of the same set between the text and its note stand by that
    // note too: the text keeps its place among them (moving it past them
    // would move them past it in turn, for ever).
    auto onlySameSetBetween = [&](int a, int b) {
      for (int n = std::min(a, b) + 1; n < std::max(a, b); ++n)
        if (attachedSet(recordAt(n), lengthAt(n)) != set) return false;
      return true;
    };
    int at = t;
    if (set == 1 && nearest + 1 != t && !onlySameSetBetween(nearest, t))
      at = moveAfter(range, t, nearest, multiple);
    else if (set == 2 && t + 1 != nearest && !onlySameSetBetween(t, nearest))
      at = moveInFront(range, t, nearest, multiple);
    writeOffset(recordAt(at), lengthAt(at), set, o);
    t = at > t ? t : t + 1;
  }
}

}  // namespace

void recalcSlursTiesText(int channel, int stave, std::span<int16_t> multiple) {
  if (channel < 0 || channel >= kChannelSlots || !manuscriptArea[channel]) return;
  if (stave < 0 || stave >= ndstaves || stave >= kDrawnStaveSlots) return;
  if (openScan.dpi > 0) impixtomm0_5 = kOffsetUnitsPerDot / openScan.dpi;
  Range range{channel, stave, dstaveptr[stave], ndrawndata};
  if (stave + 1 < ndstaves && stave + 1 < kDrawnStaveSlots) range.end = std::min<int>(dstaveptr[stave + 1], ndrawndata);
  if (range.first < 0 || range.first >= range.end) return;
  bool any = false;
  for (int n = range.first; n < range.end && !any; ++n) any = drawndata[n].channel == channel;
  if (!any) return;
  if (!indexMatches(range)) {
    ndrawndata = 0;
    g_JustOpened = false;
    return;
  }
  attachGroups(range, multiple);
  attachTexts(range, multiple);
}
