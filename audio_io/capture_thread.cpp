// The capture write thread (see capture_thread.h). It never holds the work
// wave's lock and the hand-over buffer at once: the buffer is lock-free, the
// work wave is opened, appended to and its sizes fixed under
// TQAccessWaveFileMutex, so that the analysis thread finds it consistent
// whenever it opens it.
#include "audio_io/capture_thread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "audio_io/analysis_read.h"
#include "audio_io/capture.h"
#include "audio_io/capture_device.h"
#include "audio_io/input_level.h"
#include "audio_io/midi.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_file.h"
#include "audio_io/wave_loader.h"
#include "audio_io/work_waves.h"
#include "runtime/paths.h"
#include "song/engine_settings.h"
#include "song/hires_blocks.h"
#include "song/song_model.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

NTThread* TQpWriteWaveFileDataThread = nullptr;

namespace {

constexpr double kCentiseconds = 100.0;

// Guards the thread object between the thread, which deletes it, and those
// who resume it.
std::mutex threadObjectLock;

// Dropped bytes already reported in this recording.
uint64_t reportedDrops = 0;

uint32_t rawBits() {
  return g_TQRawWave.format && g_TQRawWave.format->bitsPerSample ? g_TQRawWave.format->bitsPerSample : 16;
}

// Bytes clamped to 0 and the 32-bit range, truncated, down to a multiple of 4.
uint32_t wholeBytes(double bytes) {
  const double clamped = std::clamp(bytes, 0.0, 4294967295.0);
  return static_cast<uint32_t>(clamped) & ~3u;
}

// The device started late: the samples it never delivered are not dropped.
void measureStartup(uint32_t chunkBytes) {
  const uint32_t skip = g_dwRemainingBytesToSkip;
  if (skip == 0 || g_dwStartupBytes != kTQStartupUnmeasured) return;
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  const double bits = rawBits();
  if (rate <= 0) return;
  const double chunkSeconds = chunkBytes / rate * 8.0 / bits;
  const double late = (Time_Monotonic() - g_TQMetronomeTimeStart) / kCentiseconds - chunkSeconds;
  g_dwStartupBytes = wholeBytes(late * rate * bits * 0.125);
  g_dwRemainingBytesToSkip = g_dwStartupBytes > skip ? 0 : skip - g_dwStartupBytes;
}

// The analysis lags too far behind in MIDI-driver mode: the chunk is not
// written and the driver's clock moves on by its length.
bool driverLagsBehind(uint32_t length) {
  if (!g_TQMIDIDriverMode || !g_TQCapturingWave) return false;
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  const double bits = rawBits();
  const double allowed = std::max<double>(2.0 * bytesReadForFTGrid(), g_TQMIDIPlaybackLatencySecs * rate * bits / 8);
  if (static_cast<double>(g_TQCurrentWaveFileReadPointer) + allowed > g_TQCurrentWaveFileWritePointer) return false;
  g_TQMIDIPlaybackStartTime += length / rate * 8.0 / bits;
  return true;
}

// Appends the chunk, less the count-in bytes still to drop, to the work
// wave and makes its data, fact and RIFF sizes describe the file. False
// when the work wave could not be opened.
bool appendChunk(const uint8_t* block, uint32_t length) {
  NTLockGuard hold(TQAccessWaveFileMutex);
  char16_t path[kPathMax];
  TQWorkWaveLayout layout;
  if (!TQReadWorkWaveLayout(path, &layout)) return false;
  HMMIO file = mmioOpenW(path, nullptr, MMIO_WRITE);
  if (!file) return false;

  const uint32_t skip = std::min(g_dwRemainingBytesToSkip.load(), length);
  long written = 0;
  if (length > skip) {
    mmioSeek(file, static_cast<long>(layout.dataOffset + g_TQCurrentWaveFileWritePointer), SEEK_SET);
    written = mmioWrite(file, reinterpret_cast<const char*>(block + skip), static_cast<long>(length - skip));
    if (written < 0) written = 0;
  }
  g_TQCurrentWaveFileWritePointer += static_cast<uint32_t>(written);
  g_dwRemainingBytesToSkip -= skip;

  const tWAVEFORMATEX& f = *g_TQRawWave.format;
  const uint32_t bits = rawBits();
  const uint32_t channels = g_TQCanRetainStereoData && f.channels ? f.channels : 1;
  if (f.samplesPerSec)
    g_TQWholeWaveformDuration =
        static_cast<float>(static_cast<double>(g_TQCurrentWaveFileWritePointer) * 8 / bits / channels / f.samplesPerSec);
  TQWriteWorkWaveSizes(file, layout, std::max(layout.dataBytes, g_TQCurrentWaveFileWritePointer.load()), bits);
  const bool closed = mmioClose(file, 0) == 0;
  return closed && written == static_cast<long>(length - skip);
}

void resumeAnalysis() { TQResumeAnalysisThread(); }

}  // namespace

uint64_t TQCaptureDroppedBytes() { return g_tempBuffer ? g_tempBuffer->DroppedBytes() : reportedDrops; }

int TQRecordCapturedData() {
  // 1. Everything the callback left, in whole frames.
  TQTempBuffer* buffer = g_tempBuffer;
  if (!buffer) return 1;
  std::vector<uint8_t> staging(static_cast<size_t>(std::max(1, buffer->GetCurrentSize())));
  const int32_t taken = buffer->GetData(staging.data(), static_cast<int32_t>(staging.size()));
  if (buffer->DroppedBytes() > reportedDrops && reportedDrops == 0) {
    std::fprintf(stderr, "TQRecordCapturedData - the capture fell behind, %llu bytes dropped\n",
                 static_cast<unsigned long long>(buffer->DroppedBytes()));
    TQCaptureFailed(kMsgCaptureOverflow, nullptr, false);
  }
  reportedDrops = buffer->DroppedBytes();

  // 2. Nothing to keep them for.
  if (TQMonophonic && !(g_pFTIndexFile && g_pHiresFTFile && g_pHiresFTIndexFile)) return 1;
  if (!g_TQCapturingWave || TQCaptureHasFailed() || taken <= 0) return 1;

  // 3. The device's start-up delay, once per count-in recording.
  measureStartup(static_cast<uint32_t>(taken));

  // 4. Whole sample blocks, the rest carried over.
  uint32_t length = 0, lengthToo = 0, second = 0;
  uint8_t* block = nullptr;
  if (CopyCapturedDataFromBuffer(&length, &block, &lengthToo, nullptr, &second, staging.data(),
                                 static_cast<uint32_t>(taken)) != 0) {
    TidyUpInputBuffers(block, length, nullptr, 0);
    return 1;
  }
  if (length == 0) {
    TidyUpInputBuffers(block, length, nullptr, 0);
    return 0;
  }

  // 5. MIDI-driver mode skips what the analysis cannot catch up with.
  if (!driverLagsBehind(length)) {
    // 6. The meter.
    TQAddInputLevelToMeter(block, length * 8 / rawBits(), rawBits());

    // 7. A full disc stops the recording.
    const int64_t free = TQMeasureFreeDiscSpace(MusicPagesPath[0] ? MusicPagesPath : nullptr);
    if (free < std::max<int64_t>(length, kTQMinFreeDiscWhileRecording)) {
      TidyUpInputBuffers(block, length, nullptr, 0);
      TQCaptureFailed(kMsgDiscFullWhileRecording, nullptr, true);
      return 1;
    }

    // 8. The work wave.
    if (!appendChunk(block, length)) {
      TidyUpInputBuffers(block, length, nullptr, 0);
      TQCaptureFailed(0, u"Input Wave file could not be opened by TQRecordCapturedDataThread (1)", true);
      return 1;
    }
  }

  // 9.
  TidyUpInputBuffers(block, length, nullptr, 0);
  resumeAnalysis();
  return 0;
}

void TQWriteWaveFileDataThread(void*) {
  WaitForSingleObject(TQWriteWaveFileDataThreadSemaphore, kNTWaitForever);
  reportedDrops = 0;
  int32_t size = 0;
  do {
    size = g_tempBuffer ? g_tempBuffer->GetCurrentSize() : 0;
    if (size == 0) {
      WaitForSingleObject(TQWriteWaveFileDataThreadSemaphore, kNTWaitForever);
      size = g_tempBuffer ? g_tempBuffer->GetCurrentSize() : 0;
    } else {
      TQRecordCapturedData();
    }
  } while (g_bRecording || size > 0);
  // The device is stopped before g_bRecording is cleared: nothing writes to
  // the buffer any more.
  delete g_tempBuffer;
  g_tempBuffer = nullptr;
  std::lock_guard<std::mutex> hold(threadObjectLock);
  delete TQpWriteWaveFileDataThread;
  TQpWriteWaveFileDataThread = nullptr;
}

void TQStartWriteThread() {
  std::lock_guard<std::mutex> hold(threadObjectLock);
  TQpWriteWaveFileDataThread =
      new NTThread(TQWriteWaveFileDataThread, nullptr, &TQWriteWaveFileDataThreadSemaphore, 1, kNTWeightWorker);
}

void TQResumeWriteThread() {
  std::lock_guard<std::mutex> hold(threadObjectLock);
  if (TQpWriteWaveFileDataThread) TQpWriteWaveFileDataThread->ResumeThread();
}

bool TQWriteThreadRunning() {
  std::lock_guard<std::mutex> hold(threadObjectLock);
  return TQpWriteWaveFileDataThread != nullptr;
}
