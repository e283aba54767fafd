// project_file.cpp - writing and reading the audio project file (see
// song/project_file.h).
//
// The reader parses the file into a fresh song while the song in memory is
// set aside (its track records are byte-copied to the heap; nothing it owns
// is touched), and embedded waves go to temporary work files. Only when the
// whole file has been read is the old song freed, the new one put in its
// place and the embedded waves renamed to their work-file names; after a
// failure the new song is freed and the old one put back.

#include "harmonics/note_cuts.h"
#include "song/project_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audio_io/playback.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_records.h"
#include "instruments/instrument_data.h"
#include "pitch/grid_driver.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/byte_reader.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/save_file.h"
#include "runtime/progress.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/bars.h"
#include "song/engine.h"
#include "song/frequency_records.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/note_volume.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/track_edits.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

short g_TQLastProjectMessage = 0;

namespace {

constexpr long kCopyPiece = 1L << 20;  // bytes per piece of an embedded file
constexpr uint32_t kNotationEntryBytes = 28;
constexpr size_t kLeadingTextSize = 256;  // buffers of the magic and edition texts
constexpr uint8_t kLoadSuffix = 250;      // suffix of embedded waves while a load runs
constexpr uint8_t kOldFilesSuffix = 251;  // suffix of an old project's frequency table while it is read
constexpr short kMsgNoMemoryForOldProject = 1010;
constexpr short kMsgLoadingProject = 1708;
constexpr short kMsgSavingBackup = 3486;
constexpr short kMsgBackupFailed = 3487;
constexpr short kMsgSavingProject = 3492;
constexpr int kFullVelocity = 127;     // MIDI velocity of a full-scale pitch
constexpr int64_t kDiscSlack = 16384;  // bytes kept free beyond a file's size
// The shortest sample block (s): two samples at the highest rate.
constexpr double kShortestBlockSeconds = 2.0 / kTQMaxInputSampleRate;
// The longest track a project may hold (s): a day of blocks.
constexpr double kLongestTrackSeconds = 24.0 * 3600.0;
// Groups rebuilt for an old project: at most this many group blocks for
// every block of the track (a full chord over several overlapping notes).
constexpr uint64_t kRebuiltBlocksPerTrackBlock = 4 * kTQMaxPitchesInChord;
// Bytes of the old frequency-table index: a count, then 8 per block.
constexpr uint32_t kOldIndexHeaderBytes = 4;
constexpr uint32_t kOldIndexEntryBytes = 8;
// The wave view's stored position: scroll offsets kept where a float holds
// them exactly enough to convert back, zooms to what a view can show.
constexpr int32_t kLargestScroll = 1 << 30;
constexpr float kLargestTimeZoom = 65536.0f;

// Size estimate of the writer (bytes).
constexpr int64_t kEstimatePerTrack = 340;
constexpr int64_t kEstimatePerNote = 3120;
constexpr int64_t kEstimatePerBarline = 16388;

// ---------------------------------------------------------------------------
// Writing

struct Out {
  FILE* f;
  void u8(uint32_t v) { File_Write8(f, static_cast<int>(v & 0xFF)); }
  void u16(uint32_t v) { File_Write16(f, static_cast<int>(v & 0xFFFF)); }
  void u32(uint32_t v) { File_Write32(f, v); }
  void f32(float v) { File_WriteFloat(f, v); }
  void f64(double v) { File_WriteDouble(f, v); }
  void zeros(int n) {
    for (int i = 0; i < n; ++i) u8(0);
  }
  void text(const char* s) { File_WriteBytes(f, s, static_cast<long>(std::strlen(s) + 1)); }
};

struct SaveOptions {
  bool quiet;
  bool undo;
  bool embedWaves;
  uint32_t groupFlags;
  bool progress;     // the progress dialog follows the notes
  uint32_t ordinal;  // of the track being written
  uint32_t tracks;   // being written
};

constexpr uint32_t kProgressEveryNotes = 16;

void writeWaveFormat(Out& o, const tWAVEFORMATEX& w) {
  o.u16(w.formatTag);
  o.u16(w.channels);
  o.u32(w.samplesPerSec);
  o.u32(w.avgBytesPerSec);
  o.u16(w.blockAlign);
  o.u16(w.bitsPerSample);
  o.u16(w.extraSize);
}

void writeNotationEntry(Out& o, const TQNotationNoteDuration& e) {
  o.u8(e.valueCode);
  o.u8(e.dots);
  o.zeros(2);
  o.u32(e.barIndex);
  o.u32(static_cast<uint32_t>(e.beamOrBars));
  o.u32(e.stemDirection);
  o.u8(e.tupletNormal);
  o.u8(e.tupletActual);
  o.zeros(2);
  o.u32(e.tupletState);
  o.u8(e.tupletUnitCode);
  o.zeros(3);
}

void writeNote(Out& o, const NotesFound& n, const SaveOptions& opt) {
  for (float v : {n.startTime, n.endTime, n.harmonicStartTime, n.harmonicEndTime, n.origStartTime, n.origEndTime,
                  n.purifiedStartTime, n.purifiedEndTime})
    o.f32(v);
  const uint32_t nPitches = std::min<uint32_t>(n.nPitches, kTQMaxPitchesInChord);
  o.u8(nPitches);
  o.zeros(3);
  for (uint32_t p = 0; p < nPitches; ++p) {
    const TQPitchInChord& pc = n.pitch[p];
    o.f32(pc.frequency);
    o.u8(pc.midiPitch);
    o.zeros(3);
    o.u32(pc.pitchAmplitude);
    if (opt.undo)
      o.u32(pc.harmonicGroup ? pc.harmonicGroup->undoId : 0xFFFFFFFFu);
    else
      WriteHarmonicGroupToFile(o.f, pc.harmonicGroup, opt.groupFlags, {});
    for (int32_t id : pc.noiseId) o.u32(static_cast<uint32_t>(id));
  }
  o.u32(static_cast<uint32_t>(n.instrument));
  o.u8(n.groupByte);
  o.zeros(3);
  const int32_t pieces = std::clamp<int32_t>(n.notation.noteCount, -1, kTQNotationMaxPieces);
  o.u32(static_cast<uint32_t>(pieces));
  for (int32_t i = 0; i < pieces; ++i) writeNotationEntry(o, n.notation.notes[i]);
  const int32_t rests = std::clamp<int32_t>(n.notation.restCount, -1, kTQNotationMaxRests);
  o.u32(static_cast<uint32_t>(rests));
  for (int32_t i = 0; i < rests; ++i) writeNotationEntry(o, n.notation.rests[i]);
  o.f32(n.amplitude.attack);
  o.f32(n.amplitude.middle);
  o.f32(n.amplitude.tail);
  o.f32(n.chordBaseNote);
  o.u8(n.sensitivity[0]);
  o.u8(n.sensitivity[1]);
  o.u8(n.sensitivity[2]);
  o.u8(n.noteFlags);
  o.zeros(1);
  o.u8(n.stave);
  o.u8(n.voice);
  o.zeros(1);
}

// Appends the track's work wave, its length first; false when it cannot be
// copied whole.
bool writeEmbeddedWave(Out& o, uint32_t ti, const TunewrightTrack& t) {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, ti, kTQWaveExt);
  FILE* wave =
      (t.flags & kTQTrackNoWorkWave) || !File_Exists(path) ? nullptr : File_Open(path, kFileAccessRead, false, 0);
  if (!wave) {
    o.u32(0);
    return true;
  }
  const long size = File_ReadExtent(wave);
  if (size < 0 || size > 0x7FFFFFFFL) {
    File_Close(wave);
    return false;
  }
  o.u32(static_cast<uint32_t>(size));
  const int copied = File_Append(o.f, wave, size, kCopyPiece);
  File_Close(wave);
  return copied == 1;
}

bool writeTrack(Out& o, uint32_t ti, bool single, const SaveOptions& opt) {
  const TunewrightTrack& t = tunewrightTracks.track[ti];
  o.u32(t.nNotes);
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    writeNote(o, t.notes[i], opt);
    if (opt.progress && i % kProgressEveryNotes == 0 && opt.tracks > 0)
      UpdateProgressDialog(static_cast<int>(100 * opt.ordinal / opt.tracks + (100 * i / opt.tracks) / t.nNotes));
  }
  const uint32_t nBarlines = std::min(t.nBarlines, kTQMaxBarlines);
  o.u32(nBarlines);
  for (uint32_t b = 0; b < nBarlines; ++b) {
    o.f32(t.barlineTime[b]);
    o.f64(t.barScore[b]);
  }
  o.f32(t.scoreStart);
  for (uint16_t unit : t.instrumentName) {
    o.u8(unit & 0xFF);
    o.u8(unit >> 8);
  }
  o.u8(static_cast<uint8_t>(t.keySignature));
  o.u16(static_cast<uint16_t>(t.timeSigNumerator));
  o.u16(static_cast<uint16_t>(t.timeSigDenominator));
  o.u8(t.commonTimeSymbol);
  o.u16(t.instrumentId);
  // The window's three references are addresses of this run; they are
  // cleared on reading, so only their first and end block are kept.
  o.u32(0);
  o.u32(0);
  o.u32(0);
  o.u32(t.ftFirstBlockInMem);
  o.u32(t.ftEndBlockInMem);
  o.zeros(4);
  o.f64(t.sampleBlockDuration);
  o.u32(t.sampleBlockSize);
  o.f32(t.amplitudeScale);
  o.u32(t.nSampleBlocks);
  o.f32(t.ftBinSpacing);
  o.f32(t.hiresBinSpacing);
  o.f32(t.minFrequency);
  o.f32(t.maxFrequency);
  o.u32(t.spectrumSize);
  o.u32(t.ftLowAmplitudesRemoved);
  writeWaveFormat(o, t.waveFormat);
  o.zeros(2);
  o.u8(t.flags);
  const bool ownsWave = t.waveOwner == ti;
  o.u8(ownsWave ? (single ? 0 : ti) : kTQNoWaveOwner);
  if (ownsWave && opt.embedWaves && !writeEmbeddedWave(o, ti, t)) return false;
  o.u8(0xFF);  // no percussion-wave blocks
  const uint32_t nSections = std::min(t.nSkeletonSections, kTQMaxSkeletonSections);
  o.u32(nSections);
  for (uint32_t s = 0; s < nSections; ++s) {
    const TQSkeletonSection& sec = t.skeletonSections[s];
    o.f32(sec.lowFrequency);
    o.f32(sec.highFrequency);
    o.f32(sec.startTime);
    o.f32(sec.endTime);
    o.u16(sec.instrument);
    o.f32(sec.level);
    o.u8(sec.kind);
    o.u8(sec.kindExtra);
  }
  o.u8(t.nStaves);
  o.zeros(3);
  o.u32(t.noChordsOnStave[0]);
  o.u32(t.noChordsOnStave[1]);
  o.u16(kTQMaxInstrumentStates);
  for (const TQInstrumentState& s : t.instrumentState) {
    o.u8(s.playbackVolume);
    o.u32(s.stateFlags);
  }
  return true;
}

void writeTrailer(Out& o, uint32_t first, uint32_t end, const SaveOptions& opt) {
  o.u32(g_TQKeySigLocked ? 1 : 0);
  for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 10, 13}) o.u32(rawWaveform.words[w]);
  float word14;
  std::memcpy(&word14, &rawWaveform.words[14], 4);
  o.f32(word14);
  for (int w : {15, 16, 17, 18}) o.u32(rawWaveform.words[w]);
  if (rawWaveform.words[0] != 0) writeWaveFormat(o, rawWaveform.format);
  o.u32(g_TQTempo);
  o.u32(g_TQTTWSaveMode);
  // The modes as they stand once the display has settled: a save during a
  // transition writes the same as one after it.
  const IWaveviewCalls::SettledModes modes = Waveview_Calls().settledModes();
  o.u32(modes.playback);
  o.u32(modes.scale);
  o.u32(modes.note);
  o.u32(static_cast<uint32_t>(static_cast<int32_t>(waveviewHScroll)));
  o.u32(static_cast<uint32_t>(waveviewVScroll));
  o.f32(waveviewTimeZoom);
  for (uint32_t ti = first; ti < end; ++ti) {
    const TunewrightTrack& t = tunewrightTracks.track[ti];
    const uint32_t count = t.noiseGroups ? std::min(t.nNoiseGroups, kTQMaxNoiseGroupsPerTrack) : 0;
    o.u32(count);
    for (uint32_t r = 0; r < count; ++r) {
      if (opt.undo)
        o.u32(t.noiseGroups[r].undoId);
      else
        WriteNoiseGroupToFile(o.f, &t.noiseGroups[r], false);
    }
  }
  o.u32(g_TQNextNoiseGroupId);
  o.f32(g_TQSensitivity);
  o.u32(g_TQSmallestNote);
}

int64_t workFileLength(uint32_t track, const char16_t* ext) {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, track, ext);
  if (!File_Exists(path)) return 0;
  FILE* f = File_Open(path, kFileAccessRead, false, 0);
  if (!f) return 0;
  const long n = File_ReadExtent(f);
  File_Close(f);
  return n > 0 ? n : 0;
}

// The folder part of a colon path (up to its last colon).
void folderOf(const char16_t* path, char16_t* out) {
  int last = -1;
  int n = 0;
  for (; path[n] && n < kPathMax - 1; ++n) {
    out[n] = path[n];
    if (path[n] == u':') last = n;
  }
  out[last >= 0 ? last + 1 : 0] = 0;
}

// ---------------------------------------------------------------------------
// Reading

// A block lasts no time (a track not analysed) or as long as a block of the
// analysis: at least its shortest, and, when the track names its wave's
// rate, sampleBlockSize samples at that rate, which is one the wave loader
// takes (the rules the frequency-table file is held to). Everything that
// divides by the duration relies on it.
bool blockTimingIsSound(const TunewrightTrack& t) {
  const double d = t.sampleBlockDuration;
  const uint32_t rate = t.waveFormat.samplesPerSec;
  if (!std::isfinite(d) || d < 0.0 || rate > kTQMaxInputSampleRate) return false;
  if (d == 0.0) return true;
  if (d < kShortestBlockSeconds) return false;
  if (static_cast<double>(t.nSampleBlocks) * d > kLongestTrackSeconds) return false;
  return rate == 0 || sampleBlockDurationFitsRate(d, t.sampleBlockSize, rate);
}

struct Trailer {
  bool keySigLocked = false;
  bool haveTempo = false;
  uint32_t tempo = 120;
  bool haveView = false;
  float hScroll = 0;
  int32_t vScroll = 0;
  float timeZoom = 0;
  uint32_t nextNoiseGroupId = 0;
  float sensitivity = kTQMaxSensitivity;
  TQRawWaveRecord raw{};
};

// Song-wide values the reading changes; kept so that a refused file leaves
// them as they were.
struct SongGlobals {
  uint32_t currentTrack;
  bool selected[kTQMaxTracks];
  uint32_t tempo;
  bool keySigLocked;
  float sensitivity;
  uint32_t nextNoiseGroupId;
  uint32_t nextUndoId;
  uint32_t nextNoiseUndoId;

  void capture() {
    currentTrack = g_TQCurrentTrack;
    std::memcpy(selected, g_TQSelectedTrack, sizeof selected);
    tempo = g_TQTempo;
    keySigLocked = g_TQKeySigLocked;
    sensitivity = g_TQSensitivity;
    nextNoiseGroupId = g_TQNextNoiseGroupId;
    nextUndoId = g_TQNextUndoId;
    nextNoiseUndoId = g_TQNextNoiseUndoId;
  }
  void restore() const {
    g_TQCurrentTrack = currentTrack;
    std::memcpy(g_TQSelectedTrack, selected, sizeof selected);
    g_TQTempo = tempo;
    g_TQKeySigLocked = keySigLocked;
    g_TQSensitivity = sensitivity;
    g_TQNextNoiseGroupId = nextNoiseGroupId;
    g_TQNextUndoId = nextUndoId;
    g_TQNextNoiseUndoId = nextNoiseUndoId;
  }
};

class Reader {
 public:
  Reader(FILE* f, long length, bool expectBackup, bool undo)
      : m_in(f, length), m_expectBackup(expectBackup), m_undo(undo) {}

  // Parses the whole file into tunewrightTracks (empty on entry). Returns
  // 0 on success, else the message to show.
  short read();

  int version() const { return m_version; }
  bool isBackup() const { return m_isBackup; }
  const Trailer& trailer() const { return m_trailer; }
  bool haveSaveMode() const { return m_saveMode != 0; }
  // Tracks whose embedded wave was written to its temporary name.
  bool embeddedWave(uint32_t t) const { return m_embedded[t]; }
  bool embeddedPercussionWave(uint32_t t) const { return m_percussion[t]; }

 private:
  short header();
  bool track(uint32_t t);
  bool note(uint32_t t, NotesFound& n);
  bool oldNote(NotesFound& n);
  bool pitch(uint32_t t, TQPitchInChord& p, bool keep);
  bool notationEntry(TQNotationNoteDuration& e);
  bool notationList(TQNotationNoteDuration* entries, int32_t& count, int32_t limit);
  bool copyEmbedded(uint32_t t, uint32_t size);
  bool copyToFile(const char16_t* path, uint32_t size);
  bool percussionWaves(uint32_t t);
  bool oldWorkFiles(uint32_t t);
  bool rebuildOldGroups(uint32_t t);
  bool sections(TunewrightTrack& t);
  bool instrumentStates(TunewrightTrack& t);
  bool readTrailer();
  bool noiseRegions(uint32_t t);
  uint32_t minNoteBytes() const;

  ByteReader m_in;
  bool m_expectBackup;
  bool m_undo;
  bool m_isBackup = false;
  int m_version = 0;
  uint32_t m_nTracks = 0;
  uint32_t m_groupFlags = 0;
  uint32_t m_saveMode = 0;
  bool m_embedded[kTQMaxTracks] = {};
  bool m_percussion[kTQMaxTracks] = {};
  // Blocks the old frequency-table index of the track being read covers.
  uint32_t m_oldIndexBlocks = 0;
  short m_failure = 0;  // a message other than 3484 for the failure
  Trailer m_trailer;
};

short Reader::header() {
  char magic[kLeadingTextSize];
  char edition[kLeadingTextSize];
  if (!m_in.text(magic, sizeof magic)) return kMsgProjectDamaged;
  const char* expected = m_expectBackup ? kTQBackupMagic : kTQProjectMagic;
  if (std::strcmp(magic, expected) != 0) return kMsgProjectDamaged;
  m_isBackup = std::strcmp(magic, kTQBackupMagic) == 0;
  if (!m_in.text(edition, sizeof edition)) return kMsgProjectDamaged;
  m_version = static_cast<int>(m_in.u8());
  if (!m_in.ok()) return kMsgProjectDamaged;
  if (m_version > g_TQTTWScoreVersion) return kMsgProjectTooNew;
  if (m_version < kTQOldestProjectVersion) return kMsgProjectTooOld;
  if (m_version <= kTQNewestOldProjectVersion) Msgs_Report(0, kMsgProjectOld);
  if (m_expectBackup) m_in.skip(kTQBackupFillerBytes);
  m_nTracks = m_in.u32();
  if (!m_in.ok() || m_nTracks > kTQMaxTracks) return kMsgProjectDamaged;
  if (!m_undo) {
    g_TQNextUndoId = 0;
    g_TQNextNoiseUndoId = 0;
  }
  m_groupFlags = m_version >= 21 ? m_in.u32() : 0;
  return m_in.ok() ? 0 : kMsgProjectDamaged;
}

uint32_t Reader::minNoteBytes() const {
  const int v = m_version;
  if (v <= 5) return 2312;
  uint32_t bytes = (v >= 40 ? 8 : v >= 27 ? 7 : v >= 15 ? 6 : 4) * 4;
  bytes += 4 + 4 + 4;   // pitch count word, instrument, group byte word
  bytes += 12 + 4 + 8;  // amplitude, chord base, sensitivity and the bytes after it
  if (v >= 12)
    bytes += 8;  // the two notation counts
  else
    bytes += 80 * kNotationEntryBytes + 8 + 10 * 12;  // every entry and pitch slot
  return bytes;
}

bool Reader::notationEntry(TQNotationNoteDuration& e) {
  e.valueCode = static_cast<uint8_t>(m_in.u8());
  e.dots = static_cast<uint8_t>(m_in.u8());
  m_in.skip(2);
  e.barIndex = m_in.u32();
  e.beamOrBars = m_in.i32();
  e.stemDirection = static_cast<uint8_t>(m_in.u32());
  e.tupletNormal = static_cast<uint8_t>(m_in.u8());
  e.tupletActual = static_cast<uint8_t>(m_in.u8());
  m_in.skip(2);
  e.tupletState = static_cast<uint8_t>(m_in.u32());
  e.tupletUnitCode = static_cast<uint8_t>(m_in.u8());
  m_in.skip(3);
  e.attachedRecords = nullptr;
  e.attachedLength = 0;
  return m_in.ok();
}

bool Reader::notationList(TQNotationNoteDuration* entries, int32_t& count, int32_t limit) {
  count = m_in.i32();
  if (!m_in.ok() || count < -1 || count > limit) return false;
  if (!m_in.fits(count > 0 ? count : 0, kNotationEntryBytes)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!notationEntry(entries[i])) return false;
  return true;
}

bool Reader::pitch(uint32_t t, TQPitchInChord& p, bool keep) {
  const int v = m_version;
  p.frequency = m_in.f32();
  p.midiPitch = static_cast<uint8_t>(m_in.u8());
  m_in.skip(3);
  p.pitchAmplitude = m_in.u32();
  p.harmonicGroup = nullptr;
  if (v >= 9) {
    if (m_undo) {
      const uint32_t id = m_in.u32();
      if (keep) p.harmonicGroup = TQGroupFieldFromUndoId(id);
    } else {
      auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
      if (!g) return false;
      if (!ReadHarmonicGroupFromFile(m_in, g, v, m_groupFlags, {}, static_cast<int>(t))) {
        std::free(g);
        m_in.fail();
        return false;
      }
      if (g->startBlock == -1 || !keep) {
        freeHarmonicGroupMemory(g, false);
        std::free(g);
      } else {
        g->undoId = g_TQNextUndoId++;
        p.harmonicGroup = g;
      }
    }
  }
  for (int32_t& id : p.noiseId) id = -1;
  if (v >= 10) {
    for (int32_t& id : p.noiseId) id = m_in.i32();
  } else if (v == 9) {
    for (int32_t& id : p.noiseId) id = static_cast<int32_t>(m_in.u16());
  }
  return m_in.ok();
}

bool Reader::oldNote(NotesFound& n) {
  TQPitchInChord& p = n.pitch[0];
  p.frequency = m_in.f32();
  n.startTime = m_in.f32();
  n.endTime = m_in.f32();
  n.harmonicStartTime = m_in.f32();
  n.harmonicEndTime = m_in.f32();
  n.origStartTime = n.harmonicStartTime;
  n.origEndTime = n.harmonicEndTime;
  n.amplitude.attack = m_in.f32();
  n.amplitude.middle = m_in.f32();
  n.amplitude.tail = m_in.f32();
  n.chordBaseNote = m_in.f32();
  p.midiPitch = static_cast<uint8_t>(m_in.u8());
  m_in.skip(7);
  n.instrument = m_in.i32();
  m_in.skip(4);
  n.groupByte = static_cast<uint8_t>(m_in.u8());
  m_in.skip(3);
  p.pitchAmplitude = m_in.u32();
  for (auto& e : n.notation.notes)
    if (!notationEntry(e)) return false;
  n.notation.noteCount = m_in.i32();
  for (auto& e : n.notation.rests)
    if (!notationEntry(e)) return false;
  n.notation.restCount = m_in.i32();
  n.voiceTrackId = static_cast<int32_t>(m_in.u8());
  m_in.skip(3);
  if (n.notation.noteCount < -1 || n.notation.noteCount > kTQNotationMaxPieces || n.notation.restCount < -1 ||
      n.notation.restCount > kTQNotationMaxRests)
    return false;
  n.nPitches = 1;
  p.harmonicGroup = nullptr;
  for (int32_t& id : p.noiseId) id = -1;
  n.purifiedStartTime = n.purifiedEndTime = -1.0f;
  n.sensitivity[0] = n.sensitivity[1] = n.sensitivity[2] = 0;
  n.noteFlags = 0;
  n.stave = n.voice = 0;
  // The voice id is scratch of the rhythm stage; it is not kept.
  n.voiceTrackId = 0;
  return m_in.ok();
}

bool Reader::note(uint32_t t, NotesFound& n) {
  std::memset(static_cast<void*>(&n), 0, sizeof(NotesFound));
  const int v = m_version;
  if (v <= 5) return oldNote(n);
  n.startTime = m_in.f32();
  n.endTime = m_in.f32();
  n.harmonicStartTime = m_in.f32();
  n.harmonicEndTime = m_in.f32();
  if (v >= 15) {
    n.origStartTime = m_in.f32();
    n.origEndTime = m_in.f32();
  } else {
    n.origStartTime = n.harmonicStartTime;
    n.origEndTime = n.harmonicEndTime;
  }
  n.purifiedStartTime = v >= 27 ? m_in.f32() : -1.0f;
  n.purifiedEndTime = v >= 40 ? m_in.f32() : -1.0f;

  uint32_t stored = 0;
  if (v >= 12) {
    stored = m_in.u8();
    m_in.skip(3);
    if (!m_in.ok() || stored > kTQMaxPitchesInChord) return false;
    if (!m_in.fits(stored, 12)) return false;
    for (uint32_t p = 0; p < stored; ++p)
      if (!pitch(t, n.pitch[p < 1 ? 0 : 1], p == 0)) return false;
  } else {
    for (uint32_t p = 0; p < kTQMaxPitchesInChord; ++p)
      if (!pitch(t, n.pitch[p < 1 ? 0 : 1], p == 0)) return false;
    stored = m_in.u8();
    m_in.skip(3);
    if (!m_in.ok() || stored > kTQMaxPitchesInChord) return false;
  }
  // A note read from a project keeps its first pitch only.
  n.nPitches = stored > 0 ? 1 : 0;
  std::memset(static_cast<void*>(&n.pitch[1]), 0, sizeof(TQPitchInChord));
  n.instrument = m_in.i32();
  n.groupByte = static_cast<uint8_t>(m_in.u8());
  m_in.skip(3);
  if (v >= 12) {
    if (!notationList(n.notation.notes, n.notation.noteCount, kTQNotationMaxPieces)) return false;
    if (!notationList(n.notation.rests, n.notation.restCount, kTQNotationMaxRests)) return false;
  } else {
    for (auto& e : n.notation.notes)
      if (!notationEntry(e)) return false;
    n.notation.noteCount = m_in.i32();
    for (auto& e : n.notation.rests)
      if (!notationEntry(e)) return false;
    n.notation.restCount = m_in.i32();
    if (n.notation.noteCount < -1 || n.notation.noteCount > kTQNotationMaxPieces || n.notation.restCount < -1 ||
        n.notation.restCount > kTQNotationMaxRests)
      return false;
  }
  n.amplitude.attack = m_in.f32();
  n.amplitude.middle = m_in.f32();
  n.amplitude.tail = m_in.f32();
  n.chordBaseNote = m_in.f32();
  for (uint8_t& s : n.sensitivity) s = static_cast<uint8_t>(m_in.u8());
  n.noteFlags = static_cast<uint8_t>(m_in.u8());
  m_in.skip(1);
  n.stave = static_cast<uint8_t>(m_in.u8());
  n.voice = static_cast<uint8_t>(m_in.u8());
  m_in.skip(1);
  if (v <= 8) {
    n.chordBaseNote = -1.0f;
    n.stave = n.voice = 0;
  }
  if (v <= 12) {
    n.sensitivity[0] = n.sensitivity[1] = n.sensitivity[2] = 0;
    n.noteFlags = 0;
  }
  n.voiceTrackId = 0;
  return m_in.ok();
}

// Copies size bytes of the file to a new file at path; a file that cannot
// be made has its bytes skipped. False when the bytes are not all there or
// cannot all be written.
bool Reader::copyToFile(const char16_t* path, uint32_t size) {
  if (!m_in.fits(size, 1)) return false;
  FILE* out = File_Open(path, kFileAccessWrite, false, 0);
  if (!out) {
    m_in.skip(size);
    return m_in.ok();
  }
  const bool copied = m_in.copyTo(out, size);
  const bool closed = File_Close(out) == nullptr;
  if (!copied || !closed) m_in.fail();
  return m_in.ok();
}

bool Reader::copyEmbedded(uint32_t t, uint32_t size) {
  if (!m_in.fits(size, 1)) return false;
  if (size == 0) return true;
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, t, kTQWaveExt, kLoadSuffix);
  m_embedded[t] = true;
  return copyToFile(path, size);
}

// The percussion waves of versions 18 on: the "sk" wave (version 18 alone,
// or when record-flag bit 7 is clear) and the "ssk" wave, each a size and
// its bytes, and with record-flag bit 8 a count of byte samples and their
// scale after it. The "ssk" wave of a track with a work wave becomes its
// percussion wave; nothing uses an "sk" wave any more, so it is skipped.
bool Reader::percussionWaves(uint32_t ti) {
  const uint32_t marker = m_in.u8();
  if (!m_in.ok()) return false;
  if (marker == 0xFF) return true;
  const TunewrightTrack& t = tunewrightTracks.track[ti];
  const int blocks = m_version == 18 ? 1 : 2;
  for (int k = 0; k < blocks; ++k) {
    if (blocks == 2 && k == 0 && (m_groupFlags & 0x80)) continue;
    const bool keep = k == blocks - 1 && blocks == 2 && !m_isBackup && !(t.flags & kTQTrackNoWorkWave);
    const uint32_t size = m_in.u32();
    const bool bytes = (m_groupFlags & 0x100) != 0;
    const uint32_t n = bytes ? m_in.u32() : 0;
    if (!m_in.ok()) return false;
    if (!keep) {
      if (!m_in.fits(size, 1)) return false;
      m_in.skip(size);
      if (bytes) {
        m_in.u32();
        if (!m_in.fits(n, 1)) return false;
        m_in.skip(n);
      }
      continue;
    }
    if (size == 0 && !bytes) continue;
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, ti, kTQSkeletonWaveExt, kLoadSuffix);
    m_percussion[ti] = true;
    if (!copyToFile(path, size)) return false;
    if (!bytes) continue;
    // Byte samples, each widened to 16 bits by the scale.
    const int64_t scale = static_cast<int32_t>(m_in.u32());
    if (!m_in.fits(n, 1)) return false;
    FILE* out = File_Open(path, kFileAccessUpdate, false, 0);
    if (!out) {
      m_in.skip(n);
      continue;
    }
    for (uint32_t i = 0; i < n && m_in.ok(); ++i) {
      const int64_t byte = m_in.u8();
      File_Write16(out, static_cast<int>(((byte * 256 - 32768) * scale) / 32768));
    }
    if (File_Close(out) != nullptr) m_in.fail();
    if (!m_in.ok()) return false;
  }
  return true;
}

// The work files an old project carries after the flags: "fw", "ft", "fi",
// "ft+" and "fi+" (the wave only without flag 0x04, the hi-res pair only
// without flag 0x02). The frequency-table pair is kept aside to rebuild the
// notes' groups from; the rest is not needed.
bool Reader::oldWorkFiles(uint32_t ti) {
  const TunewrightTrack& t = tunewrightTracks.track[ti];
  const char16_t* names[5] = {kTQWaveExt, kTQFTDataExt, kTQFTIndexExt, kTQHiresDataExt, kTQHiresIndexExt};
  for (int k = 0; k < 5; ++k) {
    if (k == 0 && (t.flags & kTQTrackNoWorkWave)) continue;
    if (k >= 3 && (t.flags & kTQTrackNoHiresTable)) continue;
    const uint32_t size = m_in.u32();
    if (!m_in.ok() || (k == 0 && size == 0)) return false;
    if (k == 2)
      m_oldIndexBlocks = size >= kOldIndexHeaderBytes ? (size - kOldIndexHeaderBytes) / kOldIndexEntryBytes : 0;
    if (k == 1 || k == 2) {
      char16_t path[kPathMax];
      TQMakeWorkFilePath(path, ti, names[k], kOldFilesSuffix);
      if (!copyToFile(path, size)) return false;
    } else {
      if (!m_in.fits(size, 1)) return false;
      m_in.skip(size);
    }
  }
  return true;
}

// Gives every pitch of a track read from a project of version 8 or older a
// group over its harmonic span, its bend at a velocity from its amplitude
// and, block by block, the frequency and level its old frequency table
// detected. The extracted frequency-table files are deleted afterwards.
bool Reader::rebuildOldGroups(uint32_t ti) {
  TunewrightTrack& t = tunewrightTracks.track[ti];
  char16_t dataPath[kPathMax];
  char16_t indexPath[kPathMax];
  TQMakeWorkFilePath(dataPath, ti, kTQFTDataExt, kOldFilesSuffix);
  TQMakeWorkFilePath(indexPath, ti, kTQFTIndexExt, kOldFilesSuffix);
  FILE* data = File_Exists(dataPath) ? File_Open(dataPath, kFileAccessRead, false, 0) : nullptr;
  FILE* index = data && File_Exists(indexPath) ? File_Open(indexPath, kFileAccessRead, false, 0) : nullptr;
  auto finish = [&](bool result) {
    if (index) File_Close(index);
    if (data) File_Close(data);
    if (File_Exists(dataPath)) File_Delete(dataPath);
    if (File_Exists(indexPath)) File_Delete(indexPath);
    return result;
  };
  std::unique_ptr<LoudestFrequencies> loudest(new (std::nothrow) LoudestFrequencies);
  std::unique_ptr<LoudestFrequencies> original(new (std::nothrow) LoudestFrequencies);
  std::unique_ptr<DetectedFrequencies> detected(new (std::nothrow) DetectedFrequencies);
  if (!loudest || !original || !detected) {
    m_failure = kMsgNoMemoryForOldProject;
    return finish(false);
  }
  // An index that does not hold its entries, or records beyond the data,
  // are not used: the groups then keep their bends.
  uint32_t stored = index ? TQFTIndexEntryCount(index) : 0;
  if (stored > 0 && File_ReadExtent(index) < 4 + 8 * static_cast<long>(stored)) stored = 0;
  const long dataLength = data ? File_ReadExtent(data) : 0;
  const double log2Of10 = std::log10(2.0);
  // A velocity from an amplitude byte's scale: 127 at 255, halved for every
  // 10 dB below it, kept to the MIDI range.
  auto velocity = [&](double amplitude) {
    const double v = std::lround(kFullVelocity * std::pow(std::max(1.0, amplitude) / 255.0, log2Of10));
    return static_cast<int>(std::clamp(v, 1.0, static_cast<double>(kFullVelocity)));
  };
  // The groups' lengths come from the notes' times: all of them together
  // are kept to a few chords over the whole track, so that the rebuild is
  // bounded in time and memory.
  uint64_t budget = kRebuiltBlocksPerTrackBlock * (static_cast<uint64_t>(t.nSampleBlocks) + 1);
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    NotesFound& n = t.notes[i];
    const uint64_t blocks = static_cast<uint64_t>(newHarmonicGroupLength(&n)) * n.nPitches;
    if ((n.nPitches > 0 && blocks == 0) || blocks > budget) return finish(false);
    budget -= blocks;
    for (int p = 0; p < n.nPitches; ++p)
      if (!CreateHarmonicGroupForNotePitch(&n, p, 1)) return finish(false);
    if (n.nPitches == 0) continue;
    const uint32_t first = sampleBlockFromTime(n.harmonicStartTime);
    const uint32_t end = sampleBlockFromTime(n.harmonicEndTime);
    // A span shorter than a block counts as one.
    const double span = end > first ? end - first : 1;
    TQSetNoteBendFrequenciesAndAmplitudes(&n, 0, false, velocity(n.pitch[0].pitchAmplitude / span));
    TQSetNoteAmplitude(i);
    for (int p = 0; p < n.nPitches && stored > 0; ++p) {
      HarmonicGroup* g = n.pitch[p].harmonicGroup;
      for (uint32_t b = first; b < end && b < stored; ++b) {
        const uint32_t at = getFTBlockIndex(index, b);
        const uint32_t size = getFTBlockIndex(index, b + 1) - at;
        if (static_cast<uint64_t>(at) + size > static_cast<uint64_t>(dataLength)) break;
        File_Seek(data, static_cast<long>(at));
        if (readFTBlock(data, b, loudest.get(), original.get(), detected.get()) == 0) break;
        if (static_cast<uint32_t>(p) >= detected->nEntries) continue;
        const DetectedFrequencyEntry& e = detected->entries[p];
        if (e.frequency == 0.0f) continue;
        const int32_t relative = static_cast<int32_t>(b - first);
        const double amplitude =
            kTQMaxHarmonicGroupAmplitude * std::pow(10.0, -std::log2(double(kFullVelocity) / velocity(e.level)));
        setHarmonicBlockFreq(g, 0, relative, e.frequency);
        setHarmonicBlockAmp(g, 0, relative, amplitude, 0, static_cast<int>(ti));
        setHarmonicBlockCentre(g, relative, 0.0f);
      }
    }
  }
  return finish(true);
}

bool Reader::sections(TunewrightTrack& t) {
  const int v = m_version;
  t.nSkeletonSections = 0;
  if (v < 20) return true;
  const uint32_t count = m_in.u32();
  if (!m_in.ok() || count > kTQMaxSkeletonSections) return false;
  if (!m_in.fits(count, v >= 24 ? 19 : 48)) return false;
  for (uint32_t s = 0; s < count; ++s) {
    TQSkeletonSection& sec = t.skeletonSections[s];
    sec.lowFrequency = m_in.f32();
    sec.highFrequency = m_in.f32();
    sec.startTime = m_in.f32();
    sec.endTime = m_in.f32();
    if (v >= 24) {
      sec.instrument = TQSkeletonInstrumentId(m_in.u16());
      sec.level = m_in.f32();
      sec.kind = static_cast<uint8_t>(m_in.u8());
      sec.kindExtra = static_cast<uint8_t>(m_in.u8());
    } else {
      sec.instrument = static_cast<uint16_t>(m_in.u32() & 0xFFFF);
      m_in.skip(4 + 3 * 8);
      sec.level = 0;
      sec.kind = sec.kindExtra = 0;
    }
  }
  t.nSkeletonSections = count;
  return m_in.ok();
}

bool Reader::instrumentStates(TunewrightTrack& t) {
  for (TQInstrumentState& s : t.instrumentState) {
    s.playbackVolume = 0xFF;
    s.stateFlags = 0;
  }
  if (m_version < 29) return true;
  const uint32_t count = m_in.u16();
  if (!m_in.fits(count, 5)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t volume = static_cast<uint8_t>(m_in.u8());
    const uint32_t flags = m_in.u32();
    if (i < kTQMaxInstrumentStates) {
      t.instrumentState[i].playbackVolume = volume;
      t.instrumentState[i].stateFlags = flags;
    }
  }
  return m_in.ok();
}

bool Reader::track(uint32_t ti) {
  const int v = m_version;
  g_TQCurrentTrack = ti;
  TQAddTrack(tunewrightTracks.nTracks, {.keepFiles = true});
  if (tunewrightTracks.nTracks != ti + 1) return false;
  TunewrightTrack& t = tunewrightTracks.track[ti];
  if (v <= 6) {
    const bool scoreAtZero = g_TQMetronomeState == 2 || (g_TQMetronomeState == 1 && ti != 0);
    t.flags =
        static_cast<uint8_t>((scoreAtZero ? kTQTrackScoreStartsAtZero : 0) | kTQTrackNoHiresTable | kTQTrackNoWorkWave);
  }

  const uint32_t nNotes = m_in.u32();
  if (!m_in.fits(nNotes, minNoteBytes())) return false;
  if (!TQSetNumNotes(ti, nNotes)) return false;
  for (uint32_t i = 0; i < nNotes; ++i) {
    if (!note(ti, t.notes[i])) {
      // Notes after the failed one hold no groups yet; keep the
      // freeing of the track to what was read.
      t.nNotes = i + 1;
      return false;
    }
  }

  const uint32_t nBarlines = m_in.u32();
  if (!m_in.ok() || nBarlines > kTQMaxBarlines || !m_in.fits(nBarlines, 12)) return false;
  for (uint32_t b = 0; b < nBarlines; ++b) {
    t.barlineTime[b] = m_in.f32();
    t.barScore[b] = m_in.f64();
  }
  t.nBarlines = nBarlines;
  t.scoreStart = m_in.f32();
  const uint32_t nameUnits = v >= 38 ? kTQInstrumentNameLength : 32;
  for (uint32_t i = 0; i < kTQInstrumentNameLength; ++i) t.instrumentName[i] = 0;
  for (uint32_t i = 0; i < nameUnits; ++i) {
    const uint32_t lo = m_in.u8();
    const uint32_t hi = m_in.u8();
    t.instrumentName[i] = static_cast<uint16_t>(lo | (hi << 8));
  }
  t.instrumentName[kTQInstrumentNameLength - 1] = 0;
  t.keySignature = static_cast<int8_t>(m_in.u8());
  if (v == 4) g_TQKeySigLocked = m_in.u8() != 0;
  if (v >= 35) {
    t.timeSigNumerator = static_cast<int16_t>(m_in.u16());
    t.timeSigDenominator = static_cast<int16_t>(m_in.u16());
    t.commonTimeSymbol = static_cast<uint8_t>(m_in.u8());
  }
  t.instrumentId = v >= 40 ? static_cast<uint16_t>(m_in.u16()) : kTQNoInstrumentId;
  m_in.skip(5 * 4 + 4);  // window words, cleared on reading, and the zero word
  t.ftLoudest = nullptr;
  t.ftOriginalLoudest = nullptr;
  t.ftDetected = nullptr;
  t.ftFirstBlockInMem = 0;
  t.ftEndBlockInMem = 0;
  t.sampleBlockDuration = m_in.f64();
  t.sampleBlockSize = m_in.u32();
  if (v >= 37) {
    t.amplitudeScale = m_in.f32();
  } else {
    const double size = t.sampleBlockSize ? t.sampleBlockSize : 1;
    t.amplitudeScale = static_cast<float>(std::sqrt(1.0 / size) / 0.707 * 1.72 * 1.2);
  }
  t.nSampleBlocks = m_in.u32();
  t.ftBinSpacing = m_in.f32();
  t.hiresBinSpacing = v >= 9 ? m_in.f32() : 0.0f;
  t.minFrequency = m_in.f32();
  t.maxFrequency = m_in.f32();
  t.spectrumSize = m_in.u32();
  t.ftLowAmplitudesRemoved = m_in.u32();
  t.waveFormat.formatTag = static_cast<uint16_t>(m_in.u16());
  t.waveFormat.channels = static_cast<uint16_t>(m_in.u16());
  t.waveFormat.samplesPerSec = m_in.u32();
  t.waveFormat.avgBytesPerSec = m_in.u32();
  t.waveFormat.blockAlign = static_cast<uint16_t>(m_in.u16());
  t.waveFormat.bitsPerSample = static_cast<uint16_t>(m_in.u16());
  t.waveFormat.extraSize = static_cast<uint16_t>(m_in.u16());
  m_in.skip(2);
  if (!m_in.ok() || !blockTimingIsSound(t)) return false;
  if (v <= 8) {
    const uint32_t n = m_in.u32();
    if (!m_in.fits(n, 8)) return false;
    m_in.skip(static_cast<uint64_t>(n) * 8);
  }
  if (v >= 7) t.flags = static_cast<uint8_t>(m_in.u8());
  t.waveOwner = kTQNoWaveOwner;
  if (v >= 13) {
    const uint32_t owner = m_in.u8();
    if (owner != kTQNoWaveOwner && owner != ti && !(owner == 0 && m_nTracks == 1)) return false;
    if (owner != kTQNoWaveOwner) {
      t.waveOwner = static_cast<uint8_t>(ti);
      if (!m_isBackup && !copyEmbedded(ti, m_in.u32())) return false;
    }
  } else if (v <= 8 && !m_isBackup) {
    // The old frequency table is the track's own record of its blocks.
    m_oldIndexBlocks = 0;
    if (!oldWorkFiles(ti) || t.nSampleBlocks > m_oldIndexBlocks) return false;
  }
  if (v >= 18 && !percussionWaves(ti)) return false;
  if (!sections(t)) return false;
  t.nStaves = 1;
  t.noChordsOnStave[0] = t.noChordsOnStave[1] = 0;
  if (v >= 10) {
    t.nStaves = static_cast<uint8_t>(m_in.u8());
    m_in.skip(3);
    t.noChordsOnStave[0] = static_cast<uint8_t>(m_in.u32());
    t.noChordsOnStave[1] = static_cast<uint8_t>(m_in.u32());
    if (t.nStaves < 1 || t.nStaves > 2) return false;
  }
  if (!instrumentStates(t)) return false;
  if (v >= 14 && v <= 21 && !m_undo) {
    const uint32_t word = m_in.u32();
    const bool extra = word & 0x80000000u;
    const uint32_t count = word & 0x7FFFFFFFu;
    if (!m_in.fits(count, 4)) return false;
    for (uint32_t i = 0; i < count && m_in.ok(); ++i) {
      const uint32_t n = m_in.u32();
      if (!m_in.fits(n, 4)) return false;
      m_in.skip(static_cast<uint64_t>(n) * 4);
      if (extra) m_in.skip(1 + 48 * 4);
    }
  }
  if (v <= 12) t.flags |= kTQTrackNoAnalysisValues;
  if (v <= 39) t.flags |= kTQTrackFilterAsAnalysed;
  t.flags &= static_cast<uint8_t>(~kTQTrackNoHiresTable);
  if (!m_in.ok()) return false;
  return v > kTQNewestOldProjectVersion || m_undo || rebuildOldGroups(ti);
}

bool Reader::noiseRegions(uint32_t ti) {
  TunewrightTrack& t = tunewrightTracks.track[ti];
  allocateNoiseGroupsMemory(true, static_cast<int>(ti));
  const uint32_t count = m_in.u32();
  if (!m_in.ok() || count > kTQMaxNoiseGroupsPerTrack || !m_in.fits(count, 4)) return false;
  if (count > 0 && !t.noiseGroups) return false;
  for (uint32_t r = 0; r < count; ++r) {
    NoiseGroup& g = t.noiseGroups[r];
    std::memset(static_cast<void*>(&g), 0, sizeof g);
    if (m_undo) {
      g.undoId = m_in.u32();
    } else {
      if (!ReadNoiseGroupFromFile(m_in, &g, m_version, false)) return false;
      g.undoId = g_TQNextNoiseUndoId++;
    }
    t.nNoiseGroups = r + 1;
    if (m_version == 9) {
      const uint32_t id = m_in.u16();
      if (id + 1 > m_trailer.nextNoiseGroupId) m_trailer.nextNoiseGroupId = id + 1;
    }
    if (!m_in.ok()) return false;
  }
  return true;
}

bool Reader::readTrailer() {
  const int v = m_version;
  Trailer& tr = m_trailer;
  tr.keySigLocked = g_TQKeySigLocked;
  if (v <= 5) {
    const uint32_t n = m_in.u32();
    if (!m_in.fits(n, 264)) return false;
    m_in.skip(static_cast<uint64_t>(n) * 264);
  }
  if (v <= 34) {
    const uint32_t num = m_in.u32();
    const uint32_t den = m_in.u32();
    const uint32_t symbol = m_in.u32();
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
      tunewrightTracks.track[t].timeSigNumerator = static_cast<int16_t>(num);
      tunewrightTracks.track[t].timeSigDenominator = static_cast<int16_t>(den);
      tunewrightTracks.track[t].commonTimeSymbol = static_cast<uint8_t>(symbol);
    }
  }
  if (v >= 5) tr.keySigLocked = m_in.u32() != 0;
  for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 10, 13}) tr.raw.words[w] = m_in.u32();
  tr.raw.words[14] = m_in.u32();
  for (int w : {15, 16, 17, 18}) tr.raw.words[w] = m_in.u32();
  if (tr.raw.words[0] != 0) {
    tWAVEFORMATEX& f = tr.raw.format;
    f.formatTag = static_cast<uint16_t>(m_in.u16());
    f.channels = static_cast<uint16_t>(m_in.u16());
    f.samplesPerSec = m_in.u32();
    f.avgBytesPerSec = m_in.u32();
    f.blockAlign = static_cast<uint16_t>(m_in.u16());
    f.bitsPerSample = static_cast<uint16_t>(m_in.u16());
    f.extraSize = static_cast<uint16_t>(m_in.u16());
  }
  // The sample buffers of the raw wave are not in the file.
  tr.raw.words[7] = tr.raw.words[10] = tr.raw.words[13] = 0;
  if (v >= 8) {
    tr.haveTempo = true;
    tr.tempo = m_in.u32();
    m_saveMode = m_in.u32();
    if (m_saveMode != 0) m_in.skip(12);
  }
  if (!m_in.ok()) return false;
  if (v >= 9) {
    tr.haveView = true;
    tr.hScroll = static_cast<float>(m_in.i32());
    tr.vScroll = m_in.i32();
    tr.timeZoom = m_in.f32();
    if (tr.hScroll < 0 || tr.hScroll > kLargestScroll || tr.vScroll < 0 || tr.vScroll > kLargestScroll) return false;
    if (!(tr.timeZoom >= 0.0f && tr.timeZoom <= kLargestTimeZoom)) return false;
    tr.nextNoiseGroupId = 0;
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
      if (!noiseRegions(t)) return false;
    const uint32_t next = m_in.u32();
    if (v >= 10) tr.nextNoiseGroupId = next;
    tr.sensitivity = v >= 13 ? m_in.f32() : kTQMaxSensitivity;
    if (!(tr.sensitivity >= 0.0f && tr.sensitivity <= kTQMaxSensitivity)) return false;
  } else {
    tr.nextNoiseGroupId = g_TQNextNoiseGroupId;
    tr.sensitivity = g_TQSensitivity;
  }
  return m_in.ok();
}

short Reader::read() {
  if (const short message = header()) return message;
  for (uint32_t t = 0; t < m_nTracks; ++t)
    if (!track(t)) return m_failure ? m_failure : kMsgProjectDamaged;
  if (!readTrailer()) return kMsgProjectDamaged;
  return 0;
}

// Deletes the files a failed read made: embedded waves and an old
// project's frequency tables.
void discardLoadedSong() {
  struct Made {
    const char16_t* ext;
    uint8_t suffix;
  };
  for (uint32_t t = 0; t < kTQMaxTracks; ++t)
    for (const Made& m : {Made{kTQWaveExt, kLoadSuffix}, Made{kTQSkeletonWaveExt, kLoadSuffix},
                          Made{kTQFTDataExt, kOldFilesSuffix}, Made{kTQFTIndexExt, kOldFilesSuffix}}) {
      char16_t path[kPathMax];
      TQMakeWorkFilePath(path, t, m.ext, m.suffix);
      if (File_Exists(path)) File_Delete(path);
    }
}

void freeSongRecords(bool undo) {
  // Undo snapshots carry ids in the group fields: those are not freed.
  TQRemoveAllTracks({.keepTempFiles = true, .keepGroups = undo});
  for (uint32_t t = 0; t < kTQMaxTracks; ++t) deallocateNoiseGroupsMemory(static_cast<int>(t));
}

}  // namespace

// ---------------------------------------------------------------------------

bool SaveTQTTWFile(const char16_t* path, SongSaveOptions options, int track) {
  const bool quiet = options.quiet, backupMagic = options.backupMagic, undoMode = options.undoMode;
  if (TQSongBusy() || !path || !path[0]) return false;
  g_TQLastProjectMessage = 0;
  if (!undoMode) {
    Hourglass_On();
    ShowStatusBarMessage(quiet ? kMsgSavingBackup : kMsgSavingProject);
    if (!quiet) {
      char16_t text[256] = {};
      Msgs_Lookup(kMsgSavingProject, text, 256);
      OpenProgressDialog(text);
      UpdateProgressDialog(0);
    }
    WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
  }

  const bool single = track >= 0;
  const uint32_t first = single ? static_cast<uint32_t>(track) : 0;
  const uint32_t end = single ? first + 1 : tunewrightTracks.nTracks;
  bool ok = !single || first < tunewrightTracks.nTracks;
  short message = ok ? 0 : kMsgSaveFailed;

  SaveOptions opt;
  opt.quiet = quiet;
  opt.undo = undoMode;
  // The reader expects the embedded waves exactly in files with the project
  // magic, so that is what decides.
  opt.embedWaves = !backupMagic && !undoMode;
  opt.groupFlags = undoMode ? g_TQTTWUndoCompressionFlags
                   : quiet  ? g_TQTTWBackupCompressionFlags
                            : g_TQTTWCompressionFlags;
  opt.progress = !quiet && !undoMode;
  opt.ordinal = 0;
  opt.tracks = end - first;

  // The room a save needs, measured once the file could be made in the
  // folder: a folder that cannot be written is reported as that, not as
  // a disc without room.
  int64_t estimate = 0;
  for (uint32_t t = first; ok && t < end; ++t) {
    const TunewrightTrack& tr = tunewrightTracks.track[t];
    estimate += kEstimatePerTrack + kEstimatePerNote * tr.nNotes + kEstimatePerBarline * tr.nBarlines;
    if (!quiet && !undoMode) {
      if (!(tr.flags & kTQTrackNoWorkWave)) estimate += workFileLength(t, kTQWaveExt);
      estimate += workFileLength(t, kTQFTDataExt) + workFileLength(t, kTQFTIndexExt) + 76;
    }
  }
  char16_t folder[kPathMax];
  folderOf(path, folder);
  bool noRoom = false;
  auto write = [&](FILE* f) {
    if (freeDiscSpace(folder[0] ? folder : nullptr) < estimate + kDiscSlack) {
      noRoom = true;
      return false;
    }
    Out o{f};
    o.text(backupMagic ? kTQBackupMagic : kTQProjectMagic);
    o.text(kTQEditionText);
    o.u8(static_cast<uint32_t>(g_TQTTWScoreVersion));
    if (backupMagic) {
      const int64_t now = Time_Monotonic();
      for (int i = 0; i < kTQBackupFillerBytes; ++i) o.u8(static_cast<uint32_t>((now * i) & 0xFF));
    }
    o.u32(end - first);
    o.u32(opt.groupFlags);
    bool written = true;
    for (uint32_t t = first; t < end && written; ++t) {
      opt.ordinal = t - first;
      written = writeTrack(o, t, single, opt);
    }
    if (written) writeTrailer(o, first, end, opt);
    return written;
  };
  // The old file stays until the new one is whole. Crash backups and undo
  // snapshots are scratch: they are not forced onto the disc.
  FileSaveResult saved{FileSaveFailure::WriterFailed, 0};
  if (ok) {
    FileSaveOptions options;
    options.bufferSize = kFileBuffer32MiB;
    if (quiet || undoMode || backupMagic) options.sync = FileSaveSync::Skip;
    saved = File_SaveReplacing(path, write, options);
    ok = saved.saved();
  }
  if (noRoom)
    message = kMsgSaveNoDiscSpace;
  else if (!ok)
    message = kMsgSaveFailed;

  if (ok && !quiet && !undoMode && !single && !backupMagic) {
    int n = 0;
    for (; path[n] && n < kPathMax - 1; ++n) TQTTWFileChecked[n] = path[n];
    TQTTWFileChecked[n] = 0;
    TQSetExportNamesFromProject(path);
    App_Calls().addRecentFile(path);
    setWaveviewSaved(true);
  }
  if (!undoMode) {
    ReleaseMutex(TQNotesGroupsNoiseMutex);
    Hourglass_Off();
    ShowStatusBarMessage(!ok && quiet ? kMsgBackupFailed : 0);
    if (!quiet) CloseProgressDialog();
    if (noRoom)
      Msgs_Report(0, kMsgSaveNoDiscSpace, static_cast<int>(std::max<int64_t>(1, (estimate + kDiscSlack) >> 20)));
    else if (!ok && !quiet)
      File_ReportSaveFailure(kMsgSaveFailed, path, saved);
  }
  g_TQLastProjectMessage = message;
  return ok;
}

bool LoadTTWFile(const char16_t* path, SongLoadOptions options) {
  const bool expectBackup = options.expectBackup, keepTempFiles = options.keepTempFiles, undoMode = options.undoMode;
  if (TQSongBusy() || !path) return false;
  // A user's open replaces the song: its unsaved changes are offered for
  // saving before anything is read.
  if (!undoMode && !expectBackup && !TQOfferToSaveSong()) return false;
  // The end of a load still reads the song and takes the song's lock to
  // back it up: it finishes before the lock is taken here.
  if (!undoMode && !TQStopWaveLoad(kTQAnalysisStopWaitMs)) return false;
  g_TQLastProjectMessage = 0;
  if (!undoMode) WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
  bool busyShown = false;
  auto release = [&] {
    if (undoMode) return;
    ReleaseMutex(TQNotesGroupsNoiseMutex);
    if (busyShown) {
      Hourglass_Off();
      ShowStatusBarMessage(0);
      CloseProgressDialog();
    }
  };

  // Read without a memory buffer: the bounded reader reads the stream
  // itself, and embedded waves are copied from it piece by piece.
  FILE* f = File_Open(path, kFileAccessRead, !undoMode, 0);
  if (!f) {
    release();
    return false;
  }
  if (!undoMode) {
    busyShown = true;
    Hourglass_On();
    ShowStatusBarMessage(kMsgLoadingProject);
    char16_t text[256] = {};
    Msgs_Lookup(kMsgLoadingProject, text, 256);
    OpenProgressDialog(text);
    UpdateProgressDialog(0);
  }
  const long length = File_ReadExtent(f);
  if (length < 0 || freeDiscSpace(nullptr) < length + kDiscSlack) {
    Msgs_Report(0, kMsgLoadNoDiscSpace);
    g_TQLastProjectMessage = kMsgLoadNoDiscSpace;
    File_Close(f);
    release();
    return true;
  }
  // Set the song in memory aside and read the file into an empty one.
  std::unique_ptr<TunewrightTracks> previous(new TunewrightTracks);
  std::memcpy(static_cast<void*>(previous.get()), &tunewrightTracks, sizeof(TunewrightTracks));
  SongGlobals previousGlobals;
  previousGlobals.capture();
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof(TunewrightTracks));
  for (bool& s : g_TQSelectedTrack) s = false;
  g_TQCurrentTrack = 0;
  // Set up and release the analysis grid once, on the empty song, so that
  // the analysis parameters are current.
  initialiseFrequencyTable();
  deinitialiseFrequencyTable();

  Reader reader(f, length, expectBackup, undoMode);
  const short message = reader.read();
  File_Close(f);

  if (message != 0) {
    freeSongRecords(undoMode);
    discardLoadedSong();
    std::memcpy(static_cast<void*>(&tunewrightTracks), previous.get(), sizeof(TunewrightTracks));
    previousGlobals.restore();
    Msgs_Report(0, message);
    g_TQLastProjectMessage = message;
    release();
    return true;
  }

  // The file was whole: free the old song and put the new one in its place.
  std::unique_ptr<TunewrightTracks> loaded(new TunewrightTracks);
  std::memcpy(static_cast<void*>(loaded.get()), &tunewrightTracks, sizeof(TunewrightTracks));
  SongGlobals loadedGlobals;
  loadedGlobals.capture();
  std::memcpy(static_cast<void*>(&tunewrightTracks), previous.get(), sizeof(TunewrightTracks));
  previousGlobals.restore();
  if (undoMode)
    freeTQSongMemory({.keepTempFiles = keepTempFiles, .keepGroups = true});
  else
    resetTunewright(UnsavedSong::Discard, keepTempFiles);
  std::memcpy(static_cast<void*>(&tunewrightTracks), loaded.get(), sizeof(TunewrightTracks));
  loadedGlobals.restore();

  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
    for (const char16_t* ext : {kTQWaveExt, kTQSkeletonWaveExt}) {
      if (!(ext == kTQWaveExt ? reader.embeddedWave(t) : reader.embeddedPercussionWave(t))) continue;
      char16_t from[kPathMax];
      char16_t to[kPathMax];
      TQMakeWorkFilePath(from, t, ext, kLoadSuffix);
      TQMakeWorkFilePath(to, t, ext);
      if (File_Exists(to)) File_Delete(to);
      File_Rename(from, to);
    }
  }

  const Trailer& tr = reader.trailer();
  g_TQKeySigLocked = tr.keySigLocked;
  if (tr.haveTempo) g_TQTempo = tr.tempo;
  g_TQNextNoiseGroupId = tr.nextNoiseGroupId;
  g_TQSensitivity = tr.sensitivity;
  rawWaveform = tr.raw;
  g_TQCurrentTrack = 0;
  if (reader.haveSaveMode() && !undoMode && tunewrightTracks.nTracks > 0)
    Waveview_Calls().setNoteMode((TQCurrentTrack().flags & kTQTrackAnalysedAudio) ? 8 : 4, false);

  if (!undoMode) {
    if (!reader.isBackup()) {
      int n = 0;
      for (; path[n] && n < kPathMax - 1; ++n) TQTTWFileChecked[n] = path[n];
      TQTTWFileChecked[n] = 0;
      App_Calls().addRecentFile(path);
    }
    TQSetExportNamesFromProject(path);
    setWaveviewSaved(true);
  }
  if (tunewrightTracks.nTracks > 0) TQOpenFTDataForTunewrightTrack(0);
  g_TQRipCutMonophonic = false;
  if (tunewrightTracks.nTracks > 0) {
    TQSetupRedrawDataForOriginalWave();
    setTQInstrumentName(nullptr, 0, false);
  }
  if (undoMode) return true;
  Waveview_Calls().TQEnableSensitivitySlider();
  Waveview_Calls().CreateWaveview();
  Waveview_Calls().setWaveViewWinSize();

  if (g_TQUIForScoring && tunewrightTracks.nTracks > 0) {
    const TunewrightTrack& cur = TQCurrentTrack();
    setTQGlobalTimeSignature(cur.timeSigNumerator, cur.timeSigDenominator);
    g_TQTempo = TQCalcSongTempo();
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
  }
  if (tr.haveView) {
    waveviewHScroll = tr.hScroll;
    waveviewVScroll = tr.vScroll;
    waveviewTimeZoom = tr.timeZoom;
  }
  currTQUndoStored = false;
  release();
  return true;
}
