// RIFF WAVE reading and writing, 16-bit conversion and channel mixing (see
// wave_file.h).
#include "audio_io/wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_io/raw_wave.h"
#include "audio_io/work_waves.h"
#include "runtime/files.h"
#include "runtime/threads/threads.h"

// Reads and writes RIFF WAVE files, converts samples to 16 bits and mixes channels down to mono.
// wioFileOpen walks the chunks and fills a block with the format, offsets and counts;
// SaveWaveAs16bit and TQLoadWAVSamplesIntoBuffer then seek from its dataOffset, and wioFileClose
// releases it. CWaveFile builds a wave in a fixed order: Open writes the header, Write fills the
// I/O buffer and Close patches the chunk sizes, so the file is incomplete until Close has run. Two
// buffers carry frames from one mmioReadMono call to the next, and the dither state likewise
// outlives a conversion.
CWaveFile* g_pWaveFile = nullptr;

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kFact = mmioFOURCC('f', 'a', 'c', 't');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
// Stands for "not found" in the block's offsets and frame count. A fact chunk that really holds
// this value, as WriteMMIO leaves it until Close, therefore counts as having no count.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kFormatRecordBytes = 20;  // tWAVEFORMATEX in memory
constexpr uint32_t kMinFormatChunk = 16;     // the fixed part of a format chunk

// The top byte is widened to unsigned first, because shifting a value of 0x80 or more by 24 would
// run into the sign bit of an int. Bytes 2C 01 00 00 give 0x012C = 300.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Formats whose frames are channels x bits / 8 bytes of plain samples.
bool isPlainSampleFormat(uint16_t tag) {
  // An extensible format counts as plain whatever its sub-format says; waveSampleFormat looks at
  // that later.
  return tag == kWaveFormatPCM || tag == kWaveFormatFloat || tag == kWaveFormatExtensible;
}

// The header facts we rely on, checked: 0 or kWioCorrupt.
int checkFormat(const tWAVEFORMATEX& f) {
  // Applies to compressed formats as well, while the width and alignment rules below hold only for
  // plain ones.
  if (f.channels == 0 || f.samplesPerSec == 0) return kWioCorrupt;
  if (isPlainSampleFormat(f.formatTag)) {
    if (f.bitsPerSample == 0 || f.bitsPerSample % 8 != 0) return kWioCorrupt;
    // Two channels of 16 bits must give 4. Passing this also means a plain format has a block
    // alignment of at least 1, which wioFileOpen relies on when it divides.
    if (f.blockAlign != static_cast<uint32_t>(f.channels) * f.bitsPerSample / 8) return kWioCorrupt;
  }
  return 0;
}

// The extension of an extensible format: valid bits (bytes 18-19), the
// channel mask (20-23) and the sub-format GUID (24-39), whose first two
// bytes are a format tag and whose rest is the same for every tag.
constexpr uint16_t kExtensionBytes = 22;
constexpr size_t kSubFormatAt = 24;
constexpr uint8_t kSubFormatBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

// Expects the record laid out as the chunk has it, with the extension starting at byte 18, as
// wioFileOpen stores it.
uint16_t waveSampleFormat(const tWAVEFORMATEX& f) {
  if (f.formatTag != kWaveFormatExtensible) return f.formatTag;
  // The fixed 18 bytes plus an extension of 22 end at byte 40, just behind the GUID. With a
  // shorter extension the reads below could leave the allocated record.
  if (f.extraSize < kExtensionBytes) return 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&f);
  if (std::memcmp(bytes + kSubFormatAt + 2, kSubFormatBase, sizeof kSubFormatBase) != 0) return 0;
  // The tag is stored low byte first, so 03 00 yields 3, float.
  return static_cast<uint16_t>(bytes[kSubFormatAt] | bytes[kSubFormatAt + 1] << 8);
}

// Tests the header's own tag and not waveSampleFormat, so 16-bit PCM under an extensible header
// also gets a copy; SaveWaveAs16bit has a branch for just that case.
bool waveNeeds16BitCopy(const tWAVEFORMATEX& f) { return f.bitsPerSample != 16 || f.formatTag != kWaveFormatPCM; }

// ---------------------------------------------------------------------------
// Reading

int wioFileClose(tWAVEIOCB* block) {
  // The block must have been through wioFileOpen once, since the pointers are tested and freed as
  // they stand. Both are cleared afterwards, so a second call releases nothing twice.
  if (!block) return kWioNoBlock;
  if (block->file) {
    mmioClose(block->file, 0);
    block->file = nullptr;
  }
  std::free(block->format);
  block->format = nullptr;
  return 0;
}

int wioFileOpen(tWAVEIOCB* block, const char16_t* path, uint32_t flags) {
  if (!block) return kWioNoBlock;
  // Clears the block without releasing anything, so a block that is still open must be closed
  // first or its file and format are lost.
  std::memset(block, 0, sizeof *block);
  block->flags = flags;
  block->file = mmioOpenW(path, nullptr, MMIO_ALLOCBUF);
  if (!block->file) return kWioCannotOpen;
  // Each failure below leaves through here, so after a non-zero result the block holds no file and
  // no format and the caller has nothing to close.
  auto fail = [block](int code) {
    wioFileClose(block);
    block->file = nullptr;
    return code;
  };
  const long fileSize = block->file->CurrentSize();

  MMCKINFO riff{};
  riff.fccType = kWave;
  if (mmioDescend(block->file, &riff, nullptr, MMIO_FINDRIFF) != 0) return fail(kWioCannotOpen);
  block->dataSamples = kNone;
  block->dataSizeOffset = kNone;
  block->factOffset = kNone;
  bool haveData = false;

  // Walk every chunk to the end of the file (not bounded by the RIFF
  // size: files that understate it are common and read on).
  MMCKINFO ck{};
  while (mmioDescend(block->file, &ck, &riff, 0) == 0) {
    // Summed in 64 bits: a data chunk at offset 44 claiming 0xFFFFFFFF bytes would wrap to 43 in
    // 32 bits and look as if it lay inside the file.
    const uint64_t dataEnd = static_cast<uint64_t>(ck.dwDataOffset) + ck.cksize;
    const bool pastFile = dataEnd > static_cast<uint64_t>(fileSize);
    if (ck.ckid == kData) {
      // Only the first data chunk sets the block's fields; later ones are stepped over.
      if (!haveData) {
        haveData = true;
        // Only the bytes really present count.
        block->dataBytes = pastFile ? static_cast<uint32_t>(fileSize - ck.dwDataOffset) : ck.cksize;
        block->dataOffset = ck.dwDataOffset;
        // A chunk's size word is the four bytes directly before its data.
        block->dataSizeOffset = ck.dwDataOffset - 4;
      }
      // Nothing can follow a chunk that reaches the end of the file, so the walk stops. A format
      // chunk found earlier is still used.
      if (pastFile) break;
    } else if (ck.ckid == kFact) {
      // The first fact chunk with a real count wins, and later ones are not even checked.
      if (block->dataSamples == kNone) {
        if (pastFile || ck.cksize < 4) return fail(kWioCorrupt);
        uint8_t word[4];
        if (mmioRead(block->file, reinterpret_cast<char*>(word), 4) != 4) return fail(kWioCorrupt);
        block->factOffset = ck.dwDataOffset;
        block->dataSamples = le32(word);
      }
    } else if (ck.ckid == kFmt && !block->format) {
      if (pastFile) return fail(kWioCorrupt);
      if (ck.cksize < kMinFormatChunk) return fail(kWioCannotOpen);
      // Room for the 20-byte record plus every extra byte the chunk holds.
      const uint32_t size = ck.cksize + 2 > kFormatRecordBytes ? ck.cksize + 2 : kFormatRecordBytes;
      // A 16-byte chunk gets the 20-byte minimum and a 40-byte chunk gets 42. Zeroed memory makes
      // the fields a short chunk does not supply read as 0. The pastFile test above has already
      // bounded the size by the file, so an absurd length is not allocated.
      block->format = static_cast<tWAVEFORMATEX*>(std::calloc(1, size));
      if (!block->format) return fail(kWioNoMemory);
      if (mmioRead(block->file, reinterpret_cast<char*>(block->format), static_cast<long>(ck.cksize)) !=
          static_cast<long>(ck.cksize))
        return fail(kWioCannotOpen);
      // PCM has no extra bytes; another format's extra bytes must lie
      // inside the chunk.
      if (block->format->formatTag == kWaveFormatPCM || ck.cksize < 18)
        block->format->extraSize = 0;
      else if (block->format->extraSize > ck.cksize - 18)
        block->format->extraSize = static_cast<uint16_t>(ck.cksize - 18);
    }
    // Moves to the end of the chunk however much of it was read, so the next descend starts at a
    // chunk header.
    if (mmioAscend(block->file, &ck, 0) != 0) break;
  }

  // Judged only after the whole walk, because the format chunk may stand behind the data chunk.
  if (!block->format) return fail(kWioNoFormat);
  if (checkFormat(*block->format) != 0) return fail(kWioCorrupt);
  const uint32_t align = block->format->blockAlign;
  if (block->dataSamples == kNone) {
    // Only a compressed format needs its frame count from a fact chunk.
    if (!isPlainSampleFormat(block->format->formatTag)) return fail(kWioNoFact);
    // For plain data the bytes decide: 400 bytes at an alignment of 4 are 100 frames, and a
    // trailing partial frame is dropped by the division.
    block->dataSamples = align ? block->dataBytes / align : 0;
  }
  // A count can never promise more frames than the bytes hold.
  if (align && isPlainSampleFormat(block->format->formatTag) && block->dataSamples > block->dataBytes / align)
    block->dataSamples = block->dataBytes / align;
  // On success the file stays open and the format stays allocated until the caller calls
  // wioFileClose.
  return 0;
}

int wioFileOpenWait(tWAVEIOCB* block, const char16_t* path, uint32_t flags, float seconds) {
  // The wait is scaled by 100 to the clock's units, so 0.5 seconds adds 50 to the current reading.
  const int64_t limit = Time_Monotonic() + static_cast<int64_t>(seconds * 100.0f);
  for (;;) {
    const int result = wioFileOpen(block, path, flags);
    // The clock is checked after the attempt, which guarantees one try even for 0 seconds. Any
    // failure is retried, a corrupt header included, since a file still being written can look
    // damaged. A failed open has released its block, so the next one may clear it.
    if (result == 0 || Time_Monotonic() >= limit) return result;
    NTSleep(10);
  }
}

// ---------------------------------------------------------------------------
// CWaveFile

CWaveFile::CWaveFile()
    : format(nullptr),
      file(nullptr),
      chunk{},
      riffChunk{},
      dataSize(0),
      outInfo{},
      openMode(0),
      fromMemory(false),
      memData(nullptr),
      memCursor(nullptr),
      memSize(0),
      resourceBuffer(nullptr) {}

CWaveFile::~CWaveFile() {
  Close();
  // After OpenFromMemory the format belongs to the caller; otherwise it is the copy ReadMMIO
  // allocated, or null.
  if (!fromMemory) std::free(format);
}

int32_t CWaveFile::Open(const char16_t* path, const tWAVEFORMATEX* fmt, uint32_t mode) {
  openMode = mode;
  if (mode == 1) {
    if (!path) return kWaveE_InvalidArg;
    std::free(format);
    format = nullptr;
    file = mmioOpenW(path, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file) return kWaveE_NotOpen;  // no resource blocks on this system
    // ReadMMIO finds the format and ResetFile then enters the data chunk, so Read can start at the
    // first sample.
    if (ReadMMIO() != 0) {
      mmioClose(file, 0);
      file = nullptr;
      return kWaveE_NotOpen;
    }
    return ResetFile();
  }
  fromMemory = false;
  // Opened for reading too, although this is the writing path: Close goes back through the
  // finished file to find its fact chunk.
  file = mmioOpenW(path, nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
  if (!file) return kWaveE_NotOpen;
  // The order sets the layout of the file: WriteMMIO puts down RIFF, format and fact, then
  // ResetFile starts the data chunk. The RIFF and data chunks stay open until Close ends them.
  if (WriteMMIO(fmt) != 0 || ResetFile() != 0) {
    mmioClose(file, 0);
    file = nullptr;
    return kWaveE_NotOpen;
  }
  return 0;
}

// Keeps the caller's pointers instead of copying, so data and format must stay valid as long as
// Read is used.
int32_t CWaveFile::OpenFromMemory(uint8_t* data, uint32_t size, tWAVEFORMATEX* fmt, uint32_t mode) {
  format = fmt;
  memData = memCursor = data;
  memSize = size;
  fromMemory = true;
  return mode == 1 ? 0 : kWaveE_NotImpl;
}

int32_t CWaveFile::ReadMMIO() {
  riffChunk = {};
  if (mmioDescend(file, &riffChunk, nullptr, 0) != 0) return kWaveE_NotOpen;
  // The descend above takes whatever chunk comes first, so its kind has to be checked here.
  if (riffChunk.ckid != FOURCC_RIFF || riffChunk.fccType != kWave) return kWaveE_NotOpen;
  chunk = {};
  chunk.ckid = kFmt;
  if (mmioDescend(file, &chunk, &riffChunk, MMIO_FINDCHUNK) != 0) return kWaveE_NotOpen;
  if (chunk.cksize < kMinFormatChunk) return kWaveE_NotOpen;
  // Holds the 16 fixed bytes and, for formats other than PCM, the two-byte count of extra bytes
  // behind them.
  uint8_t fixed[18] = {};
  if (mmioRead(file, reinterpret_cast<char*>(fixed), 16) != 16) return kWaveE_NotOpen;
  uint16_t extra = 0;
  if (fixed[0] != 1 || fixed[1] != 0) {
    if (chunk.cksize < 18 || mmioRead(file, reinterpret_cast<char*>(fixed + 16), 2) != 2) return kWaveE_NotOpen;
    extra = static_cast<uint16_t>(fixed[16] | (fixed[17] << 8));
    // With 32 extra bytes the chunk must be at least 50 bytes long, or the count would reach into
    // the next chunk.
    if (18u + extra > chunk.cksize) return kWaveE_NotOpen;
  }
  format = static_cast<tWAVEFORMATEX*>(std::calloc(1, kFormatRecordBytes + extra));
  if (!format) return kWaveE_NotOpen;
  std::memcpy(format, fixed, 16);
  format->extraSize = extra;
  if (extra && mmioRead(file, reinterpret_cast<char*>(format) + kFormatRecordBytes, extra) != extra)
    return kWaveE_NotOpen;
  return mmioAscend(file, &chunk, 0) == 0 ? 0 : kWaveE_NotOpen;
}

// Leaves riffChunk open on purpose, as its size is known only when Close ends it.
int32_t CWaveFile::WriteMMIO(const tWAVEFORMATEX* fmt) {
  if (!fmt) return kWaveE_InvalidArg;
  riffChunk = {};
  riffChunk.fccType = kWave;
  if (mmioCreateChunk(file, &riffChunk, MMIO_CREATERIFF) != 0) return kWaveE_NotOpen;
  chunk = {};
  chunk.ckid = kFmt;
  if (mmioCreateChunk(file, &chunk, 0) != 0) return kWaveE_NotOpen;
  // PCM writes the 20-byte record alone, whatever extraSize holds. The header is then 12 bytes of
  // RIFF, 28 of format, 12 of fact and 8 of data header, 60 in all. For other formats the extra
  // bytes must lie directly behind the caller's record.
  const long size = static_cast<long>(kFormatRecordBytes) + (fmt->formatTag != kWaveFormatPCM ? fmt->extraSize : 0);
  if (mmioWrite(file, reinterpret_cast<const char*>(fmt), size) != size) return kWaveE_NotOpen;
  if (mmioAscend(file, &chunk, 0) != 0) return kWaveE_NotOpen;
  MMCKINFO fact{};
  fact.ckid = kFact;
  if (mmioCreateChunk(file, &fact, 0) != 0) return kWaveE_NotOpen;
  // A placeholder for the sample count, which Close overwrites.
  const char unknown[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
  if (mmioWrite(file, unknown, 4) != 4) return kWaveE_NotOpen;
  return mmioAscend(file, &fact, 0) == 0 ? 0 : kWaveE_NotOpen;
}

// When reading, this rewinds to the first sample and may be repeated. When writing, it starts a
// data chunk, so Open calls it once, after the header.
int32_t CWaveFile::ResetFile() {
  if (!file) return kWaveE_NotOpen;
  if (openMode == 1) {
    if (mmioFlush(file, MMIO_EMPTYBUF) != 0) return kWaveE_NotOpen;
    // The RIFF chunk's data begins with the four-byte form type, and its sub-chunks follow. With
    // RIFF at the start of the file that is 8 + 4 = byte 12.
    if (mmioSeek(file, static_cast<long>(riffChunk.dwDataOffset) + 4, SEEK_SET) < 0) return kWaveE_NotOpen;
    chunk = {};
    chunk.ckid = kData;
    if (mmioDescend(file, &chunk, &riffChunk, MMIO_FINDCHUNK) != 0) return kWaveE_NotOpen;
    // Read counts this down, so GetSize gives the bytes still unread and not the full length.
    dataSize = chunk.cksize;
    return 0;
  }
  chunk = {};
  chunk.ckid = kData;
  if (mmioCreateChunk(file, &chunk, 0) != 0) return kWaveE_NotOpen;
  // Fetches the I/O buffer's pointers so that Write can store bytes in it directly. Until Close
  // hands them back with mmioSetInfo, outInfo holds the true write position.
  return mmioGetInfo(file, &outInfo, 0) == 0 ? 0 : kWaveE_NotOpen;
}

int32_t CWaveFile::Read(uint8_t* buffer, uint32_t length, uint32_t* done) {
  if (!buffer || !done) return kWaveE_InvalidArg;
  *done = 0;
  if (fromMemory) {
    const uint32_t left = static_cast<uint32_t>(memData + memSize - memCursor);
    const uint32_t n = length < left ? length : left;
    std::memcpy(buffer, memCursor, n);
    memCursor += n;
    *done = n;
    return 0;
  }
  if (!file) return kWaveE_NotOpen;
  // Limits the read to what is left of the data chunk, so chunks behind it are not taken for
  // samples. At the end the call succeeds with a done count of 0.
  const uint32_t n = length < dataSize ? length : dataSize;
  const long got = mmioRead(file, reinterpret_cast<char*>(buffer), static_cast<long>(n));
  if (got < 0) return kWaveE_NotOpen;
  dataSize -= static_cast<uint32_t>(got);
  *done = static_cast<uint32_t>(got);
  return 0;
}

int32_t CWaveFile::Write(uint32_t length, const uint8_t* data, uint32_t* done) {
  if (fromMemory) return kWaveE_NotImpl;
  if (!data || !done) return kWaveE_InvalidArg;
  if (!file) return kWaveE_NotOpen;
  *done = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // The buffer is full. It has to be marked dirty before the advance, or its contents would not
    // be written out before the pointers move back to its start.
    if (outInfo.pchNext == outInfo.pchEndWrite) {
      outInfo.dwFlags |= MMIO_DIRTY;
      // A failed advance ends the loop but the result is still 0, so a caller learns of a short
      // write by comparing done with length.
      if (mmioAdvance(file, &outInfo, MMIO_WRITE) != 0) break;
    }
    *outInfo.pchNext++ = static_cast<char>(data[i]);
    ++*done;
  }
  return 0;
}

int32_t CWaveFile::Close() {
  if (!file) return 0;
  HMMIO f = file;
  // Cleared before the work starts, so the destructor's call after an explicit Close returns at
  // once, whatever the outcome here.
  file = nullptr;
  if (openMode == 1) {
    mmioClose(f, 0);
    std::free(resourceBuffer);
    resourceBuffer = nullptr;
    return 0;
  }
  int32_t result = kWaveE_NotOpen;
  // Runs once; a break at any failed step skips to the mmioClose below, so the file is closed in
  // each case.
  do {
    outInfo.dwFlags |= MMIO_DIRTY;
    // Returns the pointers Write has moved. Without this and the dirty flag, the bytes still in
    // the buffer would be lost.
    if (mmioSetInfo(f, &outInfo, 0) != 0) break;
    // The inner chunk ends first, then RIFF around it; each ascend fills in the size its chunk was
    // created without.
    if (mmioAscend(f, &chunk, 0) != 0) break;
    if (mmioAscend(f, &riffChunk, 0) != 0) break;
    if (mmioFlush(f, 0) != 0) break;
    if (mmioSeek(f, 0, SEEK_SET) != 0) break;
    MMCKINFO riff{};
    riff.fccType = kWave;
    if (mmioDescend(f, &riff, nullptr, MMIO_FINDRIFF) != 0) break;
    MMCKINFO fact{};
    fact.ckid = kFact;
    if (mmioDescend(f, &fact, &riff, MMIO_FINDCHUNK) != 0) break;
    const char zero[4] = {0, 0, 0, 0};
    // The descend left the position on the count, so this replaces the 0xFFFFFFFF from WriteMMIO
    // with 0.
    if (mmioWrite(f, zero, 4) != 4) break;
    if (mmioAscend(f, &fact, 0) != 0) break;
    if (mmioAscend(f, &riff, 0) != 0) break;
    result = 0;
  } while (false);
  // Closing can itself fail to write out the last bytes, so its failure overrides an earlier
  // success.
  if (mmioClose(f, 0) != 0) result = kWaveE_NotOpen;
  std::free(resourceBuffer);
  resourceBuffer = nullptr;
  return result;
}

// ---------------------------------------------------------------------------
// Sample conversion

namespace {
// The generators start from different seeds so that their values differ, and they run on from one
// conversion to the next.
int32_t randSeed1 = 22222;
int32_t randSeed2 = 5555555;
int32_t previousDither = 0;
}  // namespace

// Adds two random values of -16384..16383, which makes sums near 0 the likeliest, then subtracts
// the previous sum, which moves the noise towards high frequencies. The result lies within
// -65534..65534.
int32_t CWaveHelper::triangulardither() {
  // Multiplied as unsigned, where wrapping at 32 bits is defined; signed overflow is not.
  randSeed1 = static_cast<int32_t>(static_cast<uint32_t>(randSeed1) * 196314165u + 907633515u);
  randSeed2 = static_cast<int32_t>(static_cast<uint32_t>(randSeed2) * 196314165u + 907633515u);
  const int32_t s = (randSeed1 >> 17) + (randSeed2 >> 17);
  const int32_t result = s - previousDither;
  previousDither = s;
  return result;
}

// 8-bit samples are unsigned around 128, so the offset comes off before scaling: 0 becomes -32768
// and 255 becomes 127 x 256 = 32512. outIndex counts samples, not frames.
void CWaveHelper::Wave_8bitto16(int16_t* out, uint32_t outIndex, const uint8_t* in, uint32_t frames,
                                uint32_t channels) {
  const uint64_t n = static_cast<uint64_t>(frames) * channels;
  for (uint64_t i = 0; i < n; ++i) out[outIndex + i] = static_cast<int16_t>((in[i] - 128) * 256);
}

void CWaveHelper::Wave_24bitto16(int16_t* out, uint32_t outIndex, const uint8_t* in, uint32_t frames, uint32_t,
                                 uint32_t channels, int mode) {
  if (mode != 0 && mode != 1) return;
  const uint64_t n = static_cast<uint64_t>(frames) * channels;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* s = in + i * 3;
    // Mode 0 drops the lowest byte without rounding, so FF 34 12 gives 0x1234; mode 1 stores the
    // top byte alone, here 0x12. Other modes have left the output untouched above.
    out[outIndex + i] = mode == 0 ? static_cast<int16_t>(s[1] | (s[2] << 8)) : static_cast<int16_t>(s[2]);
  }
}

void CWaveHelper::Wave_Float32To16(const float* in, int16_t* out, uint32_t count, int) {
  for (uint32_t i = 0; i < count; ++i) {
    // Full scale is 32767, so 0.5 becomes 16383.5. The dither adds at most 65534 / 32767 = 2
    // steps, and it comes before the clipping so that it cannot push a loud sample out of range.
    float v = in[i] * 32767.0f + static_cast<float>(triangulardither()) * (1.0f / 32767.0f);
    if (!(v > -32768.0f)) v = -32768.0f;  // NaN too
    if (v > 32767.0f) v = 32767.0f;
    out[i] = static_cast<int16_t>(lrintf(v));
  }
}

void CWaveHelper::Wave_32bitto16(int16_t* out, const uint8_t* in, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(in[i * 4 + 2] | (in[i * 4 + 3] << 8));
}

// Loads the whole source before it creates the output, so a refused format or a short read leaves
// no file behind. The block stays open for the caller.
int SaveWaveAs16bit(tWAVEIOCB* block, const char16_t* path) {
  if (!block || !block->format || !block->file) return -1;
  const tWAVEFORMATEX& f = *block->format;
  const uint32_t bits = f.bitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  const uint16_t coding = waveSampleFormat(f);
  // 32 bits may be integer or float, the other widths only PCM. An extensible format with an
  // unknown sub-format arrives as 0 and is refused here too.
  if (coding != kWaveFormatPCM && !(coding == kWaveFormatFloat && bits == 32)) return -1;
  const uint64_t samples = static_cast<uint64_t>(f.channels) * block->dataSamples;
  const uint64_t outBytes = samples * 2;
  const uint64_t inBytes = samples * (bits / 8);
  // The copy, 44 header bytes included, must fit the 32-bit sizes of a RIFF file, and the frame
  // count must not ask for more bytes than the data chunk has.
  if (outBytes > 0xFFFFFFFFull - 44 || inBytes > block->dataBytes) return -1;
  std::vector<uint8_t> source;
  std::vector<int16_t> result;
  try {
    source.resize(inBytes);
    result.resize(samples);
  } catch (...) {
    return -1;
  }
  mmioFlush(block->file, MMIO_EMPTYBUF);
  if (mmioSeek(block->file, static_cast<long>(block->dataOffset), SEEK_SET) < 0) return -1;
  if (inBytes && mmioRead(block->file, reinterpret_cast<char*>(source.data()), static_cast<long>(inBytes)) !=
                     static_cast<long>(inBytes))
    return -1;

  FILE* out = File_Open(path, kFileAccessWrite, false, 0);
  if (!out) return -1;
  const uint32_t dataLength = static_cast<uint32_t>(outBytes);
  File_WriteBytes(out, "RIFF", 4);
  // The RIFF size leaves out its own eight bytes: 44 - 8 = 36, plus the samples.
  File_Write32(out, 36 + dataLength);
  File_WriteBytes(out, "WAVEfmt ", 8);
  File_Write32(out, 16);
  File_Write16(out, 1);
  File_Write16(out, f.channels);
  File_Write32(out, f.samplesPerSec);
  File_Write32(out, (static_cast<uint32_t>(f.channels) * f.samplesPerSec * 16) >> 3);
  File_Write16(out, f.channels * 16 / 8);
  File_Write16(out, 16);
  File_WriteBytes(out, "data", 4);
  File_Write32(out, dataLength);
  const uint32_t frames = block->dataSamples;
  if (bits == 32) {
    // Integer PCM keeps its top 16 bits; float samples are scaled.
    if (coding == kWaveFormatPCM)
      CWaveHelper::Wave_32bitto16(result.data(), source.data(), static_cast<uint32_t>(samples));
    else
      CWaveHelper::Wave_Float32To16(reinterpret_cast<const float*>(source.data()), result.data(),
                                    static_cast<uint32_t>(samples), 0);
  } else if (bits == 16) {
    // Already 16-bit PCM, under an extensible header.
    for (uint64_t i = 0; i < samples; ++i) result[i] = static_cast<int16_t>(source[2 * i] | source[2 * i + 1] << 8);
  } else if (bits == 24) {
    CWaveHelper::Wave_24bitto16(result.data(), 0, source.data(), frames, bits, f.channels, 0);
  } else {
    CWaveHelper::Wave_8bitto16(result.data(), 0, source.data(), frames, f.channels);
  }
  // Samples go out little-endian.
  const file_error* wrote = File_WriteBytes(out, result.data(), static_cast<long>(outBytes));
  // The file is closed even if the write failed, and an error from either makes the result -1.
  const file_error* closed = File_Close(out);
  return wrote || closed ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Channel mixing

namespace {
// Filled by mode 0 of mmioReadMono and kept for modes 1 and 2, one buffer for each sample width.
std::vector<uint8_t> channelSamples8bit;
std::vector<int16_t> channelSamples16bit;
}  // namespace

// Call mode 0 first: it alone moves the file forward. Modes 1 and 2 pick from the kept frames and
// should ask for no more bytes than that call did.
uint32_t mmioReadMono(HMMIO file, uint8_t* out, uint32_t bytes, uint8_t mode) {
  const tWAVEFORMATEX* f = g_TQRawWave.format;
  if (!f || !out || f->channels == 0 || f->channels > kTQMaxInputChannels) return 0;
  const uint32_t bits = f->bitsPerSample;
  if (bits != 8 && bits != 16) return 0;
  // bytes is the size of the mono output, so 4096 bytes at 16 bits are 2048 frames, for which a
  // stereo file supplies 8192 bytes.
  const uint32_t frames = bytes * 8 / bits;
  const uint32_t channels = f->channels;
  uint32_t framesRead = 0;
  if (mode == 0) {
    const long want = static_cast<long>(static_cast<uint64_t>(frames) * channels * (bits / 8));
    long got = 0;
    if (bits == 8) {
      // 0x80 is silence for unsigned 8-bit samples. Filling the buffer first lets a short read
      // leave silence behind it.
      channelSamples8bit.assign(static_cast<size_t>(frames) * channels, 0x80);
      got = mmioRead(file, reinterpret_cast<char*>(channelSamples8bit.data()), want);
    } else {
      channelSamples16bit.assign(static_cast<size_t>(frames) * channels, 0);
      got = mmioRead(file, reinterpret_cast<char*>(channelSamples16bit.data()), want);
    }
    if (got < 0) got = 0;
    // Counts whole frames only: 10 bytes of 16-bit stereo are 2 frames.
    framesRead = static_cast<uint32_t>(got / static_cast<long>(channels * (bits / 8)));
  }
  // Mode 2 takes channel 1, or channel 0 when the wave is mono.
  const uint32_t pick = mode == 1 ? 0 : (channels - 1 < 1 ? channels - 1 : 1);
  if (bits == 8) {
    // Fewer frames are kept than are asked for, as when mode 0 has not run yet, so the output is
    // silence.
    if (channelSamples8bit.size() < static_cast<size_t>(frames) * channels) {
      std::memset(out, 0x80, frames);
      return 0;
    }
    for (uint32_t i = 0; i < frames; ++i) {
      const uint8_t* frame = &channelSamples8bit[static_cast<size_t>(i) * channels];
      if (mode == 0) {
        uint32_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += frame[c];
        out[i] = static_cast<uint8_t>(sum / channels);
      } else {
        out[i] = frame[pick];
      }
    }
  } else {
    int16_t* out16 = reinterpret_cast<int16_t*>(out);
    if (channelSamples16bit.size() < static_cast<size_t>(frames) * channels) {
      std::memset(out, 0, static_cast<size_t>(frames) * 2);
      return 0;
    }
    for (uint32_t i = 0; i < frames; ++i) {
      const int16_t* frame = &channelSamples16bit[static_cast<size_t>(i) * channels];
      if (mode == 0) {
        int32_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += frame[c];
        // The channel count is made signed first; an unsigned divisor would turn a negative sum
        // into a huge positive one. Division rounds towards 0.
        out16[i] = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
      } else {
        out16[i] = frame[pick];
      }
    }
  }
  // Given in mono bytes, not in bytes read from the file. Modes 1 and 2 read nothing and return 0,
  // which does not mean the end of the file.
  return framesRead * (bits / 8);
}

// ---------------------------------------------------------------------------
// Work-wave samples as floats

uint32_t TQLoadWAVSamplesIntoBuffer(const char16_t* path, uint32_t firstSample, uint32_t endSample, float* out) {
  NTLockGuard hold(TQAccessWaveFileMutex);
  unencodeTQWaveFile(false);
  tWAVEIOCB wave;
  if (wioFileOpen(&wave, path, 0) != 0) return 0;
  // The width comes from the current track and not from the header just read, and the offsets
  // below have no channel factor, so the wave is read as one channel.
  const uint32_t bits = TQCurrentTrack().waveFormat.bitsPerSample;
  uint32_t stored = 0;
  if ((bits == 8 || bits == 16) && out) {
    // At 16 bits, sample 1000 lies 2000 bytes into the data. 64 bits keep the product from
    // wrapping.
    int64_t position = static_cast<int64_t>(firstSample) * bits / 8;
    const int64_t end = static_cast<int64_t>(endSample) * bits / 8;
    constexpr int64_t kPiece = 16384;  // bytes per read
    uint8_t piece[kPiece];
    while (position < end) {
      // The file's last piece may be short; what lies beyond it stays
      // for the caller to treat as silence.
      const int64_t n = std::min<int64_t>({end - position, kPiece, int64_t{wave.dataBytes} - position});
      // Also reached at once when the range starts behind the data, which gives 0 samples.
      if (n <= 0) break;
      mmioFlush(wave.file, MMIO_EMPTYBUF);
      if (mmioSeek(wave.file, static_cast<long>(wave.dataOffset + position), SEEK_SET) < 0) break;
      if (mmioRead(wave.file, reinterpret_cast<char*>(piece), static_cast<long>(n)) != n) break;
      if (bits == 8) {
        for (int64_t i = 0; i < n; ++i) out[stored++] = static_cast<float>((piece[i] - 128) * 256);
      } else {
        // A piece of 16384 bytes holds whole samples, so only the file's last piece can have an
        // odd byte, and the bound i + 1 < n drops it.
        for (int64_t i = 0; i + 1 < n; i += 2)
          out[stored++] = static_cast<float>(static_cast<int16_t>(piece[i] | (piece[i + 1] << 8)));
      }
      position += n;
    }
  }
  wioFileClose(&wave);
  return stored;
}
