// The walk of one stave for the score MIDI writer (see midi_events.h).
//
// A stave's records are read from its range start. Clef, key and time
// records keep the running state (a key signature becomes an event at the
// start of its bar, the time signatures the conductor track's map); a note
// or rest record opens a time slice (the records of other voices at the
// same moment are read with it) whose chords become chord starts and ends
// of the bar being collected. A group record (tuplet, slur, tie) stands
// just before the first note it covers, and so acts on the slice after it.
// The barline family closes bars, writes them (writeMIDIBar) and, when
// repeats are unrolled, moves the reading position to where the
// performance goes on.
#include "FileExporting/midi_events.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "FileExporting/channel_walk.h"
#include "FileExporting/empty_staves.h"
#include "FileExporting/key_accidentals.h"
#include "FileExporting/midi_file_values.h"
#include "FileExporting/midi_writer.h"
#include "FileExporting/recorded_lengths.h"
#include "runtime/text.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"

namespace {

constexpr int kVoices = 4;
constexpr int kStavePositions = 32;

constexpr int kMaxRepeatObjects = 256;
constexpr int kMaxRepeatLevels = 8;
constexpr int kMaxEndings = 9;
constexpr int kMaxRangePasses = 1024;  // times a stave's range may be read in one walk

constexpr long kMicrosecondsPerMinute = 60000000;
constexpr int kMaxTempoEntries = 1024;
constexpr long kFermataTempo = 3750000;  // microseconds a quarter: 16 quarters a minute
constexpr int kFermataLead = 32;         // ticks before the held note's end
constexpr int kMaxNoteGap = 50;          // ticks cut from an unmarked note at most
constexpr int kTicksPer128th = kTicksPerQuarter / 32;  // records count in 128th notes

// Barline types and marks of the records.
constexpr int kStartRepeat = 2, kEndRepeat = 3, kEndAndStartRepeat = 4, kCodaBarline = 9;
constexpr int kRepeatCoda = kMiscCoda, kRepeatInstruction = kMiscSegno, kRepeatEnding = kMiscEnding;

// The state a reading position carries: clef, key, time signature, tempo.
struct StaveState {
  int clef = 1, octave = 0;
  bool sharps = false;
  int keyCount = 0;
  int numerator = 4, denominatorCode = 5;
  long tempo = MIDITempo;
};

StaveState startingState(const WalkSettings& settings, int stave) {
  StaveState state;
  state.clef = settings.clefs[stave];
  state.octave = settings.octaveMarks[stave];
  state.sharps = settings.keyIsSharps[stave];
  state.keyCount = settings.keyCounts[stave];
  state.numerator = settings.numerator;
  state.denominatorCode = settings.denominatorCode;
  state.tempo = settings.tempo;
  return state;
}

// A clef, key or time record of len bytes into the state; false when the
// record is not one, or is flagged to be ignored.
bool applySignature(StaveState& state, const char* r, int32_t len) {
  switch (recordKind(r)) {
    case kBlockClef:
      if (len < 2) return false;
      state.clef = clefRecordType(r);
      state.octave = clefRecordOctaveMark(r);
      return true;
    case kBlockKeySig:
      if (keyRecordHidden(r)) return false;
      state.sharps = keyRecordSharps(r);
      state.keyCount = keyRecordCount(r);
      return true;
    case kBlockTimeSig:
      if (len < 2 || timeRecordHidden(r)) return false;
      state.numerator = std::max(1, timeRecordNumerator(r));
      state.denominatorCode = timeRecordDenominatorCode(r);
      return true;
    default: return false;
  }
}

// A resumable reading position of a stave.
struct RepeatPosition {
  int32_t offset = -1;
  int page = 1, system = 0, bar = 0;
  StaveState state;
};

struct RepeatObject {
  int type = 0;
  std::u16string text;  // lower-cased
  int bars = -1;        // an ending's length in bars
  int bar = 0, system = 0, page = 1;
  StaveState state;
  RepeatPosition resume[kChannelSlots];
  int uses = 0;
};

struct RepeatLevel {
  int active = 1;
  RepeatPosition start;
  RepeatPosition endingStart[kMaxEndings], endingEnd[kMaxEndings];
  int endingLength[kMaxEndings];
  int barCount = -1;
  int ending = 0;
  bool inEnding = false, codaPending = false, codaArmed = false, fineArmed = false;
  RepeatLevel() { std::fill(std::begin(endingLength), std::end(endingLength), -1); }
};

// The repeat marks of the score, gathered before the tracks are written.
std::vector<RepeatObject> g_repeatObjects;

int repeatObjectHere(int bar, int system, int page) {
  for (size_t i = 0; i < g_repeatObjects.size(); ++i) {
    const RepeatObject& o = g_repeatObjects[i];
    if (o.bar == bar && o.system == system && o.page == page) return static_cast<int>(i);
  }
  return -1;
}

bool contains(const std::u16string& text, const char* word) {
  return text.find(std::u16string(word, word + std::strlen(word))) != std::u16string::npos;
}

// The numbers written in a text, at most 8.
std::vector<int> integersInString(const std::u16string& text) {
  std::vector<int> numbers;
  for (size_t i = 0; i < text.size() && numbers.size() < 8;) {
    if (text[i] < u'0' || text[i] > u'9') {
      ++i;
      continue;
    }
    int n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) n = std::min(n * 10 + (text[i] - u'0'), 100000);
    numbers.push_back(n);
  }
  return numbers;
}

// Ticks of a note value code and its dots.
int noteTicks(int code, int dots) {
  const int base = kTicksPer128th << code;
  int ticks = base;
  for (int i = 1; i <= dots; ++i) ticks += base >> i;
  return ticks;
}

// The sounding pitch of the white key at stave position p under clef type
// k: position 0 lies 14 - 2k diatonic steps above B0.
int naturalPitch(int position, int clef) {
  static constexpr int kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};  // C D E F G A B
  const int steps = 6 + position + 14 - 2 * clef;                // diatonic steps above C0
  return 12 * (steps / 7 + 1) + kWhiteKeys[steps % 7];
}

int octaveShift(int mark) {
  switch (mark) {
    case 1: return -12;
    case 2: return 12;
    case 3: return -24;
    case 4: return 24;
    default: return 0;
  }
}

int accidentalShift(int code) {
  switch (code) {
    case 2:
    case 6: return 1;
    case 3:
    case 7: return -1;
    case 4: return 2;
    case 5: return -2;
    default: return 0;
  }
}

// The pitch of a tablature head: its string's open pitch (the document's
// tunings, which count two octaves below MIDI) plus the fret.
int tablaturePitch(int stave, uint8_t head) {
  constexpr int kOpenStringToMIDI = 24;
  const int string = noteheadString(head), fret = noteheadFret(head);
  if (StaveNumLines[stave] == 4) return pbTabBass_OpenStringPitch[std::min(string, 3)] + kOpenStringToMIDI + fret;
  return pbTabGuitar_OpenStringPitch[std::min(string, 5)] + kOpenStringToMIDI + fret;
}

// The ticks cut from the end of a note of length ticks.
int calcNotePause(int length, int mark, int articulation, bool shorten, bool slurred) {
  int gap = -1;
  if (mark == kMarkStaccato) gap = length - length / 2;
  if (mark == kMarkStaccatissimo) gap = length - static_cast<int>(length / 3.6);
  if (articulation & (1 << 3)) gap = length - static_cast<int>(length / 1.23);
  if (gap >= 0) return gap;
  if (!shorten) return 0;
  return std::min(slurred ? length / 128 : length / 10, kMaxNoteGap);
}

int accentOf(int flags) {
  static constexpr int kAccents[7] = {25, 44, 6, 0, 12, -6, 6};
  int accent = 0;
  for (int i = 0; i < 7; ++i)
    if (flags & (1 << i)) accent += kAccents[i];
  return accent;
}

// One voice's part of a time slice.
struct VoiceSlice {
  bool hasChord = false, hasRest = false, arrhythmic = true;
  int D = 0, R = 0;
  int mark = 0, articulation = 0;
  int32_t noteOffset = -1;  // the voice's first note record of the slice
  MusicChord chord;
};

// The ticks a recorded length of seconds lasts at the score's tempo; 0 for
// none.
int recordedTicks(float seconds) {
  if (!(seconds > 0.0f)) return 0;
  const double ticks = double(seconds) * double(MIDITempo) / 60.0 * kTicksPerQuarter;
  return ticks >= 1.0 ? static_cast<int>(std::min(ticks + 0.5, 1e9)) : 0;
}

struct Tuplet {
  int real = 0, notated = 0, start = 0, soFar = 0;
};

// The walk of one stave for one track (or, collecting nothing, for the
// conductor track's time signatures).
enum class WalkMode {
  kTrack,      // a stave's track
  kConductor,  // stave 1's time signatures, between the tempo map's entries
  kTempoMap,   // a stave's tempo texts, collected
};

class StaveWalk {
 public:
  StaveWalk(MidiBytes& out, const TrackSetup& track, const WalkSettings& settings, WalkMode mode,
            std::vector<TempoText>* tempos = nullptr, std::vector<TimeSignatureChange>* signatures = nullptr)
      : out_(out), track_(track), settings_(settings), mode_(mode), tempos_(tempos), signatures_(signatures) {
    list_.commands.reserve(kMaxBarCommands);
    list_.chords.reserve(kMaxBarChords);
    const int s = track.stave;
    state_ = startingState(settings, s);
    text_.baseVelocity = settings.velocities[s] > 0 ? settings.velocities[s] : kDefaultBaseVelocity;
    text_.percentage = settings.percentages[s] > 0 ? settings.percentages[s] : kDefaultDurationPercentage;
    text_.channel = track.channel;
    text_.stave = s;
    text_.transposition = track.transposition;
    page_ = settings.startPage;
    applyState();
  }

  const char* area() const { return manuscriptArea[track_.stave]; }
  void applyState() {
    barLength_ = channel_walk::barTicks(state_.numerator, state_.denominatorCode);
    resetAccidentals();
  }
  void resetAccidentals() {
    UpdateAccidentals(accidentals_.data(), state_.sharps, state_.keyCount, std::clamp(state_.clef, 0, 7));
    accidentals_[0] = 0;
  }
  bool collecting() const { return mode_ == WalkMode::kTrack; }

  void run();

 private:
  void insertCommand(const MusicCommand& c, bool first) {
    if (first)
      list_.insertIntoBarFirst(c);
    else
      list_.insertIntoBar(c);
  }
  void applyText(int32_t off, int32_t end);
  void processMIDITimeBlock(const char* r);
  bool groupJoinsSlice(int32_t off, int32_t end) const;
  void keySignatureHere();
  void timeSignatureHere();
  void endHeldChords();
  void writeMIDIBar();
  void closeBar();
  int readSlice(int32_t off, int32_t end);
  void playSlice(std::array<VoiceSlice, kVoices>& slices);
  void playChord(int v, VoiceSlice& s);
  void equaliseBeatc(const std::array<VoiceSlice, kVoices>& slices);
  int32_t barlineFamily(int32_t off, int32_t end);
  int32_t repeatsAt(int32_t off, uint8_t byte, bool closed);
  bool processRepeatObject(int32_t* off, bool move);
  void jumpTo(const RepeatPosition& p, int32_t* off);
  RepeatPosition here(int32_t offset) const {
    RepeatPosition p;
    p.offset = offset;
    p.page = page_;
    p.system = system_;
    p.bar = bar_;
    p.state = state_;
    return p;
  }
  uint32_t addChord(const MusicChord& c) {
    list_.chords.push_back(c);
    return static_cast<uint32_t>(list_.chords.size() - 1);
  }

  MidiBytes& out_;
  const TrackSetup& track_;
  const WalkSettings& settings_;
  WalkMode mode_;
  std::vector<TempoText>* tempos_;
  std::vector<TimeSignatureChange>* signatures_;  // conductor: the changes of stave 1
  static constexpr int kNoKeyWritten = 100;
  int writtenKey_ = kNoKeyWritten;  // the key signature the track last gave: sharps, or flats negative

  StaveState state_;
  int barLength_ = 1024;
  int carry_ = 0, extra_ = 0;
  int page_ = 1, system_ = 0, bar_ = 0;
  bool closedInSystem_ = false, musicSinceMark_ = false;
  MidiTextState text_;
  int32_t barStart_ = 0;       // ticks from the range start to the bar being collected
  int32_t lastChordTick_ = 0;  // the latest chord start of the bar, where texts apply
  bool hadChord_ = false;      // texts before the track's first chord are not applied
  std::array<int16_t, kStavePositions> accidentals_{};
  std::array<int, kVoices> T_{}, G_{}, slurLeft_{};
  std::array<bool, kVoices> slurStart_{}, tie_{}, playedBefore_{};
  std::array<Tuplet, kVoices> tuplet_{};
  std::array<MusicChord, kVoices> held_{};
  std::array<bool, kVoices> holding_{};
  std::array<int, kVoices> heldIndex_{};      // the held chord's index in the bar
  std::array<bool, kVoices> heldSounding_{};  // its note-on is written
  MidiBar list_;
  std::vector<RepeatLevel> levels_;
  double seconds_ = 0;
};

// Writes the bar's commands of the track's voices: those before the bar's
// end at their ticks, note-offs and tempo or program changes beyond it at
// the bar's end; chords starting beyond it are not played.
void StaveWalk::writeMIDIBar() {
  const uint8_t n = static_cast<uint8_t>(track_.channel);
  int last = 0;
  auto delta = [&](int tick) {
    out_.varLen(static_cast<uint32_t>(std::max(0, tick - last + carry_)));
    carry_ = 0;
    last = std::max(last, tick);
  };
  for (const MusicCommand& c : list_.commands) {
    if (!(c.voices & track_.voiceMask)) continue;
    const bool inBar = c.tick < barLength_;
    switch (c.kind) {
      case kChordStart: {
        MusicChord& chord = list_.chords[size_t(c.value)];
        if (!inBar) {
          chord.ended = true;
          break;
        }
        for (int v = 0; v < kVoices; ++v)
          if (holding_[v] && heldIndex_[v] == c.value) heldSounding_[v] = true;
        for (int i = 0; i < chord.count; ++i) {
          delta(i == 0 ? c.tick : last);
          out_.u8(0x90 | n);
          out_.u8(chord.pitch[i] & 0x7F);
          out_.u8(inVolumeLimits(chord.velocity + chord.accent));
        }
        break;
      }
      case kChordEnd: {
        const MusicChord& chord = list_.chords[size_t(c.value)];
        if (chord.ended) break;
        for (int i = 0; i < chord.count; ++i) {
          delta(i == 0 ? std::min(c.tick, barLength_) : last);
          out_.u8(0x90 | n);
          out_.u8(chord.pitch[i] & 0x7F);
          out_.u8(0);
        }
        break;
      }
      case kTempoCommand:
        delta(std::min(c.tick, barLength_));
        out_.tempo(c.value);
        break;
      case kProgramCommand:
        delta(std::min(c.tick, barLength_));
        out_.u8(0xC0 | n);
        out_.u8(c.value & 0x7F);
        break;
      case kKeyCommand:
        delta(std::min(c.tick, barLength_));
        out_.keySignature(c.value >= 0, c.value >= 0 ? c.value : -c.value);
        break;
      case kTextCommand: {
        if (!inBar || c.value < 0 || size_t(c.value) >= list_.texts.size()) break;
        const MusicString& text = list_.texts[size_t(c.value)];
        delta(c.tick);
        out_.metaText(text.kind == kTextLyric ? 0x05 : 0x06, text.text);
        break;
      }
      default: break;
    }
  }
  if (barLength_ - last > 0) carry_ += barLength_ - last;
  barStart_ += barLength_ + extra_;
  carry_ += extra_;
  extra_ = 0;
  lastChordTick_ = 0;
  list_.clear();
}

// A chord tied into a note that never came (the walk ended first) would
// sound for ever: its note-offs follow the last bar written.
void StaveWalk::endHeldChords() {
  if (!collecting()) return;
  const uint8_t n = static_cast<uint8_t>(track_.channel);
  for (int v = 0; v < kVoices; ++v) {
    if (!holding_[v] || held_[v].ended || !heldSounding_[v]) continue;
    for (int i = 0; i < held_[v].count; ++i) {
      out_.varLen(static_cast<uint32_t>(std::max(0, carry_)));
      carry_ = 0;
      out_.u8(0x90 | n);
      out_.u8(held_[v].pitch[i] & 0x7F);
      out_.u8(0);
    }
    held_[v].ended = true;
  }
}

void StaveWalk::closeBar() {
  if (track_.timeline && playedBars.size() < size_t(kMaxPlayedBars)) {
    const long tempo = std::max(1L, tempoAtTick(settings_, barStart_));
    seconds_ += double(barLength_ + extra_) / kTicksPerQuarter * 60.0 / double(tempo);
    playedBars.push_back({seconds_, bar_, system_, page_});
  }
  writeMIDIBar();
  closedInSystem_ = true;
}

// Voices that play in this slice start together: at the latest counter of
// those that played in the slice before, or else the latest of all.
void StaveWalk::equaliseBeatc(const std::array<VoiceSlice, kVoices>& slices) {
  if (std::all_of(T_.begin(), T_.end(), [](int t) { return t == 0; })) playedBefore_.fill(false);
  const bool tuplets = std::any_of(tuplet_.begin(), tuplet_.end(), [](const Tuplet& t) { return t.notated > 0; });
  const bool mainMusic = std::any_of(slices.begin(), slices.end(),
                                     [](const VoiceSlice& s) { return (s.hasChord && !s.arrhythmic) || s.hasRest; });
  if (!tuplets && mainMusic) {
    int latest = 0;
    for (int v = 0; v < kVoices; ++v)
      if (slices[v].hasChord && playedBefore_[v]) latest = std::max(latest, T_[v]);
    if (latest == 0) latest = *std::max_element(T_.begin(), T_.end());
    for (int v = 0; v < kVoices; ++v)
      if (slices[v].hasChord) T_[v] = latest;
  }
  std::array<bool, kVoices> played{};
  for (int v = 0; v < kVoices; ++v) played[v] = slices[v].hasChord || slices[v].hasRest;
  for (int v = 0; v < kVoices; ++v) {
    if (played[v]) continue;
    for (int u = 0; u < kVoices; ++u)
      if (slices[u].hasChord || slices[u].hasRest) played[v] = played[v] || T_[v] > T_[u];
  }
  playedBefore_ = played;
}

// A tuplet's scaled length of a value of ticks at the voice's counter.
int scaledByTuplet(Tuplet& t, int ticks, int counter) {
  if (t.notated <= 0) return ticks;
  t.soFar += ticks;
  if (t.soFar > t.notated) {
    t.notated = 0;
    return ticks;
  }
  const int64_t scaled = (int64_t(2) * t.soFar * t.real + t.notated) / (int64_t(2) * t.notated);
  return t.start + static_cast<int>(scaled) - counter;
}

void StaveWalk::playChord(int v, VoiceSlice& s) {
  const bool main = !s.arrhythmic;
  int D = s.D;
  const int G = G_[v];
  if (main) T_[v] += G;
  bool slurred = false;
  if (slurLeft_[v] > 0) {
    slurred = true;
    if (!slurStart_[v]) slurLeft_[v] -= D;
  }
  slurStart_[v] = false;
  if (main) D = scaledByTuplet(tuplet_[v], D, T_[v]);

  MusicChord& chord = s.chord;
  int& velocity = text_.baseVelocity;
  int& step = text_.velocityStep;
  int& target = text_.velocityTarget;
  if (main && step != 0) {
    velocity += step;
    if ((step > 0 && velocity >= target) || (step < 0 && velocity <= target)) {
      velocity = target;
      step = target = 0;
    }
  }
  chord.velocity = text_.baseVelocity;
  chord.accent = accentOf(s.articulation);

  const uint8_t voice = static_cast<uint8_t>(1u << v);
  bool continues = false;
  if (holding_[v] && !held_[v].ended) {
    const MusicChord& h = held_[v];
    continues = h.count == chord.count && std::equal(h.position, h.position + h.count, chord.position);
    if (!continues) {
      const uint32_t index = addChord(h);
      insertCommand({kChordEnd, int32_t(index), T_[v] + D - G - 1, 0, voice}, true);
    }
  }
  held_[v].ended = true;
  const uint32_t index = addChord(chord);
  const int startTick = main ? T_[v] : T_[v] + G;
  if (!continues) {
    lastChordTick_ = startTick;
    hadChord_ = true;
    insertCommand({kChordStart, int32_t(index), lastChordTick_, 0, voice}, false);
  }
  if (main) T_[v] += D - G;
  if (!tie_[v]) {
    // A length recorded for the note where it is drawn is how long it was
    // played: it stands for the notated length, gap and all.
    const int recorded = continues || s.noteOffset < 0
                             ? 0
                             : recordedTicks(MIDIWriter_RecordedLengths().recordedSeconds(track_.stave, s.noteOffset));
    int L = main ? D - G : D;
    int end = startTick + recorded;
    if (recorded > 0) {
      L = recorded;
    } else {
      const int gap = calcNotePause(L, s.mark, s.articulation, settings_.shorten, slurred);
      end = (main ? T_[v] : T_[v] + G + D) - gap;
      if (settings_.shorten) end -= L - L * text_.percentage / 100;
    }
    insertCommand({kChordEnd, int32_t(index), end, L, voice}, true);
    if (s.mark == kMarkFermata) {
      insertCommand({kTempoCommand, int32_t(kFermataTempo), end - kFermataLead, 0, voice}, false);
      const long tempo = std::max(1L, tempoAtTick(settings_, barStart_));
      insertCommand({kTempoCommand, int32_t(kMicrosecondsPerMinute / tempo), end, 0, voice}, false);
    }
  } else {
    held_[v] = chord;
    held_[v].ended = false;
    holding_[v] = true;
    heldIndex_[v] = static_cast<int>(index);
    heldSounding_[v] = false;
    tie_[v] = false;
  }
  if (main)
    G_[v] = 0;
  else
    G_[v] += D;
}

void StaveWalk::playSlice(std::array<VoiceSlice, kVoices>& slices) {
  equaliseBeatc(slices);
  for (int v = 0; v < kVoices; ++v) {
    VoiceSlice& s = slices[v];
    if (s.hasRest && (!s.hasChord || s.R > s.D)) {
      const int R = scaledByTuplet(tuplet_[v], s.R, T_[v]);
      if (slurLeft_[v] > 0) slurLeft_[v] -= R;
      T_[v] += R;
    } else if (s.hasChord) {
      playChord(v, s);
    }
  }
}

// Reads the time slice that starts at the note or rest record at off and
// plays it; returns the offset after it.
int StaveWalk::readSlice(int32_t off, int32_t end) {
  std::array<VoiceSlice, kVoices> slices{};
  const char* a = area();
  bool first = true;
  std::vector<int32_t> texts;  // the slice's text records, applied once its chords stand
  while (off < end) {
    const char* r = a + off;
    const int32_t len = getnumbytesBounded(r, end - off, CurrentScoreVersion);
    if (len <= 0) break;
    const int kind = recordKind(r);
    if (kind == kBlockNote && len >= 5) {
      const NoteRecord note(r);
      if (!first && !note.sameTime()) break;
      const int code = note.durationCode(), dots = note.dots();
      const int v = note.voice();
      const bool arrhythmic = note.grace();
      if (code <= 8) {
        VoiceSlice& s = slices[v];
        if (s.noteOffset < 0) s.noteOffset = off;
        int D = noteTicks(code, dots);
        if (arrhythmic) D /= 2;
        s.D = std::max(s.D, D);
        s.hasChord = true;
        s.arrhythmic = s.arrhythmic && arrhythmic;
        const int mark = note.mark();
        if (mark == kMarkFermata || mark == kMarkStaccato || mark == kMarkStaccatissimo) s.mark = mark;
        s.articulation |= note.articulations();
        const int heads = std::min<int>(note.headCount(), len - kNoteHeaderBytes);
        const int onStave = note.crossStave();
        for (int h = 0; h < heads && s.chord.count < kMaxChordNotes; ++h) {
          const uint8_t head = note.head(h);
          const int p = noteheadStep(head);
          int pitch;
          if (track_.percussion) {
            pitch = track_.map[p];
          } else if (TabStave[track_.stave]) {
            pitch = tablaturePitch(track_.stave, head) + text_.transposition;
          } else {
            const int clef = std::clamp(state_.clef, 0, 7);
            int shift = accidentals_[size_t(p)];
            if (onStave == 1 || onStave == 2) {
              // A note written on the neighbouring stave takes that
              // stave's key.
              const int other = std::clamp(track_.stave + (onStave == 1 ? -1 : 1), 1, kUsedChannels - 1);
              std::array<int16_t, kStavePositions> key{};
              UpdateAccidentals(key.data(), settings_.keyIsSharps[other], settings_.keyCounts[other],
                                std::clamp(settings_.clefs[other], 0, 7));
              shift = key[size_t(p)];
            }
            if (noteheadAccidental(head)) {
              shift = accidentalShift(noteheadAccidental(head));
              if (onStave != 1 && onStave != 2) accidentals_[size_t(p)] = int16_t(shift);
            }
            pitch = naturalPitch(p, clef) + octaveShift(state_.octave) + shift + text_.transposition;
          }
          s.chord.pitch[s.chord.count] = std::clamp(pitch, 0, 127);
          s.chord.position[s.chord.count] = p;
          ++s.chord.count;
        }
      }
      musicSinceMark_ = true;
    } else if (kind == kBlockRest) {
      const RestRecord rest(r);
      const bool multiBar = rest.multiBar();
      if (!first && !rest.sameTime()) break;
      const int v = rest.voice();
      VoiceSlice& s = slices[v];
      s.hasRest = true;
      if (multiBar) {
        const int bars = rest.barCount();
        s.R = std::max(s.R, barLength_);
        if (bars > 1 && !(settings_.forPlayback && g_PlaybackIgnoreRepeats)) extra_ += (bars - 1) * barLength_;
      } else {
        s.R = std::max(s.R, noteTicks(rest.durationCode(), rest.dots()));
      }
      musicSinceMark_ = true;
    } else if (kind == kBlockGroup) {
      // A group stands before the first note it covers: one that covers
      // the next slice is left for it.
      if (!groupJoinsSlice(off, end)) break;
      if (len >= kGroupRecordLength) processMIDITimeBlock(r);
    } else if (kind == kBlockMisc) {
      texts.push_back(off);
    } else {
      break;
    }
    first = false;
    off += len;
  }
  if (collecting()) {
    const bool room = list_.commands.size() < kNoteCommandLimit && list_.chords.size() < kNoteChordLimit;
    if (!room)
      for (VoiceSlice& s : slices) s.hasChord = false;
    playSlice(slices);
  } else {
    for (VoiceSlice& s : slices) s.hasChord = false;
    playSlice(slices);
  }
  for (int32_t t : texts) applyText(t, end);
  return off;
}

// Whether the group record at off qualifies a note or rest of the slice
// being read: the first note or rest after it (past further groups and
// texts) sounds with the slice.
bool StaveWalk::groupJoinsSlice(int32_t off, int32_t end) const {
  const char* a = area();
  while (off < end) {
    const char* r = a + off;
    const int32_t len = getnumbytesBounded(r, end - off, CurrentScoreVersion);
    if (len <= 0) return false;
    switch (recordKind(r)) {
      case kBlockGroup:
      case kBlockMisc: off += len; continue;
      case kBlockNote: return len >= 2 && NoteRecord(r).sameTime();
      case kBlockRest: return RestRecord(r).sameTime();
      default: return false;
    }
  }
  return false;
}

// A group record: a tuplet starts at its voice's counter, a slur runs from
// the next chord of its voice, a tie holds that chord on into the one
// after it.
void StaveWalk::processMIDITimeBlock(const char* r) {
  const GroupRecord group(r);
  const int type = group.type(), v = group.voice();
  const int L = group.extent() * kTicksPer128th;
  if (type == kGroupTuplet) {
    tuplet_[v] = {L, group.tupletCount() * group.tupletUnit() * kTicksPer128th, T_[v], 0};
    if (tuplet_[v].real <= 0) tuplet_[v].notated = 0;
  } else if (type == kGroupSlur) {
    slurLeft_[v] = L;
    slurStart_[v] = true;
  } else if (type == kGroupTie) {
    tie_[v] = true;
  }
}

// A key signature on a track stands where the bar has got to, once: one
// that repeats the key in force (at a system's start) is not written
// again, and of two at one tick (the key in force where the range starts,
// then the stave's own first key) the later one is the key there.
void StaveWalk::keySignatureHere() {
  const int key = state_.sharps ? state_.keyCount : -state_.keyCount;
  if (!collecting() || key == writtenKey_) return;
  writtenKey_ = key;
  const int tick = *std::max_element(T_.begin(), T_.end());
  for (MusicCommand& c : list_.commands)
    if (c.kind == kKeyCommand && c.tick == tick) {
      c.value = key;
      return;
    }
  insertCommand({kKeyCommand, key, tick, 0, kAllVoices}, true);
}

// The conductor's time signature at the start of the bar being read; of
// several at one bar start the last is the bar's.
void StaveWalk::timeSignatureHere() {
  if (mode_ != WalkMode::kConductor || !signatures_) return;
  const TimeSignatureChange change{barStart_, state_.numerator, state_.denominatorCode};
  if (!signatures_->empty() && signatures_->back().tick == barStart_)
    signatures_->back() = change;
  else
    signatures_->push_back(change);
}

// A text record at off: a tempo text joins the tempo map; on a track, the
// other texts act at the latest chord start.
void StaveWalk::applyText(int32_t off, int32_t end) {
  const char* r = area() + off;
  if (mode_ == WalkMode::kTempoMap) {
    if (miscRecordType(r) != kMiscTempo || !tempos_ || tempos_->size() >= size_t(kMaxTempoEntries)) return;
    char16_t text[kPlaybackTextUnits];
    TempoText e{0, barStart_, false};
    if (!getTextRelative(r, end - off, text, kPlaybackTextUnits) || !tempoOfText(text, &e.value, &e.relative)) return;
    for (const TempoText& known : *tempos_)
      if (known.value == e.value && known.tick == e.tick && known.relative == e.relative) return;
    tempos_->push_back(e);
    return;
  }
  if (collecting() && hadChord_) processMIDIMiscBlock(r, end - off, lastChordTick_, list_, text_);
}

// A record of the barline family at off: closes the bar or not, keeps the
// counters and, with repeats unrolled, finds where reading goes on.
int32_t StaveWalk::barlineFamily(int32_t off, int32_t end) {
  const char* a = area();
  const uint8_t b = uint8_t(a[off]);
  int32_t next = off + 1;
  if (b == kEndOfScore) return next;
  const bool barline = b < kEndOfSegment || b >= kFirstInvalidBarline;
  const uint8_t after = next < end ? uint8_t(a[next]) : 0;
  const uint8_t afterThat = next + 1 < end ? uint8_t(a[next + 1]) : 0;
  bool closes = false;
  bool resets = true;
  if (barline) {
    const int type = b < kEndOfSegment ? barlineRecordType(&b) : 0;
    closes = type != kCodaBarline && !(type == kStartRepeat && !closedInSystem_ && !musicSinceMark_);
  } else if (b == kEndOfSegment) {
    closes = musicSinceMark_ && next < end && after == kEndOfPage;
    resets = closes;
  } else {
    resets = false;  // end of page
  }
  if (closes) closeBar();
  if (resets) {
    T_.fill(0);
    resetAccidentals();
  }
  musicSinceMark_ = false;
  if (barline) {
    ++bar_;
  } else if (b == kEndOfSegment) {
    ++system_;
    bar_ = 0;
    closedInSystem_ = false;
    const bool emptySystem =
        (next < end && after == kEndOfSegment) || (next + 1 < end && after == kEndOfPage && afterThat == kEndOfSegment);
    if (emptySystem) {
      // The system is timed by the bars another stave has there, and takes
      // that stave's time signature.
      const int32_t ticks = getEmptyStaveTiming(track_.stave, next, true, &state_.numerator, &state_.denominatorCode);
      barLength_ = channel_walk::barTicks(state_.numerator, state_.denominatorCode);
      const bool barOpen = !list_.commands.empty() || std::any_of(T_.begin(), T_.end(), [](int t) { return t != 0; });
      if (barOpen) {
        extra_ += ticks;  // after the bar that goes on into the next system
      } else {
        // No bar is open: the system's time passes before the next bar.
        carry_ += ticks;
        barStart_ += ticks;
        if (track_.timeline)
          seconds_ += double(ticks) / kTicksPerQuarter * 60.0 / double(std::max(1L, tempoAtTick(settings_, barStart_)));
      }
    }
  } else if (b == kEndOfPage) {
    ++page_;
    system_ = 0;
    bar_ = 0;
    closedInSystem_ = false;
  }
  if (!settings_.unrollRepeats) return next;
  return repeatsAt(next, b, closes && barline);
}

void StaveWalk::jumpTo(const RepeatPosition& p, int32_t* off) {
  *off = p.offset;
  page_ = p.page;
  system_ = p.system;
  bar_ = p.bar;
  state_ = p.state;
  applyState();
  T_.fill(0);
  closedInSystem_ = bar_ > 0;
  musicSinceMark_ = false;
}

// Applies the repeat mark of the bar now beginning. Moves *off (when move
// is set) and answers whether it did; *off becomes -1 when the walk ends.
bool StaveWalk::processRepeatObject(int32_t* off, bool move) {
  const int index = repeatObjectHere(bar_, system_, page_);
  if (index < 0 || levels_.empty()) return false;
  RepeatObject& o = g_repeatObjects[size_t(index)];
  RepeatLevel& level = levels_.back();
  const int s = track_.stave;
  auto jump = [&](const RepeatPosition& p) {
    if (!move) return false;
    jumpTo(p, off);
    return true;
  };
  if (o.type == kRepeatCoda) {
    // A bare coda-type barline acts only on the way to the coda, so that a
    // score played after its repeats does not stop at one.
    if (!level.codaArmed && (level.active != 0 || o.text.empty())) return false;
    if (!contains(o.text, "to")) {
      if (move) *off = -1;
      return false;
    }
    const auto coda = std::find_if(g_repeatObjects.begin(), g_repeatObjects.end(), [&](const RepeatObject& c) {
      return &c != &o && c.type == kRepeatCoda && !contains(c.text, "to");
    });
    if (level.codaArmed && coda != g_repeatObjects.end() && coda->resume[s].offset >= 0 && o.uses == 0) {
      ++o.uses;
      level.codaArmed = false;
      return jump(coda->resume[s]);
    }
    level.codaPending = true;
    return false;
  }
  if (o.type == kRepeatInstruction) {
    const bool fine = o.text == u"fine";
    if (o.text.empty() || (fine && !level.fineArmed)) return false;
    if (fine) {
      if (move) *off = -1;
      return false;
    }
    const auto target = std::find_if(g_repeatObjects.begin(), g_repeatObjects.end(), [&](const RepeatObject& t) {
      return &t != &o && t.type == kRepeatInstruction && t.text.empty();
    });
    if (target == g_repeatObjects.end() || target->resume[s].offset < 0 || o.uses != 0) return false;
    ++o.uses;
    if (contains(o.text, "coda"))
      level.codaArmed = true;
    else if (contains(o.text, "fine"))
      level.fineArmed = true;
    return jump(target->resume[s]);
  }
  if (o.type == kRepeatEnding) {
    for (int k : integersInString(o.text)) {
      if (k < 1 || k > kMaxEndings || k < level.ending + 1) continue;
      level.endingStart[k - 1] = here(*off);
      level.endingEnd[k - 1].offset = -1;
      level.endingLength[k - 1] = o.bars;
    }
    const int i = std::clamp(level.ending, 0, kMaxEndings - 1);
    if (level.endingStart[i].offset >= 0) {
      level.barCount = 0;
      level.inEnding = true;
      if (level.endingStart[i].offset != *off) return jump(level.endingStart[i]);
    } else if (i > 0 && level.endingEnd[i - 1].offset >= 0) {
      level.barCount = -1;
      level.inEnding = false;
      return jump(level.endingEnd[i - 1]);
    }
  }
  return false;
}

// After a barline-family record: endings, start and end repeats, and the
// mark of the bar that now begins. Returns where reading goes on (-1: the
// stave's walk ends).
int32_t StaveWalk::repeatsAt(int32_t off, uint8_t byte, bool closedBarline) {
  if (levels_.empty()) return off;
  RepeatLevel* level = &levels_.back();
  if (closedBarline && level->barCount >= 0) {
    ++level->barCount;
    const int i = std::clamp(level->ending, 0, kMaxEndings - 1);
    if (level->barCount >= 1 && level->endingLength[i] >= 0) {
      const int next = repeatObjectHere(bar_, system_, page_);
      const bool endingFollows = next >= 0 && g_repeatObjects[size_t(next)].type == kRepeatEnding;
      if (level->barCount >= level->endingLength[i] || endingFollows) {
        level->endingEnd[i] = here(off);
        if (!endingFollows) {
          *level = RepeatLevel();
          level->start = here(off);
          level->barCount = 0;
        } else {
          ++level->ending;
          jumpTo(level->start, &off);
          level->barCount = -1;
          level->inEnding = true;
        }
      }
    }
  }
  const int type = byte < kEndOfSegment ? barlineRecordType(&byte) : -1;
  if (type == kStartRepeat && levels_.size() < size_t(kMaxRepeatLevels)) {
    RepeatLevel fresh;
    fresh.start = here(off);
    levels_.push_back(fresh);
  } else if (type == kEndRepeat || type == kEndAndStartRepeat) {
    level = &levels_.back();
    if (level->active > 0) {
      --level->active;
      level->codaPending = false;
      jumpTo(level->start, &off);
    } else {
      if (levels_.size() > 1) levels_.pop_back();
      if (type == kEndAndStartRepeat && levels_.size() < size_t(kMaxRepeatLevels)) {
        RepeatLevel fresh;
        fresh.start = here(off);
        levels_.push_back(fresh);
      }
    }
  }
  if (processRepeatObject(&off, true) && off >= 0) processRepeatObject(&off, false);
  return off;
}

void StaveWalk::run() {
  const int s = track_.stave;
  const int32_t start = rangeStart(settings_.starts, s), end = rangeEnd(settings_.ends, s);
  if (collecting() && !track_.percussion && settings_.instrumentChanges[s] >= 0)
    insertCommand({kProgramCommand, settings_.instrumentChanges[s], 0, 0, kAllVoices}, true);
  // The key in force where the range starts opens the track.
  writtenKey_ = kNoKeyWritten;
  keySignatureHere();
  if (settings_.unrollRepeats) {
    // The first level starts after the last end-repeat barline before the
    // range, or at the range start.
    RepeatLevel first;
    first.start = here(start);
    levels_.push_back(first);
    for (RepeatObject& o : g_repeatObjects) o.uses = 0;
  }
  int32_t off = start;
  const char* a = area();
  // Repeats read parts of the range again; a damaged score whose marks
  // would send reading round for ever stops after this many bytes read.
  const int64_t budget = int64_t(kMaxRangePasses) * (end - start) + 1;
  int64_t read = 0;
  while (a && off >= 0 && off < end && read < budget) {
    const char* r = a + off;
    const int32_t len = getnumbytesBounded(r, end - off, CurrentScoreVersion);
    if (len <= 0) break;
    read += len;
    switch (recordKind(r)) {
      case kBlockBarline: off = barlineFamily(off, end); continue;
      case kBlockClef:
        // A clef puts the key's letters on other positions: the positions
        // take the key afresh under it, as the score's lines do after a clef.
        if (applySignature(state_, r, len)) resetAccidentals();
        break;
      case kBlockKeySig:
        if (applySignature(state_, r, len)) {
          resetAccidentals();
          keySignatureHere();
        }
        break;
      case kBlockTimeSig:
        if (applySignature(state_, r, len)) {
          barLength_ = channel_walk::barTicks(state_.numerator, state_.denominatorCode);
          timeSignatureHere();
        }
        break;
      case kBlockNote:
      case kBlockRest: {
        if (!levels_.empty() && levels_.back().codaPending) {
          // A jump to the coda that waited for the music to go on.
          RepeatLevel& level = levels_.back();
          const auto coda = std::find_if(g_repeatObjects.begin(), g_repeatObjects.end(), [&](const RepeatObject& c) {
            return c.type == kRepeatCoda && !contains(c.text, "to") && c.resume[s].offset >= 0;
          });
          level.codaPending = false;
          if (coda != g_repeatObjects.end()) {
            jumpTo(coda->resume[s], &off);
            continue;
          }
        }
        off = readSlice(off, end);
        continue;
      }
      case kBlockMisc: applyText(off, end); break;
      case kBlockGroup:
        if (len >= kGroupRecordLength) processMIDITimeBlock(r);
        break;
      default: break;
    }
    off += len;
  }
  endHeldChords();
}

}  // namespace

int32_t rangeStart(const int32_t* starts, int stave) {
  const int32_t used = stave >= 0 && stave < kChannelSlots ? manuscriptPtr[stave] : 0;
  return starts ? std::clamp(starts[stave], 0, used) : 0;
}

int32_t rangeEnd(const int32_t* ends, int stave) {
  const int32_t used = stave >= 0 && stave < kChannelSlots ? manuscriptPtr[stave] : 0;
  return ends ? std::clamp(ends[stave], 0, used) : used;
}

void MidiBar::insertIntoBar(const MusicCommand& c) {
  if (commands.size() >= kMaxBarCommands) return;
  const auto at =
      std::find_if(commands.begin(), commands.end(), [&](const MusicCommand& m) { return m.tick > c.tick; });
  commands.insert(at, c);
}

void MidiBar::insertIntoBarFirst(const MusicCommand& c) {
  const auto at =
      std::find_if(commands.begin(), commands.end(), [&](const MusicCommand& m) { return m.tick >= c.tick; });
  if (c.kind == kProgramCommand) {
    for (auto it = at; it != commands.end() && it->tick == c.tick; ++it)
      if (it->kind == kProgramCommand) {
        it->value = c.value;
        return;
      }
  }
  if (commands.size() >= kMaxBarCommands) return;
  commands.insert(at, c);
}

long tempoAtTick(const WalkSettings& settings, int32_t tick) {
  long tempo = settings.tempo;
  for (const TempoMapEntry& e : settings.tempoMap) {
    if (e.tick > tick) break;
    tempo = e.tempo;
  }
  return tempo;
}

void gatherTempoMap(WalkSettings& settings, const uint8_t* staves) {
  std::vector<TempoText> texts;
  MidiBytes unused;
  for (int s = 1; s < kUsedChannels; ++s) {
    if (staves && !staves[s]) continue;
    TrackSetup track;
    track.stave = s;
    StaveWalk(unused, track, settings, WalkMode::kTempoMap, &texts).run();
  }
  // By tick; texts of one tick keep the order they were read in.
  std::stable_sort(texts.begin(), texts.end(), [](const TempoText& a, const TempoText& b) { return a.tick < b.tick; });
  settings.tempoMap.clear();
  long before = MIDITempo;
  for (const TempoText& t : texts) {
    const long tempo = t.relative ? before * t.value / 100 : t.value;
    if (tempo <= 0) continue;
    settings.tempoMap.push_back({t.tick, tempo});
    before = tempo;
  }
}

void gatherRepeatMarks(const WalkSettings& settings, const uint8_t* staves) {
  g_repeatObjects.clear();
  for (int pass = 0; pass < 2; ++pass) {
    for (int s = 1; s < kUsedChannels; ++s) {
      if (staves && !staves[s]) continue;
      const char* a = manuscriptArea[s];
      const int32_t start = rangeStart(settings.starts, s), end = rangeEnd(settings.ends, s);
      StaveState state = startingState(settings, s);
      int page = settings.startPage, system = 0, bar = 0;
      auto resumeHere = [&](int32_t offset) {
        for (RepeatObject& o : g_repeatObjects)
          if (o.bar == bar && o.system == system && o.page == page)
            o.resume[s] = {offset, page, system, bar, state};
      };
      if (pass == 1) resumeHere(start);
      for (int32_t off = start; a && off < end;) {
        const char* r = a + off;
        const int32_t len = getnumbytesBounded(r, end - off, CurrentScoreVersion);
        if (len <= 0) break;
        const uint8_t b0 = uint8_t(r[0]);
        const int kind = recordKind(r);
        applySignature(state, r, len);
        int type = 0;
        if (kind == kBlockBarline && b0 < kEndOfSegment && barlineRecordType(r) == kCodaBarline) type = kRepeatCoda;
        if (kind == kBlockMisc) {
          const int misc = miscRecordType(r);
          if (misc == kRepeatCoda || misc == kRepeatInstruction || misc == kRepeatEnding) type = misc;
        }
        if (pass == 0 && type != 0 && repeatObjectHere(bar, system, page) < 0 &&
            g_repeatObjects.size() < size_t(kMaxRepeatObjects)) {
          RepeatObject o;
          o.type = type;
          if (kind == kBlockMisc) {
            char16_t text[kPlaybackTextUnits];
            getTextRelative(r, end - off, text, kPlaybackTextUnits);
            o.text = text;
            for (char16_t& c : o.text)
              if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            const int barsAt = CurrentScoreVersion >= kFirstUnicodeScoreVersion ? 5 : 4;
            if (type == kRepeatEnding && len > barsAt) o.bars = uint8_t(r[barsAt]);
          }
          o.bar = bar;
          o.system = system;
          o.page = page;
          o.state = state;
          g_repeatObjects.push_back(o);
        }
        if (kind == kBlockBarline && b0 != kEndOfScore) {
          if (b0 == kEndOfSegment) {
            ++system;
            bar = 0;
          } else if (b0 == kEndOfPage) {
            ++page;
            system = 0;
            bar = 0;
          } else {
            ++bar;
          }
          if (pass == 1) resumeHere(off + 1);
        }
        off += len;
      }
    }
  }
}

void walkStave(MidiBytes& out, const TrackSetup& track, const WalkSettings& settings) {
  StaveWalk(out, track, settings, WalkMode::kTrack).run();
}

std::vector<TimeSignatureChange> conductorTimeSignatures(const WalkSettings& settings) {
  std::vector<TimeSignatureChange> changes;
  TrackSetup stave1;
  stave1.stave = 1;
  MidiBytes unused;
  StaveWalk(unused, stave1, settings, WalkMode::kConductor, nullptr, &changes).run();
  return changes;
}
