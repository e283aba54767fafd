// Bar ordering and same-time flags (see bar_ordering.h). A bar is a run of
// drawn positions of one channel between barline-kind records; its notes
// and rests are compared by the x extent of their object boxes only.
#include "score/editor/bar_ordering.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "score/doc/page_data.h"
#include "score/doc/record_fields.h"
#include "score/editor/attachments.h"
#include "score/editor/drawn_records.h"
#include "score/editor/selection.h"

using namespace drawn_records;

namespace {

constexpr int kVoices = 4;
constexpr int kLongestBeamed = 4;  // duration code of an eighth
constexpr int kLongestStemmed = 6;  // duration code of a half

// The drawn positions [first, end) of the bar that holds position n; an
// empty range when n lies outside the index or the bar starts with a
// barline.
struct Bar {
  int first = 0, end = 0;
};

Bar barAround(int n) {
  if (n < 0 || n >= ndrawndata) return {};
  const int channel = drawndata[n].channel;
  Bar bar{0, ndrawndata};
  for (int i = n - 1; i >= 0; --i)
    if (drawndata[i].channel != channel || isBarlineKind(recordAt(i))) {
      bar.first = i + 1;
      break;
    }
  for (int i = n + (isBarlineKind(recordAt(n)) ? 0 : 1); i < ndrawndata; ++i)
    if (drawndata[i].channel != channel || isBarlineKind(recordAt(i))) {
      bar.end = i;
      break;
    }
  if (bar.first >= bar.end || isBarlineKind(recordAt(bar.first))) return {};
  return bar;
}

// After the record at position note moved in front of the one at rest:
// the position that named the note names the rest's old place, those from
// the rest up to the note move one on.
int followMove(int x, int rest, int note) {
  if (x == note) return rest;
  if (x >= rest && x < note) return x + 1;
  return x;
}

// Puts the note at position `note` in front of the rest at position
// `rest` in their channel, patching the drawn index, boxes and selection.
bool moveNoteBeforeRest(int note, int rest, int* followPos, std::span<int16_t> multiple) {
  const int channel = drawndata[note].channel;
  const int32_t noteOffset = drawndata[note].offset, restOffset = drawndata[rest].offset;
  const int32_t length = lengthAt(note);
  if (length <= 0 || restOffset < 0 || restOffset >= noteOffset || drawndata[rest].channel != channel) return false;
  std::vector<char> held(manuscriptArea[channel] + noteOffset, manuscriptArea[channel] + noteOffset + length);
  std::memmove(manuscriptArea[channel] + restOffset + length, manuscriptArea[channel] + restOffset,
               static_cast<size_t>(noteOffset - restOffset));
  std::memcpy(manuscriptArea[channel] + restOffset, held.data(), held.size());

  drawndata[note].offset = restOffset;
  for (int i = rest; i < note; ++i)
    if (drawndata[i].channel == channel) drawndata[i].offset += length;
  std::swap(drawndata[rest], drawndata[note]);
  swapBoxes(rest, note);

  auto follow = [&](int& x) { x = followMove(x, rest, note); };
  follow(editrectn);
  int pointer = selrectn;
  follow(pointer);
  selrectn = pointer;
  for (int16_t& m : multiple) {
    int position = m;
    follow(position);
    m = static_cast<int16_t>(position);
  }
  if (followPos) follow(*followPos);
  return true;
}

// What the same-time pass compares of a note or rest.
struct Member {
  int pos = -1;
  bool note = false;
  int x1 = 0, x2 = 0;
  int voice = 0;
  int duration = 0;  // 0 for a rest
  int placement = 0;  // 0 own stave, 1 above, 2 below
  bool stemDown = false, beamed = false, beamStart = false;
  int low = -1, high = -1;  // note positions; -1 for rests and tablature
};

Member memberAt(int n, bool tablature) {
  const uint8_t* r = recordAt(n);
  Member m;
  m.pos = n;
  m.note = isNote(r);
  m.x1 = boxOf(n)[0];
  m.x2 = boxOf(n)[1];
  m.voice = voiceOf(r);
  if (!m.note) return m;
  const NoteRecord note(r);
  m.duration = note.durationCode();
  const int cross = note.crossStave();
  m.placement = cross == 1 || cross == 2 ? cross : 0;
  m.stemDown = note.stemDown();
  m.beamed = note.beamed();
  m.beamStart = note.beamStart();
  if (tablature) return m;
  const int heads = note.headCount();
  const int32_t length = lengthAt(n);
  for (int h = 0; h < heads && kNoteHeaderBytes + h < length; ++h) {
    const int p = noteheadStep(note.head(h));
    m.low = m.low < 0 ? p : std::min(m.low, p);
    m.high = std::max(m.high, p);
  }
  return m;
}

int centre(const Member& m) { return (m.x1 + m.x2) / 2; }

// Whether P may join prev's group only by truly overlapping it: their
// stems, beams and positions show two separate events.
bool toleranceCancelled(const Member& p, const Member& prev) {
  const bool longOne = p.duration > kLongestStemmed || prev.duration > kLongestStemmed;
  const bool same = p.stemDown == prev.stemDown || longOne;
  const bool prevEndsBeam = prev.note && prev.duration <= kLongestBeamed && (!prev.beamed || prev.beamStart);
  const bool pInBeam = p.note && p.duration <= kLongestBeamed && p.beamed && !p.beamStart;
  if (same) {
    if (prevEndsBeam || pInBeam) return true;
    if (p.note && prev.note && p.duration <= kLongestBeamed && prev.duration <= kLongestBeamed && p.beamed &&
        prev.beamed)
      return true;
    if (p.note && prev.note && p.low == prev.low && p.high == prev.high) return true;
  } else {
    if (prev.note && !p.note && prevEndsBeam) return true;
    if (!prev.note && pInBeam) return true;
  }
  if ((p.stemDown != prev.stemDown || longOne) && p.note && prev.note) {
    const bool pDown = p.stemDown || p.duration > kLongestStemmed;
    const bool prevUp = !prev.stemDown || prev.duration > kLongestStemmed;
    const bool prevDown = prev.stemDown || prev.duration > kLongestStemmed;
    if (pDown && prevUp && p.high <= prev.low - 2) return true;
    if (!(p.stemDown && p.duration <= kLongestStemmed) && prevDown && p.low >= prev.high + 2) return true;
  }
  return false;
}

void setSameTime(int n, bool on, bool fully) {
  uint8_t* r = recordAt(n);
  if (!r) return;
  if (isNote(r)) {
    const NoteRecordWriter note(r);
    note.setSameTime(on);
    if (on && !fully) note.setWriterSameTimeMark(false);
  } else {
    RestRecordWriter(r).setSameTime(on);
  }
}

}  // namespace

bool updateNoteRestOrderingInBar(int* followPos, std::span<int16_t> multiple) {
  const Bar bar = barAround(editrectn);
  bool moved = false, open = false;
  int L = 0, R = 0, rest = -1;
  for (int p = bar.first; p < bar.end; ++p) {
    const uint8_t* r = recordAt(p);
    if (!isNote(r) && !isNormalRest(r)) continue;
    const int x1 = boxOf(p)[0], x2 = boxOf(p)[1];
    const int M = (L + R) / 2;
    if (!open || !(x1 < M && x2 > M)) {
      open = true;
      L = x1;
      R = x2;
      rest = isNote(r) ? -1 : p;
      continue;
    }
    R = std::max(R, x2);
    if (!isNote(r)) {
      rest = p;
    } else if (rest >= 0 && moveNoteBeforeRest(p, rest, followPos, multiple)) {
      ++rest;
      moved = true;
    }
  }
  return moved;
}

void updateSameTimeFlagsInBar() {
  const Bar bar = barAround(editrectn);
  if (bar.first >= bar.end) return;
  const int channel = drawndata[bar.first].channel;
  const bool tablature = tabChannel(channel);
  bool group = false, havePrev = false;
  int L = 0, R = 0;
  Member members[kVoices];
  Member prev;
  auto openGroup = [&](const Member& p) {
    setSameTime(p.pos, false, true);
    for (Member& m : members) m.pos = -1;
    L = p.x1;
    R = p.x2;
    group = true;
  };
  for (int n = bar.first; n < bar.end; ++n) {
    const uint8_t* r = recordAt(n);
    if (!isNote(r) && !isNormalRest(r)) continue;
    const Member p = memberAt(n, tablature);
    int t = 0;
    if (havePrev && p.voice != prev.voice && p.placement == prev.placement && !tablature) {
      t = 2 * (R - L) / 3;
      if (toleranceCancelled(p, prev)) t = 0;
    }
    if (!group || p.x1 >= R + t || p.x2 < L - t) {
      openGroup(p);
    } else {
      const bool fully = p.x1 < R && p.x2 >= L;
      const int M = (L + R) / 2;
      bool joins = members[p.voice].pos < 0 || (p.note && prev.note && p.x1 < M && M < p.x2);
      if (!joins) {
        const Member& earlier = members[p.voice];
        long before = 0, after = 0;
        for (int u = 0; u < kVoices; ++u) {
          if (u == p.voice || members[u].pos < 0) continue;
          before += std::abs(centre(members[u]) - centre(earlier));
          after += std::abs(centre(members[u]) - centre(p));
        }
        if (before <= after) {
          openGroup(p);
        } else {
          // P takes the earlier member's place, which starts a group of
          // its own again.
          for (int i = earlier.pos + 1; i <= p.pos; ++i) {
            const uint8_t* q = recordAt(i);
            if (!isNote(q) && !isNormalRest(q)) continue;
            setSameTime(i, false, true);
            break;
          }
          for (Member& m : members)
            if (m.pos >= 0 && m.pos < earlier.pos) m.pos = -1;
          members[p.voice].pos = -1;
          joins = true;
        }
      }
      if (joins) {
        R = std::max(R, p.x2);
        setSameTime(p.pos, true, fully);
      }
    }
    members[p.voice] = p;
    prev = p;
    havePrev = true;
  }
}

bool updateSameTimeFlagsInPage(std::span<int16_t> multiple) {
  if (ndrawndata <= 0) return false;
  int saved = editrectn;
  bool moved = false;
  for (int pos = 0; pos < ndrawndata;) {
    while (pos < ndrawndata && !isNote(recordAt(pos))) ++pos;
    if (pos >= ndrawndata) break;
    editrectn = pos;
    if (updateNoteRestOrderingInBar(&saved, multiple)) moved = true;
    updateSameTimeFlagsInBar();
    if (editrectn >= 0 && editrectn < ndrawndata)
      recalcSlursTiesText(drawndata[editrectn].channel, drawndata[editrectn].stave, multiple);
    if (ndrawndata <= 0) break;
    // On past the bar's closing barline.
    pos = std::max(pos, editrectn);
    while (pos < ndrawndata) {
      const uint8_t* r = recordAt(pos);
      if (r && isBarlineRecord(r)) break;
      ++pos;
    }
    ++pos;
  }
  editrectn = saved;
  storePageData(false, true, nullptr);
  return moved;
}
