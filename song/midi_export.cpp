// The song's Standard MIDI File export: format 1, 256 ticks a quarter note,
// a conductor track, one track per MIDI channel used and, with a count-in,
// a metronome track. Real time places every note at its analysed time at
// 120 beats a minute (512 ticks a second), optionally bending its pitch and
// pressing its key as the analysis heard it; score timing places it where
// the rhythm transcription notated it. The whole file is built in memory
// and saved whole through File_SaveReplacing; an export that could not be
// written says so.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "FileExporting/midi_file_values.h"
#include "FileExporting/midi_programs.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/bars.h"
#include "song/midi_files.h"
#include "song/note_blocks.h"
#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

// SaveTQMIDIFile turns a request into an Export (range, tempo, block grouping), chooses the
// tracks, deals out channels and then appends one chunk per channel to a single MidiBytes buffer.
// allocateTrackIdsToTQNotes must run before the writers: writeRealTimeNotes reads voiceTrackId to
// find a note's channel, while writeScoreNotes clears the same field and keeps its progress flags
// there. Both send their events through a ChannelWriter, which turns absolute ticks into delta
// times. The current track is switched for each chunk and put back after the loop. When the Export
// comes back with escaped set, nothing is saved.
uint8_t g_TQSaveTracks = 2;
bool g_TQPlayExactAmplitude = true;

namespace {

constexpr short kMsgTranscribedBy = 3313;
constexpr short kMsgWritingMIDI = 3418;
constexpr int kMIDIFileType = 4052;
constexpr int kTicksPerQuarter = 256;
constexpr int kDrumChannel = 9;      // channel 10, never given to a track
constexpr int kMaxChannels = 16;
constexpr uint32_t kBendCentre = 8192;
constexpr uint32_t kLatestScoreUnit = (1u << 24) - 1;  // an event this late is never written
constexpr uint8_t kScoreVelocity = 76;
constexpr uint8_t kClickVelocity = 60;
constexpr uint8_t kFirstBeatClick = 76, kOtherBeatClick = 77;

// Flags of a note's voice word in score timing.
constexpr int32_t kRestsPassed = 1, kWritten = 2, kBeforeRange = 4;

// Ends a track: its end-of-track event delta ticks after the last event,
// and its length.
void closeTrack(MidiBytes& out, size_t lengthAt, uint32_t delta) {
  out.varLen(delta);
  out.endOfTrack();
  out.endTrack(lengthAt);
}

// Events of one channel track, written in time order by their writer.
struct ChannelWriter {
  MidiBytes& out;
  uint32_t lastTick = 0;
  void event(uint32_t tick, uint8_t status, uint8_t a, uint8_t b) {
    // A tick earlier than the last one is written with delta 0 and does not move lastTick back, so
    // the unsigned subtraction cannot wrap.
    out.varLen(tick > lastTick ? tick - lastTick : 0);
    lastTick = std::max(lastTick, tick);
    out.u8(status);
    out.u8(a);
    out.u8(b);
  }
};

// Smallest power whose 2^power reaches the value, at most 15: 4 gives 2, 6 gives 3, and 1 or less
// gives 0.
int powerOfTwo(int value) {
  int power = 0;
  while (power < 15 && (1 << power) < value) ++power;
  return power;
}

// Which pitches count: all, or only the selected ones.
bool pitchCounts(uint32_t track, uint32_t note, int pitch, bool selectedOnly) {
  // The wave view is asked only when the selection matters.
  return !selectedOnly || Waveview_Calls().TQIsSelectedNote(track, static_cast<int32_t>(note), pitch);
}

// The channels given to one track's voices.
struct TrackChannels {
  // Voices is how many notes of the track overlap at most, as allocateTrackIdsToTQNotes counts
  // them; only the first count entries of channel are in use.
  uint32_t voices = 0;
  int count = 0;
  int channel[kMaxChannels] = {};
};

// A note sounding on one key of a channel in real time.
struct KeyState {
  int32_t position = -1;  // in the start-order map; -1: the key is free
  int pitch = 0;
  int velocity = 0;
  float semitone = 0.0f;
  uint32_t lastUpdate = 0;
};

// The settings of one export as the writers see them. Units are ticks, 256 to a quarter note, so
// the count-in can be added to either kind of timing.
struct Export {
  bool scoreTiming, withBends, selectedOnly;
  double blockDuration;
  uint32_t group;                  // G: sample blocks of a block group
  uint32_t startBlock, endBlock;   // real time
  uint32_t startUnits, endUnits;   // score timing
  uint32_t unitsPerBar;
  uint32_t countInUnits;
  double beatsPerSecond;
  bool escaped = false;
};

// With a group of 5, block 17 becomes 15. The group must not be 0, which SaveTQMIDIFile
// guarantees.
uint32_t roundDownToGroup(uint32_t block, uint32_t group) { return block / group * group; }

// Needs block >= startBlock, as the subtraction is unsigned. Block 100 of a range from block 0, at
// 0.01 s a block and 2 beats a second, falls on tick 512 plus the count-in.
uint32_t realTimeTick(const Export& x, uint32_t block) {
  const double seconds = static_cast<double>(block - x.startBlock) * x.blockDuration;
  return x.countInUnits + static_cast<uint32_t>(seconds * x.beatsPerSecond * kTicksPerQuarter);
}

// Average amplitude a block of the pitch's group over one block group.
double groupAmplitude(const NotesFound& note, int pitch, uint32_t from, uint32_t group) {
  double sum = 0.0;
  for (uint32_t b = from; b < from + group; ++b) sum += TQNoteHarmonicBlockTotalAmp(&note, pitch, b);
  return sum / group;
}

// Steps through the range one block group at a time. At each step it walks the notes in start
// order and ends, starts or updates those that belong to this channel. The keys array remembers
// which note holds each MIDI key, so a note-off is written only for the note that was started.
void writeRealTimeNotes(Export& x, uint32_t track, int channel, const TrackChannels& tc, ChannelWriter& w) {
  TunewrightTrack& t = tunewrightTracks.track[track];
  const std::vector<uint32_t> order = createTQPlaybackNoteOrderMap(track);
  const size_t n = order.size();
  // Each pitch's span in block groups, fixed for the pass.
  struct Span {
    // A pitch sounds from start up to, but not including, end.
    uint32_t start, end;
  };
  std::vector<std::array<Span, kTQMaxPitchesInChord>> spans(n);
  std::vector<uint32_t> noteStart(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const NotesFound& note = t.notes[order[i]];
    uint32_t first = UINT32_MAX;
    for (int p = 0; p < note.nPitches; ++p) {
      uint32_t s = 0, e = 0;
      if (x.withBends) {
        // With bends each pitch has its own span; without them the pitches of a note share the
        // note's times.
        getTQNoteHarmonicAndNoiseStartAndEndBlocks(&note, p, &s, &e, false);
      } else {
        s = sampleBlockFromTime(note.startTime);
        e = sampleBlockFromTime(note.endTime);
      }
      // The range start is rounded the same way, so the steps of b land exactly on these starts
      // and ends.
      s = roundDownToGroup(s, x.group);
      e = roundDownToGroup(e, x.group);
      spans[i][p] = {s, e};
      first = std::min(first, s);
    }
    // A note without pitches takes its block from its start time, so that the walks below can
    // still compare it.
    noteStart[i] = first == UINT32_MAX ? roundDownToGroup(sampleBlockFromTime(note.startTime), x.group) : first;
  }

  KeyState keys[128];
  // A pitch bend moves the whole channel, so only one note at a time may steer it; this is that
  // note's place in the order map, or -1.
  int32_t bendOwner = -1;
  uint32_t bend = kBendCentre;
  // First note the walk still has to visit; it moves forward as earlier notes finish, which spares
  // walking the whole track at each step.
  size_t visitStart = 0;
  uint32_t groups = 0;
  for (uint32_t b = x.startBlock; b < x.endBlock; b += x.group) {
    // The keyboard is polled once in 100 groups, about 5 seconds of music when a group lasts 0.05
    // s.
    if (++groups % 100 == 0) {
      if (Kbd_EscapePressed()) {
        x.escaped = true;
        return;
      }
    }
    const uint32_t tick = realTimeTick(x, b);
    auto usable = [&](size_t i) {
      const NotesFound& note = t.notes[order[i]];
      return note.nPitches > 0 && TQNotePresent(&note, static_cast<int>(track), g_TQSensitivity);
    };
    for (size_t i = visitStart; i < n && noteStart[i] <= b; ++i) {
      if (!usable(i)) continue;
      const NotesFound& note = t.notes[order[i]];
      bool spans_b = false;
      // The end block counts as spanned here, because the step at b == end must still visit the
      // note to write its note-off.
      for (int p = 0; p < note.nPitches && !spans_b; ++p)
        spans_b = pitchCounts(track, order[i], p, x.selectedOnly) && spans[i][p].start <= b && b <= spans[i][p].end;
      if (spans_b) {
        visitStart = i;
        break;
      }
    }
    for (size_t i = visitStart; i < n && noteStart[i] <= b; ++i) {
      if (!usable(i)) continue;
      NotesFound& note = t.notes[order[i]];
      // Voices beyond the channel count wrap round: with two channels, voice 3 goes to the second.
      if (tc.channel[static_cast<uint32_t>(note.voiceTrackId) % static_cast<uint32_t>(tc.count)] != channel) continue;
      for (int p = 0; p < note.nPitches; ++p) {
        if (!pitchCounts(track, order[i], p, x.selectedOnly)) continue;
        const uint32_t s = spans[i][p].start, e = spans[i][p].end;
        const uint8_t key = note.pitch[p].midiPitch & 0x7F;
        KeyState& k = keys[key];
        // Two notes can want the same key, so both the note and the pitch within it must match
        // before this one may end or update it.
        const bool holds = k.position == static_cast<int32_t>(i) && k.pitch == p;
        if (b >= e) {
          if (holds) {
            w.event(tick, static_cast<uint8_t>(0x80 + channel), key, 0);
            k.position = -1;
            // Frees the bend for another sounding note; the bend value itself stays until the next
            // note-on centres it.
            if (bendOwner == static_cast<int32_t>(i)) bendOwner = -1;
          }
          continue;
        }
        if (b < s) continue;
        if (!holds) {
          // The pitch is tried again at each later step, and starts late if the key comes free
          // before its end.
          if (k.position >= 0) continue;  // the key still sounds an earlier note
          // A bend left by an earlier note would detune the new one from its first moment, so the
          // wheel is centred before the note-on. The bytes 0x00, 0x40 are the low and high seven
          // bits of 8192.
          if (bend != kBendCentre) {
            w.event(tick, static_cast<uint8_t>(0xE0 + channel), 0x00, 0x40);
            bend = kBendCentre;
          }
          const double amplitude =
              x.withBends ? groupAmplitude(note, p, b, x.group) : static_cast<double>(note.pitch[p].pitchAmplitude);
          k.position = static_cast<int32_t>(i);
          k.pitch = p;
          k.velocity = MIDIVolumeFromPowerAmplitude(static_cast<float>(amplitude), true);
          // The pitch last signalled for this key; bends are measured from here until one is sent.
          k.semitone = key;
          k.lastUpdate = b;
          w.event(tick, static_cast<uint8_t>(0x90 + channel), key, static_cast<uint8_t>(k.velocity));
        }
        if (!x.withBends) continue;
        // False on the step that started the note, whose velocity has just been sent.
        if (b - k.lastUpdate >= x.group) {
          const int velocity = MIDIVolumeFromPowerAmplitude(static_cast<float>(groupAmplitude(note, p, b, x.group)), true);
          // Compared with the last value sent, not the last one measured, so a slow swell is still
          // sent once it adds up: from 60, a value of 74 is left out and 75 is written.
          if (std::abs(velocity - k.velocity) > 14) {
            w.event(tick, static_cast<uint8_t>(0xA0 + channel), key, static_cast<uint8_t>(velocity));
            k.velocity = velocity;
          }
          k.lastUpdate = b;
        }
        if (bendOwner == -1 || bendOwner == static_cast<int32_t>(i)) {
          bendOwner = static_cast<int32_t>(i);
          const float f = TQNoteHarmonicBlockFreq(&note, p, 0, b);
          // Without a positive frequency in this block the last bend simply stays.
          if (f > 0.0f) {
            const float semitone = getFloatSemitoneFromFrequency(f, 440.0f);
            // A new bend is sent only after the pitch has moved a quarter of a semitone since the
            // last one, which keeps small wavering out of the file.
            if (std::fabs(semitone - k.semitone) >= 0.25f) {
              const double cents = 1200.0 * std::log2(f / getFrequencyFromSemitone(key, 440.0f));
              // At 40 units a cent, a pitch 50 cents sharp gives about 2000 units and a bend near
              // 10192. The clamp, reached at about 205 cents, keeps the value within the 14 bits
              // of the message.
              const int units = std::clamp(static_cast<int>(cents * 40.0), -8192, 8191);
              bend = static_cast<uint32_t>(units + static_cast<int>(kBendCentre));
              w.event(tick, static_cast<uint8_t>(0xE0 + channel), bend & 0x7F, (bend >> 7) & 0x7F);
              k.semitone = semitone;
            }
          }
        }
      }
    }
  }
  // Keys still held when the range ends are released at its last tick, so that no note is left
  // sounding.
  const uint32_t endTick = realTimeTick(x, x.endBlock);
  for (int key = 0; key < 128; ++key)
    if (keys[key].position >= 0) w.event(endTick, static_cast<uint8_t>(0x80 + channel), static_cast<uint8_t>(key), 0);
}

// Whether a track holds notation to write in score timing: an analysed
// recording's track holds its notes but no notation, and neither does a
// track the rhythm stage has not notated.
bool trackHasNotation(const TunewrightTrack& t) {
  if (t.flags & kTQTrackAnalysedAudio) return false;
  for (uint32_t i = 0; i < t.nNotes; ++i)
    if (t.notes[i].notation.noteCount > 0) return true;
  return false;
}

// A track without notation in a file of score timing is written as it was
// played, at the file's tempo: its notes keep their times instead of all
// falling on tick 0. The range, in bars, is read on the track's barlines.
void writePlayedNotesInScoreTiming(const Export& score, uint32_t track, int channel, const TrackChannels& tc,
                                   float startBar, float endBar, ChannelWriter& w) {
  // The copy keeps the file's tempo and count-in, so realTimeTick still yields true times: at 90
  // beats a minute one second is 384 ticks.
  Export x = score;
  x.scoreTiming = false;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  const float start = startBar < 0.0f ? 0.0f : calcTimeFromFloatBar(startBar);
  const float end = endBar < 0.0f ? static_cast<float>(t.nSampleBlocks * t.sampleBlockDuration) : calcTimeFromFloatBar(endBar);
  x.startBlock = roundDownToGroup(static_cast<uint32_t>(start / x.blockDuration), x.group);
  // At least one group is kept, even when the end lies at or before the start.
  x.endBlock = std::max(x.startBlock + x.group, roundDownToGroup(static_cast<uint32_t>(std::max(end, start) / x.blockDuration), x.group));
  writeRealTimeNotes(x, track, channel, tc, w);
}

// Merges two streams of notes by time. Each note has two events, a note-on once its rests have
// passed and a note-off after its written length, and each pass of the loop takes the earlier of
// the streams' next events.
void writeScoreNotes(Export& x, uint32_t track, int channel, ChannelWriter& w) {
  TunewrightTrack& t = tunewrightTracks.track[track];
  const uint32_t n = t.nNotes;
  // From here the field holds the flags kRestsPassed, kWritten and kBeforeRange instead of a voice
  // number, so leftover numbers must go first.
  for (uint32_t i = 0; i < n; ++i) t.notes[i].voiceTrackId = 0;
  auto stream = [&](uint32_t i) { return static_cast<int>(t.notes[i].voice) + 2 * static_cast<int>(t.notes[i].stave); };
  auto qualifies = [&](uint32_t i) {
    // A rest count of -1 marks a chord partner, which has no events of its own and is sounded with
    // the note it follows.
    return TQNotePresent(&t.notes[i], static_cast<int>(track), g_TQSensitivity) && t.notes[i].notation.restCount != -1;
  };
  // Per stream: the tick reached, the note to look at next and the tuplet units carried between
  // calls of calcMIDIScoreTiming.
  uint32_t time[2] = {x.countInUnits, x.countInUnits};
  uint32_t next[2] = {0, 0};
  uint32_t accumulator[2] = {0, 0};
  // Makes the range start at the beginning of the file. From bar 2 of 4/4 with one bar of
  // count-in, the first note lies at tick 3072 and gets delta 3072 - 2048 = 1024, just the
  // count-in.
  w.lastTick = x.startUnits;
  const uint64_t rangeStart = static_cast<uint64_t>(x.countInUnits) + x.startUnits;
  const uint64_t rangeEnd = static_cast<uint64_t>(x.countInUnits) + x.endUnits;
  // The pitches a note sounds: its own and those of the chord partners that
  // follow it in its stream without notation of their own.
  auto sound = [&](uint32_t i, uint32_t tick, bool on) {
    const int s = stream(i);
    for (uint32_t j = i; j < n; ++j) {
      // The next note of the same stream with its own notation ends the chord. Notes of other
      // streams in between are passed over. The scan does not depend on `on`, so the note-off
      // reaches the same pitches as the note-on.
      if (j > i && stream(j) == s && t.notes[j].notation.restCount != -1) break;
      if (j > i && (stream(j) != s || t.notes[j].notation.restCount != -1)) continue;
      const NotesFound& note = t.notes[j];
      for (int p = 0; p < note.nPitches; ++p) {
        if (!pitchCounts(track, j, p, x.selectedOnly)) continue;
        uint8_t velocity = 0;
        if (on)
          velocity = g_TQPlayExactAmplitude
                         ? MIDIVolumeFromPowerAmplitude(static_cast<float>(note.pitch[p].pitchAmplitude), false)
                         : kScoreVelocity;
        w.event(tick, static_cast<uint8_t>((on ? 0x90 : 0x80) + channel), note.pitch[p].midiPitch & 0x7F, velocity);
      }
    }
  };
  uint32_t written = 0;
  for (;;) {
    int chosen = -1;
    uint32_t chosenIndex = 0, chosenEvent = 0, chosenAccumulator = 0;
    for (int s = 0; s < 2; ++s) {
      uint32_t i = next[s];
      while (i < n && (stream(i) != s || !qualifies(i))) ++i;
      next[s] = i;
      if (i >= n) continue;
      // Works on a copy, because the stream that is not chosen is timed again in the next pass;
      // only the chosen stream's value is kept.
      uint32_t copy = accumulator[s];
      const bool restsPassed = t.notes[i].voiceTrackId & kRestsPassed;
      const uint64_t event =
          static_cast<uint64_t>(time[s]) + calcMIDIScoreTiming(t.notes[i].notation, !restsPassed, x.unitsPerBar, copy);
      if (event >= kLatestScoreUnit) continue;
      // On equal ticks stream 0 goes first.
      if (chosen < 0 || event < chosenEvent) {
        chosen = s;
        chosenIndex = i;
        chosenEvent = static_cast<uint32_t>(event);
        chosenAccumulator = copy;
      }
    }
    if (chosen < 0) break;
    accumulator[chosen] = chosenAccumulator;
    NotesFound& note = t.notes[chosenIndex];
    if (!(note.voiceTrackId & kRestsPassed)) {
      if (chosenEvent >= rangeEnd) break;
      time[chosen] = chosenEvent;
      note.voiceTrackId |= kRestsPassed;
      // A note that begins before the range is not sounded, and its note-off is left out too, but
      // it still moves its stream's time forward.
      if (chosenEvent < rangeStart)
        note.voiceTrackId |= kBeforeRange;
      else
        sound(chosenIndex, chosenEvent, true);
    } else {
      time[chosen] = chosenEvent;
      next[chosen] = chosenIndex + 1;
      if (!(note.voiceTrackId & kBeforeRange)) sound(chosenIndex, chosenEvent, false);
      note.voiceTrackId |= kWritten;
      if (++written % 4 == 0 && Kbd_EscapePressed()) {
        x.escaped = true;
        return;
      }
    }
  }
}

// Writes clicks on channel 10, the drum channel the note tracks skip, with a different sound for
// the first beat of each bar.
void writeMetronome(MidiBytes& out, int countIn) {
  const size_t start = out.beginTrack();
  out.u8(0);
  out.metaText(0x03, u"Metronome");
  static const uint8_t head[] = {0x00, 0xB9, 0x0A, 0x3D, 0x00, 0xB9, 0x00, 0x00, 0x00, 0xB9, 0x20, 0x00, 0x00, 0xC9, 0x00};
  out.bytes.insert(out.bytes.end(), std::begin(head), std::end(head));
  const TunewrightTrack& current = tunewrightTracks.track[std::min(g_TQCurrentTrack, kTQMaxTracks - 1)];
  const int numerator = current.timeSigNumerator > 0 ? current.timeSigNumerator : 4;
  const int denominator = current.timeSigDenominator > 0 ? current.timeSigDenominator : 4;
  // With tracks present the clicks go on well past the count-in: tempo 120 in 4/4 gives 120 / 4 *
  // 10 = 300 bars, ten minutes. Without tracks just the count-in bars are written.
  const uint32_t bars =
      tunewrightTracks.nTracks > 0 ? g_TQTempo / static_cast<uint32_t>(numerator) * 10 : static_cast<uint32_t>(countIn);
  // Ticks of one beat: denominator 4 gives 8 << 5 = 256, and 8 gives 8 << 4 = 128.
  uint32_t beat = 8u << std::max(0, 7 - powerOfTwo(denominator));
  int clicks = numerator;
  // Compound time clicks on the dotted beat: 6/8 has two clicks of 384 ticks. 3/8 keeps its three.
  if (numerator > 5 && numerator % 3 == 0) {
    beat *= 3;
    clicks = numerator / 3;
  }
  for (uint32_t bar = 0; bar < bars; ++bar)
    for (int c = 0; c < clicks; ++c) {
      out.u8(0);
      out.u8(0x99);
      out.u8(c == 0 ? kFirstBeatClick : kOtherBeatClick);
      out.u8(kClickVelocity);
      // The note-off carries the whole beat as its delta, so the next click can follow at delta 0.
      out.varLen(beat);
      out.u8(0x89);
      out.u8(c == 0 ? kFirstBeatClick : kOtherBeatClick);
      out.u8(0);
    }
  closeTrack(out, start, 1);
}

}  // namespace

// Adds up the lengths of a note's rests or of its tied pieces, in ticks. The accumulator belongs
// to the caller and must be handed on from call to call within a stream, since a tuplet can run
// over several notes and rests.
uint32_t calcMIDIScoreTiming(const TQNoteNotation& notation, bool rests, uint32_t unitsPerBar, uint32_t& accumulator) {
  const TQNotationNoteDuration* entries = rests ? notation.rests : notation.notes;
  const int32_t limit = rests ? static_cast<int32_t>(kTQNotationMaxRests) : static_cast<int32_t>(kTQNotationMaxPieces);
  // Also turns a rest count of -1 into 0, so a chord partner adds no time.
  const int32_t count = std::clamp(rests ? notation.restCount : notation.noteCount, 0, limit);
  uint32_t units = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TQNotationNoteDuration& e = entries[i];
    // A rest of whole bars follows the time signature: two bars of 3/4 are 2 * 768 = 1536 ticks.
    if (rests && e.beamOrBars > 0) {
      units += static_cast<uint32_t>(e.beamOrBars) * unitsPerBar;
    } else if (e.tupletNormal == e.tupletActual || e.tupletActual == 0) {
      units += static_cast<uint32_t>(TQNotation_EntryBeatUnits(e));
    } else if (e.tupletState == kTQTupletEnd) {
      // The last member takes what is left of the tuplet, so rounding cannot shift later notes: if
      // 256 units have had parts of 85 and 85, it gets 86. The sum then starts again for the next
      // tuplet.
      const uint32_t whole = static_cast<uint32_t>(TQNotation_TupletBeatUnits(e));
      units += whole > accumulator ? whole - accumulator : 0;
      accumulator = 0;
    } else {
      const uint32_t part = static_cast<uint32_t>(TQNotation_EntryBeatUnits(e));
      units += part;
      accumulator += part;
    }
  }
  return units;
}

// Gives each note the lowest voice that is free at its start and returns how many voices were
// needed. Notes at 0-1 s, 0.5-2 s and 1-3 s get voices 0, 1 and 0, so two are needed. With 16
// voices busy a further note stays on voice 0, as do notes left out by the selection.
uint32_t allocateTrackIdsToTQNotes(uint32_t track, bool selectedOnly, bool) {
  TunewrightTrack& t = tunewrightTracks.track[track];
  float slotEnd[16];
  bool busy[16] = {};
  uint32_t used = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    NotesFound& note = t.notes[i];
    note.voiceTrackId = 0;
    if (selectedOnly) {
      bool any = false;
      for (int p = 0; p < note.nPitches && !any; ++p) any = pitchCounts(track, i, p, true);
      if (!any) continue;
    }
    for (int s = 0; s < 16; ++s)
      if (busy[s] && slotEnd[s] <= note.startTime + 0.0001f) busy[s] = false;
    for (int s = 0; s < 16; ++s)
      if (!busy[s]) {
        busy[s] = true;
        slotEnd[s] = note.endTime;
        note.voiceTrackId = s;
        used = std::max<uint32_t>(used, static_cast<uint32_t>(s) + 1);
        break;
      }
  }
  // A track with notes counts as one voice even if none of them is selected.
  if (t.nNotes > 0) used = std::max<uint32_t>(used, 1);
  return used;
}

std::vector<uint32_t> createTQPlaybackNoteOrderMap(uint32_t track) {
  const TunewrightTrack& t = tunewrightTracks.track[track];
  std::vector<uint32_t> order(t.nNotes);
  for (uint32_t i = 0; i < t.nNotes; ++i) order[i] = i;
  // Equal starts go by the earlier end, and full ties keep the order of the note array.
  std::stable_sort(order.begin(), order.end(), [&t](uint32_t a, uint32_t b) {
    const NotesFound& x = t.notes[a];
    const NotesFound& y = t.notes[b];
    return x.startTime != y.startTime ? x.startTime < y.startTime : x.endTime < y.endTime;
  });
  return order;
}

// The range is in seconds for real time and in bars for score timing; a negative start or end
// means the beginning or the end of the music. True is returned only when the file has been saved.
bool SaveTQMIDIFile(const char16_t* path, SongMidiOptions contents, int countIn, float start, float end) {
  const bool scoreTiming = contents.scoreTiming, forPlayback = contents.forPlayback;
  const bool currentTrackOnly = contents.currentTrackOnly, selectedOnly = contents.selectedOnly;
  bool withBends = contents.withBends;
  if (!path || g_TQLoadingWave) return false;
  // During a capture only score timing without bends may be written. This looks at the bends as
  // requested, before score timing clears them below.
  if ((g_TQCapturingWave || g_TQCapturingMIDI) && !(scoreTiming && !withBends)) return false;
  // Score timing writes every note of a track on its one channel: bends
  // belong to real time.
  if (scoreTiming) withBends = false;
  const bool haveTracks = tunewrightTracks.nTracks > 0 && g_TQCurrentTrack < tunewrightTracks.nTracks;

  Export x{};
  x.scoreTiming = scoreTiming;
  x.withBends = withBends;
  x.selectedOnly = selectedOnly;
  x.blockDuration = haveTracks ? TQCurrentTrack().sampleBlockDuration : 0.01;
  if (!(x.blockDuration > 0.0)) x.blockDuration = 0.01;
  // Blocks in about 0.05 s, at least one: 0.01 s blocks give 5, and 0.2 s blocks give 1.
  x.group = std::max<uint32_t>(1, static_cast<uint32_t>(0.05 / x.blockDuration + 0.5));

  // Real time keeps these defaults whatever the song's own tempo and time signature are.
  int numerator = 4, denominator = 4, tempo = 120;
  x.unitsPerBar = 1024;
  float span = 0.0f;  // of the range, in seconds or bars
  if (!scoreTiming) {
    if (start < 0.0f) start = 0.0f;
    if (end < 0.0f && haveTracks) {
      const TunewrightTrack& longest = tunewrightTracks.track[calcLongestTrack()];
      end = static_cast<float>(longest.nSampleBlocks * longest.sampleBlockDuration);
    }
    end = std::max(end, 0.0f);
    x.startBlock = roundDownToGroup(static_cast<uint32_t>(start / x.blockDuration), x.group);
    // At least one group is written, even for an empty range.
    x.endBlock = std::max(x.startBlock + x.group, roundDownToGroup(static_cast<uint32_t>(end / x.blockDuration), x.group));
    span = end - start;
  } else {
    if (haveTracks) {
      // A tempo of at least 1 is needed for the division in the tempo event.
      tempo = static_cast<int>(std::max<uint32_t>(1, TQCalcSongTempo()));
      g_TQTempo = static_cast<uint32_t>(tempo);
      const TunewrightTrack& current = TQCurrentTrack();
      if (current.timeSigNumerator > 0) numerator = current.timeSigNumerator;
      if (current.timeSigDenominator > 0) denominator = current.timeSigDenominator;
    }
    // Both 3/4 and 6/8 give 768 ticks a bar.
    x.unitsPerBar = static_cast<uint32_t>(numerator) * 1024 / static_cast<uint32_t>(denominator);
    x.startUnits = start < 0.0f ? 0 : static_cast<uint32_t>(start * x.unitsPerBar);
    // An open end lies beyond kLatestScoreUnit, so the range does not cut off any event that can
    // be written.
    x.endUnits = end < 0.0f ? (1u << 30) : static_cast<uint32_t>(end * x.unitsPerBar);
    span = end < 0.0f ? 1e9f : end - std::max(0.0f, start);
  }
  x.beatsPerSecond = tempo / 60.0;
  x.countInUnits = countIn > 0 ? static_cast<uint32_t>(x.unitsPerBar * static_cast<uint32_t>(countIn)) : 0;

  // The tracks to write.
  bool exported[kTQMaxTracks] = {};
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
    if (currentTrackOnly) {
      exported[t] = t == g_TQCurrentTrack;
    } else if (forPlayback || g_TQSaveTracks == 1) {
      bool anySelected = false;
      for (uint32_t s = 0; s < tunewrightTracks.nTracks; ++s) anySelected |= g_TQSelectedTrack[s];
      exported[t] = !anySelected || g_TQSelectedTrack[t];
    } else {
      // Setting 0 takes the current track alone; values other than 0 and 1 take all of them.
      exported[t] = g_TQSaveTracks == 0 ? t == g_TQCurrentTrack : true;
    }
    // A count-in leaves the current track out, so a song of one track then yields only the
    // conductor and metronome tracks.
    if (countIn > 0 && t == g_TQCurrentTrack) exported[t] = false;
  }
  bool any = false;
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) any |= exported[t];
  if (!any && countIn <= 0) {
    // Nothing to play: an old playback file must not be played instead.
    if (forPlayback && File_Exists(path)) File_Delete(path);
    return false;
  }

  // Channels: first voices in track order, then further voices round robin.
  const int channelLimit = countIn > 0 ? kMaxChannels - 1 : kMaxChannels;
  TrackChannels channels[kTQMaxTracks];
  int channelTrack[kMaxChannels];
  std::fill(std::begin(channelTrack), std::end(channelTrack), -1);
  int nextChannel = 0;
  // Hands out channels in rising order, stepping over the drum channel, and answers -1 when they
  // are used up.
  auto takeChannel = [&]() {
    if (nextChannel == kDrumChannel) ++nextChannel;
    return nextChannel < channelLimit ? nextChannel++ : -1;
  };
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    channels[t].voices = allocateTrackIdsToTQNotes(t, selectedOnly);
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
    if (!exported[t]) continue;
    const int c = takeChannel();
    // Tracks left without a channel are not written.
    if (c < 0) break;
    channels[t].channel[channels[t].count++] = c;
    channelTrack[c] = static_cast<int>(t);
  }
  if (withBends) {
    // Bends act on a whole channel, so overlapping voices get channels of their own while any
    // remain. Each round gives a track at most one more: with three voices in the first track and
    // one in the second, the first holds channels 0, 2 and 3 and the second channel 1.
    for (bool gave = true; gave;) {
      gave = false;
      for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
        TrackChannels& tc = channels[t];
        if (!exported[t] || tc.count == 0 || tc.voices <= static_cast<uint32_t>(tc.count) || tc.count >= 15) continue;
        const int c = takeChannel();
        if (c < 0) break;
        tc.channel[tc.count++] = c;
        channelTrack[c] = static_cast<int>(t);
        gave = true;
      }
    }
  }
  int channelTracks = 0;
  for (int c = 0; c < kMaxChannels; ++c) channelTracks += channelTrack[c] >= 0;

  Hourglass_On();
  ShowStatusBarMessage(kMsgWritingMIDI);
  // The span is in seconds or bars, as the timing has it.
  const bool progress = span > (currentTrackOnly ? 30.0f : 5.0f);
  if (progress) {
    char16_t text[256] = {};
    Msgs_Lookup(kMsgWritingMIDI, text, 256);
    OpenProgressDialog(text, ProgressNote::ScoreBeingPrepared);
  }
  // Undoes the hourglass, status message and progress dialog, so each return from here on must
  // call it first.
  auto finish = [&]() {
    Hourglass_Off();
    ShowStatusBarMessage(0);
    if (progress) CloseProgressDialog();
  };

  MidiBytes out;
  for (char c : {'M', 'T', 'h', 'd'}) out.u8(static_cast<uint8_t>(c));
  out.u32(6);
  out.u16(1);
  // Must equal the number of chunks that follow: conductor, one per assigned channel and, with a
  // count-in, the metronome.
  out.u16(static_cast<uint32_t>(1 + (countIn > 0 ? 1 : 0) + channelTracks));
  out.u16(kTicksPerQuarter);

  // Conductor track.
  size_t chunk = out.beginTrack();
  if (countIn > 0) {
    static const uint8_t setUp[] = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,
                                    0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7,
                                    0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x40, 0xF7};
    out.bytes.insert(out.bytes.end(), std::begin(setUp), std::end(setUp));
  }
  char16_t credit[256] = {};
  Msgs_Lookup(kMsgTranscribedBy, credit, 256);
  out.u8(0);
  out.metaText(0x02, credit);
  // 4/4 is what a MIDI file means without a time signature, so it is left out.
  if (numerator != 4 || denominator != 4) {
    out.u8(0);
    out.timeSignature(numerator, 7 - powerOfTwo(denominator));
  }
  out.u8(0);
  // Microseconds a quarter note: 500000 at tempo 120.
  out.tempo(60000000L / tempo);
  closeTrack(out, chunk, 0);

  const uint32_t keptTrack = g_TQCurrentTrack;
  // A track holding several channels comes round once for each, and each pass writes only the
  // notes whose voice maps to that channel.
  for (int c = 0; c < kMaxChannels && !x.escaped; ++c) {
    if (channelTrack[c] < 0) continue;
    const uint32_t track = static_cast<uint32_t>(channelTrack[c]);
    TunewrightTrack& t = tunewrightTracks.track[track];
    // The block arithmetic of the notes is the track's own.
    g_TQCurrentTrack = track;
    chunk = out.beginTrack();
    out.u8(0);
    out.metaText(0x03, reinterpret_cast<const char16_t*>(t.instrumentName));
    signed char transposition = 0;
    // The program byte counts from 0, hence the minus one; the clamp keeps it a valid data byte.
    const int program = std::clamp(getMIDIProgram(t.instrumentName, &transposition) - 1, 0, 127);
    const uint8_t head[] = {0x00, static_cast<uint8_t>(0xB0 + c), 0x0A, 0x3D, 0x00, static_cast<uint8_t>(0xB0 + c),
                            0x00, 0x00, 0x00, static_cast<uint8_t>(0xB0 + c), 0x20, 0x00,
                            0x00, static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(program)};
    out.bytes.insert(out.bytes.end(), std::begin(head), std::end(head));
    out.u8(0);
    out.keySignature(true, scoreTiming ? t.keySignature : 0);
    ChannelWriter w{out};
    // A track without notation has nothing for writeScoreNotes to time, so this test must come
    // first.
    if (scoreTiming && !trackHasNotation(t))
      writePlayedNotesInScoreTiming(x, track, c, channels[track], start, end, w);
    else if (scoreTiming)
      writeScoreNotes(x, track, c, w);
    else
      writeRealTimeNotes(x, track, c, channels[track], w);
    closeTrack(out, chunk, 1);
  }
  // Reached after an Escape as well, because the loop ends without returning.
  g_TQCurrentTrack = keptTrack;
  if (x.escaped) {
    finish();
    return false;
  }
  if (countIn > 0) writeMetronome(out, countIn);

  // A playback's file is scratch; an export the user chose is forced onto
  // the disc, and a failure to write it is reported.
  FileSaveOptions options;
  if (forPlayback) options.sync = FileSaveSync::Skip;
  const FileSaveResult saved = File_SaveBytesReplacing(path, out.bytes.data(), out.bytes.size(), options);
  if (saved.saved()) File_SetType(path, kMIDIFileType);
  finish();
  // A failed playback file shows only in the return value.
  if (!saved.saved() && !forPlayback) File_ReportSaveFailure(kMsgMIDIFileNotSaved, path, saved);
  return saved.saved();
}
