// Rescoring staves into tracks; see rescoring.h. Positions and durations
// inside a bar are beat units, 1/1024 of a whole note: a value code c lasts
// 8 << c, each dot adding half of the previous addition, and a bar of n
// beats of denominator code d lasts (n << d) x 8.
#include "score/doc/record_fields.h"
#include "score/generate/rescoring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FileExporting/empty_staves.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/score_backup.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/editor/core/stem_directions.h"
#include "score/generate/generate_calls.h"
#include "score/generate/generation_song.h"
#include "score/generate/score_generation.h"
#include "score/generate/score_timing.h"
#include "song/note_storage.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

constexpr int kDecodedVoices = 2;      // voices 0 and 1 of a stave are read back
constexpr int kMaxRescoredStaves = 5;  // tracks of a song
constexpr int kLastBarlineType = 8;    // types 0-8 end a bar
constexpr int kStartRepeat = 2;
constexpr int32_t kEndAndStartRepeat = '4', kEndRepeat = '3';
constexpr unsigned kWholeValue = 7;
constexpr uint32_t kWholeNoteUnits = 1024;
constexpr uint8_t kOneHeadChord = 12;  // first byte of a chord record of one head
constexpr int kRestsBeforeANote = kTQNotationMaxRests;

// Duration of a value code with dots, beat units.
uint32_t nominalUnits(unsigned code, unsigned dots) {
  const uint32_t value = 8u << std::min(code, 8u);
  uint32_t total = value;
  for (unsigned k = 1; k <= dots && k <= 3; ++k) total += value >> k;
  return total;
}

TQNotationNoteDuration* entryOf(uint32_t track, const KeptEntryRef& ref) {
  TunewrightTrack& t = tunewrightTracks.track[track];
  if (ref.note < 0 || static_cast<uint32_t>(ref.note) >= t.nNotes) return nullptr;
  TQNoteNotation& n = t.notes[ref.note].notation;
  return ref.rest ? &n.rests[ref.entry] : &n.notes[ref.entry];
}

// Appends records to an entry's kept records (a block of the track's,
// freed with its note).
void appendRecords(TQNotationNoteDuration& entry, const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  const size_t length = entry.attachedRecords ? entry.attachedLength : 0;
  auto* grown = static_cast<unsigned char*>(std::realloc(entry.attachedRecords, length + count));
  if (!grown) return;  // the records are lost, the notation stands
  std::memcpy(grown + length, bytes, count);
  entry.attachedRecords = grown;
  entry.attachedLength = static_cast<uint32_t>(length + count);
}

// Moves the pending records into an entry that has none yet.
void movePending(TQNotationNoteDuration& entry, PendingRecords& pending) {
  std::free(entry.attachedRecords);
  entry.attachedRecords = nullptr;
  entry.attachedLength = 0;
  appendRecords(entry, pending.data(), pending.size());
  pending.clear();
}

// The tuplet state of the next entry of a voice: 2 on the entry that ends
// a running tuplet, 0 on its first, 1 otherwise.
uint8_t nextTupletState(QLTupletInfo& tuplet) {
  if (tuplet.end != 0 && tuplet.remaining == 0) return kTQTupletEnd;
  if (tuplet.firstNote) {
    tuplet.firstNote = 0;
    return kTQTupletStart;
  }
  return kTQTupletInside;
}

void endTupletIfDone(QLTupletInfo& tuplet) {
  if (tuplet.end != 0 && tuplet.remaining == 0) tuplet = QLTupletInfo{};
}

void setTupletFields(TQNotationNoteDuration& e, const QLTupletInfo& tuplet, uint8_t state) {
  e.tupletNormal = static_cast<uint8_t>(tuplet.ratio.GetNumerator() & 0xFF);
  e.tupletActual = static_cast<uint8_t>(tuplet.ratio.GetDenominator() & 0xFF);
  e.tupletState = state;
  e.tupletUnitCode = tuplet.unitCode;
}

// The reading of one stave's channel into one track.
class StaveDecoder {
 public:
  StaveDecoder(uint32_t track, int channel, uint8_t chosen, int* barlineTypes)
      : track_(track), channel_(channel), chosen_(chosen), barlineTypes_(barlineTypes) {
    voiceMap_[0] = 0;
    voiceMap_[1] = (chosen & 1) ? 1 : 0;
  }

  void decode() {
    const char* area = manuscriptArea[channel_];
    const int32_t length = area ? manuscriptPtr[channel_] : 0;
    for (int32_t at = 0; at < length;) {
      const int32_t n = getnumbytesBounded(area + at, length - at, CurrentScoreVersion);
      if (n == 0) break;  // a damaged record ends the stave
      const uint8_t* r = reinterpret_cast<const uint8_t*>(area + at);
      switch (recordKind(r)) {
        case kBlockBarline: barlineOrMarker(r[0], at); break;
        case kBlockClef:
          if (clefRecordType(r) != clefType_ || clefRecordOctaveMark(r) != clefOctave_) {
            clefType_ = clefRecordType(r);
            clefOctave_ = clefRecordOctaveMark(r);
            keepSignature(r, n);
          }
          break;
        case kBlockKeySig:
          if (!keyRecordHidden(r) && keyRecordCode(r) != key_) {
            key_ = keyRecordCode(r);
            keepSignature(r, n);
          }
          break;
        case kBlockTimeSig: timeSignature(r, n); break;
        case kBlockNote: chord(area, at, length, r, n); break;
        case kBlockRest: rest(area, at, length, r); break;
        case kBlockGroup: group(r, n); break;
        case kBlockMisc: misc(r, n); break;
      }
      at += n;
    }
  }

 private:
  bool chosenVoice(int v) const { return v >= 0 && v < kDecodedVoices && ((chosen_ >> v) & 1); }
  uint32_t barLength() const { return (uint32_t(numerator_) << denominatorCode_) * 8; }

  // Moves the voice on by a duration, inside its tuplet when one runs.
  void advance(int v, uint32_t duration, bool extendsBar) {
    QLTupletInfo& t = tuplet_[v];
    const int64_t den = std::max<int64_t>(1, t.ratio.GetDenominator());
    position_[v] += static_cast<uint32_t>(int64_t(duration) * t.ratio.GetNumerator() / den);
    t.remaining = t.remaining > duration ? t.remaining - duration : 0;
    if (t.end != 0 && t.remaining == 0) position_[v] = t.end;
    if (extendsBar) barEnd_ = std::max(barEnd_, position_[v]);
  }

  // Clef and key records go with the next note or rest, or with the rests
  // just given to an empty system.
  void keepSignature(const uint8_t* r, int32_t n) {
    if (afterEmptySystem_) {
      if (TQNotationNoteDuration* e = entryOf(track_, lastAny_)) {
        appendRecords(*e, r, static_cast<size_t>(n));
        return;
      }
    }
    pending_.insert(pending_.end(), r, r + n);
  }

  void timeSignature(const uint8_t* r, int32_t n) {
    if (timeRecordHidden(r)) return;  // a placeholder that changes nothing
    const int num = timeRecordNumerator(r), code = timeRecordDenominatorCode(r);
    const bool changed = !timeSeen_ || num != numerator_ || code != denominatorCode_;
    timeSeen_ = true;
    numerator_ = num;
    denominatorCode_ = code;
    if (changed) pending_.insert(pending_.end(), r, r + n);
  }

  // The barline type of the current bar; the first stave that sets it
  // keeps it. A start repeat at the head of a system closes instead the bar
  // that ended the system before (a repeat start at a system's left edge is
  // drawn from the type of the bar before it); at the score's very start
  // there is no bar before it, and it is not counted as a bar.
  void recordBarline(int type, bool headOfSystem) {
    if (type == kStartRepeat && headOfSystem) {
      if (bar_ > 0 && bar_ <= kBarlineTypes) {
        int& previous = barlineTypes_[bar_ - 1];
        previous = (previous == kEndRepeat || previous == kEndAndStartRepeat) ? kEndAndStartRepeat : '0' + kStartRepeat;
      }
      return;
    }
    if (bar_ < kBarlineTypes && (barlineTypes_[bar_] == 0 || barlineTypes_[bar_] == kNormalBarline))
      barlineTypes_[bar_] = '0' + type;
    ++bar_;
  }

  void resetBar() {
    for (int v = 0; v < kDecodedVoices; ++v) {
      position_[v] = 0;
      active_[v] = false;
    }
    barEnd_ = 0;
    lastRestBars_ = 0;
    placedSinceBarline_ = false;
  }

  void barlineOrMarker(uint8_t b, int32_t at) {
    if (b >= kEndOfSegment && b < kFirstInvalidBarline) {
      if (b == kEndOfSegment) {
        if (barsInSystem_ == 0) fillEmptySystem(at);
        barsInSystem_ = 0;
      }
      resetBar();
      return;
    }
    const int type = b >= kFirstInvalidBarline ? 0 : barlineRecordType(&b);
    if (type > kLastBarlineType) return;  // the system-start line ends no bar
    const bool headOfSystem = barsInSystem_ == 0 && !placedSinceBarline_;
    if (placedSinceBarline_) {
      const bool all[kDecodedVoices] = {true, true};
      addImplicitRests(all, barLength(), lastRestBars_);
    }
    recordBarline(type, headOfSystem);
    if (!(type == kStartRepeat && headOfSystem)) ++barsInSystem_;
    resetBar();
  }

  // A system in which the stave is hidden keeps time by the bars another
  // stave has there: one whole-bar rest of that many bars per chosen voice,
  // drawn only for the first.
  void fillEmptySystem(int32_t at) {
    int other = 0;
    int32_t from = 0;
    if (!getEmptyStaveReplacement(channel_, at, &other, &from, nullptr)) return;
    if (other <= 0 || other >= kUsedChannels || other == channel_ || !manuscriptArea[other]) return;
    const char* area = manuscriptArea[other];
    const int32_t length = manuscriptPtr[other];
    uint32_t bars = 0;
    bool placed = false;
    for (int32_t o = std::max(0, from); o < length;) {
      const int32_t n = getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
      if (n == 0) break;
      const uint8_t b = static_cast<uint8_t>(area[o]);
      if (recordKind(&b) == kBlockBarline) {
        if (b >= kEndOfSegment && b < kFirstInvalidBarline) break;
        const int type = b >= kFirstInvalidBarline ? 0 : barlineRecordType(&b);
        if (type <= kLastBarlineType) {
          const bool head = bars == 0 && !placed;
          recordBarline(type, head);
          if (!(type == kStartRepeat && head)) ++bars;
          placed = false;
        }
      } else if (recordKind(&b) == kBlockNote || recordKind(&b) == kBlockRest) {
        placed = true;
      }
      o += n;
    }
    if (bars == 0) return;
    for (int v = 0; v < kDecodedVoices; ++v) {
      if (!chosenVoice(v)) continue;
      QLTupletInfo fresh;
      addTunewrightRest(track_, voiceMap_[v], kWholeValue, 0, bars, fresh, pending_, &lastAny_, nullptr,
                        voiceMap_[v] != 0);
    }
    afterEmptySystem_ = true;
  }

  // Fills the marked voices with rests up to target, each rest the longest
  // that crosses no metrical boundary. Rests added here keep no records:
  // pending records wait for what the channel itself places next.
  void addImplicitRests(const bool* marked, uint32_t target, uint32_t multiple) {
    bool allBehind = true;
    for (int v = 0; v < kDecodedVoices; ++v)
      if (chosenVoice(v) && !(marked[v] && position_[v] < target)) allBehind = false;
    PendingRecords none;
    for (int v = 0; v < kDecodedVoices; ++v) {
      if (!marked[v]) continue;
      const bool hidden = allBehind ? voiceMap_[v] != 0 : true;
      if (target == barLength() && position_[v] == 0) {
        if (chosenVoice(v)) {
          QLTupletInfo fresh;
          addTunewrightRest(track_, voiceMap_[v], kWholeValue, 0, std::max<uint32_t>(1, multiple), fresh, none, nullptr,
                            nullptr, hidden);
        }
        position_[v] = barLength();
        continue;
      }
      while (position_[v] < target) {
        TQNotationNoteDuration e{};
        const unsigned units =
            calcRestDurationFromBeatUnits(e, position_[v], target - position_[v], numerator_, denominatorCode_);
        if (units == 0) break;
        if (chosenVoice(v)) {
          QLTupletInfo fresh;
          addTunewrightRest(track_, voiceMap_[v], e.valueCode, e.dots, 0, fresh, none, nullptr, nullptr, hidden);
        }
        position_[v] += units;
      }
    }
  }

  // Brings the voices that start together with the record at `at` to the
  // same position before it is placed.
  void equaliseTiming(const char* area, int32_t at, int32_t length, int voice) {
    bool marked[kDecodedVoices] = {};
    if (voice < kDecodedVoices) marked[voice] = true;
    for (int32_t o = at + getnumbytesBounded(area + at, length - at, CurrentScoreVersion); o < length;) {
      const int32_t n = getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
      if (n == 0) break;
      const uint8_t* r = reinterpret_cast<const uint8_t*>(area + o);
      const int kind = recordKind(r);
      if (kind == kBlockBarline) break;
      if (kind == kBlockNote) {
        if (!NoteRecord(r).sameTime()) break;
        const int v = NoteRecord(r).voice();
        if (v < kDecodedVoices) marked[v] = true;
      } else if (kind == kBlockRest) {
        if (!RestRecord(r).sameTime()) break;  // a multi-bar rest is never at the same time
        const int v = RestRecord(r).voice();
        if (!isWholeBarRest(r) && v < kDecodedVoices) marked[v] = true;
      }
      o += n;
    }
    uint32_t target = barEnd_;
    bool anyActive = false;
    uint32_t furthest = 0;
    for (int v = 0; v < kDecodedVoices; ++v)
      if (marked[v]) {
        anyActive = anyActive || active_[v];
        furthest = std::max(furthest, position_[v]);
      }
    if (anyActive) target = furthest;
    addImplicitRests(marked, target, 0);
    for (int v = 0; v < kDecodedVoices; ++v) active_[v] = marked[v] || (active_[v] && position_[v] > target);
  }

  // A whole rest without dots fills a bar of at most a whole note's
  // length, as the record format has it.
  bool isWholeBarRest(const uint8_t* r) const {
    const RestRecord rest(r);
    return !rest.multiBar() && rest.durationCode() == kWholeValue && rest.dots() == 0 && barLength() <= kWholeNoteUnits;
  }

  void chord(const char* area, int32_t at, int32_t length, const uint8_t* r, int32_t n) {
    int voice = 0, code = 0, dots = 0, heads = 0;
    bool sameTime = false, stemDown = false, small = false, grace = false;
    try {
      QLDocInterface::ReadNoteBlock(reinterpret_cast<const char*>(r), channel_, &voice, nullptr, nullptr, &code, &dots,
                                    &heads, &sameTime, &stemDown, &small, &grace);
    } catch (...) {
      return;  // a chord the record format does not allow
    }
    heads = std::min(heads, n - 5);
    const uint32_t duration = nominalUnits(static_cast<unsigned>(code), static_cast<unsigned>(dots));
    if (voice < kDecodedVoices) {
      if (!sameTime) equaliseTiming(area, at, length, voice);
      if (!grace) advance(voice, duration, true);
    }
    placedSinceBarline_ = true;
    if (!chosenVoice(voice)) {
      if (voice < kDecodedVoices) endTupletIfDone(tuplet_[voice]);
      return;
    }
    QLTupletInfo& tuplet = tuplet_[voice];
    const uint8_t state = nextTupletState(tuplet);
    int32_t first = -1;
    for (int j = 0; j < heads; ++j) {
      const unsigned index = addTunewrightNoteIfNecessary(track_, voiceMap_[voice], false);
      if (index == kNoTrackNote) break;
      if (j == 0) first = static_cast<int32_t>(index);
      NotesFound& note = tunewrightTracks.track[track_].notes[index];
      note.chordBaseNote = heads > 1 ? static_cast<float>(first) : -1.0f;
      if (j > 0) note.notation.restCount = kTQRestCountChordMember;
      note.notation.noteCount = 1;
      TQNotationNoteDuration& e = note.notation.notes[0];
      if (j == 0) {
        movePending(e, pending_);
      } else {
        std::free(e.attachedRecords);
        e.attachedRecords = nullptr;
        e.attachedLength = 0;
      }
      const uint8_t head[6] = {kOneHeadChord, r[1], r[2], r[3], r[4], r[5 + j]};
      appendRecords(e, head, sizeof head);
      e.valueCode = static_cast<uint8_t>(code);
      e.dots = static_cast<uint8_t>(dots);
      setTupletFields(e, tuplet, state);
    }
    if (first >= 0) lastAny_ = lastNote_ = KeptEntryRef{first, false, 0};
    afterEmptySystem_ = false;
    endTupletIfDone(tuplet);
  }

  void rest(const char* area, int32_t at, int32_t length, const uint8_t* r) {
    const RestRecord fields(r);
    const int voice = fields.voice();
    const bool multiBar = fields.multiBar();
    const bool wholeBar = multiBar || isWholeBarRest(r);
    unsigned code = fields.durationCode(), dots = fields.dots();
    uint32_t bars = 0, duration = nominalUnits(code, dots);
    if (multiBar) {
      bars = fields.barCount();
      for (uint32_t k = 1; k < bars; ++k) {
        if (bar_ < kBarlineTypes) barlineTypes_[bar_] = kNormalBarline;
        ++bar_;
      }
    } else if (wholeBar) {
      bars = 1;
    }
    if (wholeBar) {
      code = kWholeValue;
      dots = 0;
      duration = barLength();
    }
    const bool sameTime = fields.sameTime();
    if (voice < kDecodedVoices) {
      if (!wholeBar && !sameTime) equaliseTiming(area, at, length, voice);
      advance(voice, duration, !wholeBar);
    }
    placedSinceBarline_ = true;
    lastRestBars_ = bars;
    if (chosenVoice(voice)) {
      addTunewrightRest(track_, voiceMap_[voice], code, dots, bars, tuplet_[voice], pending_, &lastAny_, r, false);
      afterEmptySystem_ = false;
    }
    if (voice < kDecodedVoices) endTupletIfDone(tuplet_[voice]);
  }

  void group(const uint8_t* r, int32_t n) {
    const GroupRecord g(r);
    switch (g.type()) {
      case kGroupSlur:
      case kGroupTie:
      case kGroupPedal:
      case kGroupOrnament: pending_.insert(pending_.end(), r, r + n); break;
      case kGroupTuplet: {
        const uint32_t extent = uint32_t(g.extent()) * 8;
        const uint32_t notes = g.tupletCount();
        const uint32_t unit = uint32_t(g.tupletUnit()) * 8;
        const int voice = g.voice();
        if (extent == 0 || notes == 0 || voice >= kDecodedVoices) break;
        QLTupletInfo& t = tuplet_[voice];
        t.ratio.SetExplicit(long(notes * extent / (unit * notes)), long(notes));
        t.remaining = unit * notes;
        uint8_t shift = 0;
        if (unit > 8)
          for (shift = 1; (8u << shift) < unit && shift < 8; ++shift) {}
        t.unitCode = shift;
        t.end = position_[voice] + extent;
        t.firstNote = 1;
        break;
      }
      default: break;
    }
  }

  void misc(const uint8_t* r, int32_t n) {
    // Kept records join the new score, written in its layout.
    std::vector<uint8_t> record =
        CurrentScoreVersion < kFirstUnicodeScoreVersion ? widenMisc(r, n) : std::vector<uint8_t>(r, r + n);
    switch (miscRecordType(r)) {
      case kMiscStaffText:
      case kMiscLyric:
      case kMiscRehearsal:
      case kMiscCoda:
      case kMiscSegno:
      case kMiscGuitarChord:
      case kMiscDynamic:
      case kMiscTechnique:
      case kMiscTempo: attachTo(lastAny_, record); break;
      case kMiscEnding: attachTo(lastNote_, record); break;
      case kMiscFingering:
      case kMiscCrescendo:
      case kMiscDiminuendo: pending_.insert(pending_.end(), record.begin(), record.end()); break;
      default: break;  // page texts travel with the old page; stave starts are made anew
    }
  }

  // Records that belong to what came before them.
  void attachTo(const KeptEntryRef& ref, const std::vector<uint8_t>& record) {
    if (TQNotationNoteDuration* e = entryOf(track_, ref))
      appendRecords(*e, record.data(), record.size());
    else
      pending_.insert(pending_.end(), record.begin(), record.end());
  }

  const uint32_t track_;
  const int channel_;
  const uint8_t chosen_;
  int* const barlineTypes_;
  uint8_t voiceMap_[kDecodedVoices];
  uint32_t position_[kDecodedVoices] = {};
  bool active_[kDecodedVoices] = {};
  QLTupletInfo tuplet_[kDecodedVoices];
  uint32_t barEnd_ = 0;
  int bar_ = 0;
  int barsInSystem_ = 0;
  bool placedSinceBarline_ = false;
  bool afterEmptySystem_ = false;
  uint32_t lastRestBars_ = 0;
  int clefType_ = -1, clefOctave_ = -1, key_ = -1;
  int numerator_ = 4, denominatorCode_ = 5;
  bool timeSeen_ = false;
  PendingRecords pending_;
  KeptEntryRef lastAny_, lastNote_;
};

// The old score's system stave, whose page texts the new first page keeps,
// in the record layout of the new score.
std::vector<uint8_t> pageTextRecords() {
  const char* area = manuscriptArea[0];
  const int32_t length = area ? manuscriptPtr[0] : 0;
  if (CurrentScoreVersion >= kFirstUnicodeScoreVersion) return std::vector<uint8_t>(area, area + length);
  std::vector<uint8_t> out;
  for (int32_t at = 0; at < length;) {
    const int32_t n = getnumbytesBounded(area + at, length - at, CurrentScoreVersion);
    if (n == 0) break;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(area + at);
    if (recordKind(r) == kBlockMisc) {
      const std::vector<uint8_t> wide = widenMisc(r, n);
      out.insert(out.end(), wide.begin(), wide.end());
    } else {
      out.insert(out.end(), r, r + n);
    }
    at += n;
  }
  return out;
}

void readOldPage(AbsolutePageData* oldPage) {
  const std::vector<uint8_t> texts = pageTextRecords();
  oldPage->texts = nullptr;
  oldPage->length = 0;
  if (!texts.empty() && (oldPage->texts = static_cast<char*>(std::malloc(texts.size())))) {
    std::memcpy(oldPage->texts, texts.data(), texts.size());
    oldPage->length = static_cast<int32_t>(texts.size());
  }
  oldPage->pageWidth = openScan.pageWidth;
  oldPage->pageHeight = openScan.pageHeight;
  if (openScan.dpi > 0) impixtomm0_2 = 254.0 / openScan.dpi * 0.5;
  StaveBorders borders{};
  if (!Generate_Calls().getStaveBorders(&openScan, &borders)) return;
  oldPage->marginTop = static_cast<int16_t>(borders.top * impixtomm0_2);
  oldPage->marginLeft = static_cast<int16_t>(borders.left * impixtomm0_2);
  oldPage->marginBottom = static_cast<int16_t>(oldPage->pageHeight - borders.bottom * impixtomm0_2);
  oldPage->marginRight = static_cast<int16_t>(oldPage->pageWidth - borders.right * impixtomm0_2);
}

// The song's own tracks kept aside while the rescored staves are laid out
// in a song of their own; they come back as they were.
class TemporarySong {
 public:
  TemporarySong() : saved_(std::make_unique<TunewrightTracks>()) {
    NTLockGuard hold(TQNotesGroupsNoiseMutex);
    std::memcpy(static_cast<void*>(saved_.get()), &tunewrightTracks, sizeof tunewrightTracks);
    std::memcpy(selected_, g_TQSelectedTrack, sizeof selected_);
    current_ = g_TQCurrentTrack;
    nextNoiseGroupId_ = g_TQNextNoiseGroupId;
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    std::memset(g_TQSelectedTrack, 0, sizeof g_TQSelectedTrack);
    g_TQCurrentTrack = 0;
  }
  ~TemporarySong() {
    NTLockGuard hold(TQNotesGroupsNoiseMutex);
    TQRemoveAllTracks({.keepTempFiles = true});
    std::memcpy(static_cast<void*>(&tunewrightTracks), saved_.get(), sizeof tunewrightTracks);
    std::memcpy(g_TQSelectedTrack, selected_, sizeof selected_);
    g_TQCurrentTrack = current_;
    g_TQNextNoiseGroupId = nextNoiseGroupId_;
  }
  TemporarySong(const TemporarySong&) = delete;
  TemporarySong& operator=(const TemporarySong&) = delete;

  // The time signature the song's current track is in.
  const TunewrightTrack& currentTrack() const { return saved_->track[std::min<uint32_t>(current_, kTQMaxTracks - 1)]; }

 private:
  std::unique_ptr<TunewrightTracks> saved_;
  bool selected_[kTQMaxTracks];
  uint32_t current_;
  uint32_t nextNoiseGroupId_;
};

// Rescoring is under way from here to every way out.
class RescoreUnderWay {
 public:
  RescoreUnderWay() { g_Rescoring = true; }
  ~RescoreUnderWay() { g_Rescoring = false; }
};

}  // namespace

unsigned addTunewrightNoteIfNecessary(unsigned track, uint8_t voice, bool forRest) {
  TunewrightTrack& t = tunewrightTracks.track[track];
  int32_t found = -1;
  for (int32_t i = static_cast<int32_t>(t.nNotes) - 1; i >= 0; --i)
    if (t.notes[i].voice == voice) {
      found = i;
      break;
    }
  const bool fresh = found < 0 || t.notes[found].notation.noteCount != 0 ||
                     (forRest && t.notes[found].notation.restCount >= kRestsBeforeANote);
  if (fresh) {
    if (!TQAddNote(track)) return kNoTrackNote;  // the user has been told
    found = static_cast<int32_t>(t.nNotes) - 1;  // a zeroed note: no notation, no rests, no records
  }
  NotesFound& n = t.notes[found];
  n.stave = 0;
  n.voice = voice;
  return static_cast<unsigned>(found);
}

void addTunewrightRest(unsigned track, uint8_t voice, unsigned valueCode, unsigned dots, unsigned lengthMultiple,
                       QLTupletInfo& tuplet, PendingRecords& pending, KeptEntryRef* last, const uint8_t* restRecord,
                       bool flag) {
  const unsigned index = addTunewrightNoteIfNecessary(track, voice, true);
  if (index == kNoTrackNote) return;
  NotesFound& note = tunewrightTracks.track[track].notes[index];
  note.chordBaseNote = -1.0f;
  note.notation.noteCount = 0;
  const int slot = std::max(0, note.notation.restCount);
  TQNotationNoteDuration& e = note.notation.rests[slot];
  movePending(e, pending);
  if (restRecord) appendRecords(e, restRecord, 2);
  if (last) *last = KeptEntryRef{static_cast<int32_t>(index), true, slot};
  e.valueCode = static_cast<uint8_t>(valueCode);
  e.dots = static_cast<uint8_t>(dots);
  e.beamOrBars = static_cast<int32_t>(lengthMultiple);
  setTupletFields(e, tuplet, nextTupletState(tuplet));
  endTupletIfDone(tuplet);
  e.stemDirection = flag ? 1 : 0;
  note.notation.restCount = slot + 1;
}

void QLFormatDecode(RescoreStaves* staves, unsigned count, int* barlineTypes, AbsolutePageData* oldPage) {
  DisplayPageInScore(1, false, true);
  readOldPage(oldPage);
  int decoded = 0;
  for (unsigned i = 0; i < count && decoded < kMaxRescoredStaves; ++i) {
    if (!staves[i].chosenVoices) continue;
    ++decoded;
    const uint32_t track = tunewrightTracks.nTracks;
    TQAddTrack(track, {.keepFiles = true});
    if (tunewrightTracks.nTracks != track + 1) break;
    const int channel = staves[i].staveNumber;
    if (channel <= 0 || channel >= kUsedChannels || !manuscriptArea[channel] || manuscriptPtr[channel] == 0) continue;
    StaveDecoder(track, channel, staves[i].chosenVoices, barlineTypes).decode();
  }
}

bool extractParts(RescoreStaves* staves, unsigned count, ReScorePageSize* pageSize, bool portrait) {
  // The song's tracks are set aside below: nothing may add to them then.
  if (!songIsIdle()) return false;
  RescoreUnderWay rescoring;
  Generate_Calls().clearAutoPageMarginsCurrentScore();
  RSStaveTypes types{};
  int chosen = 0;
  for (unsigned i = 0; i < count && chosen < kMaxRescoredStaves; ++i) {
    if (!staves[i].chosenVoices) continue;
    const int s = std::clamp<int>(staves[i].staveNumber, 0, kPageTableColumns - 1);
    types.staveLines[chosen] = StaveNumLines[s];
    types.tabStave[chosen] = TabStave[s] != 0;
    types.smallStave[chosen] = SmallStave[s];
    Uni_strncpy(types.instrumentName[chosen], StaveInstrument[s], kLayoutNameUnits);
    ++chosen;
  }
  if (chosen == 0) return false;

  Hourglass_On();
  Generate_Calls().updateUndoBuffer();
  makeBackup(true, false);
  std::vector<int> barlineTypes(kBarlineTypes, 0);
  AbsolutePageData oldPage{};
  bool made = false;
  {
    TemporarySong song;
    QLFormatDecode(staves, count, barlineTypes.data(), &oldPage);
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
      tunewrightTracks.track[t].timeSigNumerator = song.currentTrack().timeSigNumerator;
      tunewrightTracks.track[t].timeSigDenominator = song.currentTrack().timeSigDenominator;
    }
    Hourglass_Off();
    made = makeQuillora(false, pageSize, portrait, &types, barlineTypes.data(), &oldPage);
    // Stems of staves that lost a voice are set again, on the staves of the
    // new score that the entries became.
    int stave = 0;
    for (unsigned i = 0; made && i < count && stave < chosen; ++i) {
      if (!staves[i].chosenVoices) continue;
      ++stave;
      if (TabStave[stave] == 0 && staves[i].chosenVoices != staves[i].presentVoices)
        updateNoteTailDirectionsInStave(stave, false);
    }
  }
  std::free(oldPage.texts);
  Window_ForceWholeRedraw(rhythmerrorWin);
  return made;
}
