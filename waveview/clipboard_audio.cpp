// clipboard_audio.cpp - the audio of the time clipboard and the percussion
// sections that go with copied notes (see clipboard_audio.h).
#include "waveview/clipboard_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "audio_io/raw_wave.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_file.h"
#include "audio_io/wave_filters.h"
#include "audio_io/work_waves.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/threads/clipboard.h"
#include "song/harmonic_group.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/work_files.h"
#include "waveview/selection.h"
#include "waveview/time_clipboard.h"
#include "waveview/undo_ring.h"

namespace {

// Carries audio, percussion sections and frequency-table records between the current track's work
// files and the clipboard. Waves and tables are copied to temporary files in a folder of this
// process, while percussion cuts are held as float samples in two in-memory sets, one for copying
// and one for dragging. A wave or table paste splices its file in place: the bytes behind the
// replaced range go to a scratch file, the new data is written over the range, the saved tail
// follows, and the sizes or the index are rewritten last. Both kinds of splice use the same
// scratch path, so they must run one after the other.
constexpr const char16_t* kTempFolderName = u"TQTemp";
// The fields lie unpadded and little-endian at offsets 0, 4, 6, 10 and 12; copyWavesToClipboard
// and pasteWavesFromClipboard must agree on them.
constexpr uint32_t kClipboardHeaderBytes = 16;  // blocks, channels, rate, bits, byte count
constexpr int kObjectsOnClipboard = 4;          // the time clipboard holds objects

// The parts of a work wave's header a copy or paste needs.
struct WaveLayout {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint32_t frame = 0;  // bytes per sample frame
  uint32_t dataOffset = 0;
  uint32_t dataFrames = 0;
  // 0xFFFFFFFF marks a field that the header lacks. The data size is required, while the fact
  // chunk may be absent.
  uint32_t dataSizeOffset = 0xFFFFFFFFu;
  uint32_t factOffset = 0xFFFFFFFFu;
};

// Fills the layout from the wave's header and reports whether its size fields can be rewritten.
// unencodeTQWaveFile comes before the open, so the header is read after that call; a completed
// wave copy or paste ends with encodeTQWaveFile.
bool readLayout(const char16_t* path, WaveLayout& out) {
  unencodeTQWaveFile(path);
  tWAVEIOCB io{};
  if (wioFileOpen(&io, path, 0) != kWioOK) return false;
  const tWAVEFORMATEX& f = *io.format;
  out.channels = f.channels;
  out.rate = f.samplesPerSec;
  out.bits = f.bitsPerSample;
  // At least 8 bits a sample and one byte a frame, so the divisions by the frame size cannot be by
  // zero. Two channels of 16 bits give 2 * 16 / 8 = 4 bytes.
  out.frame = std::max<uint32_t>(1, f.channels * std::max<uint32_t>(8, f.bitsPerSample) / 8);
  out.dataOffset = io.dataOffset;
  // Rounds down, so an incomplete last frame is left out: 10 data bytes at 4 a frame count as 2
  // frames.
  out.dataFrames = io.dataBytes / out.frame;
  out.dataSizeOffset = io.dataSizeOffset;
  out.factOffset = io.factOffset;
  wioFileClose(&io);
  // The sizes a copy or paste rewrites lie inside the header.
  return out.dataSizeOffset != 0xFFFFFFFFu && out.dataSizeOffset + 4 <= out.dataOffset &&
         (out.factOffset == 0xFFFFFFFFu || out.factOffset + 4 <= out.dataOffset);
}

// Writes the low byte first whatever the machine's byte order, as RIFF fields require: 0x1234
// becomes 0x34, 0x12.
void putU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t getU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t getU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

// Moves the stream's position, so a caller must seek again before it goes on with sequential data.
// The seek also meets the C library's rule for changing from reading to writing on an update
// stream.
bool writeU32At(FILE* f, long offset, uint32_t v) {
  uint8_t b[4];
  putU32(b, v);
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

// Copies n bytes from one stream's position to the other's, a buffer at a
// time.
bool copyBytes(FILE* from, FILE* to, uint64_t n, std::vector<uint8_t>& buffer) {
  // The buffer must not be empty, or each piece would be 0 bytes and the loop would not end. A
  // short read or write fails at once, with the earlier pieces already written; n = 0 succeeds
  // without touching either stream.
  while (n > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, buffer.size()));
    if (std::fread(buffer.data(), 1, piece, from) != piece || std::fwrite(buffer.data(), 1, piece, to) != piece)
      return false;
    n -= piece;
  }
  return true;
}

// The current track's own work wave, or an empty path.
std::u16string ownWavePath() {
  // The path is built from waveOwner, not from the current track's number, so a track that shows
  // another track's wave can still copy from it. pasteWavesFromClipboard makes its own, stricter
  // check before it writes.
  if (tunewrightTracks.nTracks == 0) return {};
  const TunewrightTrack& t = TQCurrentTrack();
  if ((t.flags & kTQTrackNoWorkWave) || t.waveOwner == kTQNoWaveOwner) return {};
  char16_t path[kPathMax];
  TQWorkWavePath(path, false, t.waveOwner);
  return path;
}

// Folders left by ended processes are removed once in a run, before this process's own folder is
// first made; later calls only make sure that the folder exists.
bool makeTempFolder() {
  static bool endedCopiesRemoved = false;
  if (!endedCopiesRemoved) {
    RemoveEndedCopiesFolders(kTempFolderName);
    endedCopiesRemoved = true;
  }
  return MakeProcessFolder(kTempFolderName);
}

}  // namespace

// The file holds the 16-byte clipboard header and then bare sample bytes. It is not a RIFF file;
// the RIFF form goes to the pasteboard only.
std::u16string TQClipboardWavePath() { return ProcessFolderPath(kTempFolderName) + u":_TQ.fw"; }
// Scratch space for the bytes behind a splice, deleted by each paste that got as far as opening
// it.
std::u16string TQClipboardTailPath() { return ProcessFolderPath(kTempFolderName) + u":TQ.tw"; }

// Copies the audio under the given blocks to the temporary file and, as a complete RIFF, to the
// pasteboard. A track without a work wave counts as success and leaves the earlier clipboard as it
// was.
bool copyWavesToClipboard(uint32_t firstBlock, uint32_t blockCount) {
  const std::u16string wave = ownWavePath();
  if (wave.empty()) return true;
  WaveLayout w;
  if (!readLayout(wave.c_str(), w)) return false;
  // Both ends are held inside the data, so a range past the end shrinks or becomes empty: with
  // 10000 frames, a range of 9000 to 12000 copies 1000 frames.
  const uint32_t s0 = std::min(sampleFromSampleBlock(firstBlock), w.dataFrames);
  const uint32_t s1 = std::clamp(sampleFromSampleBlock(firstBlock + blockCount), s0, w.dataFrames);
  const uint64_t bytes = static_cast<uint64_t>(s1 - s0) * w.frame;
  // The total size later passes through an int for the pasteboard object and through 32-bit RIFF
  // fields.
  if (bytes + w.dataOffset > 0x7FFFFFFFu) return false;

  // The whole RIFF: the work wave's header with its sizes set to the range,
  // then the range's bytes.
  std::vector<uint8_t> riff(w.dataOffset + bytes);
  // Reads the header and the range straight into their places in the RIFF image. Chunks behind the
  // range are not read, so the data chunk ends the copy.
  FILE* in = Uni_fopen(wave.c_str(), u"rb");
  if (!in) return false;
  bool ok = std::fread(riff.data(), 1, w.dataOffset, in) == w.dataOffset &&
            std::fseek(in, static_cast<long>(w.dataOffset + static_cast<uint64_t>(s0) * w.frame), SEEK_SET) == 0 &&
            std::fread(riff.data() + w.dataOffset, 1, bytes, in) == bytes;
  std::fclose(in);
  if (!ok) return false;
  putU32(&riff[w.dataSizeOffset], static_cast<uint32_t>(bytes));
  if (w.factOffset != 0xFFFFFFFFu) putU32(&riff[w.factOffset], static_cast<uint32_t>(bytes / w.frame));
  // The RIFF size at offset 4 leaves out the first 8 bytes of the file: a 44-byte header with 1000
  // data bytes gives 1036.
  putU32(&riff[4], static_cast<uint32_t>(riff.size() - 8));

  // "_TQ.fw" first: the pasteboard changes only once the copy is whole.
  if (!makeTempFolder()) return false;
  const std::u16string clip = TQClipboardWavePath();
  // The copy is written under a name with "+" added and renamed when complete, so a failed write
  // leaves the previous clipboard file in place.
  const std::u16string part = clip + u"+";
  FILE* out = Uni_fopen(part.c_str(), u"wb");
  if (!out) return false;
  uint8_t head[kClipboardHeaderBytes];
  putU32(head, blockCount);
  putU16(head + 4, w.channels);
  putU32(head + 6, w.rate);
  putU16(head + 10, w.bits);
  putU32(head + 12, static_cast<uint32_t>(bytes));
  ok = std::fwrite(head, 1, sizeof head, out) == sizeof head &&
       std::fwrite(riff.data() + w.dataOffset, 1, bytes, out) == bytes;
  // fclose stands first so that the file is closed even after a failed write; its result matters
  // because buffered bytes may only reach the disk then.
  ok = std::fclose(out) == 0 && ok;
  if (!ok || File_Rename(part.c_str(), clip.c_str()) != 0) {
    File_Delete(part.c_str());
    return false;
  }

  // The pasteboard copy lets other programs paste the audio, while pasteWavesFromClipboard reads
  // the temporary file. If no buffer can be locked, the pasteboard stays as it is and the copy
  // still succeeds.
  CMacClipBoardObj object(static_cast<int>(riff.size()));
  if (char* buffer = object.MacClipboardLock()) {
    std::memcpy(buffer, riff.data(), riff.size());
    OpenClipboard(nullptr);
    EmptyClipboard();
    SetClipboardData(CF_WAVE, reinterpret_cast<char**>(&object));
    CloseClipboard();
  }
  encodeTQWaveFile();
  return true;
}

// Replaces replaceBlocks blocks of the track's wave from atBlock on with the copied audio, or with
// silence when blankBlocks is not 0. With replaceBlocks 0 it is a plain insertion. A failure
// before the splice starts leaves the wave's samples as they were.
bool pasteWavesFromClipboard(uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks) {
  if (tunewrightTracks.nTracks == 0) return true;
  TunewrightTrack& t = TQCurrentTrack();
  // Only a track that owns its wave may splice it, because a change here would also alter the
  // audio of other tracks using the same file. These cases return true, as there is nothing to do.
  if ((t.flags & kTQTrackNoWorkWave) || t.waveOwner != g_TQCurrentTrack || atBlock > t.nSampleBlocks) return true;
  // The sum is made in 64 bits so that a very large replaceBlocks cannot wrap round to a small
  // end.
  uint64_t replaceEnd = static_cast<uint64_t>(atBlock) + replaceBlocks;
  if (g_TQClipboardObjectType == kObjectsOnClipboard) replaceEnd = std::min<uint64_t>(replaceEnd, t.nSampleBlocks);
  const std::u16string wave = ownWavePath();
  WaveLayout w;
  if (!readLayout(wave.c_str(), w)) return false;

  // What is pasted: the copied audio (checked whole before anything
  // changes) or silence.
  FILE* clip = nullptr;
  uint64_t pastedBytes = 0;
  if (blankBlocks == 0) {
    clip = Uni_fopen(TQClipboardWavePath().c_str(), u"rb");
    if (!clip) return false;
    uint8_t head[kClipboardHeaderBytes];
    const long length = File_ReadExtent(clip);
    if (std::fread(head, 1, sizeof head, clip) != sizeof head) {
      std::fclose(clip);
      return false;
    }
    // The sample bytes are spliced in without conversion, so channels, rate and bits must all be
    // equal to the work wave's.
    if (getU16(head + 4) != w.channels || getU32(head + 6) != w.rate || getU16(head + 10) != w.bits) {
      std::fclose(clip);
      Msgs_Report(0, kMsgClipboardAudioFormat);
      return false;
    }
    pastedBytes = getU32(head + 12);
    // The byte count in the header is checked against what the file really holds, and must be
    // whole frames; a part frame would shift the channels and bytes of all audio behind it.
    const uint64_t stored = length > static_cast<long>(sizeof head) ? static_cast<uint64_t>(length) - sizeof head : 0;
    if (pastedBytes % w.frame != 0 || pastedBytes > stored) {
      std::fclose(clip);
      return false;
    }
  } else {
    // The cast drops a part frame before the multiplication by the frame size, which keeps the
    // result aligned. 8 blocks of 0.125 s at 8000 Hz are 8000 frames, or 16000 bytes at 2 bytes a
    // frame.
    pastedBytes = static_cast<uint64_t>(blankBlocks * t.sampleBlockDuration * w.rate) * w.frame;
  }

  // s0 and s1 bound the frames replaced. An atBlock past the audio gives s0 = s1 = dataFrames, so
  // the paste is appended with an empty tail.
  const uint32_t s0 = std::min(sampleFromSampleBlock(atBlock), w.dataFrames);
  const uint32_t s1 = std::clamp(sampleFromSampleBlock(static_cast<uint32_t>(replaceEnd)), s0, w.dataFrames);
  const uint64_t tailBytes = static_cast<uint64_t>(w.dataFrames - s1) * w.frame;
  // With 1000 frames of 2 bytes, s0 = 400, s1 = 600 and 600 pasted bytes, the new data is 800 +
  // 600 + 800 = 2200 bytes.
  const uint64_t newData = static_cast<uint64_t>(s0) * w.frame + pastedBytes + tailBytes;
  if (w.dataOffset + newData > 0x7FFFFFFFu || !makeTempFolder()) {
    if (clip) std::fclose(clip);
    return false;
  }

  // The held undo steps keep the wave as it is now.
  TQKeepWorkFilesForUndo(g_TQCurrentTrack);
  // One second of audio, and at least one frame, so copyBytes does not get an empty buffer even at
  // a rate of 0.
  std::vector<uint8_t> buffer(std::max<size_t>(w.frame, static_cast<size_t>(w.rate) * w.frame));
  const std::u16string tailPath = TQClipboardTailPath();
  // The wave is opened for update because its tail is read and its middle overwritten through the
  // same stream.
  FILE* f = Uni_fopen(wave.c_str(), u"rb+");
  FILE* tail = Uni_fopen(tailPath.c_str(), u"wb+");
  bool ok = f && tail;
  if (ok)
    ok = std::fseek(f, static_cast<long>(w.dataOffset + static_cast<uint64_t>(s1) * w.frame), SEEK_SET) == 0 &&
         copyBytes(f, tail, tailBytes, buffer);
  // The wave is first overwritten after this seek, so the tail must already be in the scratch
  // file: a longer paste runs over the tail's old place.
  if (ok) ok = std::fseek(f, static_cast<long>(w.dataOffset + static_cast<uint64_t>(s0) * w.frame), SEEK_SET) == 0;
  if (ok && clip) {
    // The clip stream stands just behind its 16-byte header, where the check above left it, so the
    // copy begins with the first sample.
    ok = copyBytes(clip, f, pastedBytes, buffer);
  } else if (ok) {
    // 8-bit wave samples are unsigned with their middle at 0x80, while wider ones are signed with
    // silence at 0.
    std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(w.bits == 8 ? 0x80 : 0));
    for (uint64_t left = pastedBytes; ok && left > 0;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      ok = std::fwrite(buffer.data(), 1, piece, f) == piece;
      left -= piece;
    }
  }
  // Going back to the start also switches the scratch stream from writing to reading. The wave
  // stream is not moved, so the tail lands directly behind the pasted bytes.
  if (ok) ok = std::fseek(tail, 0, SEEK_SET) == 0 && copyBytes(tail, f, tailBytes, buffer);
  // The size fields are rewritten only after all samples are in place; each write moves the
  // stream, so no sequential data may follow.
  if (ok) ok = writeU32At(f, w.dataSizeOffset, static_cast<uint32_t>(newData));
  if (ok && w.factOffset != 0xFFFFFFFFu) ok = writeU32At(f, w.factOffset, static_cast<uint32_t>(newData / w.frame));
  if (ok) ok = writeU32At(f, 4, static_cast<uint32_t>(w.dataOffset + newData - 8));
  // A failed close counts as a failed paste, since the last buffered writes may be lost with it.
  // The other two files were only sources by now, so their results are ignored.
  if (f && std::fclose(f) != 0) ok = false;
  if (tail) std::fclose(tail);
  if (clip) std::fclose(clip);
  File_Delete(tailPath.c_str());
  if (!ok) return false;
  // A paste shorter than the range it replaces leaves old bytes behind the new end, so the file is
  // given its exact new length after it is closed.
  Mac_ChangeFileSize(wave.c_str(), static_cast<long long>(w.dataOffset + newData));
  // The write pointer counts data bytes without the header, the same measure from which the status
  // read-outs derive the wave's length.
  g_TQCurrentWaveFileWritePointer = static_cast<uint32_t>(newData);
  encodeTQWaveFile();
  TQSetupRedrawDataForOriginalWave();
  return true;
}

// ---- Percussion sections ----

TQSkeletonSection g_TQSkeletonSectionClipboard[kTQMaxSkeletonsInClipboard];
// The sample arrays run parallel to the sections and lengths. Each one is allocated with calloc,
// belongs to its set and is freed by clearSkeletonClipboard.
float* g_TQSkeletonClipboard[kTQMaxSkeletonsInClipboard];
uint32_t g_TQSkeletonClipboardLength[kTQMaxSkeletonsInClipboard];
// Only entries below this count are valid; section records above it may be left over from an
// earlier copy.
uint32_t g_TQnSkeletonsInClipboard = 0;
TQSkeletonSection g_TQSkeletonSectionDragClipboard[kTQMaxSkeletonsInDragClipboard];
float* g_TQSkeletonDragClipboard[kTQMaxSkeletonsInDragClipboard];
uint32_t g_TQSkeletonDragClipboardLength[kTQMaxSkeletonsInDragClipboard];
uint32_t g_TQnSkeletonsInDragClipboard = 0;
// The time span of the notes in the last drag copy, against which a paste measures how far the
// drag stretched them. Both stay at -1 when no notes were selected, and the paste then applies no
// stretch.
float g_TQSkeletonSectionsDragFirstNoteStart = -1.0f;
float g_TQSkeletonSectionsDragLastNoteEnd = -1.0f;

namespace {

constexpr uint16_t kSectionWidened = 1;          // kind whose sections reach half a second past the notes
constexpr float kWidening = 0.5f;                // seconds
constexpr uint16_t kSectionRemovedFromAll = 20;  // kind whose band is taken out of the other sections
constexpr uint16_t kNoSectionKind = 0xFFFF;
// Larger than kHighestSectionKind, so a section kind that passes the limit check is a valid index
// into the marks.
constexpr uint32_t kMarkedKinds = 512;         // instrument ids marked from the selected notes
constexpr uint16_t kHighestSectionKind = 255;  // sections of higher kinds are not copied
// Length of the fades at both ends of a pasted section, which soften the step where it joins the
// wave: 80 samples at 8000 Hz.
constexpr double kPasteFadeSeconds = 0.01;

// One of the two sets.
struct SectionSet {
  TQSkeletonSection* sections;
  float** samples;
  uint32_t* lengths;
  // A reference to the global count, so changes made through a SectionSet passed by value still
  // reach the set itself.
  uint32_t& n;
  uint32_t capacity;
};

// Pairs each count with its own arrays and capacity; the two sets have different limits, so code
// that fills one should take all of them from here.
SectionSet sectionSet(bool forDrag) {
  if (forDrag)
    return {g_TQSkeletonSectionDragClipboard, g_TQSkeletonDragClipboard, g_TQSkeletonDragClipboardLength,
            g_TQnSkeletonsInDragClipboard, kTQMaxSkeletonsInDragClipboard};
  return {g_TQSkeletonSectionClipboard, g_TQSkeletonClipboard, g_TQSkeletonClipboardLength, g_TQnSkeletonsInClipboard,
          kTQMaxSkeletonsInClipboard};
}

// The shortest section worth its samples: one sample block of the track.
uint32_t minSectionSamples() { return std::max<uint32_t>(1, TQCurrentTrack().sampleBlockSize); }

std::u16string skeletonWavePath() {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, g_TQCurrentTrack, kTQSkeletonWaveExt);
  return path;
}

// The ends are exclusive: spans of 0 to 1 and 1 to 2 only touch and do not overlap.
bool overlaps(float s0, float e0, float s1, float e1) { return s0 < e1 && s1 < e0; }

// Grows the percussion wave to frames samples of silence at its end.
bool growWave(const std::u16string& path, const WaveLayout& w, uint32_t frames) {
  // frames must not be below w.dataFrames, or the unsigned difference of the sizes would wrap. The
  // layout passed in is not updated, so the caller sets dataFrames itself after success.
  const uint64_t oldBytes = static_cast<uint64_t>(w.dataFrames) * w.frame;
  const uint64_t newBytes = static_cast<uint64_t>(frames) * w.frame;
  if (w.dataOffset + newBytes > 0x7FFFFFFFu) return false;
  FILE* f = Uni_fopen(path.c_str(), u"rb+");
  if (!f) return false;
  bool ok = std::fseek(f, static_cast<long>(w.dataOffset + oldBytes), SEEK_SET) == 0;
  // Holds just the added part, from the old end of the data to the new one.
  const std::vector<uint8_t> silence(static_cast<size_t>(newBytes - oldBytes), w.bits == 8 ? 0x80 : 0);
  if (ok) ok = std::fwrite(silence.data(), 1, silence.size(), f) == silence.size();
  if (ok) ok = writeU32At(f, w.dataSizeOffset, static_cast<uint32_t>(newBytes));
  if (ok && w.factOffset != 0xFFFFFFFFu) ok = writeU32At(f, w.factOffset, frames);
  if (ok) ok = writeU32At(f, 4, static_cast<uint32_t>(w.dataOffset + newBytes - 8));
  ok = std::fclose(f) == 0 && ok;
  if (ok) Mac_ChangeFileSize(path.c_str(), static_cast<long long>(w.dataOffset + newBytes));
  return ok;
}

// Writes samples as the wave's 8- or 16-bit values from frame first on.
bool writeSamples(const std::u16string& path, const WaveLayout& w, uint32_t first, const std::vector<float>& samples) {
  std::vector<uint8_t> bytes(samples.size() * (w.bits == 8 ? 1 : 2));
  for (size_t i = 0; i < samples.size(); ++i) {
    if (w.bits == 8) {
      // Scales the 16-bit range down to unsigned bytes; the extra half makes the cast round to the
      // nearest value. 0 becomes 128, -32768 becomes 0, and 32767 gives about 256.5, which is held
      // at 255.
      bytes[i] = static_cast<uint8_t>(std::clamp(samples[i] / 256.0f + 128.5f, 0.0f, 255.0f));
    } else {
      // The clamp comes before the cast because converting a float outside the target's range is
      // undefined. Mixed sections can exceed 16 bits, and they are cut off here instead of
      // wrapping.
      putU16(&bytes[2 * i], static_cast<uint16_t>(static_cast<int16_t>(std::clamp(samples[i], -32768.0f, 32767.0f))));
    }
  }
  FILE* f = Uni_fopen(path.c_str(), u"rb+");
  if (!f) return false;
  bool ok = std::fseek(f, static_cast<long>(w.dataOffset + static_cast<uint64_t>(first) * w.frame), SEEK_SET) == 0 &&
            std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Frees the samples of one set and empties it; the other set is not touched. Calling it on an
// empty set does nothing.
void clearSkeletonClipboard(bool forDrag) {
  SectionSet set = sectionSet(forDrag);
  for (uint32_t i = 0; i < set.n; ++i) {
    std::free(set.samples[i]);
    set.samples[i] = nullptr;
    set.lengths[i] = 0;
  }
  set.n = 0;
}

bool skeletonsInClipboard(bool forDrag) { return sectionSet(forDrag).n != 0; }

// The test mode of the copy stops before clearing or adding anything, so asking does not disturb
// either set. During percussion editing the answer is false.
bool skeletonsAttachedToSelectedNotes() { return copySkeletonSectionsToClipboard(SkeletonCopy::kTestOnly); }

// Cuts one section out of the percussion wave, filters it to its own band and adds it to a set
// with its times relative to origin. A negative origin means the section's own start. It returns
// false and leaves the set unchanged when the set is full, a bound is negative, the wave cannot be
// read or the cut is too short.
bool addSkeletonSectionToClipboard(const TQSkeletonSection& section, float origin, bool forDrag) {
  SectionSet set = sectionSet(forDrag);
  if (set.n >= set.capacity || section.startTime < 0 || section.endTime < 0 || section.lowFrequency < 0 ||
      section.highFrequency < 0 || tunewrightTracks.nTracks == 0)
    return false;
  const std::u16string path = skeletonWavePath();
  WaveLayout w;
  if (!readLayout(path.c_str(), w) || w.rate == 0) return false;
  const double rate = w.rate;
  TQSkeletonSection kept = section;
  kept.startTime = std::max(0.0f, kept.startTime);
  // A section may reach past the end of the wave; its kept end is drawn back so that times and
  // samples still agree.
  kept.endTime = static_cast<float>(std::min<double>(kept.endTime, w.dataFrames / rate));
  const auto first = static_cast<uint32_t>(rate * kept.startTime);
  // The end is rounded and the start cut down: 0.5 s to 1.0 s at 8000 Hz gives samples 4000 to
  // 8000. The upper limit keeps the rounding from passing the end of the wave.
  const auto last = static_cast<uint32_t>(std::min<double>(w.dataFrames, rate * kept.endTime + 0.5));
  // The order is checked before the subtraction, which would wrap for unsigned values.
  if (last <= first || last - first < minSectionSamples()) return false;

  const uint32_t n = last - first;
  // calloc leaves silence in samples that the load may not fill, and matches the free in
  // clearSkeletonClipboard.
  auto* samples = static_cast<float*>(std::calloc(n, sizeof(float)));
  if (!samples) return false;
  TQLoadWAVSamplesIntoBuffer(path.c_str(), first, last, samples);
  // True keeps the section's band, while the call with false further down takes a band out.
  TQFilterWave(samples, n, kept.lowFrequency, kept.highFrequency, true);
  // Outside percussion editing the band of the sections that stand for the
  // whole kit is taken out of every other section they overlap.
  const TunewrightTrack& t = TQCurrentTrack();
  // A section of the kit kind itself is left whole, as it would otherwise lose its own band.
  if (!g_TQEditSkeletonMode && kept.instrument != kSectionRemovedFromAll) {
    for (uint32_t k = 0; k < std::min(t.nSkeletonSections, kTQMaxSkeletonSections); ++k) {
      const TQSkeletonSection& other = t.skeletonSections[k];
      if (other.instrument != kSectionRemovedFromAll) continue;
      // The common part of both sections in absolute samples; times are held at 0 or above before
      // the cast, since a negative value cannot be converted to unsigned. For 4000 to 8000 and
      // 6000 to 9000, samples 6000 to 8000 are filtered, starting 2000 into the buffer.
      const auto o0 = std::max(first, static_cast<uint32_t>(std::max(0.0, rate * other.startTime)));
      const auto o1 = std::min(last, static_cast<uint32_t>(std::max(0.0, rate * other.endTime + 0.5)));
      if (o1 > o0 && o1 - o0 >= minSectionSamples())
        TQFilterWave(samples + (o0 - first), o1 - o0, other.lowFrequency, other.highFrequency, false);
    }
  }
  // The times become relative only now, because the load and the overlaps above need absolute
  // ones. With an origin of 2.0, a section from 2.5 to 3.0 is stored as 0.5 to 1.0; a widened one
  // may get a negative start.
  if (origin < 0) origin = kept.startTime;
  kept.startTime -= origin;
  kept.endTime -= origin;
  set.sections[set.n] = kept;
  set.samples[set.n] = samples;
  set.lengths[set.n] = n;
  // The count rises last, once the section, its samples and its length are all stored.
  ++set.n;
  return true;
}

// Copies the percussion sections that belong to the selected notes, or, during percussion editing,
// the selected rectangle. For a copy, false means that a section could not be added, and those
// added before it remain; finding none is still a success. In test mode true means that there is
// at least one to copy.
bool copySkeletonSectionsToClipboard(SkeletonCopy to) {
  const bool forDrag = to == SkeletonCopy::kDrag, testOnly = to == SkeletonCopy::kTestOnly;
  if (!testOnly) clearSkeletonClipboard(forDrag);
  if (tunewrightTracks.nTracks == 0) return testOnly ? false : true;
  if (g_TQEditSkeletonMode) {
    if (testOnly) return false;
    TQSkeletonSection rectangle;
    TQSkeletonSelectionSection(&rectangle);
    // The origin of -1 makes the rectangle start at time 0 in the set.
    return addSkeletonSectionToClipboard(rectangle, -1.0f, forDrag);
  }

  // The percussion instruments of the selected notes, and their span.
  const TunewrightTrack& t = TQCurrentTrack();
  bool marked[kMarkedKinds] = {};
  float first = -1, last = -1;
  std::vector<uint32_t> selected;
  for (uint32_t i = 0; g_TQSelectedNotes && i < g_TQnSelectedNotes; ++i) {
    const int32_t index = g_TQSelectedNotes[i].note;
    // An index that no longer fits the track's notes is skipped instead of being read.
    if (index < 0 || static_cast<uint32_t>(index) >= t.nNotes) continue;
    const NotesFound& note = t.notes[index];
    selected.push_back(static_cast<uint32_t>(index));
    // The span is widened before the percussion check below, so selected notes without a
    // percussion instrument also count towards it.
    if (first < 0 || note.harmonicStartTime < first) first = note.harmonicStartTime;
    if (last < 0 || note.harmonicEndTime > last) last = note.harmonicEndTime;
    if (note.nPitches == 0 || !note.pitch[0].harmonicGroup) continue;
    // Only the first candidate of the note's first pitch decides which kind is marked.
    const uint16_t id = TQSkeletonInstrumentId(note.pitch[0].harmonicGroup->candidates[0].instrumentId);
    if (id >= 1 && id < kMarkedKinds) marked[id] = true;
  }
  if (forDrag) {
    g_TQSkeletonSectionsDragFirstNoteStart = first;
    g_TQSkeletonSectionsDragLastNoteEnd = last;
  }

  for (uint32_t k = 0; k < std::min(t.nSkeletonSections, kTQMaxSkeletonSections); ++k) {
    const TQSkeletonSection& section = t.skeletonSections[k];
    // The kind's limits are tested first, as they keep the index inside the marks.
    if (section.instrument < 1 || section.instrument > kHighestSectionKind || !marked[section.instrument]) continue;
    // The common span may contain gaps between selected notes, so a section must overlap at least
    // one selected note itself.
    const bool under = std::any_of(selected.begin(), selected.end(), [&](uint32_t n) {
      return overlaps(section.startTime, section.endTime, t.notes[n].harmonicStartTime, t.notes[n].harmonicEndTime);
    });
    if (!under) continue;
    TQSkeletonSection cut = section;
    // Cut to the span of the selected notes: a section from 1.0 to 5.0 under notes from 2.0 to 4.0
    // becomes 2.0 to 4.0. The widened kind then becomes 1.5 to 4.5.
    cut.startTime = std::max(cut.startTime, first);
    cut.endTime = std::min(cut.endTime, last);
    if (cut.instrument == kSectionWidened) {
      cut.startTime = std::max(0.0f, cut.startTime - kWidening);
      cut.endTime += kWidening;
    }
    if (testOnly) return true;
    if (!addSkeletonSectionToClipboard(cut, first, forDrag)) return false;
  }
  // A test that gets here found nothing, whereas a copy that gets here added all it found.
  return !testOnly;
}

// Mixes each section of a set into the percussion wave, its stored times counted from atTime, and
// lists it in the track. The set is kept and can be pasted again. duration is used only for a
// drag, as the new length of the notes' span.
bool pasteSkeletonsFromClipboard(float atTime, float duration, bool forDrag) {
  SectionSet set = sectionSet(forDrag);
  if (set.n == 0 || tunewrightTracks.nTracks == 0) return true;
  TunewrightTrack& t = TQCurrentTrack();
  const std::u16string path = skeletonWavePath();
  // The held undo steps keep the percussion wave as it is now.
  TQKeepWorkFilesForUndo(g_TQCurrentTrack);
  const float firstStart = g_TQSkeletonSectionsDragFirstNoteStart;
  const float lastEnd = g_TQSkeletonSectionsDragLastNoteEnd;
  for (uint32_t k = 0; k < set.n; ++k) {
    const TQSkeletonSection& section = set.sections[k];
    // A drag that stretched the notes moves each section with them.
    double offset = 0;
    // The start is scaled with the notes but the section keeps its length. For a span of 2 s
    // stretched to 4 s, a section from 1.0 to 1.5 pasted at 10 gets an offset of 1.0 and lies at
    // 12.0 to 12.5.
    if (forDrag && lastEnd > firstStart)
      offset = duration / (lastEnd - firstStart) * section.startTime - section.startTime;
    const double newStart = atTime + offset + section.startTime;
    const double newEnd = atTime + offset + section.endTime;

    // The layout is read again for each section, because the one before may have lengthened the
    // wave.
    WaveLayout w;
    if (!readLayout(path.c_str(), w) || w.rate == 0) continue;
    const double rate = w.rate;
    const auto n = static_cast<uint32_t>(std::max(0.0, (newEnd - newStart) * rate + 0.5));
    const auto fade = static_cast<uint32_t>(rate * kPasteFadeSeconds);
    const auto first = static_cast<uint32_t>(std::max(0.0, rate * newStart));
    const auto last = static_cast<uint32_t>(std::max(0.0, rate * newEnd + 0.5));
    if (last <= first || last - first < minSectionSamples()) return false;
    // A section that runs past the end first needs silence to mix into. dataFrames then has to
    // follow by hand, since growWave leaves the layout alone.
    if (w.dataFrames < last) {
      if (!growWave(path, w, last)) continue;
      w.dataFrames = last;
    }

    std::vector<float> mixed(last - first, 0.0f);
    const uint32_t m = TQLoadWAVSamplesIntoBuffer(path.c_str(), first, last, mixed.data());
    // Only what was loaded is mixed and written back, so the frames outside the section keep their
    // bytes.
    mixed.resize(m);
    const float* samples = set.samples[k];
    // The smallest of the three lengths, so neither the stored samples nor the mix is read past
    // its end.
    const uint32_t count = std::min({n, m, set.lengths[k]});
    for (uint32_t i = 0; i < count; ++i) {
      // With a fade of 80 samples the weight rises from 1/81 to 80/81 and then stays at 1; near
      // the end it falls from 80/81 to 2/81 at the last of the m samples. In a section shorter
      // than both fades, the rising one goes first.
      float weight = 1.0f;
      if (i < fade)
        weight = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
      else if (i + fade > m)
        weight = static_cast<float>(m - i + 1) / static_cast<float>(fade + 1);
      // Added to what is there, so percussion already at this place stays audible; writeSamples
      // limits the sum.
      mixed[i] += weight * samples[i];
    }
    writeSamples(path, w, first, mixed);

    // Sections of kind 0 or 0xFFFF, and those that find the track's list full, leave their audio
    // in the wave without a list entry.
    if (section.instrument != 0 && section.instrument != kNoSectionKind &&
        t.nSkeletonSections < kTQMaxSkeletonSections) {
      TQSkeletonSection placed = section;
      placed.startTime = static_cast<float>(newStart);
      placed.endTime = static_cast<float>(newEnd);
      t.skeletonSections[t.nSkeletonSections++] = placed;
    }
  }
  return true;
}

// ---- Frequency-table blocks ----

namespace {

// The three parts that readFTBlock and writeFTBlock handle together for one block. One instance on
// the heap serves as scratch for a whole copy or paste.
struct FTRecord {
  LoudestFrequencies loudest;
  LoudestFrequencies original;
  DetectedFrequencies detected;
};

// A copied or pasted frequency-table record's change; null for the raw
// high-resolution records, which travel unchanged.
using RecordEdit = void (*)(uint32_t block, FTRecord& record);

// Changes nothing, but as it is not null the record is still read and written as a frequency-table
// record, not passed on as raw bytes.
void keepWholeRecord(uint32_t, FTRecord&) {}

bool pitchSelected(uint32_t note, uint8_t pitch) {
  for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i)
    if (g_TQSelectedNotes[i].note == static_cast<int32_t>(note) && g_TQSelectedNotes[i].pitch == pitch) return true;
  return false;
}

// Drops from a block's detected list the entries at a pitch that a note
// sounding in the block has but the selection leaves out (unless a selected
// pitch of another note is the same one).
void keepSelectedPitches(uint32_t block, FTRecord& record) {
  const TunewrightTrack& t = TQCurrentTrack();
  // The block's time span; a note that ends exactly where the block starts, or starts where it
  // ends, does not sound in it.
  const double start = sampleBlockStartTime(block, 0u), end = sampleBlockStartTime(block + 1, 0u);
  std::vector<uint8_t> dropped, kept;
  for (uint32_t n = 0; n < t.nNotes; ++n) {
    const NotesFound& note = t.notes[n];
    if (note.startTime >= end || note.endTime <= start) continue;
    for (uint8_t p = 0; p < note.nPitches && p < kTQMaxPitchesInChord; ++p)
      (pitchSelected(n, p) ? kept : dropped).push_back(note.pitch[p].midiPitch);
  }
  auto has = [](const std::vector<uint8_t>& v, uint8_t m) { return std::find(v.begin(), v.end(), m) != v.end(); };
  DetectedFrequencies& d = record.detected;
  uint32_t kept_n = 0;
  for (uint32_t i = 0; i < d.nEntries; ++i) {
    const uint8_t m = getSemitoneFromFrequency(d.entries[i].frequency, 440.0f);
    // Entries that match no sounding note stay. With note 60 selected and 64 not, entries at 60,
    // 64 and 67 leave 60 and 67. Only the detected list is thinned; both peak lists travel whole.
    if (!has(dropped, m) || has(kept, m)) d.entries[kept_n++] = d.entries[i];
  }
  // The places freed at the end are blanked, so no dropped entry remains in the record behind
  // nEntries.
  for (uint32_t i = kept_n; i < d.nEntries; ++i) d.entries[i] = DetectedFrequencyEntry{};
  d.nEntries = kept_n;
}

// Moves a record's peaks by the clipboard's pitch adjustment; the peaks'
// widths keep their span in semitones.
void shiftByClipboardPitch(uint32_t, FTRecord& record) {
  if (g_TQClipboardPitchAdjustment == 0) return;
  // A shift of 12 semitones gives 2, so 440 Hz becomes 880 Hz, and -12 gives one half.
  const float ratio = static_cast<float>(std::pow(2.0, g_TQClipboardPitchAdjustment / 12.0));
  // Both peak lists are moved, and the detected list after them, so that the three parts of the
  // record agree on pitch.
  for (LoudestFrequencies* l : {&record.loudest, &record.original})
    for (uint32_t i = 0; i < l->nEntries && i < kTQMaxPeaksPerBlock; ++i) {
      l->entries[i].frequency *= ratio;
      l->entries[i].scaledFrequency *= ratio;
    }
  for (uint32_t i = 0; i < record.detected.nEntries && i < kTQMaxDetectedPerBlock; ++i)
    record.detected.entries[i].frequency *= ratio;
}

const char16_t* dataExt(bool hires) { return hires ? kTQHiresDataExt : kTQFTDataExt; }
const char16_t* indexExt(bool hires) { return hires ? kTQHiresIndexExt : kTQFTIndexExt; }

// Closes both files; false when either close fails.
bool closeBoth(FILE* a, FILE* b) {
  // Each fclose is evaluated before the other result, so the second file is closed even when
  // closing the first fails. Null files count as closed.
  const bool ok = (!a || std::fclose(a) == 0);
  return (!b || std::fclose(b) == 0) && ok;
}

// Reads one record of `size` bytes at the stream's position and writes it,
// edited, at the other's; the bytes written, 0 on failure.
uint32_t passRecord(FILE* from, FILE* to, uint32_t block, uint32_t size, RecordEdit edit, FTRecord* scratch,
                    std::vector<uint8_t>& buffer) {
  // Without an edit the bytes pass unchanged. An empty record returns 0 just as a failure does, so
  // callers accept 0 only when the source size was 0.
  if (!edit) {
    if (!copyBytes(from, to, size, buffer)) return 0;
    return size;
  }
  // The size read must equal the size in the index, which catches a damaged record or a wrong
  // offset before anything is written. The edited record may have another length, so callers go on
  // with the returned size.
  if (readFTBlock(from, block, &scratch->loudest, &scratch->original, &scratch->detected) != size) return 0;
  edit(block, *scratch);
  return writeFTBlock(to, block, &scratch->loudest, &scratch->original, &scratch->detected);
}

// The copied blocks: the count at the head of the data temporary and each
// block's offset and size, checked against the data temporary's length.
bool readClipboardBlocks(bool hires, std::vector<uint32_t>& offset, std::vector<uint32_t>& size) {
  FILE* data = Uni_fopen(TQClipboardFTPath(hires).c_str(), u"rb");
  FILE* index = data ? Uni_fopen(TQClipboardFTIndexPath(hires).c_str(), u"rb") : nullptr;
  if (!data || !index) {
    closeBoth(data, index);
    return false;
  }
  const long dataLength = File_ReadExtent(data), indexLength = File_ReadExtent(index);
  uint8_t head[4];
  bool ok = dataLength >= 4 && std::fseek(data, 0, SEEK_SET) == 0 && std::fread(head, 1, 4, data) == 4;
  const uint32_t count = ok ? getU32(head) : 0;
  // The index holds one 4-byte offset for each record and nothing else, so its length must match
  // the count. This check comes before the count is used to size any memory.
  ok = ok && indexLength >= 0 && static_cast<uint64_t>(indexLength) == 4ull * count;
  std::vector<uint8_t> entries(ok ? 4 * size_t(count) : 0);
  ok = ok && (count == 0 || (std::fseek(index, 0, SEEK_SET) == 0 &&
                             std::fread(entries.data(), 1, entries.size(), index) == entries.size()));
  closeBoth(data, index);
  if (!ok) return false;
  offset.resize(count);
  size.resize(count);
  for (uint32_t i = 0; i < count; ++i) offset[i] = getU32(&entries[4 * size_t(i)]);
  for (uint32_t i = 0; i < count; ++i) {
    // A record's size is the distance to the next offset, and the last one runs to the end of the
    // file. Offsets 4, 104 and 104 in a file of 150 bytes give sizes 100, 0 and 46.
    const uint64_t end = i + 1 < count ? offset[i + 1] : static_cast<uint64_t>(dataLength);
    // No record may begin inside the 4-byte count, and the offsets may not fall, which would make
    // a size wrap.
    if (offset[i] < 4 || offset[i] > end || end > static_cast<uint64_t>(dataLength)) return false;
    size[i] = static_cast<uint32_t>(end - offset[i]);
  }
  return true;
}

// Writes a range of the track's records to the clipboard pair, passing each through edit. The
// clipboard index stores offsets only, unlike the track's index, which stores offset and size.
bool copyBlocks(bool hires, uint32_t firstBlock, uint32_t blockCount, RecordEdit edit, const char16_t* routine) {
  if (tunewrightTracks.nTracks == 0) return false;
  char16_t dataPath[kPathMax], indexPath[kPathMax];
  TQMakeWorkFilePath(dataPath, g_TQCurrentTrack, dataExt(hires));
  TQMakeWorkFilePath(indexPath, g_TQCurrentTrack, indexExt(hires));
  // The high-resolution pair is optional, so a track without it is a success with nothing copied.
  if (hires && (!File_Exists(dataPath) || !File_Exists(indexPath))) return true;
  std::unique_ptr<FTRecord> scratch;
  std::vector<uint8_t> buffer;
  try {
    if (!hires) scratch = std::make_unique<FTRecord>();
    buffer.resize(1 << 16);
  } catch (const std::bad_alloc&) {
    Error_Report(0, (std::u16string(u"Can't allocate memory in ") + routine).c_str());
    return false;
  }
  FILE* index = Uni_fopen(indexPath, u"rb");
  FILE* data = index ? Uni_fopen(dataPath, u"rb") : nullptr;
  TQBlockIndex blocks;
  bool ok = index && data && TQReadBlockIndex(index, blocks);
  const long dataLength = data ? File_ReadExtent(data) : 0;
  const uint32_t held = static_cast<uint32_t>(blocks.offset.size());
  // The range is cut to the blocks held: with 100 blocks, 20 from block 90 on become 10. A start
  // past the end gives an empty clipboard with a count of 0.
  const uint32_t first = std::min(firstBlock, held);
  const uint32_t count = std::min(blockCount, held - first);
  if (!makeTempFolder()) ok = false;
  FILE* out = ok ? Uni_fopen(TQClipboardFTPath(hires).c_str(), u"wb") : nullptr;
  FILE* outIndex = out ? Uni_fopen(TQClipboardFTIndexPath(hires).c_str(), u"wb") : nullptr;
  uint8_t word[4];
  putU32(word, count);
  ok = ok && outIndex && std::fwrite(word, 1, 4, out) == 4;
  // The first record follows the 4-byte count; at then advances by the sizes actually written,
  // which may differ from those in the track.
  uint32_t at = 4;
  for (uint32_t i = 0; ok && i < count; ++i) {
    const uint32_t block = first + i;
    // The sum is made in 64 bits and checked against the file, so a damaged index entry ends the
    // copy before the seek.
    ok = static_cast<uint64_t>(blocks.offset[block]) + blocks.size[block] <= static_cast<uint64_t>(dataLength) &&
         std::fseek(data, static_cast<long>(blocks.offset[block]), SEEK_SET) == 0;
    putU32(word, at);
    ok = ok && std::fwrite(word, 1, 4, outIndex) == 4;
    const uint32_t written = ok ? passRecord(data, out, block, blocks.size[block], edit, scratch.get(), buffer) : 0;
    ok = ok && (written != 0 || blocks.size[block] == 0);
    at += written;
  }
  // Closing comes before the verdict, because a write error may only show up when the buffers are
  // emptied.
  ok = closeBoth(out, outIndex) && ok;
  closeBoth(index, data);
  if (!ok) {
    // A half-written clipboard is no clipboard.
    File_Delete(TQClipboardFTPath(hires).c_str());
    File_Delete(TQClipboardFTIndexPath(hires).c_str());
  }
  return ok;
}

// Replaces a range of the track's records with those of the clipboard, or with blank ones when
// blankBlocks is not 0, and rewrites the index to match. All checks and the saving of the tail
// come first; after that the data and index files are changed in place.
bool pasteBlocks(bool hires, uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks, RecordEdit edit,
                 const char16_t* routine) {
  if (tunewrightTracks.nTracks == 0) return false;
  std::vector<uint32_t> clipOffset, clipSize;
  if (blankBlocks == 0 && !readClipboardBlocks(hires, clipOffset, clipSize)) return false;
  std::unique_ptr<FTRecord> scratch = std::make_unique<FTRecord>();
  // Every copied record must read whole before the track's pair is touched.
  if (edit && blankBlocks == 0) {
    FILE* clip = Uni_fopen(TQClipboardFTPath(hires).c_str(), u"rb");
    bool whole = clip != nullptr;
    for (size_t i = 0; whole && i < clipOffset.size(); ++i)
      whole = std::fseek(clip, static_cast<long>(clipOffset[i]), SEEK_SET) == 0 &&
              readFTBlock(clip, static_cast<uint32_t>(i), &scratch->loudest, &scratch->original, &scratch->detected) ==
                  clipSize[i];
    if (clip) std::fclose(clip);
    if (!whole) return false;
  }
  const uint32_t newBlocks = blankBlocks != 0 ? blankBlocks : static_cast<uint32_t>(clipOffset.size());
  char16_t dataPath[kPathMax], indexPath[kPathMax];
  TQMakeWorkFilePath(dataPath, g_TQCurrentTrack, dataExt(hires));
  TQMakeWorkFilePath(indexPath, g_TQCurrentTrack, indexExt(hires));
  // Unlike a copy, a paste needs the pair to exist and reports false without it.
  if (!File_Exists(dataPath) || !File_Exists(indexPath)) return false;

  std::vector<uint8_t> buffer(1 << 16);
  FILE* index = Uni_fopen(indexPath, u"rb+");
  FILE* data = index ? Uni_fopen(dataPath, u"rb+") : nullptr;
  TQBlockIndex blocks;
  if (!index || !data || !TQReadBlockIndex(index, blocks)) {
    closeBoth(index, data);
    return false;
  }
  const long dataLength = File_ReadExtent(data);
  const uint32_t held = static_cast<uint32_t>(blocks.offset.size());
  // In 64 bits, so an offset and size near the 32-bit limit cannot wrap and slip through the check
  // below.
  auto endOf = [&](uint32_t i) { return static_cast<uint64_t>(blocks.offset[i]) + blocks.size[i]; };
  for (uint32_t i = 0; i < held; ++i)
    if (endOf(i) > static_cast<uint64_t>(dataLength)) {
      closeBoth(index, data);
      return false;
    }
  const uint32_t at = std::min(atBlock, held);
  const uint32_t replaced = std::min(replaceBlocks, held - at);
  // The records are taken to lie in block order, so everything from the first block behind the
  // range up to the last block's end is the tail. In an empty table all three positions are 0.
  const uint64_t dataEnd = held != 0 ? endOf(held - 1) : 0;
  const uint64_t start = at < held ? blocks.offset[at] : dataEnd;
  const uint64_t tail = at + replaced < held ? blocks.offset[at + replaced] : dataEnd;

  // Nothing in the track's pair has changed until the tail is safe in the
  // scratch file; what fails after that may leave the pair damaged.
  const std::u16string tailPath = TQClipboardTailPath();
  FILE* tailFile = makeTempFolder() ? Uni_fopen(tailPath.c_str(), u"wb+") : nullptr;
  // The flush forces buffered bytes out, so a full disk is noticed while the track's pair is still
  // unchanged.
  bool ok = tailFile && std::fseek(data, static_cast<long>(tail), SEEK_SET) == 0 &&
            copyBytes(data, tailFile, dataEnd - tail, buffer) && std::fflush(tailFile) == 0;
  FILE* clip = nullptr;
  if (ok && blankBlocks == 0) {
    clip = Uni_fopen(TQClipboardFTPath(hires).c_str(), u"rb");
    ok = clip != nullptr;
  }
  if (!ok) {
    closeBoth(index, data);
    closeBoth(tailFile, clip);
    File_Delete(tailPath.c_str());
    return false;
  }

  std::vector<uint32_t> newSize(newBlocks);
  // One seek is enough, as the new records and then the tail are written one behind the other from
  // here on.
  ok = std::fseek(data, static_cast<long>(start), SEEK_SET) == 0;
  for (uint32_t i = 0; ok && i < newBlocks; ++i) {
    if (blankBlocks != 0) {
      if (hires) {
        const uint8_t empty[10] = {};  // no stored bins, scale 0, shift 0
        ok = std::fwrite(empty, 1, sizeof empty, data) == sizeof empty;
        newSize[i] = sizeof empty;
      } else {
        *scratch = FTRecord{};
        // The block number passed on is the record's new place in the track, not its place on the
        // clipboard.
        newSize[i] = writeFTBlock(data, at + i, &scratch->loudest, &scratch->original, &scratch->detected);
        ok = newSize[i] != 0;
      }
      continue;
    }
    // Each record is sought by its offset, which keeps the reading in step with the index whatever
    // the edit writes.
    ok = std::fseek(clip, static_cast<long>(clipOffset[i]), SEEK_SET) == 0;
    newSize[i] = ok ? passRecord(clip, data, at + i, clipSize[i], edit, scratch.get(), buffer) : 0;
    ok = ok && (newSize[i] != 0 || clipSize[i] == 0);
  }
  // Where the tail begins now. With start 1000, tail 1500 and 300 new bytes it is 1300, so a block
  // that was at 1700 moves to 1500.
  const uint64_t tailAt = start + [&] {
    uint64_t n = 0;
    for (uint32_t s : newSize) n += s;
    return n;
  }();
  ok = ok && std::fseek(tailFile, 0, SEEK_SET) == 0 && copyBytes(tailFile, data, dataEnd - tail, buffer);
  // Remembered for the message: (1) means that the records failed, (2) that the index or the
  // closing did.
  const bool recordsWritten = ok;
  // The index: the blocks before stay, the new ones follow, then the tail's
  // blocks moved along.
  const uint32_t count = held - replaced + newBlocks;
  uint64_t offset = start;
  for (uint32_t i = 0; ok && i < newBlocks; ++i) {
    // The index starts with the 4-byte count, followed by 8 bytes for each block, offset and then
    // size: block 3 has them at 28 and 32.
    ok = writeU32At(index, 4 + 8L * (at + i), static_cast<uint32_t>(offset)) &&
         writeU32At(index, 8 + 8L * (at + i), newSize[i]);
    offset += newSize[i];
  }
  for (uint32_t i = at + replaced; ok && i < held; ++i) {
    // With 5 blocks replaced by 2, old block 10 becomes entry 7. The values come from the index
    // read into memory at the start, so entries already overwritten in the file do no harm.
    const uint32_t entry = i - replaced + newBlocks;
    ok = writeU32At(index, 4 + 8L * entry, static_cast<uint32_t>(blocks.offset[i] - tail + tailAt)) &&
         writeU32At(index, 8 + 8L * entry, blocks.size[i]);
  }
  // The count is written last, after all the entries it covers.
  ok = ok && writeU32At(index, 0, count);
  ok = closeBoth(index, data) && ok;
  closeBoth(tailFile, clip);
  File_Delete(tailPath.c_str());
  if (!ok) {
    Error_Report(0, (std::u16string(u"bytesWritten does not equal bytesRead - ") + routine +
                     (recordsWritten ? u" (2)" : u" (1)") + u". Data may be corrupted.")
                        .c_str());
    return false;
  }
  // After a shorter paste the old bytes behind the new end are cut off, in the data and in the
  // index alike. readClipboardBlocks-style checks on length do not apply to this pair, but its
  // sizes stay exact.
  Mac_ChangeFileSize(dataPath, static_cast<long long>(tailAt + (dataEnd - tail)));
  Mac_ChangeFileSize(indexPath, 4 + 8LL * count);
  return true;
}

}  // namespace

// The "+" keeps the high-resolution pair apart from the ordinary one, so both can be on the
// clipboard together.
std::u16string TQClipboardFTPath(bool hires) {
  return ProcessFolderPath(kTempFolderName) + (hires ? u":_TQ.ft+" : u":_TQ.ft");
}
std::u16string TQClipboardFTIndexPath(bool hires) {
  return ProcessFolderPath(kTempFolderName) + (hires ? u":_TQ.fi+" : u":_TQ.fi");
}

// With wholeRange false, the detected entries of notes outside the selection are left out of the
// copy.
bool copyFTBlocksToClipboard(uint32_t firstBlock, uint32_t blockCount, bool wholeRange) {
  return copyBlocks(false, firstBlock, blockCount, wholeRange ? keepWholeRecord : keepSelectedPitches,
                    u"copyFTBlocksToClipboard");
}

// The null edit passes the records on byte for byte, so the selection has no effect on them.
bool copyHiresFTBlocksToClipboard(uint32_t firstBlock, uint32_t blockCount) {
  return copyBlocks(true, firstBlock, blockCount, nullptr, u"copyHiresFTBlocksToClipboard");
}

// The pitch shift is applied while pasting, so the clipboard files keep the copied pitch and can
// be pasted again with another adjustment.
bool pasteFTBlocksFromClipboard(uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks) {
  return pasteBlocks(false, atBlock, replaceBlocks, blankBlocks, shiftByClipboardPitch, u"pasteFTBlocksFromClipboard");
}

// The raw records go in unshifted, whatever the clipboard's pitch adjustment is.
bool pasteHiresFTBlocksFromClipboard(uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks) {
  return pasteBlocks(true, atBlock, replaceBlocks, blankBlocks, nullptr, u"pasteHiresFTBlocksFromClipboard");
}
