// Song time editing (see time_edits.h). A cut of a time range reaches every
// store of the track's timeline: the work wave, the frequency-table pair and
// the high-resolution pair (so that stored blocks keep lining up with the
// timeline), the notes (those inside the cut are removed and their harmonic
// groups freed), the barlines and the score start. Tails of the work files
// are moved toward their start in place, one chunk at a time.
#include "song/time_edits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio_io/capture.h"
#include "audio_io/playback.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_export.h"
#include "audio_io/work_waves.h"
#include "harmonics/group_copies.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_removal.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"

namespace {

// Cuts ranges out of a track's timeline, appends or inserts time, trims the empty ends and sets up
// an empty timeline with its work wave. A cut runs through removeTimeFromSong, which snaps the
// range to whole blocks, changes the work files first and the notes, barlines and score start
// afterwards. The file helpers take block numbers while the notes take seconds, and both start
// from the same snapped range. The cutting and adding functions work on the current track through
// g_TQCurrentTrack, so a caller that means another track must switch that index first and put it
// back.
constexpr double kTimeTolerance = 0.0001;       // s: song times compare within this
constexpr double kInsideCutMarginBlocks = 1.5;  // a note this close to the cut's edges is inside it
constexpr double kMinRemainingBlocks = 2.0;     // a cut note keeps at least two blocks
constexpr short kMsgTrimNoNotes = 3350;
constexpr short kMsgRemovingTime = 3357;
constexpr uint32_t kMoveChunkBytes = 1 << 20;  // bytes moved per read and write
constexpr int kMaxTrimLookBack = 32;           // notes before the last one that may end later

// addTimeToSong does not use this test: it refuses while a wave is loaded or captured but goes
// ahead during a MIDI capture.
bool busy() { return g_TQLoadingWave || g_TQCapturingWave || g_TQCapturingMIDI; }

float aligned(double t) { return static_cast<float>(alignTimeToSampleBlock(t)); }

// Start block and count of a time range, clamped to the track; time and
// duration snapped to the blocks' boundaries. False for an empty range.
bool blocksOfRange(float& time, float& duration, uint32_t& first, uint32_t& count) {
  // The end is looked up from the end time rather than from the duration, and only the end is
  // clamped: a start at or past the last block leaves end <= start and gives false. With blocks of
  // 0.01 s, 1.5 s for 0.5 s gives first 150 and count 50. The arguments are written only on
  // success.
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t start = sampleBlockFromTime(time);
  uint32_t end = sampleBlockFromTime(static_cast<double>(time) + duration);
  end = std::min(end, t.nSampleBlocks);
  if (end <= start) return false;
  first = start;
  count = end - start;
  time = static_cast<float>(sampleBlockStartTime(first, 0u));
  duration = static_cast<float>(sampleBlockStartTime(first + count, 0u) - time);
  return true;
}

// Moves bytes [from, end) of an open file down to `to` (to < from), chunk by
// chunk; false on a short read or write.
bool moveTailDown(FILE* f, long to, long from, long end) {
  // Chunks go from low to high addresses and are read whole before they are written. As `to` lies
  // below `from`, a write ends before the next unread byte, so overlapping ranges keep their
  // contents. With from == end nothing moves and only the flush runs.
  std::vector<uint8_t> buffer(kMoveChunkBytes);
  while (from < end) {
    const long n = std::min<long>(kMoveChunkBytes, end - from);
    if (File_Seek(f, from) || File_ReadBytes(f, buffer.data(), n) != 0) return false;
    if (File_Seek(f, to) || File_WriteBytes(f, buffer.data(), n)) return false;
    from += n;
    to += n;
  }
  return std::fflush(f) == 0;
}

// Reads a little-endian value whatever the host's byte order. On failure *ok becomes false, but it
// is never set back to true, so one flag can collect the outcome of several reads; the result then
// must not be used.
uint32_t readU32(FILE* f, long at, bool* ok) {
  uint8_t b[4] = {};
  if (File_Seek(f, at) || File_ReadBytes(f, b, 4) != 0) *ok = false;
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The counterpart of readU32, least significant byte first. It overwrites four bytes in place and
// does not flush.
bool writeU32(FILE* f, long at, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return !File_Seek(f, at) && !File_WriteBytes(f, b, 4);
}

// Cuts blocks [first, first + n) out of an indexed pair of work files: an
// index of a 32-bit count and one {offset, size} entry per block, and a data
// file of the records back to back. Missing files are nothing to cut.
bool cutIndexedPair(uint32_t track, const char16_t* dataExt, const char16_t* indexExt, uint32_t first, uint32_t n) {
  char16_t dataPath[kPathMax], indexPath[kPathMax];
  TQMakeWorkFilePath(dataPath, track, dataExt);
  TQMakeWorkFilePath(indexPath, track, indexExt);
  if (!File_Exists(dataPath) || !File_Exists(indexPath)) return true;
  FILE* index = Uni_fopen(indexPath, u"rb+");
  FILE* data = index ? Uni_fopen(dataPath, u"rb+") : nullptr;
  // Either file may have failed to open; data is not tried when the index failed, so only the
  // index can need closing here.
  if (!index || !data) {
    if (index) std::fclose(index);
    return false;
  }
  // Both lists are held in memory from here on, so index entries can be overwritten below without
  // losing offsets that are still needed.
  TQBlockIndex blocks;
  bool ok = TQReadBlockIndex(index, blocks);
  const long dataLength = File_ReadExtent(data);
  const uint32_t count = static_cast<uint32_t>(blocks.offset.size());
  const std::vector<uint32_t>& offset = blocks.offset;
  const std::vector<uint32_t>& size = blocks.size;
  if (ok && first < count) {
    // A range reaching past the last record is shortened, and one that starts past it leaves both
    // files as they are. For 10 records, first 3 and n 4, cut is 4 and after is 7: records 7 to 9
    // become entries 3 to 5 and newCount is 6.
    const uint32_t cut = std::min(n, count - first);
    const uint32_t after = first + cut;
    auto endOf = [&](uint32_t i) { return static_cast<long>(offset[i]) + size[i]; };
    const long to = offset[first];
    // When the cut takes the last record there is no following offset, so the tail starts at the
    // end of the data and is empty.
    const long from = after < count ? static_cast<long>(offset[after]) : endOf(count - 1);
    const long end = endOf(count - 1);
    // Offsets out of order or beyond the data file mean the index does not describe this file;
    // nothing is moved then.
    if (to > from || end > dataLength || from > end) ok = false;
    if (ok) ok = moveTailDown(data, to, from, end);
    // The surviving records lie back to back, so one shift holds for all of them: with the tail
    // moved from byte 156 to 72, an old offset of 180 becomes 96.
    const long shift = from - to;
    for (uint32_t i = after; ok && i < count; ++i) {
      // Entry i has its offset at byte 4 + 8i and its size at 8 + 8i, behind the 32-bit count at
      // byte 0.
      const uint32_t entry = i - cut;
      ok = writeU32(index, 4 + 8L * entry, static_cast<uint32_t>(offset[i] - shift)) &&
           writeU32(index, 8 + 8L * entry, size[i]);
    }
    const uint32_t newCount = count - cut;
    if (ok) ok = writeU32(index, 0, newCount) && std::fflush(index) == 0 && std::fflush(data) == 0;
    // The files are closed before they are shortened by path, and they are shortened only when the
    // moves and index writes succeeded. Six remaining entries leave an index of 52 bytes.
    std::fclose(index);
    std::fclose(data);
    if (ok) {
      Mac_ChangeFileSize(dataPath, end - shift);
      Mac_ChangeFileSize(indexPath, 4 + 8LL * newCount);
    }
    return ok;
  }
  std::fclose(index);
  std::fclose(data);
  return ok;
}

// Removes note `index` of the current track, freeing its harmonic groups,
// and keeps the selection and hover indices on their notes.
void removeNoteRecord(uint32_t index) {
  // The groups must be freed while the record still holds their pointers, because the memmove
  // overwrites it. The selection is told the index before the later notes move down by one. After
  // this call the next note stands at `index`, so a loop must look at the same index again.
  TunewrightTrack& t = TQCurrentTrack();
  freeTQNoteHarmonicGroupMemory(&t.notes[index], -1, TQRemovedGroup::Redistributed);
  TQRemoveNoteFromSelection(index);
  std::memmove(&t.notes[index], &t.notes[index + 1], (t.nNotes - index - 1) * sizeof(NotesFound));
  TQRemoveNote(g_TQCurrentTrack);
}

// Takes a cut of d seconds at t out of one start and end pair; b is the block length. Times before
// t stay, times inside the cut land on t and later ones move back by d. The start is settled first
// because the end's lower limit of two blocks is measured from the new start. For a cut at 1.5 of
// 0.5 s, the pair 1.0 and 2.0 becomes 1.0 and 1.5.
void cutTimePair(float& start, float& end, double t, double d, double b) {
  if (start >= t - kTimeTolerance) start = aligned(std::max(t, start - d));
  if (end >= t - kTimeTolerance) end = aligned(std::max({t, end - d, start + kMinRemainingBlocks * b}));
}

// The analysis runs polyphonic and keeps its samples in the work wave; the
// high-resolution pair is not written for new songs. These are fixed.
constexpr bool kMonophonicAnalysis = false;
constexpr bool kSaveWaveFile = true;
constexpr bool kSaveHiresFTBlocks = false;
constexpr uint16_t kPCM = 1;

// A copy of a format as the capture takes it: rate and sample size, the
// channels only when stereo is kept.
tWAVEFORMATEX captureFormatFrom(const tWAVEFORMATEX& from) {
  // The byte rates are worked out again from the chosen channels instead of copied: 24-bit stereo
  // at 22050 Hz taken as mono gives a blockAlign of 3 and 66150 bytes per second.
  tWAVEFORMATEX f{};
  f.formatTag = kPCM;
  f.samplesPerSec = from.samplesPerSec;
  f.bitsPerSample = from.bitsPerSample;
  f.channels = g_TQCanRetainStereoData ? from.channels : 1;
  f.blockAlign = static_cast<uint16_t>(f.bitsPerSample / 8 * f.channels);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  return f;
}

tWAVEFORMATEX presetFormat() {
  tWAVEFORMATEX f{};
  f.formatTag = kPCM;
  if (!GetWaveFormatFromIndex(g_TQInputWaveQuality, &f)) f.formatTag = kPCM;
  return captureFormatFrom(f);
}

}  // namespace

// The timeline is emptied before files are considered, so it stays empty even when the wave cannot
// be made and 0 comes back. Without initialiseWave the call ends with 1 and leaves the track's
// format alone.
int initialiseNewSong(uint32_t track, NewTrackWave wave) {
  if (busy() || track >= kTQMaxTracks) return 0;
  TunewrightTrack& t = tunewrightTracks.track[track];
  t.nSampleBlocks = 0;
  t.ftFirstBlockInMem = 0;
  t.ftEndBlockInMem = 0;
  t.ftLoudest = nullptr;
  t.ftOriginalLoudest = nullptr;
  t.ftDetected = nullptr;
  if (!wave.keepFiles) TQRemoveTrackFiles(track);
  if (!wave.initialiseWave) return 1;

  const uint32_t count = tunewrightTracks.nTracks;
  // The format comes from a track that already exists where there is one. A current track at the
  // end of the list takes the first track's format, or the preset when it is the first itself; a
  // current track with others behind it takes the last track's; a track that is not current takes
  // the current one's.
  tWAVEFORMATEX input{};
  if (track == g_TQCurrentTrack && track + 1 >= count)
    input = track == 0 || count == 0 ? presetFormat() : captureFormatFrom(tunewrightTracks.track[0].waveFormat);
  else if (track == g_TQCurrentTrack)
    input = count == 0 ? presetFormat() : captureFormatFrom(tunewrightTracks.track[count - 1].waveFormat);
  else
    input = captureFormatFrom(TQCurrentTrack().waveFormat);
  rawWaveform.format = input;
  t.waveFormat = input;
  // The raw input keeps the chosen sample size while the track's own format goes to 16 bits, so
  // 22050 Hz gives 44100 bytes per second.
  if (!kMonophonicAnalysis) {
    t.waveFormat.bitsPerSample = 16;
    t.waveFormat.blockAlign = 2;
    t.waveFormat.avgBytesPerSec = 2 * t.waveFormat.samplesPerSec;
  }

  // The file makers below are given no track number, so the track is made current while they run
  // and the previous index is restored on success and failure alike.
  const uint32_t previous = g_TQCurrentTrack;
  g_TQCurrentTrack = track;
  int result = 1;
  initialiseFrequencyTable();
  if ((kMonophonicAnalysis || kSaveWaveFile) && TQCreateWaveFile(false, 1) != 0) result = 0;
  deinitialiseFrequencyTable();
  if (result && kMonophonicAnalysis && TQCreateFTFile() != 0) result = 0;
  if (result && (kSaveHiresFTBlocks || kMonophonicAnalysis) && TQCreateHiresFTFile() != 0) result = 0;
  g_TQCurrentTrack = previous;
  return result;
}

int addTimeToSong(float time, float duration, bool viaPaste) {
  if (g_TQLoadingWave || g_TQCapturingWave) return 0;
  TunewrightTrack& t = TQCurrentTrack();
  // Half a block or less would round to nothing, and counts as done, not as a failure.
  if (duration <= t.sampleBlockDuration / 2) return 1;
  if (viaPaste) {
    // The clipboard type is borrowed for the length of the paste and put back, so the user's own
    // clipboard type survives.
    const int previous = g_TQClipboardObjectType;
    g_TQClipboardObjectType = 3;
    const int result = Waveview_Calls().pasteTimeFromClipboard(time, 0, duration, true);
    g_TQClipboardObjectType = previous;
    return result;
  }
  // `time` plays no part on this path: the blocks go at the end of the track. The count is rounded
  // to the nearest block, so 0.017 s at 0.01 s a block adds 2.
  const uint32_t n = static_cast<uint32_t>(duration / t.sampleBlockDuration + 0.5);
  Waveview_Calls().TQKeepWorkFilesForUndo(g_TQCurrentTrack);
  if (TQFTMemoryStartsAfresh()) freeHarmonicGroupCopy();
  const int result = TQAllocateAndInitialiseFTMemory(t.nSampleBlocks, n, false);
  if (!(t.flags & kTQTrackNoWorkWave)) {
    const int previous = g_TQClipboardObjectType;
    g_TQClipboardObjectType = 3;
    const int pasted = Waveview_Calls().pasteWavesFromClipboard(t.nSampleBlocks, 0, n);
    g_TQClipboardObjectType = previous;
    if (!pasted) return 0;
  }
  return result;
}

// Answers 1 without touching a file when the track has no work wave or uses one owned by another
// track: the samples are then not this track's to cut.
int removeWavesFromSong(uint32_t firstBlock, uint32_t nBlocks) {
  TunewrightTrack& t = TQCurrentTrack();
  if ((t.flags & kTQTrackNoWorkWave) || t.waveOwner != g_TQCurrentTrack) return 1;
  const uint32_t s0 = sampleFromSampleBlock(firstBlock);
  // The length is the difference of two block starts, not a block count times a size, so the cut
  // ends exactly where the next block begins.
  const uint32_t n = sampleFromSampleBlock(firstBlock + nBlocks) - s0;
  const uint32_t channels = g_TQCanRetainStereoData ? std::max<uint16_t>(1, t.waveFormat.channels) : 1;
  // Bytes per frame, for example 2 for 16-bit mono. The lower limits of one channel and 8 bits
  // keep it above zero, as it is a divisor below.
  const uint32_t frame = channels * std::max<uint16_t>(8, t.waveFormat.bitsPerSample) / 8;

  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, t.waveOwner, kTQWaveExt);
  const bool guarded = encodedWaveFile(path);
  // The chunks can only be read and patched in the plain file; it is encoded again further down,
  // also after a failure.
  if (guarded) unencodeTQWaveFile(path);
  bool ok = false;
  long newLength = 0;
  if (FILE* f = Uni_fopen(path, u"rb+")) {
    ok = true;
    const long length = File_ReadExtent(f);
    long dataOffset = -1, factOffset = -1;
    uint32_t dataSize = 0;
    // Walk the RIFF chunks for the data chunk and the fact chunk's frame count.
    for (long at = 12; ok && at + 8 <= length;) {
      char id[4] = {};
      if (File_Seek(f, at) || File_ReadBytes(f, id, 4) != 0) {
        ok = false;
        break;
      }
      const uint32_t size = readU32(f, at + 4, &ok);
      // The walk ends at the data chunk, so a fact chunk is found only when it stands before the
      // data.
      if (std::memcmp(id, "fact", 4) == 0) factOffset = at + 8;
      if (std::memcmp(id, "data", 4) == 0) {
        dataOffset = at + 8;
        // A stated size larger than what the file holds is reduced to the bytes present.
        dataSize = static_cast<uint32_t>(std::min<long>(size, length - dataOffset));
        break;
      }
      // RIFF chunks are padded to an even length: a body of 5 bytes is stepped over as 8 + 5 + 1.
      at += 8 + static_cast<long>(size) + (size & 1);
    }
    if (ok && dataOffset >= 0) {
      // All limits are counted in whole frames and held to the frames present, so a range beyond
      // the samples moves nothing. For 4410 frames of 2 bytes, a cut of 1323 frames from frame 882
      // leaves 3087 frames, or 6174 bytes.
      const uint64_t dataFrames = dataSize / frame;
      const uint64_t cutStart = std::min<uint64_t>(s0, dataFrames);
      const uint64_t cutEnd = std::min<uint64_t>(static_cast<uint64_t>(s0) + n, dataFrames);
      const long to = dataOffset + static_cast<long>(cutStart * frame);
      const long from = dataOffset + static_cast<long>(cutEnd * frame);
      const long end = dataOffset + static_cast<long>(dataFrames * frame);
      ok = moveTailDown(f, to, from, end);
      const uint32_t newSize = static_cast<uint32_t>((dataFrames - (cutEnd - cutStart)) * frame);
      // The chunk's size field lies in the four bytes before its data. The fact count and the RIFF
      // size, which leaves out the first 8 bytes, must follow or the header would disagree with
      // the samples.
      if (ok) ok = writeU32(f, dataOffset - 4, newSize);
      if (ok && factOffset >= 0) ok = writeU32(f, factOffset, newSize / frame);
      if (ok) ok = writeU32(f, 4, static_cast<uint32_t>(dataOffset + newSize - 8));
      newLength = dataOffset + newSize;
      if (ok) g_TQCurrentWaveFileWritePointer = newSize;
    } else {
      ok = false;
    }
    // Closing writes out what is still buffered, so an error here counts as a failed cut and the
    // file is not shortened.
    if (std::fclose(f) != 0) ok = false;
  }
  if (ok) Mac_ChangeFileSize(path, newLength);
  if (guarded) encodeTQWaveFile(path);
  if (!ok) return 0;
  TQSetupRedrawDataForOriginalWave();
  return 1;
}

// Missing files count as success here. A failure is only returned; the message comes from
// removeTimeFromSong, unlike the high-resolution cut, which reports its own.
int removeFTBlocksFromSong(uint32_t firstBlock, uint32_t nBlocks) {
  return cutIndexedPair(g_TQCurrentTrack, kTQFTDataExt, kTQFTIndexExt, firstBlock, nBlocks) ? 1 : 0;
}

int removeHiresFTBlocksFromSong(uint32_t firstBlock, uint32_t nBlocks) {
  if (TQCurrentTrack().flags & kTQTrackNoHiresTable) return 1;
  if (cutIndexedPair(g_TQCurrentTrack, kTQHiresDataExt, kTQHiresIndexExt, firstBlock, nBlocks)) return 1;
  Error_Report(0, u"bytesWritten does not equal bytesRead - removeHiresFTBlocksFromSong (1). Data may be corrupted.");
  return 0;
}

// `quiet` does more than hide messages: it also skips the busy test, the barlines, the score
// start, the rhythm and the redraw, which are then left to the caller.
int removeTimeFromSong(float time, float duration, bool quiet) {
  if (!quiet && busy()) return 0;
  TunewrightTrack& t = TQCurrentTrack();
  uint32_t first = 0, count = 0;
  if (!blocksOfRange(time, duration, first, count)) return 0;
  if (first == 0 && count >= t.nSampleBlocks) {
    // The whole track: its first block stays.
    first = 1;
    // The count can be 0 for a track of one block; the file steps are then skipped, but the notes
    // are still handled with the full time range.
    count = t.nSampleBlocks - 1;
  }
  if (!quiet) {
    Hourglass_On();
    ShowStatusBarMessage(kMsgRemovingTime);
  }
  auto endBusy = [&] {
    if (quiet) return;
    Hourglass_Off();
    ShowStatusBarMessage(0);
  };
  // The work files must be kept for undo before the first of them is changed.
  if (count > 0) Waveview_Calls().TQKeepWorkFilesForUndo(g_TQCurrentTrack);
  // A failed wave cut stops here, before the block count and the notes change. A failed table cut
  // below is only reported, and the rest still follows.
  if (!(t.flags & kTQTrackNoWorkWave) && count > 0 && !removeWavesFromSong(first, count)) {
    Error_Report(0, u"There was a problem removing waves - removeTimeFromSong (1). Data may be corrupted.");
    endBusy();
    return 0;
  }
  // The frequency-table pairs follow the cut, so that the stored blocks keep
  // lining up with the timeline.
  if (count > 0) {
    if (!removeFTBlocksFromSong(first, count))
      Error_Report(0, u"There was a problem removing frequency data - removeTimeFromSong (2). Data may be corrupted.");
    removeHiresFTBlocksFromSong(first, count);
  }
  t.nSampleBlocks -= std::min(count, t.nSampleBlocks);
  // The window of blocks in memory must not reach past the new end nor end before it begins: a
  // window of 600 to 1000 on a track cut to 500 blocks becomes 600 to 600, which is empty.
  if (t.ftEndBlockInMem > t.nSampleBlocks) t.ftEndBlockInMem = std::max(t.ftFirstBlockInMem, t.nSampleBlocks);

  const double tt = time, d = duration, b = t.sampleBlockDuration;
  uint32_t i = 0;
  while (i < t.nNotes) {
    NotesFound& note = t.notes[i];
    // The margin lets a note stick out a little on both sides: with 0.01 s blocks and a cut from
    // 1.5 to 2.0, a note from 1.49 to 2.01 is removed as well.
    const bool inside = note.harmonicStartTime + kInsideCutMarginBlocks * b >= tt &&
                        note.harmonicEndTime - kInsideCutMarginBlocks * b < tt + d;
    if (inside) {
      removeNoteRecord(i);
      continue;
    }
    cutTimePair(note.harmonicStartTime, note.harmonicEndTime, tt, d, b);
    cutTimePair(note.startTime, note.endTime, tt, d, b);
    cutTimePair(note.origStartTime, note.origEndTime, tt, d, b);
    // These two are not shifted but set to -1, also on notes that lie wholly before the cut.
    note.purifiedStartTime = -1.0f;
    note.purifiedEndTime = -1.0f;
    ++i;
  }

  if (!quiet) {
    // The loop stops before the last barline, which neither moves nor goes. A barline on the cut's
    // start stays, while one on its end is removed, since it would land on that same time.
    uint32_t bar = 0;
    while (t.nBarlines > 0 && bar + 1 < t.nBarlines) {
      const float barline = t.barlineTime[bar];
      if (barline <= tt + kTimeTolerance) {
        ++bar;
      } else if (barline < tt + d + kTimeTolerance) {
        // The times and scores are parallel arrays and must close up together. `bar` does not
        // advance, because the next barline now stands at this index.
        std::memmove(&t.barlineTime[bar], &t.barlineTime[bar + 1], (t.nBarlines - bar - 1) * sizeof(float));
        std::memmove(&t.barScore[bar], &t.barScore[bar + 1], (t.nBarlines - bar - 1) * sizeof(double));
        --t.nBarlines;
      } else {
        t.barlineTime[bar] = aligned(std::max(tt, barline - d));
        ++bar;
      }
    }
    if (t.scoreStart >= tt - kTimeTolerance) t.scoreStart = aligned(std::max(tt, t.scoreStart - d));
    if (g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode) {
      // The score start compared here is already shifted. A cut before it has the rhythm worked
      // out from 0, a later one only from the cut on, and one at or past the last barline not at
      // all.
      if (tt < t.scoreStart - kTimeTolerance)
        TQRhythm_RecalculateRhythm(0, 0);
      else if (t.nBarlines > 0 && tt < t.barlineTime[t.nBarlines - 1] - kTimeTolerance)
        TQRhythm_RecalculateRhythm(static_cast<float>(tt), 0);
    }
  }
  endBusy();
  Waveview_Calls().TQEnableSensitivitySlider();
  if (!quiet) Waveview_Calls().redrawAndUpdateWaveviewWin();
  return 1;
}

void TQRemoveEmptyStartAndEndOfSong() {
  if (busy()) return;
  TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks == 0) return;
  if (t.nNotes == 0) {
    Msgs_Report(0, kMsgTrimNoNotes);
    return;
  }
  TQStopTempPlayback();
  Waveview_Calls().updateTQUndoBuffer(nullptr);
  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    const uint32_t firstPresent = TQNextNotePresent_CT(0);
    // The front is trimmed first and moves the notes, so the last note's end and the audio's end
    // must be read after it.
    if (firstPresent < t.nNotes) {
      const float start = t.notes[firstPresent].harmonicStartTime;
      if (start > 0) removeTimeFromSong(0, start, false);
    }
    const int32_t lastPresent = TQPrevNotePresent_CT(static_cast<int32_t>(t.nNotes) - 1);
    if (lastPresent >= 0) {
      float end = t.notes[lastPresent].harmonicEndTime;
      // The last note need not end last: a long note that began earlier may still sound, so up to
      // 32 notes before it are asked for their ends.
      for (int32_t k = std::max(0, lastPresent - kMaxTrimLookBack); k < lastPresent; ++k)
        if (TQNotePresent(&t.notes[k], -1, -1.0f)) end = std::max(end, t.notes[k].harmonicEndTime);
      const double audioEnd = sampleBlockStartTime(t.nSampleBlocks, 0u);
      if (audioEnd > end) removeTimeFromSong(end, static_cast<float>(audioEnd - end), false);
    }
    // Selected notes and times refer to the timeline before the trim and would point at the wrong
    // places.
    TQClearNoteSelection(true);
    g_TQSelectedTimeStart = -1;
    g_TQSelectedTimeEnd = -1;
    g_TQUsingTimeSelection = false;
  }
  currTQUndoStored = false;
  setWaveviewSaved(false);
}
