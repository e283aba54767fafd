// Track work waves and the work-wave header guard (see work_waves.h).
#include "audio_io/work_waves.h"

#include <cstdio>
#include <cstring>

#include "audio_io/capture_device.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_file.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "song/hires_blocks.h"
#include "song/song_model.h"
#include "song/work_files.h"

namespace {

// The guard key: 56 bytes, one per header byte. It is built into the
// program and therefore secret from no one; it must stay the same for every
// build that is to read the same files.
constexpr char kGuardKey[kTQGuardedHeaderBytes + 1] = "Tunewright work wave: a header guard that hides nothing.";
static_assert(sizeof kGuardKey == kTQGuardedHeaderBytes + 1);

// Reads up to n bytes from the start of a file; the count, -1 when it cannot
// be opened.
long readHead(const char16_t* path, uint8_t* out, long n) {
  FILE* f = File_Open(path, kFileAccessRead, false, 0);
  if (!f) return -1;
  // File_ReadBytes answers how many bytes are lacking, so a 30-byte file asked for 56 gives 26 and
  // the function returns 30.
  const long missing = File_ReadBytes(f, out, n);
  File_Close(f);
  return n - missing;
}

}  // namespace

const uint8_t* TQWaveGuardKey() { return reinterpret_cast<const uint8_t*>(kGuardKey); }

void TQWorkWavePath(char16_t* path, bool temporary, uint32_t track) {
  if (temporary)
    MakeMusicPagesFileName(path, u"TEMP.fw");
  else
    TQMakeWorkFilePath(path, track, kTQWaveExt);
}

// Picks a format from one of three sources, then opens and closes the file at once, which leaves a
// header on disk and no samples. g_pWaveFile is replaced before anything can fail, so a wave
// object from an earlier call must not be kept across this one.
int TQCreateWaveFile(bool temporary, int channels) {
  delete g_pWaveFile;
  g_pWaveFile = new (std::nothrow) CWaveFile();
  if (!g_pWaveFile) return 1;

  tWAVEFORMATEX format{};
  if (temporary) {
    format = g_TQPlaybackFreqWaveInfo;
    format.channels = static_cast<uint16_t>(channels);
  } else if (g_TQCapturingWave) {
    GetCurrentCaptureFormat(&format);
  } else {
    // Without a raw wave format the structure stays zero apart from the channel count.
    if (g_TQRawWave.format) format = *g_TQRawWave.format;
    format.channels = static_cast<uint16_t>(channels);
  }
  format.extraSize = 0;
  format.reserved = 0;
  // The samples a work wave holds are what the analysis reads: the frames
  // declared must be the frames written.
  if (format.formatTag == kWaveFormatPCM && format.bitsPerSample % 8 == 0) {
    // Both values are derived again because the channel count may differ from the copied format's.
    // A 16-bit stereo source at 44100 Hz brings 4 and 176400; with one channel asked for they
    // become 2 and 88200.
    format.blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
  }

  // Held until the return, so the file and the write pointer change together for whoever takes
  // this mutex.
  NTLockGuard hold(TQAccessWaveFileMutex);
  if (temporary && channels == 0) return 0;
  char16_t path[kPathMax];
  TQWorkWavePath(path, temporary, g_TQCurrentTrack);
  if (g_pWaveFile->Open(path, &format, 2) < 0) return 1;
  if (g_pWaveFile->Close() != 0) return 1;
  // Rendering for playback leaves the write position of the track's own wave where it was.
  if (!temporary) g_TQCurrentWaveFileWritePointer = 0;
  return 0;
}

int TQCreateFTFile() { return openFTFile(0x80) ? 0 : 1; }

int TQCreateHiresFTFile() { return openHiresFTFile(0x80, false) == 1 ? 0 : 1; }

void GetCurrentCaptureFormat(tWAVEFORMATEX* format) {
  if (!format) return;
  // Cleared before the query, so a failure leaves a format tag of 0 for the caller to see; the
  // remaining fields then keep what the caller had put in them.
  format->formatTag = 0;
  format->channels = 0;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  const int status = TQGetCaptureDeviceFormat(&channels, &bits, &rate);
  if (status != 0) {
    std::fprintf(stderr, "GetCurrentCaptureFormat - failed to get hardware device format %i\n", status);
    Error_Report(0, u"Could not get the hardware device format");
    return;
  }
  format->channels = channels;
  format->bitsPerSample = bits;
  format->samplesPerSec = rate;
  format->extraSize = 0;
  format->formatTag = kWaveFormatPCM;
  format->blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  format->avgBytesPerSec = format->blockAlign * rate;
}

bool encodedWaveFile(const char16_t* path) {
  uint8_t head[4];
  // A file that is missing or shorter than four bytes counts as encoded. codeWaveFile then gives
  // up on it when its own read finds fewer than four bytes.
  if (readHead(path, head, 4) != 4) return true;
  return std::memcmp(head, "RIFF", 4) != 0;
}

bool codeWaveFile(const char16_t* path, bool scrambled) {
  if (encodedWaveFile(path) == scrambled) return true;
  if (scrambled) return false;  // never scramble
  uint8_t head[kTQGuardedHeaderBytes];
  const long n = readHead(path, head, kTQGuardedHeaderBytes);
  if (n < 4) return false;
  // XOR with the same key undoes itself. This happens in memory, and only the n bytes read are
  // turned, so writing them back cannot lengthen a short file.
  for (long i = 0; i < n; ++i) head[i] ^= static_cast<uint8_t>(kGuardKey[i]);
  // Only a header that the key really restores is written back.
  if (std::memcmp(head, "RIFF", 4) != 0) return false;
  const std::string posix = Filename_SemiPosixToPosix(path);
  // Mode "rb+" overwrites in place without truncating, so the samples behind the header survive.
  FILE* f = std::fopen(posix.c_str(), "rb+");
  if (!f) return false;
  const bool ok = std::fwrite(head, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
  // The close comes first in the expression so that it also runs after a failed write; buffered
  // bytes may reach the disk only here, so its result counts too.
  return std::fclose(f) == 0 && ok;
}

bool unencodeTQWaveFile(const char16_t* path) {
  if (!path || !File_Exists(path)) return false;
  return codeWaveFile(path, false);
}

bool unencodeTQWaveFile(bool temporary) {
  // The file is named by the owner of the wave, which need not be the current track. The owner is
  // disregarded for the temporary wave.
  const uint8_t owner = TQCurrentTrack().waveOwner;
  if (!temporary && owner == kTQNoWaveOwner) return false;
  char16_t path[kPathMax];
  TQWorkWavePath(path, temporary, owner);
  return unencodeTQWaveFile(path);
}

int encodeTQWaveFile(bool) { return 1; }
bool encodeTQWaveFile(const char16_t*) { return true; }

// The header is made plain before wioFileOpen has to parse it. A failure to do so is not reported
// by itself, only through the open that follows. path is filled in even when the answer is false.
bool TQReadWorkWaveLayout(char16_t* path, TQWorkWaveLayout* layout) {
  unencodeTQWaveFile(false);
  TQMakeWorkFilePath(path, g_TQCurrentTrack, kTQWaveExt);
  tWAVEIOCB header;
  if (wioFileOpen(&header, path, 0) != 0) return false;
  *layout = TQWorkWaveLayout{header.dataOffset, header.dataBytes, header.dataSizeOffset, header.factOffset};
  wioFileClose(&header);
  return true;
}

namespace {

// Storing byte by byte gives little-endian order on any host: 88200 is written as 88 58 01 00 in
// hexadecimal. The file position is left behind the field, so the caller must seek before writing
// samples.
void putLE32(HMMIO file, uint32_t offset, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 24)};
  mmioSeek(file, static_cast<long>(offset), SEEK_SET);
  mmioWrite(file, bytes, 4);
}

}  // namespace

void TQWriteWorkWaveSizes(HMMIO file, const TQWorkWaveLayout& layout, uint32_t dataSize, uint32_t bits) {
  if (layout.dataSizeOffset != kTQNoWaveField) putLE32(file, layout.dataSizeOffset, dataSize);
  // bits is the size of a whole frame: 88200 bytes at 16 bits make 44100. A zero skips the field
  // and avoids a division by zero.
  if (layout.factOffset != kTQNoWaveField && bits) putLE32(file, layout.factOffset, dataSize * 8 / bits);
  // The RIFF size leaves out the first 8 bytes of the file and takes the data to be its last
  // chunk: data at offset 60 with 88200 bytes gives 88252.
  putLE32(file, 4, layout.dataOffset + dataSize - 8);
}
