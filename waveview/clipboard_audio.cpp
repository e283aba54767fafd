// clipboard_audio.cpp - the audio of the time clipboard (see
// clipboard_audio.h).
#include "waveview/clipboard_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio_io/raw_wave.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_file.h"
#include "audio_io/work_waves.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/threads/clipboard.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/undo_ring.h"

namespace {

constexpr const char16_t* kTempFolderName = u"TQTemp";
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
  uint32_t dataSizeOffset = 0xFFFFFFFFu;
  uint32_t factOffset = 0xFFFFFFFFu;
};

bool readLayout(const char16_t* path, WaveLayout& out) {
  unencodeTQWaveFile(path);
  tWAVEIOCB io{};
  if (wioFileOpen(&io, path, 0) != kWioOK) return false;
  const tWAVEFORMATEX& f = *io.format;
  out.channels = f.channels;
  out.rate = f.samplesPerSec;
  out.bits = f.bitsPerSample;
  out.frame = std::max<uint32_t>(1, f.channels * std::max<uint32_t>(8, f.bitsPerSample) / 8);
  out.dataOffset = io.dataOffset;
  out.dataFrames = io.dataBytes / out.frame;
  out.dataSizeOffset = io.dataSizeOffset;
  out.factOffset = io.factOffset;
  wioFileClose(&io);
  // The sizes a copy or paste rewrites lie inside the header.
  return out.dataSizeOffset != 0xFFFFFFFFu && out.dataSizeOffset + 4 <= out.dataOffset &&
         (out.factOffset == 0xFFFFFFFFu || out.factOffset + 4 <= out.dataOffset);
}

void putU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t getU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint32_t getU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

bool writeU32At(FILE* f, long offset, uint32_t v) {
  uint8_t b[4];
  putU32(b, v);
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

// Copies n bytes from one stream's position to the other's, a buffer at a
// time.
bool copyBytes(FILE* from, FILE* to, uint64_t n, std::vector<uint8_t>& buffer) {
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
  if (tunewrightTracks.nTracks == 0) return {};
  const TunewrightTrack& t = TQCurrentTrack();
  if ((t.flags & kTQTrackNoWorkWave) || t.waveOwner == kTQNoWaveOwner) return {};
  char16_t path[kPathMax];
  TQWorkWavePath(path, false, t.waveOwner);
  return path;
}

bool makeTempFolder() {
  static bool endedCopiesRemoved = false;
  if (!endedCopiesRemoved) {
    RemoveEndedCopiesFolders(kTempFolderName);
    endedCopiesRemoved = true;
  }
  return MakeProcessFolder(kTempFolderName);
}

}  // namespace

std::u16string TQClipboardWavePath() { return ProcessFolderPath(kTempFolderName) + u":_TQ.fw"; }
std::u16string TQClipboardTailPath() { return ProcessFolderPath(kTempFolderName) + u":TQ.tw"; }

bool copyWavesToClipboard(uint32_t firstBlock, uint32_t blockCount) {
  const std::u16string wave = ownWavePath();
  if (wave.empty()) return true;
  WaveLayout w;
  if (!readLayout(wave.c_str(), w)) return false;
  const uint32_t s0 = std::min(sampleFromSampleBlock(firstBlock), w.dataFrames);
  const uint32_t s1 = std::clamp(sampleFromSampleBlock(firstBlock + blockCount), s0, w.dataFrames);
  const uint64_t bytes = static_cast<uint64_t>(s1 - s0) * w.frame;
  if (bytes + w.dataOffset > 0x7FFFFFFFu) return false;

  // The whole RIFF: the work wave's header with its sizes set to the range,
  // then the range's bytes.
  std::vector<uint8_t> riff(w.dataOffset + bytes);
  FILE* in = Uni_fopen(wave.c_str(), u"rb");
  if (!in) return false;
  bool ok = std::fread(riff.data(), 1, w.dataOffset, in) == w.dataOffset &&
            std::fseek(in, static_cast<long>(w.dataOffset + static_cast<uint64_t>(s0) * w.frame), SEEK_SET) == 0 &&
            std::fread(riff.data() + w.dataOffset, 1, bytes, in) == bytes;
  std::fclose(in);
  if (!ok) return false;
  putU32(&riff[w.dataSizeOffset], static_cast<uint32_t>(bytes));
  if (w.factOffset != 0xFFFFFFFFu)
    putU32(&riff[w.factOffset], static_cast<uint32_t>(bytes / w.frame));
  putU32(&riff[4], static_cast<uint32_t>(riff.size() - 8));

  // "_TQ.fw" first: the pasteboard changes only once the copy is whole.
  if (!makeTempFolder()) return false;
  const std::u16string clip = TQClipboardWavePath();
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
  ok = std::fclose(out) == 0 && ok;
  if (!ok || File_Rename(part.c_str(), clip.c_str()) != 0) {
    File_Delete(part.c_str());
    return false;
  }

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

bool pasteWavesFromClipboard(uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks) {
  if (tunewrightTracks.nTracks == 0) return true;
  TunewrightTrack& t = TQCurrentTrack();
  if ((t.flags & kTQTrackNoWorkWave) || t.waveOwner != g_TQCurrentTrack || atBlock > t.nSampleBlocks) return true;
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
    if (getU16(head + 4) != w.channels || getU32(head + 6) != w.rate || getU16(head + 10) != w.bits) {
      std::fclose(clip);
      Msgs_Report(0, kMsgClipboardAudioFormat);
      return false;
    }
    pastedBytes = getU32(head + 12);
    const uint64_t stored = length > static_cast<long>(sizeof head) ? static_cast<uint64_t>(length) - sizeof head : 0;
    if (pastedBytes % w.frame != 0 || pastedBytes > stored) {
      std::fclose(clip);
      return false;
    }
  } else {
    pastedBytes = static_cast<uint64_t>(blankBlocks * t.sampleBlockDuration * w.rate) * w.frame;
  }

  const uint32_t s0 = std::min(sampleFromSampleBlock(atBlock), w.dataFrames);
  const uint32_t s1 = std::clamp(sampleFromSampleBlock(static_cast<uint32_t>(replaceEnd)), s0, w.dataFrames);
  const uint64_t tailBytes = static_cast<uint64_t>(w.dataFrames - s1) * w.frame;
  const uint64_t newData = static_cast<uint64_t>(s0) * w.frame + pastedBytes + tailBytes;
  if (w.dataOffset + newData > 0x7FFFFFFFu || !makeTempFolder()) {
    if (clip) std::fclose(clip);
    return false;
  }

  // The held undo steps keep the wave as it is now.
  TQKeepWorkFilesForUndo(g_TQCurrentTrack);
  std::vector<uint8_t> buffer(std::max<size_t>(w.frame, static_cast<size_t>(w.rate) * w.frame));
  const std::u16string tailPath = TQClipboardTailPath();
  FILE* f = Uni_fopen(wave.c_str(), u"rb+");
  FILE* tail = Uni_fopen(tailPath.c_str(), u"wb+");
  bool ok = f && tail;
  if (ok)
    ok = std::fseek(f, static_cast<long>(w.dataOffset + static_cast<uint64_t>(s1) * w.frame), SEEK_SET) == 0 &&
         copyBytes(f, tail, tailBytes, buffer);
  if (ok) ok = std::fseek(f, static_cast<long>(w.dataOffset + static_cast<uint64_t>(s0) * w.frame), SEEK_SET) == 0;
  if (ok && clip) {
    ok = copyBytes(clip, f, pastedBytes, buffer);
  } else if (ok) {
    std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(w.bits == 8 ? 0x80 : 0));
    for (uint64_t left = pastedBytes; ok && left > 0;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      ok = std::fwrite(buffer.data(), 1, piece, f) == piece;
      left -= piece;
    }
  }
  if (ok) ok = std::fseek(tail, 0, SEEK_SET) == 0 && copyBytes(tail, f, tailBytes, buffer);
  if (ok) ok = writeU32At(f, w.dataSizeOffset, static_cast<uint32_t>(newData));
  if (ok && w.factOffset != 0xFFFFFFFFu) ok = writeU32At(f, w.factOffset, static_cast<uint32_t>(newData / w.frame));
  if (ok) ok = writeU32At(f, 4, static_cast<uint32_t>(w.dataOffset + newData - 8));
  if (f && std::fclose(f) != 0) ok = false;
  if (tail) std::fclose(tail);
  if (clip) std::fclose(clip);
  File_Delete(tailPath.c_str());
  if (!ok) return false;
  Mac_ChangeFileSize(wave.c_str(), static_cast<long long>(w.dataOffset + newData));
  g_TQCurrentWaveFileWritePointer = static_cast<uint32_t>(newData);
  encodeTQWaveFile();
  TQSetupRedrawDataForOriginalWave();
  return true;
}
