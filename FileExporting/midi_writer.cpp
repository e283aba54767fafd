// The score's Standard MIDI File writer (see midi_writer.h): the file's
// chunks, the conductor track, the channel of each track and the bar
// buffer that writeMIDIBar empties. The walk of one stave's records - bars,
// repeats and jumps, notes and chords - is in midi_events.cpp.
#include "FileExporting/midi_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "FileExporting/midi_file_values.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/midi_events.h"
#include "FileExporting/playback_texts.h"
#include "FileExporting/score_export.h"
#include "FileExporting/score_playback.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

bool g_PlaybackIgnoreRepeats = false;
std::vector<PlayedBar> playedBars;

namespace {

constexpr int kMIDIFileType = 0xFD4;        // numeric type of a MIDI file
constexpr short kCopyrightString = 703;     // the copyright notice of every file
constexpr int kCopyrightUnits = 256;
constexpr int kPanCentre = 61;              // pan controller value: a little left of centre
constexpr int kMelodicChannels = 15;        // 16 channels less the percussion channel
constexpr int kMicrosecondsPerMinute = 60000000;

constexpr char16_t kChannelsSharedText[] =
    u"The score has more instruments than MIDI has channels: some of them share channel 16 and play with one "
    u"instrument's sound.";

// The page-level texts of the base channel written into the conductor
// track, with the meta event each becomes.
struct PageText {
  int miscType;
  uint8_t meta;
};
constexpr PageText kPageTexts[] = {{kMiscTitle, 0x03},   {kMiscCopyright, 0x02},   {kMiscComposer, 0x01},
                                   {kMiscLyricist, 0x01}, {kMiscGeneralText, 0x01}, {kMiscSubtitle, 0x01}};

void sysEx(MidiBytes& out, std::initializer_list<uint8_t> bytes) {
  out.varLen(0);
  for (uint8_t b : bytes) out.u8(b);
}

// The tracks of the file, in stave order and within a stave in voice
// order.
struct TrackPlan {
  int stave;
  uint8_t voiceMask;
  int program;  // 1-based
  int channel;  // 0-based
  bool percussion;
  unsigned char map[kPercussionMapSize];
  signed char transposition;
};

// Whether the stave's range holds a note, and which voices its notes use.
uint8_t voicesWithNotes(int stave, int32_t from, int32_t to) {
  uint8_t voices = 0;
  const char* area = manuscriptArea[stave];
  for (int32_t off = from; area && off < to;) {
    const int32_t len = getnumbytesBounded(area + off, to - off, CurrentScoreVersion);
    if (len <= 0) break;
    if (recordKind(area + off) == kBlockNote && len >= kNoteHeaderBytes)
      voices |= static_cast<uint8_t>(1u << NoteRecord(area + off).voice());
    off += len;
  }
  return voices;
}

// Gives each track its program and channel. Melodic tracks take channels
// 1-9 and 11-16 in turn; when there are more melodic tracks than that,
// tracks of one program share a channel, and tracks that still find none
// share the last channel, which the user is told of. False when that
// happened.
bool assignChannels(std::vector<TrackPlan>& tracks) {
  int melodic = 0;
  for (const TrackPlan& t : tracks) melodic += t.percussion ? 0 : 1;
  const bool share = melodic > kMelodicChannels;
  int next = 0;  // 0-based, skipping the percussion channel
  bool enough = true;
  std::vector<std::pair<int, int>> programChannels;
  for (TrackPlan& t : tracks) {
    if (t.percussion) {
      t.channel = kPercussionChannel;
      continue;
    }
    if (share) {
      auto same = std::find_if(programChannels.begin(), programChannels.end(),
                               [&](const auto& pc) { return pc.first == t.program; });
      if (same != programChannels.end()) {
        t.channel = same->second;
        continue;
      }
    }
    if (next == kPercussionChannel) ++next;
    if (next > kLastChannel) {
      enough = false;
      t.channel = kLastChannel;
      continue;
    }
    t.channel = next++;
    programChannels.emplace_back(t.program, t.channel);
  }
  return enough;
}

std::vector<TrackPlan> planTracks(const int32_t* starts, const int32_t* ends, const uint8_t* staves, bool oneVoice) {
  std::vector<TrackPlan> tracks;
  for (int s = 1; s < kUsedChannels; ++s) {
    if (staves && !staves[s]) continue;
    const int32_t from = rangeStart(starts, s), to = rangeEnd(ends, s);
    const uint8_t voices = voicesWithNotes(s, from, to);
    if (!voices) continue;
    TrackPlan t{};
    t.stave = s;
    t.program = getMIDIProgram(StaveInstrument[s], &t.transposition, s, t.map);
    t.percussion = !TabStave[s] && (StaveNumLines[s] < 4 || t.program >= kFirstPercussionKit);
    if (TabStave[s] && t.program >= kFirstPercussionKit) t.program = defaultMIDIProgram(s);
    if (t.percussion) t.program = 1;
    if (!oneVoice) {
      t.voiceMask = kAllVoices;
      tracks.push_back(t);
      continue;
    }
    for (int v = 0; v < 4; ++v) {
      if (!(voices & (1u << v))) continue;
      t.voiceMask = static_cast<uint8_t>(1u << v);
      tracks.push_back(t);
    }
  }
  return tracks;
}

// The conductor track's map: the starting tempo (unless the tempo map's
// first entry stands at the start) and signature, then the tempo entries
// and the time signatures of stave 1 at their ticks, a tempo before a
// signature of the same tick. A signature is written once: one that
// repeats the signature in force is left out, so a reader finds exactly
// one at every change.
void writeTempoAndTimeSignatureMap(MidiBytes& out, const WalkSettings& settings) {
  struct Entry {
    int32_t tick;
    long tempo;  // quarter notes a minute; 0 for a time signature
    int numerator, denominatorCode;
  };
  std::vector<Entry> entries;
  if (settings.tempoMap.empty() || settings.tempoMap.front().tick != 0) entries.push_back({0, settings.tempo, 0, 0});
  for (const TempoMapEntry& e : settings.tempoMap) entries.push_back({e.tick, std::max(1L, e.tempo), 0, 0});
  const std::vector<TimeSignatureChange> changes = conductorTimeSignatures(settings);
  // Stave 1's own signature at the start stands for the starting one.
  if ((settings.numerator != 4 || settings.denominatorCode != 5) && (changes.empty() || changes.front().tick != 0))
    entries.push_back({0, 0, settings.numerator, settings.denominatorCode});
  for (const TimeSignatureChange& c : changes) entries.push_back({c.tick, 0, c.numerator, c.denominatorCode});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.tick != b.tick ? a.tick < b.tick : (a.tempo != 0) > (b.tempo != 0);
  });
  int32_t last = 0;
  int numerator = 0, denominatorCode = 0;  // the signature written last
  for (const Entry& e : entries) {
    if (e.tempo == 0 && e.numerator == numerator && e.denominatorCode == denominatorCode) continue;
    out.varLen(static_cast<uint32_t>(std::max(0, e.tick - last)));
    last = std::max(last, e.tick);
    if (e.tempo != 0) {
      out.tempo(kMicrosecondsPerMinute / e.tempo);
    } else {
      out.timeSignature(e.numerator, e.denominatorCode);
      numerator = e.numerator;
      denominatorCode = e.denominatorCode;
    }
  }
}

// The conductor track: system set-up, copyright, page texts, then the
// tempo and time-signature map.
void writeConductorTrack(MidiBytes& out, const WalkSettings& settings) {
  const size_t length = out.beginTrack();
  sysEx(out, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});              // General MIDI on
  sysEx(out, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7});  // master volume, the maximum
  sysEx(out, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x40, 0xF7});  // master balance, centre
  char16_t copyright[kCopyrightUnits] = {};
  Msgs_Lookup(kCopyrightString, copyright, kCopyrightUnits);
  out.varLen(0);
  out.metaText(0x02, copyright);
  const char* base = manuscriptArea[0];
  for (int32_t off = 0; base && off < manuscriptPtr[0];) {
    const int32_t len = getnumbytesBounded(base + off, manuscriptPtr[0] - off, CurrentScoreVersion);
    if (len <= 0) break;
    if (recordKind(base + off) == kBlockMisc) {
      const int type = miscRecordType(base + off);
      for (const PageText& p : kPageTexts) {
        if (p.miscType != type) continue;
        char16_t text[kPlaybackTextUnits];
        if (!getTextAbsolute(base + off, manuscriptPtr[0] - off, text, kPlaybackTextUnits) || !text[0]) break;
        out.varLen(0);
        out.metaText(p.meta, text);
      }
    }
    off += len;
  }
  writeTempoAndTimeSignatureMap(out, settings);
  out.varLen(0);
  out.endOfTrack();
  out.endTrack(length);
}

void writeStaveTrack(MidiBytes& out, const TrackPlan& t, const WalkSettings& settings, bool timeline) {
  const size_t length = out.beginTrack();
  const uint8_t n = static_cast<uint8_t>(t.channel);
  out.varLen(0);
  out.metaText(0x03, StaveInstrument[t.stave]);
  for (std::initializer_list<uint8_t> e : {std::initializer_list<uint8_t>{uint8_t(0xB0 | n), 0x0A, kPanCentre},
                                           {uint8_t(0xB0 | n), 0x00, 0x00},
                                           {uint8_t(0xB0 | n), 0x20, 0x00},
                                           {uint8_t(0xC0 | n), uint8_t((t.program - 1) & 0x7F)}}) {
    out.varLen(0);
    for (uint8_t b : e) out.u8(b);
  }
  TrackSetup setup{};
  setup.stave = t.stave;
  setup.voiceMask = t.voiceMask;
  setup.channel = t.channel;
  setup.percussion = t.percussion;
  setup.transposition = t.transposition;
  std::memcpy(setup.map, t.map, sizeof setup.map);
  setup.timeline = timeline;
  walkStave(out, setup, settings);
  out.varLen(1);
  out.endOfTrack();
  out.endTrack(length);
}

// The whole file in memory; false when nothing could be built.
bool buildMIDIFile(std::vector<uint8_t>& file, const int32_t* starts, const int32_t* ends, const uint8_t* staves,
                   bool forPlayback, bool* channelsEnough) {
  WalkSettings settings{};
  settings.starts = starts;
  settings.ends = ends;
  settings.forPlayback = forPlayback;
  settings.unrollRepeats = forPlayback ? !g_PlaybackIgnoreRepeats : OptimiseMIDIForPlayback;
  settings.shorten = forPlayback || OptimiseMIDIForPlayback;
  int startOffsets[kInitialSettingsStaves] = {};
  for (int s = 0; s < kInitialSettingsStaves && s < kUsedChannels; ++s) startOffsets[s] = rangeStart(starts, s);
  settings.startPage = getInitialSettings(startOffsets, &settings.numerator, &settings.denominatorCode, settings.clefs,
                                          settings.octaveMarks, settings.keyCounts, settings.keyIsSharps,
                                          settings.velocities, settings.percentages, settings.instrumentChanges,
                                          &settings.tempo);
  if (settings.tempo <= 0) settings.tempo = MIDITempo;
  std::vector<TrackPlan> tracks = planTracks(starts, ends, staves, !forPlayback && OneVoicePerMIDITrack);
  const bool enough = assignChannels(tracks);
  if (channelsEnough) *channelsEnough = enough;
  if (settings.unrollRepeats) gatherRepeatMarks(settings, staves);
  gatherTempoMap(settings, staves);

  MidiBytes out;
  out.bytes.reserve(1 << 16);
  for (char c : std::string("MThd")) out.u8(static_cast<uint8_t>(c));
  out.u32(6);
  out.u16(1);
  out.u16(static_cast<uint16_t>(1 + tracks.size()));
  out.u16(kTicksPerQuarter);
  writeConductorTrack(out, settings);
  if (forPlayback) playedBars.clear();
  for (size_t i = 0; i < tracks.size(); ++i) writeStaveTrack(out, tracks[i], settings, forPlayback && i == 0);
  file.swap(out.bytes);
  return true;
}

}  // namespace

bool SaveMIDIFile(const char16_t* path, const int32_t* starts, const int32_t* ends, const uint8_t* staves,
                  bool forPlayback) {
  std::vector<uint8_t> bytes;
  bool channelsEnough = true;
  // Only playback starts at a chosen bar; an export times every bar from
  // the score's start, whatever the last playback chose.
  const int32_t startPage = midiStartPage, startStave = midiStartStave, startBar = midiStartBar;
  if (!forPlayback) midiStartPage = midiStartStave = midiStartBar = 0;
  const bool built = path && *path && buildMIDIFile(bytes, starts, ends, staves, forPlayback, &channelsEnough);
  midiStartPage = startPage;
  midiStartStave = startStave;
  midiStartBar = startBar;
  // A playback's file is scratch: it need not survive a power cut.
  FileSaveOptions options;
  if (forPlayback) options.sync = FileSaveSync::Skip;
  const FileSaveResult saved = built ? File_SaveBytesReplacing(path, bytes.data(), bytes.size(), options)
                                    : FileSaveResult{FileSaveFailure::WriterFailed, 0};
  if (!saved.saved()) {
    File_ReportSaveFailure(kMsgMIDIFileNotSaved, path, saved);
    return false;
  }
  if (!channelsEnough) Msgs_Report(0, kChannelsSharedText);
  File_SetType(path, kMIDIFileType);
  if (!forPlayback) {
    // An export: the score itself stays unsaved until a score document is.
    Uni_strncpy(MidFileChecked, path, kPathMax);
    copyFilenameOnlyTo(midiPath, path);
  }
  return true;
}
