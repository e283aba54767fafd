// Reading new audio into the analysis (see analysis_read.h).
#include "audio_io/analysis_read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio_io/analysis_driver.h"
#include "audio_io/audio_io_calls.h"
#include "audio_io/capture.h"
#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_file.h"
#include "audio_io/wave_loader.h"
#include "audio_io/work_waves.h"
#include "platform/toolbox/event_loop.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "song/engine_settings.h"
#include "song/frequency_records.h"
#include "song/hires_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/mono_pass.h"
#include "spectrum/note_detection.h"
#include "spectrum/produce_table.h"

uint32_t g_TQLastTunewrightedSample = 0;
int64_t g_TQLastTunewrightingStartTime = 0;
int64_t g_TQLastTunewrightingEndTime = 0;

namespace {

constexpr int kOpenRetries = 10;                         // further attempts to open the work wave
constexpr unsigned kOpenRetryMs = 20;
constexpr double kSongCutFrom = 2.0;          // s of finished audio before MIDI-driver mode cuts it
constexpr double kMaxPluginScoringGap = 0.5;  // s between note detections in plug-in mode
constexpr double kCentiseconds = 100.0;

void report(const char16_t* text) {
  const std::u16string message(text);
  tb::RunOnMainThread([message] { Error_Report(0, message.c_str()); });
}

// Appends n bytes of the raw buffer (from offset d) to the current track's
// work wave and patches its sizes; false when the work wave failed.
bool appendToWorkWave(uint32_t d, uint32_t n, uint32_t bits) {
  NTLockGuard hold(TQAccessWaveFileMutex);
  char16_t path[kPathMax];
  TQWorkWaveLayout layout;
  if (!TQReadWorkWaveLayout(path, &layout)) {
    report(u"Wave buffer file could not be opened by tunewrightWaveformData (1)");
    return false;
  }

  HMMIO file = mmioOpenW(path, nullptr, MMIO_WRITE);
  for (int attempt = 0; !file && attempt < kOpenRetries; ++attempt) {
    NTSleep(kOpenRetryMs);
    file = mmioOpenW(path, nullptr, MMIO_WRITE);
  }
  if (!file) {
    report(u"Wav work file could not be opened.");
    return false;
  }
  const uint8_t* source = bits == 8 ? g_TQRawWave.samples8 : reinterpret_cast<const uint8_t*>(g_TQRawWave.samples16);
  mmioFlush(file, MMIO_EMPTYBUF);
  mmioSeek(file, static_cast<long>(layout.dataOffset + g_TQCurrentWaveFileWritePointer), SEEK_SET);
  long written = 0;
  if (source && n) written = mmioWrite(file, reinterpret_cast<const char*>(source + d), static_cast<long>(n));
  if (written < 0) written = 0;
  // The sizes describe what the file holds now.
  const uint32_t size = g_TQCurrentWaveFileWritePointer + static_cast<uint32_t>(written);
  TQWriteWorkWaveSizes(file, layout, size > layout.dataBytes ? size : layout.dataBytes, bits);
  const bool closed = mmioClose(file, 0) == 0;
  g_TQCurrentWaveFileWritePointer += static_cast<uint32_t>(written);
  if (!closed || written != static_cast<long>(n)) {
    report(u"Wav work file could not be written.");
    return false;
  }
  return true;
}

// Whether the analysis thread has read the whole of the input wave (the
// read pointer counts the input's own frames, of all its channels).
bool inputReadToItsEnd() {
  const tWAVEFORMATEX* f = g_TQRawWave.format;
  const uint64_t frameBytes = static_cast<uint64_t>(f->channels ? f->channels : 1) * (f->bitsPerSample / 8);
  return frameBytes && g_TQCurrentWaveFileReadPointer / frameBytes >= g_TotalDataSamples;
}

// The range whose notes a monophonic read detects again: from the last
// detection less the recording latency, moved back over the trailing notes
// that reach into it (they are redone), to the blocks of the analysis.
struct RedoRange {
  uint32_t sample;      // first sample whose blocks are reduced and searched again
  uint32_t keepSample;  // the display spectrum before it is no longer needed
  uint32_t notesToRedo;
};

RedoRange monophonicRedoRange(uint32_t rate) {
  const TunewrightTrack& t = TQCurrentTrack();
  const double firstTime = static_cast<double>(g_dwFirstSampleRead) / rate;
  double start =
      std::max(firstTime, static_cast<double>(g_TQLastTunewrightedSample) / rate - g_TQAllowedRecordingLatencySecs);
  RedoRange r{0, 0, 0};
  int64_t k = static_cast<int64_t>(t.nNotes) - 1;
  while (k >= 0 && t.notes[k].endTime - t.sampleBlockDuration / 2 > start) --k;
  r.notesToRedo = static_cast<uint32_t>(static_cast<int64_t>(t.nNotes) - 1 - k);
  if (r.notesToRedo) {
    start = std::max(firstTime, static_cast<double>(t.notes[k + 1].startTime) - g_TQSecsBeforeNoteToRedo);
    if (k >= 0) start = std::max(start, static_cast<double>(t.notes[k].endTime));
  }
  auto sampleAt = [rate](double seconds) {
    const double s = seconds * rate + 0.5;
    return s <= 0 ? 0u : s >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(s);
  };
  r.sample = std::max(g_dwFirstSampleRead, sampleAt(start));
  r.keepSample = std::max({g_dwFirstSampleRead, sampleAt(start - g_TQAllowedExtraMonophonicLatencySecs),
                           sampleFromSampleBlock(t.ftFirstBlockInMem), g_TQDisplaySpectrum.firstSample});
  return r;
}

// Whether the notes are detected after this read: at the end, or when the
// detection has had a small enough share of the time since it last ran.
bool monophonicPassDue(bool end) {
  if (end || g_TQStopOpeningWaveImmediately) return true;
  const int64_t now = Time_Monotonic();
  const double since = (now - g_TQLastTunewrightingEndTime) / kCentiseconds;
  if (g_TQVSTPluginMode) return since > std::min(g_TQVSTPluginLatencySecs / 2, kMaxPluginScoringGap);
  if (g_TQMIDIDriverMode && since > g_TQMIDIPlaybackLatencySecs / 2) return true;
  const double elapsed = static_cast<double>(now - g_TQLastTunewrightingStartTime);
  const double spent = static_cast<double>(g_TQLastTunewrightingEndTime - g_TQLastTunewrightingStartTime);
  return elapsed > 0 && spent / elapsed < g_TQMinTunewrightingTimeProportion;
}

// MIDI-driver mode keeps only the audio still being played: the time from 0
// up to `keepSample` less a block goes, and every position of the analysis
// moves back with it. Only a capture is cut: its input is the work wave that
// the cut shortens, while a loaded file stays whole and the read positions
// in it must not move.
void cutFinishedAudio(uint32_t keepSample, uint32_t rate, uint32_t bits) {
  TunewrightTrack& t = TQCurrentTrack();
  const double D = t.sampleBlockDuration;
  const double keep = static_cast<double>(keepSample) / rate;
  if (keep < kSongCutFrom || !t.sampleBlockSize || !g_TQCapturingWave) return;
  const uint32_t blocksBefore = t.nSampleBlocks, first = t.ftFirstBlockInMem, end = t.ftEndBlockInMem;
  {
    NTLockGuard hold(TQAccessWaveFileMutex);
    if (!AudioIo_Calls().RemoveTimeFromSong(0.0f, static_cast<float>(keep - D), true)) {
      report(u"Cannot remove time from song in tunewrightWaveData()");
      return;
    }
  }
  const uint32_t blocks = blocksBefore - std::min(blocksBefore, t.nSampleBlocks);
  if (!blocks) return;
  const uint32_t samples = blocks * t.sampleBlockSize;
  const uint32_t bytes = samples * bits / 8;
  auto back = [](uint32_t& v, uint32_t by) { v = v > by ? v - by : 0; };
  // The window's arrays lose the blocks that were cut.
  if (first < blocks && end > first) {
    const uint32_t gone = std::min(blocks - first, end - first);
    const uint32_t left = end - first - gone;
    std::memmove(t.ftLoudest, t.ftLoudest + gone, left * sizeof(LoudestFrequencies));
    std::memmove(t.ftOriginalLoudest, t.ftOriginalLoudest + gone, left * sizeof(LoudestFrequencies));
    std::memmove(t.ftDetected, t.ftDetected + gone, left * sizeof(DetectedFrequencies));
  }
  t.ftFirstBlockInMem = first > blocks ? first - blocks : 0;
  t.ftEndBlockInMem = std::max(t.ftFirstBlockInMem, std::min(end > blocks ? end - blocks : 0, t.nSampleBlocks));
  back(g_dwFirstSampleRead, samples);
  back(g_dwLastSampleRead, samples);
  back(g_TQLastTunewrightedSample, samples);
  back(g_dwNextFTBlockToWrite, blocks);
  back(g_dwNextHiresFTBlockToWrite, blocks);
  back(g_TQFirstFTBlockRead, blocks);
  back(g_TQCurrentWaveFileReadPointer, bytes * (g_TQRawWave.format->channels ? g_TQRawWave.format->channels : 1));
  {
    uint32_t written = g_TQCurrentWaveFileWritePointer;
    back(written, bytes);
    g_TQCurrentWaveFileWritePointer = written;
  }
  back(g_TQRawWave.totalBytes, bytes);
  back(g_TQRawWave.totalSamples, samples);
  g_TQWholeWaveformDuration = std::max(0.0f, g_TQWholeWaveformDuration - static_cast<float>(samples) / rate);
  g_TQMIDIPlaybackRemovedTime += static_cast<float>(samples) / rate;
  if (g_TQDisplaySpectrum.nColumns && g_TQDisplaySpectrum.firstSample < samples)
    report(u"Cannot adjust sampleStartBlock in tunewrightWaveData()");
  else
    back(g_TQDisplaySpectrum.firstSample, samples);
}

// Reduces the blocks from the redo range on to one pitch each, stores them
// and detects their notes.
void monophonicPass(const RedoRange& redo, uint32_t rate, uint32_t bits) {
  TunewrightTrack& t = TQCurrentTrack();
  g_TQLastTunewrightingStartTime = Time_Monotonic();
  const uint32_t from = std::max(sampleBlockFromSample(redo.sample, 0), t.ftFirstBlockInMem);
  processFTForMonophonic(from, from, g_TQFirstFTBlockRead);
  writeFTBlocksToFile(g_pFTFile, g_pFTIndexFile, from, t.nSampleBlocks);
  g_dwNextFTBlockToWrite = t.nSampleBlocks;
  const uint32_t firstNew = t.nNotes - std::min(t.nNotes, redo.notesToRedo);
  TQEndCaptureAfterNoteDetection(tunewrightNotes(from, redo.notesToRedo));
  g_TQLastTunewrightedSample = sampleFromSampleBlock(t.nSampleBlocks, 0);
  if (g_TQMIDIDriverMode && !g_TQVSTPluginMode && TQMIDIPortRecording()) TQAddNewNotesToMIDIBuffer(firstNew);
  if (g_TQMIDIDriverMode) cutFinishedAudio(redo.keepSample, rate, bits);
  g_TQLastTunewrightingEndTime = Time_Monotonic();
  if (!g_TQMIDIDriverMode && !g_TQVSTPluginMode) TQShowThreadedLatencyMessage();
}

}  // namespace

void tunewrightWaveformData() {
  if (!g_TQRawWave.format) return;
  const uint32_t bits = g_TQRawWave.format->bitsPerSample;
  if (bits != 8 && bits != 16) return;
  TunewrightTrack& track = TQCurrentTrack();
  const auto bytesOf = [bits](uint64_t samples) { return samples * bits / 8; };

  // 1.
  const uint32_t p0 = g_dwLastSampleRead;
  const uint64_t b0 = bytesOf(p0);
  g_TQRawWave.gridSampleOffset = 0;
  const uint32_t grid = bytesReadForFTGrid();
  const uint32_t d = FTToWaveformDisplacementBytes();
  const bool loading = !g_TQCapturingWave && !g_TQCapturingVSTWave;
  const bool firstPass = p0 == g_dwFirstSampleRead;
  bool endFlag = false;

  // 2. Monophonic analysis: the range to redo and the display spectrum.
  const uint32_t rate = track.waveFormat.samplesPerSec;
  RedoRange redo{p0, p0, 0};
  if (TQMonophonic && rate) {
    if (firstPass) {
      g_TQLastTunewrightedSample = 0;
      g_TQLastTunewrightingStartTime = g_TQLastTunewrightingEndTime = Time_Monotonic() - 1;
    }
    redo = monophonicRedoRange(rate);
    if (!Waveview_Calls().TQDisplaySpectrumDrawn()) clearBasicFFTSpectrumTo(redo.keepSample);
    if (createBasicFFTSpectrum(p0) < 0) {
      TQStopCapturingWave();
      return;
    }
  }

  // The samples a pass consumes end d bytes before the end of its read,
  // the reads running d ahead of the analysis; once a loaded file has been
  // read to its end, the analysis consumes all that is left of it, up to
  // the file's last sample. The blocks of the pass's last grid that ran
  // into the silence after the last real sample do not count as audio (a
  // block only partly real neither); they are taken back before that grid
  // reaches the polyphonic detection, so that the groups formed at the end
  // of the wave stop at its last real block.
  // A wave shorter than the lead of the reads has nothing consumed by its
  // first pass until its end is reached.
  const uint64_t lead = firstPass ? d : 0;
  uint64_t consumedEnd = b0 + (g_dwTotalCaptureLength > lead ? g_dwTotalCaptureLength - lead : 0);
  const auto countRealBlocks = [&](uint32_t advanced) {
    if (loading && inputReadToItsEnd())
      consumedEnd = std::max(
          consumedEnd, std::min<uint64_t>(bytesOf(advanced),
                                          bytesOf(static_cast<uint64_t>(g_dwFirstSampleRead) + g_TotalDataSamples)));
    int64_t excess = static_cast<int64_t>(bytesOf(advanced)) - static_cast<int64_t>(consumedEnd);
    if (excess < 0) {
      report(u"excessBytes is negative in tunewrightWaveformData() - data may be corrupted.");
      excess = 0;
    }
    if (!track.sampleBlockSize) return;
    const uint64_t blockBytes = bytesOf(track.sampleBlockSize);
    const uint32_t blocks = static_cast<uint32_t>((static_cast<uint64_t>(excess) + blockBytes - 1) / blockBytes);
    track.nSampleBlocks = blocks < track.nSampleBlocks ? track.nSampleBlocks - blocks : 0;
  };

  // 3-4. Grid loop.
  uint32_t p = p0;
  for (;;) {
    const uint32_t advanced = analyseFrequencyTableRead(p);
    if (advanced == kTQFrequencyTableFailed) {
      TQStopCapturingWave();
      return;
    }
    g_dwLastSampleRead = advanced;
    if (loading && static_cast<uint64_t>(advanced) >= static_cast<uint64_t>(g_dwFirstSampleRead) + g_TotalDataSamples)
      endFlag = true;
    if (g_TQCapturingWave) {
      const int64_t have =
          static_cast<int64_t>(g_TQCurrentWaveFileWritePointer) - static_cast<int64_t>(bytesOf(advanced)) - d;
      const uint64_t want = grid + (p == p0 && firstPass ? d : 0);
      const uint64_t available = have < 0 ? 0 : (static_cast<uint64_t>(have) < want ? have : want);
      if ((available >= grid || g_TQFinishRecordingAt >= 0) && available <= d) endFlag = true;
    }
    const bool moreGrids = b0 + g_dwTotalCaptureLength >= grid + bytesOf(advanced) && advanced > p;
    if (!moreGrids) countRealBlocks(advanced);
    if (!TQMonophonic && track.sampleBlockSize)
      createHarmonicGroupSlicesFromHiresGridBlock(endFlag || g_TQStopOpeningWaveImmediately, p / track.sampleBlockSize);
    if (g_TQSaveHiresFTBlocks || (TQMonophonic && !(track.flags & kTQTrackNoHiresTable))) {
      writeHiresFTBlocksToFile(g_pHiresFTFile, g_pHiresFTIndexFile, g_dwNextHiresFTBlockToWrite, track.nSampleBlocks);
      g_dwNextHiresFTBlockToWrite = track.nSampleBlocks;
    } else if (!TQMonophonic) {
      g_dwNextHiresFTBlockToWrite = track.nSampleBlocks;
    }
    if (!moreGrids) break;
    g_TQRawWave.gridSampleOffset += advanced - p;
    p = advanced;
  }

  // 5. The new samples go to the work wave.
  const int64_t n = static_cast<int64_t>(consumedEnd) - static_cast<int64_t>(b0);
  if (n < 0) {
    report(u"Negative sample number");
    return;
  }
  if (loading && g_TQSaveWavefile && n > 0) {
    if (!appendToWorkWave(d, static_cast<uint32_t>(n), bits)) {
      TQStopCapturingWave();
      return;
    }
  }
  // 6.
  g_TQRawWave.totalBytes += static_cast<uint32_t>(n);
  g_TQRawWave.totalSamples += static_cast<uint32_t>(n * 8 / bits);

  // 7. Monophonic analysis: the notes of the new blocks, now and then.
  if (TQMonophonic && rate) {
    track.ftEndBlockInMem = std::min(track.ftEndBlockInMem, track.nSampleBlocks);
    if (monophonicPassDue(endFlag)) monophonicPass(redo, rate, bits);
  }
}

// ---------------------------------------------------------------------------
// Capture helpers

int CopyCapturedDataFromBuffer(uint32_t* length, uint8_t** block, uint32_t* lengthToo, void*, uint32_t* secondLength,
                               const uint8_t* data, uint32_t dataLength) {
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t bytesPerSample = t.waveFormat.bitsPerSample ? t.waveFormat.bitsPerSample / 8 : 2;
  const uint32_t blockBytes = t.sampleBlockSize * bytesPerSample;
  const uint32_t total = g_nAudioOverflowBytes + dataLength;
  const uint32_t size = blockBytes ? total - total % blockBytes : total;
  uint8_t* out = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  *block = out;
  if (!out) {
    *length = *lengthToo = 0;
    if (secondLength) *secondLength = 0;
    return 0;
  }
  const uint32_t fromOverflow = g_nAudioOverflowBytes < size ? g_nAudioOverflowBytes : size;
  if (fromOverflow) std::memcpy(out, g_pAudioOverflowBuffer, fromOverflow);
  const uint32_t fromData = size - fromOverflow;
  if (fromData) std::memcpy(out + fromOverflow, data, fromData);
  // What is left becomes the new overflow.
  const uint32_t leftOverflow = g_nAudioOverflowBytes - fromOverflow;
  if (leftOverflow) std::memmove(g_pAudioOverflowBuffer, g_pAudioOverflowBuffer + fromOverflow, leftOverflow);
  const uint32_t leftData = dataLength - fromData;
  if (leftData && g_pAudioOverflowBuffer) std::memcpy(g_pAudioOverflowBuffer + leftOverflow, data + fromData, leftData);
  g_nAudioOverflowBytes = leftOverflow + leftData;
  *length = *lengthToo = size;
  if (secondLength) *secondLength = 0;
  return 0;
}

void TidyUpInputBuffers(uint8_t* block, uint32_t, void*, uint32_t) { std::free(block); }

int GetCurrentBufferPosition(uint32_t*, uint32_t*) { return 0; }
