// Standard MIDI File import: the file is read whole and checked first
// (parseMIDIFile), so that a refused file leaves the song as it was; then
// the song is replaced by one track per file track that holds notes (the
// first track too, as a format-0 file and many one-instrument files keep
// their notes there), barlines from the conductor track's first tempo and
// metre, and the notes replayed through the MIDI note tracker
// (song/midi_tracker.h). An upbeat written as a short first bar becomes
// the rests before the upbeat in a first full bar, which is how a song
// holds a pickup bar.

#include <algorithm>
#include <cmath>

#include "FileExporting/midi_programs.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/solver/time_sig.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/byte_reader.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "runtime/text.h"
#include "song/bar_insertion.h"
#include "song/bars.h"
#include "song/crash_backup.h"
#include "song/midi_files.h"
#include "song/midi_tracker.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/time_edits.h"
#include "song/track_edits.h"
#include "song/track_storage.h"
#include "song/waveview_calls.h"

namespace {

constexpr short kMsgNotMIDIFile = 715;
constexpr short kMsgMIDIFileDamaged = 716;
constexpr short kMsgTimeSignatureUnsupported = 3677;
constexpr short kMsgMIDIFormatNotSupported = 3822;
constexpr short kMsgImportingMIDI = 3823;
constexpr short kMsgNoNotes = 3824;
constexpr short kMsgLaterTempoIgnored = 3825;
constexpr short kMsgLaterTimeSignatureIgnored = 3826;
constexpr short kMsgBarsBeyondLimitLeftOut = 3828;
constexpr short kMsgTooManyTracks = 4023;

// The part of a bar by which the last note may pass a barline and still be
// taken to end on it (the note times are floats of seconds).
constexpr float kBarlineSlack = 1e-3f;

// A note event this long after every event before it is taken for damage:
// the song would be hours of silence.
constexpr float kLongestGapSeconds = 3600.0f;

uint32_t fourCC(const char* id) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8 | static_cast<uint8_t>(id[3]);
}

uint32_t u32be(ByteReader& in) {
  const uint32_t high = in.u16be();
  return high << 16 | in.u16be();
}

// Reads the events of one "MTrk" chunk (the reader holds exactly its bytes).
// The running status carries over from the track before. False on damage:
// an event, or a length inside one, that runs past the chunk's end, a data
// byte with no status to run on, a key with its top bit set.
bool parseTrack(ByteReader& in, bool conductor, uint8_t& status, std::vector<MIDIFileEvent>& events,
                MIDIFileContents& out) {
  uint32_t ticks = 0;
  bool tempoSeen = false;
  while (in.left() > 0) {
    const uint32_t delta = readVarLen(in);
    if (!in.ok() || in.left() == 0) return false;  // cut off before its event
    if (ticks > UINT32_MAX - delta) return false;
    ticks += delta;
    int pending = -1;  // a first data byte read in place of a status
    uint8_t kind = in.u8();
    if (!(kind & 0x80)) {
      if (status == 0) return false;
      pending = kind;
      kind = status;
    }
    bool ok = true;
    auto data = [&]() -> uint8_t {
      if (pending >= 0) {
        const uint8_t value = static_cast<uint8_t>(pending);
        pending = -1;
        return value;
      }
      if (!in.has(1)) {
        ok = false;
        return 0;
      }
      return in.u8();
    };
    switch (kind >> 4) {
      case 0x8:
      case 0x9: {
        const uint8_t key = data();
        const uint8_t velocity = data();
        if (!ok || (key & 0x80)) return false;
        const bool on = (kind >> 4) == 0x9 && velocity != 0;
        events.push_back({ticks, on ? MIDIFileEvent::kNoteOn : MIDIFileEvent::kNoteOff, key, on ? velocity : uint8_t{0}});
        break;
      }
      case 0xA:
      case 0xB:
      case 0xE:
        data();
        data();
        break;
      case 0xC: {
        const uint8_t program = data();
        if (ok) events.push_back({ticks, MIDIFileEvent::kProgram, static_cast<uint8_t>(program & 0x7F), 0});
        break;
      }
      case 0xD: data(); break;
      default:
        if (kind == 0xFF) {
          const uint8_t type = data();
          if (!ok) return false;
          const uint32_t length = readVarLen(in);
          if (!in.ok() || !in.has(length)) return false;
          if (type == 0x51 && length == 3 && conductor) {
            const uint32_t high = in.u8();
            const uint32_t micros = high << 16 | static_cast<uint32_t>(in.u16be());
            if (!tempoSeen && micros > 0) {
              out.tempoMicros = micros;
              tempoSeen = true;
            } else {
              out.laterTempo = true;
            }
          } else if (type == 0x58 && length == 4 && conductor) {
            const uint8_t numerator = in.u8();
            const uint8_t power = in.u8();
            in.skip(2);
            out.timeSignatures.push_back({ticks, numerator, power < 16 ? 1 << power : 0});
          } else {
            in.skip(length);
          }
        } else {
          // System exclusive and the other system messages: up to and
          // including the next 0xF7, which must lie inside the chunk.
          while (true) {
            if (!in.has(1)) return false;
            if (in.u8() == 0xF7) break;
          }
        }
        break;
    }
    if (!ok || !in.ok()) return false;
    // Channel messages run on; meta and system events (every track ends
    // with one) leave the running status alone.
    if (kind < 0xF0) status = kind;
  }
  return true;
}

bool holdsNotes(const std::vector<MIDIFileEvent>& track) {
  return std::any_of(track.begin(), track.end(),
                     [](const MIDIFileEvent& e) { return e.kind == MIDIFileEvent::kNoteOn; });
}

// The file tracks that get song tracks: those that hold notes, in file
// order.
std::vector<size_t> noteTracksOf(const MIDIFileContents& file) {
  std::vector<size_t> tracks;
  for (size_t k = 0; k < file.tracks.size(); ++k)
    if (holdsNotes(file.tracks[k])) tracks.push_back(k);
  return tracks;
}

// The ticks of one bar of a signature; 0 when it is not a whole number.
uint64_t barTicks(const MIDITimeSignature& s, int32_t ticksPerQuarter) {
  if (s.denominator <= 0 || ticksPerQuarter <= 0) return 0;
  const uint64_t quarters4 = static_cast<uint64_t>(s.numerator) * 4 * static_cast<uint64_t>(ticksPerQuarter);
  return quarters4 % static_cast<uint64_t>(s.denominator) == 0 ? quarters4 / static_cast<uint64_t>(s.denominator) : 0;
}

// The notes of the file tracks that get song tracks, taken for damage when
// one lies hours after every note before it.
bool notesWithinReach(const MIDIFileContents& file, const std::vector<size_t>& noteTracks, uint32_t tempo) {
  std::vector<float> times;
  for (size_t k : noteTracks)
    for (const MIDIFileEvent& e : file.tracks[k])
      if (e.kind != MIDIFileEvent::kProgram)
        times.push_back(getMIDITimeInSeconds(e.ticks, static_cast<uint32_t>(file.ticksPerSecond),
                                             static_cast<uint32_t>(file.ticksPerQuarter), tempo));
  std::sort(times.begin(), times.end());
  float previous = 0.0f;
  for (float t : times) {
    if (!std::isfinite(t) || t - previous > kLongestGapSeconds) return false;
    previous = t;
  }
  return true;
}

// Placing the notes on the beats may carry a note's end past the end of
// its track (a note held to the file's end): each track grows to hold its
// notes.
void growSongOverNotes() {
  const uint32_t current = g_TQCurrentTrack;
  for (uint32_t j = 0; j < tunewrightTracks.nTracks; ++j) {
    g_TQCurrentTrack = j;
    const TunewrightTrack& t = TQCurrentTrack();
    float latest = 0.0f;
    for (uint32_t i = 0; i < t.nNotes; ++i) latest = std::max(latest, t.notes[i].endTime);
    const double end = sampleBlockStartTime(t.nSampleBlocks, 0u);
    if (latest > end)
      addTimeToSong(static_cast<float>(end), static_cast<float>(latest - end + t.sampleBlockDuration), true);
  }
  g_TQCurrentTrack = current;
}

}  // namespace

uint32_t readVarLen(ByteReader& in) {
  uint32_t value = 0;
  for (int n = 0; n < 4 && in.left() > 0; ++n) {
    const uint8_t byte = in.u8();
    value = value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) break;
  }
  return value;
}

float getMIDITimeInSeconds(uint32_t ticks, uint32_t ticksPerSecond, uint32_t ticksPerQuarter, uint32_t tempo) {
  if (ticksPerSecond != 0) return static_cast<float>(ticks) / static_cast<float>(ticksPerSecond);
  return static_cast<float>(ticks) / static_cast<float>(ticksPerQuarter) / static_cast<float>(tempo) * 60.0f;
}

short parseMIDIFile(std::span<const uint8_t> bytes, MIDIFileContents& out) {
  out = MIDIFileContents{};
  ByteReader in(bytes);
  if (!in.has(4) || u32be(in) != fourCC("MThd")) return kMsgNotMIDIFile;
  const uint32_t headerLength = u32be(in);
  if (!in.ok() || headerLength != 6) return kMsgMIDIFileDamaged;
  const uint16_t format = in.u16be();
  const uint16_t declaredTracks = in.u16be();
  const int8_t high = static_cast<int8_t>(in.u8());
  const uint8_t low = in.u8();
  if (!in.ok()) return kMsgMIDIFileDamaged;
  if (format != 0 && format != 1) return kMsgMIDIFormatNotSupported;
  if (declaredTracks < 1) return kMsgMIDIFileDamaged;
  if (high >= 0)
    out.ticksPerQuarter = high * 256 + low;
  else
    out.ticksPerSecond = -high * low;
  if (out.ticksPerQuarter == 0 && out.ticksPerSecond == 0) return kMsgMIDIFileDamaged;

  // The tracks are the chunks found; the header's count is not trusted.
  uint8_t status = 0;
  while (in.left() >= 8) {
    const uint32_t id = u32be(in);
    const uint32_t length = u32be(in);
    if (!in.ok() || length > in.left()) return kMsgMIDIFileDamaged;
    if (id != fourCC("MTrk")) {
      in.skip(length);
      continue;
    }
    ByteReader chunk(bytes.data() + in.pos(), length);
    out.tracks.emplace_back();
    if (!parseTrack(chunk, out.tracks.size() == 1, status, out.tracks.back(), out)) return kMsgMIDIFileDamaged;
    in.skip(length);
  }
  if (out.tracks.empty()) return kMsgMIDIFileDamaged;
  return 0;
}

MIDIFileMetre metreOfMIDIFile(const MIDIFileContents& file) {
  // Of the signatures at one tick the last counts, and one that repeats the
  // signature in force changes nothing.
  std::vector<MIDITimeSignature> changes;
  for (const MIDITimeSignature& s : file.timeSignatures) {
    if (!changes.empty() && changes.back().ticks == s.ticks) {
      changes.back() = s;
      if (changes.size() >= 2 && changes[changes.size() - 2].numerator == s.numerator &&
          changes[changes.size() - 2].denominator == s.denominator)
        changes.pop_back();
    } else if (changes.empty() || changes.back().numerator != s.numerator ||
               changes.back().denominator != s.denominator) {
      changes.push_back(s);
    }
  }
  MIDIFileMetre metre;
  if (changes.empty()) return metre;
  metre.numerator = changes[0].numerator;
  metre.denominator = changes[0].denominator;
  size_t used = 1;
  if (changes.size() >= 2 && changes[0].ticks == 0) {
    // A first bar of its own signature, shorter than the bars after it.
    const uint64_t first = barTicks(changes[0], file.ticksPerQuarter);
    const uint64_t full = barTicks(changes[1], file.ticksPerQuarter);
    if (first > 0 && first < full && changes[1].ticks == first) {
      metre.numerator = changes[1].numerator;
      metre.denominator = changes[1].denominator;
      metre.pickupTicks = static_cast<uint32_t>(first);
      used = 2;
    }
  }
  metre.laterChange = changes.size() > used;
  return metre;
}

int LoadMIDIFile(const char16_t* path) {
  std::vector<uint8_t> bytes;
  if (!path || !readWholeFile(path, bytes, false)) return 0;
  MIDIFileContents file;
  if (const short message = parseMIDIFile(bytes, file)) {
    Msgs_Report(0, message);
    return 0;
  }
  const MIDIFileMetre metre = metreOfMIDIFile(file);
  const int numerator = metre.numerator, denominator = metre.denominator;
  if (!Talvest::CTimeSig(numerator, denominator).isSupported()) {
    Msgs_Report(0, kMsgTimeSignatureUnsupported);
    return 0;
  }
  std::vector<size_t> noteTracks = noteTracksOf(file);
  if (noteTracks.empty()) {
    Msgs_Report(0, kMsgNoNotes);
    return 0;
  }
  // Only the first tempo counts: the whole file is read at it, each note's
  // time scaled from the rounded song tempo back to the file's.
  const float fileTempo = file.tempoMicros ? 60000000.0f / static_cast<float>(file.tempoMicros) : 120.0f;
  const uint32_t songTempo = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(fileTempo + 0.5f)));
  const float scale = fileTempo / static_cast<float>(songTempo);

  const bool tooMany = noteTracks.size() > kTQMaxTracks;
  noteTracks.resize(std::min<size_t>(noteTracks.size(), kTQMaxTracks));
  if (!notesWithinReach(file, noteTracks, songTempo)) {
    Msgs_Report(0, kMsgMIDIFileDamaged);
    return 0;
  }
  const auto secs = [&](uint32_t ticks) {
    return getMIDITimeInSeconds(ticks, static_cast<uint32_t>(file.ticksPerSecond),
                                static_cast<uint32_t>(file.ticksPerQuarter), songTempo);
  };
  const float barDuration =
      static_cast<float>(numerator) * 4.0f / static_cast<float>(denominator) * 60.0f / static_cast<float>(songTempo);
  // A pickup bar ends where the first full bar starts: the song's first bar
  // is a full one, its rests before the upbeat.
  const float lead = metre.pickupTicks ? std::max(0.0f, barDuration - secs(metre.pickupTicks) * scale) : 0.0f;
  const auto songTime = [&](uint32_t ticks) { return secs(ticks) * scale + lead; };
  float latest = 0.0f;
  for (size_t k : noteTracks)
    for (const MIDIFileEvent& e : file.tracks[k])
      if (e.kind != MIDIFileEvent::kProgram) latest = std::max(latest, songTime(e.ticks));
  // A track holds at most kTQMaxBarlines bars: a longer file is read up to
  // the end of its last bar, and what starts later is left out (with a
  // message) rather than crowded onto the end of the song.
  const float lastBarEnd = static_cast<float>(kTQMaxBarlines) * barDuration;
  const bool beyondBarLimit = latest / barDuration >= static_cast<float>(kTQMaxBarlines);
  if (beyondBarLimit) latest = lastBarEnd;

  if (!resetTunewright(UnsavedSong::Ask, false)) return 0;
  if (file.laterTempo) Msgs_Report(0, kMsgLaterTempoIgnored);
  if (metre.laterChange) Msgs_Report(0, kMsgLaterTimeSignatureIgnored);
  if (tooMany) Msgs_Report(0, kMsgTooManyTracks);
  if (beyondBarLimit) Msgs_Report(0, kMsgBarsBeyondLimitLeftOut);

  Hourglass_On();
  char16_t title[256] = {};
  Msgs_Lookup(kMsgImportingMIDI, title, 256);
  OpenProgressDialog(title);

  // New tracks take the time signature of the current track's record.
  g_TQTempo = songTempo;
  setTQGlobalTimeSignature(numerator, denominator);
  uint32_t created = 0;
  for (uint32_t j = 0; j < noteTracks.size(); ++j) {
    const uint32_t tempo = g_TQTempo;
    const bool made = TQInsertNewTunewrightTrack(j, {.skipDialogs = true}, -1);
    g_TQTempo = tempo;
    if (!made) break;
    ++created;
    TunewrightTrack& t = TQCurrentTrack();
    t.instrumentName[0] = 0;
    t.flags |= kTQTrackScoreStartsAtZero | kTQTrackFixedBarlines;
    // Bars enough to hold the last note: one that ends on a barline makes
    // no empty bar after it.
    const uint32_t bars = std::min<uint32_t>(
        kTQMaxBarlines, std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(latest / barDuration - kBarlineSlack))));
    addTimeToSong(0.0f, latest + static_cast<float>(t.sampleBlockDuration), true);
    t.scoreStart = 0.0f;
    t.nBarlines = bars;
    for (uint32_t i = 1; i <= bars; ++i)
      t.barlineTime[i - 1] = static_cast<float>(alignTimeToSampleBlock(static_cast<double>(i) * barDuration));
  }
  const float songEnd =
      created ? static_cast<float>(sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u)) : 0.0f;

  initialiseMIDILiveInput();  // the engine made it at start; made here when it did not
  MIDILivePortCntrl& live = *g_TQMIDILivePortCntrl;
  for (uint32_t j = 0; j < created; ++j) {
    const size_t k = noteTracks[j];
    g_TQCurrentTrack = j;
    UpdateProgressDialog(static_cast<int>((j + 1) * 100 / std::max<uint32_t>(1, tunewrightTracks.nTracks)));
    live.StartFileInput(true);
    TunewrightTrack& t = TQCurrentTrack();
    // A song's note lasts at most kTQMaximumNoteDuration: a key held
    // longer is released then, before any later event.
    bool holding[128] = {};
    float heldSince[128] = {};
    const auto releaseLongNotes = [&](float until) {
      for (uint32_t key = 0; key < 128; ++key)
        if (holding[key] && heldSince[key] + kTQMaximumNoteDuration < until) {
          live.NoteOff(heldSince[key] + kTQMaximumNoteDuration, key, 0);
          holding[key] = false;
        }
    };
    for (const MIDIFileEvent& e : file.tracks[k]) {
      if (e.kind == MIDIFileEvent::kProgram) {
        if (t.instrumentName[0] == 0) {
          const std::u16string name = getMIDIString(e.key + 1);
          const size_t n = std::min<size_t>(name.size(), kTQInstrumentNameLength - 1);
          std::copy_n(name.begin(), n, t.instrumentName);
          t.instrumentName[n] = 0;
        }
        continue;
      }
      const float time = songTime(e.ticks);
      releaseLongNotes(time);
      if (e.kind == MIDIFileEvent::kNoteOn) {
        if (time > songEnd || (beyondBarLimit && time >= lastBarEnd)) continue;
        live.NoteOn(time, e.key, e.velocity);
        if (!holding[e.key]) heldSince[e.key] = time;  // a repeated note-on keeps the note
        holding[e.key] = true;
      } else {
        live.NoteOff(std::min(songEnd, time), e.key, 0);
        holding[e.key] = false;
      }
    }
    // A note still held when its track ends lasts to the end of the song,
    // or as long as a note can.
    releaseLongNotes(songEnd);
    for (uint32_t key = 0; key < 128; ++key)
      if (holding[key]) live.NoteOff(songEnd, key, 0);
  }

  // Tracks without notes go; the others are named after program 1 when
  // the file named none.
  for (uint32_t j = 0; j < tunewrightTracks.nTracks;) {
    TunewrightTrack& t = tunewrightTracks.track[j];
    if (t.nNotes == 0) {
      TQRemoveTrack(j);
      continue;
    }
    if (t.instrumentName[0] == 0) {
      const std::u16string name = getMIDIString(1);
      const size_t n = std::min<size_t>(name.size(), kTQInstrumentNameLength - 1);
      std::copy_n(name.begin(), n, t.instrumentName);
      t.instrumentName[n] = 0;
    }
    ++j;
  }
  g_TQCurrentTrack = 0;
  if (tunewrightTracks.nTracks > 0) {
    TQSetCurrentTunewrightTrack(0, false);
    if (!ensureTQNotesInChronologicalOrder(-1, {.assignChords = true, .decideChordUse = true})) {
      IRhythmStorage::Instance()->CreateIntermediateFormatFromTQArray();
      const TunewrightTrack& t = TQCurrentTrack();
      TQRhythm_ProcessNoteChange(0.0f, static_cast<float>(t.nSampleBlocks * t.sampleBlockDuration), 0x401);
    }
    TQUpdateFixedBarlineTracks(g_TQCurrentTrack, int32_t{-1});
    growSongOverNotes();
    Waveview_Calls().TQEnableSensitivitySlider();
  }
  CloseProgressDialog();
  Hourglass_Off();

  for (char16_t* name : {TQwavePath, TQmidinotePath, TQmidibendPath, TQmidiscorePath, TQttwPath, TQMusicXMLPath,
                         TQManscrptPath, TQNIFFPath, TQqtmnotePath, TQqtmbendPath, TQqtmscorePath})
    copyFilenameOnlyTo(name, path);
  Waveview_Calls().resetTQUndoBuffer();
  Waveview_Calls().setWaveViewWinSize();
  makeTQBackup(true);
  setWaveviewSaved(false);
  Waveview_Calls().TQRedrawWaveviewWhole();
  return 1;
}
