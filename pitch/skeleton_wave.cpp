// Creating and appending to the track's skeleton wave.
#include "pitch/skeleton_wave.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "audio_io/wave_file.h"
#include "pitch/alerts_from_threads.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "song/song_model.h"
#include "song/work_files.h"

// TQCreateSkeletonFile deletes and replaces this object, so a pointer copied from it earlier
// dangles after that call. The object stays allocated once its file is closed.
CWaveFile* g_TQSkeletonWaveFile = nullptr;
// Append position in samples, not bytes. Creating the file resets it, and an append moves it on
// only after its data has been written.
int32_t g_TQSkeletonWaveFileNextSample = 0;

namespace {

constexpr uint32_t kCreateAndWrite = 2;  // CWaveFile::Open: create the file and write its header

void skeletonPath(char16_t* path) { TQMakeWorkFilePath(path, g_TQCurrentTrack, kTQSkeletonWaveExt); }

// Writes the low byte first whatever the host's byte order, as the size fields of a RIFF file
// require.
void put32(HMMIO file, uint32_t offset, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 24)};
  mmioFlush(file, 0);
  mmioSeek(file, static_cast<long>(offset), SEEK_SET);
  mmioWrite(file, bytes, 4);
}

}  // namespace

// Returns 0 on success and 1 on failure, the reverse of TQUpdateSkeletonFile.
int TQCreateSkeletonFile() {
  g_TQSkeletonWaveFileNextSample = 0;
  delete g_TQSkeletonWaveFile;
  g_TQSkeletonWaveFile = new CWaveFile();
  tWAVEFORMATEX format = TQCurrentTrack().waveFormat;
  format.channels = 1;
  format.extraSize = 0;
  // A mono frame: the source's frame size and byte rate would describe a
  // file that no reader accepts.
  format.blockAlign = static_cast<uint16_t>(format.bitsPerSample / 8);
  // Derived from the mono frame: 16 bits at 44100 Hz give 2 bytes per frame and 88200 bytes per
  // second.
  format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
  char16_t path[kPathMax];
  skeletonPath(path);
  if (g_TQSkeletonWaveFile->Open(path, &format, kCreateAndWrite) < 0) return 1;
  g_TQSkeletonWaveFile->Close();
  return 0;
}

// The range only selects from samples; the data always lands at the running append position,
// whatever start is. An empty run is accepted, even with null samples, and still rewrites the
// header sizes.
int TQUpdateSkeletonFile(const float* samples, int32_t start, int32_t end) {
  if (end < start || (end > start && !samples)) return 0;
  char16_t path[kPathMax];
  skeletonPath(path);
  tWAVEIOCB block{};
  // Opened just to find where the data and the size fields lie, then closed before the file is
  // opened for writing.
  if (wioFileOpen(&block, path, 0) != kWioOK) return 0;
  const uint32_t dataOffset = block.dataOffset;
  const uint32_t dataSizeOffset = block.dataSizeOffset;
  const uint32_t factOffset = block.factOffset;
  wioFileClose(&block);

  const int64_t bits = TQCurrentTrack().waveFormat.bitsPerSample;
  const int32_t n = end - start;
  // With data at byte 44, 1000 samples of 16 bits so far put the next one at 44 + 2000 = 2044. The
  // product is 64-bit so that long files do not overflow it.
  const int64_t position = dataOffset + (static_cast<int64_t>(g_TQSkeletonWaveFileNextSample) * bits) / 8;
  FILE* file = Uni_fopen(path, u"rb+");
  if (!file) return 0;
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) {
    std::fclose(file);
    return 0;
  }

  bool written;
  if (bits == 8) {
    // Asks for at least one byte, since malloc(0) may return null and an empty run would then look
    // like a failed allocation.
    auto* bytes = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
    if (!bytes) {
      std::fclose(file);
      return 0;
    }
    // 8-bit wave data is unsigned with silence at 128: divide by 256, shift, and add a half to
    // round. The sample 0 gives 128, -32768 gives 0, and 32767 reaches 256.5 and is clamped to
    // 255.
    for (int32_t i = 0; i < n; ++i)
      bytes[i] = static_cast<uint8_t>(std::clamp(samples[start + i] * 0.00390625f + 128.5f, 0.0f, 255.0f));
    written = File_WriteBytes(file, bytes, n) == nullptr;
    std::free(bytes);
  } else {
    auto* values = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * (n > 0 ? n : 1)));
    if (!values) {
      TQReportOnMainThread(u"Memory could not be allocated to store 16-bit wave data - updateWaveFile (1b)");
      std::fclose(file);
      return 0;
    }
    // Clamping comes before the cast because converting a float outside the target's range is
    // undefined. The cast drops the fraction towards zero.
    for (int32_t i = 0; i < n; ++i)
      values[i] = static_cast<int16_t>(std::clamp(samples[start + i], -32768.0f, 32767.0f));
    written = File_WriteBytes(file, values, 2L * n) == nullptr;
    std::free(values);
  }
  // fclose stands first so that it runs even after a failed write; an error while flushing also
  // counts as not written.
  written = std::fclose(file) == 0 && written;
  // Counting samples that never reached the file would leave a gap of
  // silence at the next append.
  if (!written) return 0;
  g_TQSkeletonWaveFileNextSample += n;

  const uint32_t dataBytes = static_cast<uint32_t>((static_cast<int64_t>(g_TQSkeletonWaveFileNextSample) * bits) / 8);
  HMMIO header = mmioOpenW(path, nullptr, MMIO_WRITE);
  if (header) {
    // An offset of 0xFFFFFFFF means the file has no such field, so nothing is patched.
    if (dataSizeOffset != 0xFFFFFFFFu) put32(header, dataSizeOffset, dataBytes);
    if (factOffset != 0xFFFFFFFFu) put32(header, factOffset, static_cast<uint32_t>(g_TQSkeletonWaveFileNextSample));
    // The RIFF size at byte 4 leaves out the 8 bytes of its own tag and size: 44 + 2000 - 8 =
    // 2036.
    put32(header, 4, dataOffset + dataBytes - 8);
    mmioClose(header, 0);
  }
  Mac_ChangeFileSize(path, static_cast<long long>(dataOffset) + dataBytes);
  return 1;
}
