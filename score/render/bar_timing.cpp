// The bar timing check, its marks and the bar numbering (see
// bar_timing.h). Each stave channel is walked record by record; the notes
// and rests between two barline-kind records are timed with the editor
// core's bar table (makeEasyMusic, barTiming), so that tuplets and voices
// sounding together count here exactly as the bar correction counts them.
#include "score/render/bar_timing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "FileExporting/empty_staves.h"
#include "FileExporting/score_playback.h"
#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/core/bar_table.h"
#include "score/editor/core/stave_groups.h"
#include "score/render/bar_timing_calls.h"
#include "score/render/drawn_objects.h"

namespace {

constexpr int kVoices = 4;
constexpr int kLargestVoiceTime = 0x3FFFF;                               // a voice time above this is taken as garbage
constexpr int kTolerance = 8;                                            // beat units a voice may be off
constexpr int kTupletTolerance = 16;                                     // the same with a tuplet open in the voice
constexpr int kLargestSymbol = 8;                                        // "timecount8" lasts 8 << 8 beat units
constexpr uint8_t kStaffPosition = makeMiscKindByte(kMiscStaveStart);  // 0x87
constexpr int kBarlineTypeOpening = 2;                                   // not checked when it opens a system
constexpr int kBarlineTypeSystemStart = 9;                               // never checked

uint8_t at(const char* r, int i) { return static_cast<uint8_t>(r[i]); }
int kindOf(const char* r) { return recordKind(r); }
bool isMarker(const char* r) { return isMarkerRecord(r); }
bool isBarline(const char* r) { return isBarlineRecord(r); }
int barlineType(const char* r) { return barlineRecordType(r); }
bool isMultiRest(const char* r) { return kindOf(r) == kBlockRest && RestRecord(r).multiBar(); }
// Bars of a multi-bar rest.
int multiRestBars(const char* r) { return RestRecord(r).barCount(); }
int restVoice(const char* r) { return RestRecord(r).voice(); }
bool isTupletGroup(const char* r) { return kindOf(r) == kBlockGroup && GroupRecord(r).type() == kGroupTuplet; }
bool timeSigInForce(const char* r) { return kindOf(r) == kBlockTimeSig && !timeRecordHidden(r); }
// A time signature shown on screen only: before a system's first bar, it
// marks an opening part bar that the check does not count.
bool opensPartBar(const char* r) { return kindOf(r) == kBlockTimeSig && timeRecordNotPrinted(r); }

// The length of the record at o of a channel of `length` used bytes; 0
// when it would cross the end, which ends every walk.
int recordLength(const char* area, int o, int length) {
  if (o < 0 || o >= length) return 0;
  return getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
}

int expectedLength(int beats, int unit) {
  if (beats == -1) return kWholeNoteUnits;
  const int length = barLengthOf(beats, unit);
  return length > 0 ? length : kWholeNoteUnits;
}

// Voice 0 fills the bar exactly and every other voice is empty or fills
// it too.
bool barIsFull(const int times[4], int expected) {
  if (times[0] != expected) return false;
  for (int v = 1; v < kVoices; ++v)
    if (times[v] != 0 && times[v] != expected) return false;
  return true;
}

void clearVoices(int times[4], int multi[4], bool tuplet[4]) {
  std::fill_n(times, kVoices, 0);
  std::fill_n(multi, kVoices, 0);
  std::fill_n(tuplet, kVoices, false);
}

// The stave channel's byte range of a page from 1 (the last page ends at
// the channel's end); false when there is no such page.
bool pageRange(int page, int channel, int* from, int* to) {
  if (page < 1 || page > NumPages || page > kMaxPages || channel >= kPageTableColumns) return false;
  const int length = manuscriptPtr[channel];
  *from = std::clamp<int>(PagePtr[page - 1][channel], 0, length);
  *to = page < NumPages ? std::clamp<int>(PagePtr[page][channel], *from, length) : length;
  return true;
}

// The drawn-object entry of a record, -1 when the page walk drew none.
int findDrawn(int channel, int offset) {
  const int n = std::clamp<int>(ndrawndata, 0, kMaxDrawnObjects);
  for (int i = 0; i < n; ++i)
    if (drawndata[i].channel == channel && drawndata[i].offset == offset) return i;
  return -1;
}

// The row of the drawn stave of an entry in pagestaves, null when it has
// none.
const StaveData* drawnStaveRow(int entry) {
  if (entry < 0) return nullptr;
  const int s = drawndata[entry].stave;
  if (s < 0 || s >= pagenstaves || s >= kMaxPageStaves) return nullptr;
  return &pagestaves[s];
}

// One stave channel walked by the check.
class StaveCheck {
 public:
  StaveCheck(int channel, int pageFrom, int walkFrom, int to, bool* hasTimeSig)
      : channel_(channel),
        area_(manuscriptArea[channel]),
        pageFrom_(pageFrom),
        walkFrom_(walkFrom),
        to_(to),
        hasTimeSig_(hasTimeSig),
        table_(allocBarTable()) {}

  // Walks the channel; bars and bad bars closed inside the page are
  // counted and listed.
  void run(int* bars, int* badBars, BadTimingPos* list, int* listed) {
    if (!area_ || !table_) return;
    system_ = countMarkers(walkFrom_);
    lookUpTimeSig();
    clearVoices(times_, multi_, tuplet_);
    segmentStart_ = walkFrom_;
    for (int o = walkFrom_; o < to_;) {
      const int n = recordLength(area_, o, to_);
      if (n == 0) break;
      const char* r = area_ + o;
      if (at(r, 0) == kEndOfScore) {
        clearVoices(times_, multi_, tuplet_);
        segmentStart_ = o + n;
      } else if (kindOf(r) == kBlockBarline) {
        addSegment(o);
        segmentStart_ = o + n;
        atBarline(o, r, bars, badBars, list, listed);
      } else {
        note(r);
      }
      previous_ = o;
      o += n;
    }
  }

 private:
  int countMarkers(int upTo) const {
    int markers = 0;
    for (int o = 0; o < upTo;) {
      const int n = recordLength(area_, o, upTo);
      if (n == 0) break;
      if (at(area_, o) == kEndOfSegment) ++markers;
      o += n;
    }
    return markers;
  }

  void lookUpTimeSig() {
    int beats = 0, unit = 0, length = 0;
    if (calcStaveTimeSig(system_, beats, unit, length, &openScan, false)) {
      beats_ = beats;
      unit_ = unit;
      barLength_ = length;
      if (hasTimeSig_) *hasTimeSig_ = true;
    }
  }

  // Records between barlines that the bar table does not time.
  void note(const char* r) {
    const int kind = kindOf(r);
    if (timeSigInForce(r)) {
      beats_ = timeRecordNumerator(r);
      unit_ = timeRecordDenominatorCode(r);
      barLength_ = beats_ << unit_ << 3;
      if (hasTimeSig_) *hasTimeSig_ = true;
    } else if (isTupletGroup(r)) {
      tuplet_[GroupRecord(r).voice()] = true;
    } else if (at(r, 0) == kStaffPosition) {
      const int value = absoluteTextX(MiscHeader(r, CurrentScoreVersion).payload());
      staveOffset_ = StaveSize > 0 ? value * 24 / StaveSize : 0;
      barStartX_ = staveOffset_;
    } else if (kind == kBlockNote || kind == kBlockRest) {
      notesSeen_ = true;
      if (isMultiRest(r)) multi_[restVoice(r)] += barLength_;
    }
  }

  // Adds the voice times of the notes and rests since the last
  // barline-kind record.
  void addSegment(int end) {
    if (end <= segmentStart_) return;
    int positions = 0, segment[4] = {}, most = 0;
    makeEasyMusic(area_, segmentStart_, end, -1, table_.get(), counts_, &positions);
    barTiming(table_.get(), counts_, positions, segment, &most);
    for (int v = 0; v < kVoices; ++v) times_[v] = std::min(times_[v] + segment[v], kLargestVoiceTime + 1);
  }

  bool passedOver(const char* r) const {
    if (isBarline(r)) {
      if (barlineType(r) == kBarlineTypeSystemStart) return true;
      return barlineType(r) == kBarlineTypeOpening && !barlineInSystem_ && !notesSeen_;
    }
    return at(r, 0) == kEndOfSegment && !notesSeen_;
  }

  void atBarline(int o, const char* r, int* bars, int* badBars, BadTimingPos* list, int* listed) {
    const bool marker = isMarker(r);
    if (!marker) reference_ = o;
    const bool closes = !marker && reference_ != lastMarked_;
    const bool skip = passedOver(r);
    const bool inPage = o >= pageFrom_;
    if (closes && !skip) {
      equaliseMissingRests(times_, barLength_);
      for (int v = 0; v < kVoices; ++v) times_[v] += multi_[v];
    }
    const int entry = findDrawn(channel_, marker && reference_ < 0 ? previous_ : reference_);
    const StaveData* row = drawnStaveRow(entry);
    if (inPage && !skip && closes) {
      const BarTimingMarks marks = beatCountMarks(times_, beats_, unit_, tuplet_, true);
      if (bars) ++*bars;
      if (marks.nVoices > 0) {
        if (badBars) ++*badBars;
        if (list && *listed < kMaxBadBars) list[(*listed)++] = {system_, barInSystem_, channel_, o};
      }
      if (row) {
        const DrawnEntry& box = drawndata[entry];
        drawbeatcount(times_, beats_, unit_, box.x2 - 1, -box.y1, tuplet_, true, barStartX_, box.y2 - box.y1,
                      BarTiming_Calls().currentBadBar(channel_, o));
      }
    } else if (inPage && !skip && marker && notesSeen_ && row) {
      const double scale = screen_delta.x * outimageZoom / 100.0;
      const int x = static_cast<int>((row->x2 - row->x1) * scale) + staveOffset_;
      drawMissingBarlineWarning(x, static_cast<int>(-row->y1 * scale), static_cast<int>((row->y2 - row->y1) * scale));
    }
    if (entry >= 0) barStartX_ = drawndata[entry].x1 + 2;
    lastMarked_ = reference_;
    if (closes) {
      clearVoices(times_, multi_, tuplet_);
      ++barInSystem_;
    }
    if (!marker) barlineInSystem_ = true;
    notesSeen_ = false;
    if (at(r, 0) == kEndOfSegment) {
      ++system_;
      barInSystem_ = 0;
      barlineInSystem_ = false;
      lookUpTimeSig();
    }
  }

  const int channel_;
  const char* const area_;
  const int pageFrom_, walkFrom_, to_;
  bool* const hasTimeSig_;
  std::unique_ptr<BarTableRow[]> table_;
  int counts_[kBarPositions] = {};

  int beats_ = 4, unit_ = 5, barLength_ = kWholeNoteUnits;
  int times_[kVoices] = {}, multi_[kVoices] = {};
  bool tuplet_[kVoices] = {};
  int segmentStart_ = 0, previous_ = -1;
  int barStartX_ = 0, staveOffset_ = 0;
  bool notesSeen_ = false, barlineInSystem_ = false;
  int reference_ = -1, lastMarked_ = -1;
  int system_ = 0, barInSystem_ = 0;
};

bool listOrderedBefore(const BadTimingPos& a, const BadTimingPos& b) {
  if (a.system != b.system) return a.system < b.system;
  if (a.bar != b.bar) return a.bar < b.bar;
  return a.stave < b.stave;
}

// Records of an empty system's replacement that count bars, from offset
// up to the replacement's next end-of-system marker.
void countReplacementBars(int channel, int offset, int* bars, int* barsInSystem, bool* barlineSeen) {
  if (channel < 0 || channel >= kChannelSlots || !manuscriptArea[channel]) return;
  const char* area = manuscriptArea[channel];
  const int length = manuscriptPtr[channel];
  bool notCounting = false;
  for (int o = std::max(offset, 0); o < length;) {
    const int n = recordLength(area, o, length);
    if (n == 0) break;
    const char* r = area + o;
    if (at(r, 0) == kEndOfSegment) break;
    if (opensPartBar(r) && !*barlineSeen) {
      notCounting = true;
    } else if (isMultiRest(r)) {
      const int count = multiRestBars(r);
      *bars += count - 1;
      *barsInSystem += count - 1;
    } else if (isBarline(r)) {
      ++*barsInSystem;
      if (!notCounting) ++*bars;
      notCounting = false;
      *barlineSeen = true;
    }
    o += n;
  }
}

}  // namespace

bool reportBadTiming(bool draw, int* bars, int* badBars, bool* hasTimeSig, int page, BadTimingPos* list) {
  if (!draw || !BarTiming_Calls().DrawBeatCount()) return true;
  int localBad = 0;
  if (!badBars) badBars = &localBad;
  if (bars) *bars = 0;
  *badBars = 0;
  if (hasTimeSig) *hasTimeSig = false;
  int listed = 0;
  const int target = page == -1 ? CurrentPage : page;
  const int staves = std::min<int>(openScan.numStaves, kUsedChannels);
  for (int channel = 1; channel < staves; ++channel) {
    int from = 0, to = 0, walkFrom = 0, unused = 0;
    if (!pageRange(target, channel, &from, &to)) break;
    walkFrom = from;
    if (page == -1 && target > 1) pageRange(target - 1, channel, &walkFrom, &unused);
    StaveCheck(channel, from, walkFrom, to, hasTimeSig).run(bars, badBars, list, &listed);
  }
  if (list) std::stable_sort(list, list + std::min(*badBars, kMaxBadBars), listOrderedBefore);
  return true;
}

BarTimingMarks beatCountMarks(const int times[4], int beats, int unit, const bool tupletOpen[4], bool keepEmpty) {
  BarTimingMarks marks{};
  const int expected = expectedLength(beats, unit);
  if (barIsFull(times, expected)) return marks;
  int time[kVoices];
  for (int v = 0; v < kVoices; ++v) {
    time[v] = times[v];
    if ((time[v] == 0 && !keepEmpty) || time[v] > kLargestVoiceTime) time[v] = expected;
  }
  for (int v = kVoices - 1; v >= 0; --v) {
    // A voice that has nothing in the bar is not in use there; only an
    // empty first voice is a fault (when empty voices are kept).
    if (v > 0 && times[v] == 0) continue;
    const int d = expected - time[v];
    const int tolerance = tupletOpen[v] ? kTupletTolerance : kTolerance;
    if (std::abs(d) < tolerance) continue;
    const bool shown =
        v == 0 || (time[v] >= tolerance && d <= 0) || (d > 0 && std::abs(expected - time[0]) >= tolerance);
    if (!shown) continue;
    TimingVoiceMark& m = marks.voices[marks.nVoices++];
    m.voice = v;
    m.tooLong = d <= 0;
    m.difference = std::abs(d);
    int left = m.difference;
    for (int w = kLargestSymbol; w >= 0; --w) {
      m.symbols[w] = left / (8 << w);
      left -= m.symbols[w] * (8 << w);
    }
    m.dots = left >= 7 ? 3 : left >= 6 ? 2 : left >= 4 ? 1 : 0;
  }
  return marks;
}

void drawbeatcount(int times[4], int beats, int unit, int x, int top, bool tupletOpen[4], bool keepEmpty, int barStartX,
                   int height, bool current) {
  if (!BarTiming_Calls().DrawBeatCount()) return;
  if (barIsFull(times, expectedLength(beats, unit))) return;
  BarTimingMarks marks = beatCountMarks(times, beats, unit, tupletOpen, keepEmpty);
  std::fill_n(times, kVoices, 0);
  std::fill_n(tupletOpen, kVoices, false);
  if (marks.nVoices == 0) return;
  marks.x = x;
  marks.top = top;
  marks.height = height;
  marks.barStartX = barStartX;
  marks.current = current;
  drawBarTimingMarks(marks);
}

void drawMissingBarlineWarning(int x, int top, int height) {
  if (BarTiming_Calls().DrawBeatCount()) drawMissingBarlineMark(x, top, height);
}

int calcBarNumber(int page, int stave, int offset) {
  if (offset < 0 || stave < 0 || stave >= kChannelSlots || !manuscriptArea[stave]) return 1;
  int targetBar = INT_MAX, targetSystem = INT_MAX;
  if (!getStaveAndBar(page, stave, offset, &targetBar, &targetSystem)) targetBar = targetSystem = INT_MAX;
  const char* area = manuscriptArea[stave];
  const int length = manuscriptPtr[stave];
  int bars = 0, systems = 0, barsInSystem = 0;
  bool music = false, notCounting = false, barlineInSystem = false;
  // Only a signature before the stave's first barline opens the pickup bar;
  // the real one that follows a pickup bar ending its system opens the next
  // system the same way, and that bar counts.
  bool barlineSeen = false;
  for (int o = 0; o < length && o <= offset;) {
    const int n = recordLength(area, o, length);
    if (n == 0) break;
    const char* r = area + o;
    if (kindOf(r) == kBlockTimeSig) {
      if (opensPartBar(r) && !barlineSeen) notCounting = true;
    } else if (kindOf(r) == kBlockNote || kindOf(r) == kBlockRest) {
      music = true;
      if (isMultiRest(r)) {
        const int count = multiRestBars(r);
        bars += count - 1;
        barsInSystem += count - 1;
      }
    } else if (isBarline(r)) {
      if (page <= 0 && systems >= targetSystem && barsInSystem >= targetBar) break;
      const bool opening = barlineType(r) == kBarlineTypeOpening && !barlineInSystem && !music;
      ++barsInSystem;
      if (!notCounting && !opening) ++bars;
      notCounting = false;
      barlineInSystem = true;
      barlineSeen |= !opening;
    } else if (isMarker(r)) {
      notCounting = false;
      if (at(r, 0) == kEndOfSegment) {
        int other = -1;
        int32_t otherOffset = 0;
        if (!barlineInSystem && getEmptyStaveReplacement(stave, o, &other, &otherOffset, nullptr))
          countReplacementBars(other, otherOffset, &bars, &barsInSystem, &barlineSeen);
        ++systems;
        barsInSystem = 0;
        music = false;
        notCounting = false;
        barlineInSystem = false;
      }
    }
    o += n;
  }
  return bars + 1;
}
