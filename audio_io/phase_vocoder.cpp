// Phase-vocoder edits of the work wave (see phase_vocoder.h): renders of a
// source written back with updateWaveFile, and the hi-res table's edits,
// whose change to each block is resynthesised from the recorded wave by a
// short-time Fourier analysis and overlap-added frames.
#include "audio_io/phase_vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio_io/harmonic_synthesis.h"
#include "audio_io/playback_groups.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/song_render.h"
#include "audio_io/wave_file.h"
#include "audio_io/work_waves.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/hires_blocks.h"
#include "song/sample_blocks.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/hires_updates.h"
#include "spectrum/vector_maths.h"

namespace {

constexpr short kMsgLongEdit = 3366;  // asked before a long edit
// Status texts of a hi-res edit.
constexpr short kMsgFrequencyEdit = 3365, kMsgFrequencyAndVolumeEdit = 3382, kMsgRerender = 3416, kMsgVolumeEdit = 3383;
constexpr int32_t kMostBlocksUnasked = 511;
constexpr double kLongestNoteEditUnasked = 5.0;  // seconds
// The resynthesis frames last about this long; four overlap at any time.
constexpr double kFrameSeconds = 0.046;
constexpr uint32_t kFrameOverlap = 4;
// The recorded sound above the cut-off is filtered in pieces of this much
// kept, with this much more on either side.
constexpr double kHighBandPieceSeconds = 0.3, kHighBandMarginSeconds = 0.1;
// Overlap-added squared Hann windows at a quarter-frame hop sum to this.
constexpr double kHannSquaredSum = 1.5;

// The user goes on with a long edit only by choosing the first answer.
bool userGoesOn() { return Msgs_ReportErrorR(kMsgLongEdit) == 1; }

// The wait cursor and the status text go, whatever the edit's end.
void endEdit() {
  Hourglass_Off();
  ShowStatusBarMessage(0);
}

// The loudest bin of a hi-res block and the frequency it sounds at.
struct BlockPeak {
  double amplitude = 0;
  double frequency = 0;
};

// How one block's sound changes: its frequencies are multiplied by ratio
// and its amplitudes by gain.
struct BlockChange {
  double ratio = 1.0;
  double gain = 1.0;
  bool changes() const { return ratio != 1.0 || gain != 1.0; }
};

// One block of the hi-res table expanded: its amplitudes and frequency
// adjustments, bin by bin.
struct HiresRow {
  std::vector<double> amplitudes;
  std::vector<float> adjustments;
};

// The peaks of blocks [first, end) of the open hi-res table; a block the
// table does not hold has none. False when a held block cannot be read.
bool readBlockPeaks(uint32_t first, uint32_t end, HiresRow& row, std::vector<BlockPeak>& peaks) {
  const uint32_t bins = gridBlock.nHiresBins;
  CompressedHiresBuffer* buffer = allocCompressedHiresBuffer(0);
  if (!buffer) return false;
  std::vector<double>& amplitudes = row.amplitudes;
  std::vector<float>& adjustments = row.adjustments;
  peaks.assign(end - first, BlockPeak{});
  const uint32_t held = TQFTIndexEntryCount(g_pHiresFTIndexFile);
  bool ok = true;
  for (uint32_t b = first; b < end && b < held && ok; ++b) {
    ok = seekToFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, b, false, false) != 0 &&
         readHiresFTBlock(g_pHiresFTFile, first, b, buffer, amplitudes.data(), adjustments.data()) != 0;
    if (!ok) break;
    const auto loudest =
        static_cast<uint32_t>(std::max_element(amplitudes.begin(), amplitudes.end()) - amplitudes.begin());
    if (loudest < bins && amplitudes[loudest] > 0)
      peaks[b - first] = {amplitudes[loudest], hiresFreqBlockFreq(loudest) + adjustments[loudest]};
  }
  deallocCompressedHiresBuffer(buffer);
  return ok;
}

// What the rewrite did to each block: the ratio of its loudest bin's
// frequency and of its amplitude after the rewrite to those before it.
std::vector<BlockChange> blockChanges(const std::vector<BlockPeak>& before, const std::vector<BlockPeak>& after) {
  std::vector<BlockChange> changes(before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (!(before[i].amplitude > 0) || !(after[i].amplitude > 0)) continue;
    if (before[i].frequency > 0 && after[i].frequency > 0) changes[i].ratio = after[i].frequency / before[i].frequency;
    changes[i].gain = after[i].amplitude / before[i].amplitude;
  }
  return changes;
}

double principalAngle(double a) { return a - 2 * M_PI * std::floor((a + M_PI) / (2 * M_PI)); }

// Resynthesises the band below the high-pass cut-off of samples [s0, s0 + n)
// of the current track's work wave, each block of [first, first +
// changes.size()) with its change, into out (n samples). The wave is read
// a frame beyond the range on each side so that the frames at its edges
// overlap as they do inside it. Frames whose block is unchanged keep the
// recorded spectrum and phases, so the render joins the wave around it;
// changed frames move each bin's energy to its multiplied frequency and
// carry its phase on at that frequency from frame to frame.
bool resynthesiseLowBand(float* out, uint32_t s0, uint32_t n, uint32_t first, const std::vector<BlockChange>& changes) {
  const TunewrightTrack& track = TQCurrentTrack();
  const double rate = track.waveFormat.samplesPerSec;
  if (!(rate > 0)) return false;
  uint32_t F = 64;
  while (F < rate * kFrameSeconds) F <<= 1;
  const uint32_t H = F / kFrameOverlap, half = F / 2;
  const auto cut = std::min<uint32_t>(half, static_cast<uint32_t>(g_TQHighPassFilterFrequency * F / rate));
  const uint32_t from = s0 > F ? s0 - F : 0;
  const uint64_t length = static_cast<uint64_t>(s0 - from) + n + F;

  std::vector<float> source, sum;
  std::vector<dComplex> frame;
  std::vector<double> window(F), magnitude(half + 1), frequency(half + 1), phase(half + 1), lastPhase(half + 1),
      outPhase(half + 1), outMagnitude(half + 1), outFrequency(half + 1);
  try {
    source.assign(length, 0.0f);
    sum.assign(length, 0.0f);
    frame.resize(F);
  } catch (const std::bad_alloc&) {
    return false;
  }
  {
    NTLockGuard hold(TQAccessWaveFileMutex);
    const uint32_t owner = track.waveOwner == kTQNoWaveOwner ? g_TQCurrentTrack : track.waveOwner;
    char16_t path[kPathMax];
    TQWorkWavePath(path, false, owner);
    TQLoadWAVSamplesIntoBuffer(path, from, static_cast<uint32_t>(from + length), source.data());
    encodeTQWaveFile();
  }
  for (uint32_t i = 0; i < F; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / F);

  const double advance = 2 * M_PI * H / F;  // phase turn of bin 1 in one hop
  for (int64_t p = static_cast<int64_t>(H) - F; p < static_cast<int64_t>(length); p += H) {
    for (uint32_t i = 0; i < F; ++i) {
      const int64_t at = p + i;
      const double x = at >= 0 && at < static_cast<int64_t>(length) ? source[static_cast<size_t>(at)] : 0.0;
      frame[i] = {x * window[i], 0.0};
    }
    // The transform's convention gives the conjugate of the usual spectrum.
    VCDp_FFT(frame.data(), frame.data(), F, 1);
    for (uint32_t k = 0; k <= half; ++k) {
      magnitude[k] = std::hypot(frame[k].re, frame[k].im);
      phase[k] = std::atan2(-frame[k].im, frame[k].re);
      frequency[k] = k + principalAngle(phase[k] - lastPhase[k] - k * advance) / advance;
      lastPhase[k] = phase[k];
    }
    const int64_t centre = std::max<int64_t>(0, static_cast<int64_t>(from) + p + half);
    const uint32_t block = sampleBlockFromSample(static_cast<uint32_t>(centre));
    const BlockChange change =
        block >= first && block - first < changes.size() ? changes[block - first] : BlockChange{};
    std::fill(outMagnitude.begin(), outMagnitude.end(), 0.0);
    if (!change.changes()) {
      for (uint32_t k = 1; k <= cut; ++k) {
        outMagnitude[k] = magnitude[k];
        outPhase[k] = phase[k];
      }
    } else {
      for (uint32_t k = 1; k <= half; ++k) {
        const auto to = static_cast<int64_t>(std::lround(k * change.ratio));
        if (to < 1 || to > cut || magnitude[k] * change.gain <= outMagnitude[static_cast<size_t>(to)]) continue;
        outMagnitude[static_cast<size_t>(to)] = magnitude[k] * change.gain;
        outFrequency[static_cast<size_t>(to)] = frequency[k] * change.ratio;
      }
      for (uint32_t k = 1; k <= cut; ++k)
        if (outMagnitude[k] > 0) outPhase[k] = principalAngle(outPhase[k] + outFrequency[k] * advance);
    }
    for (uint32_t k = 0; k < F; ++k) frame[k] = {0.0, 0.0};
    for (uint32_t k = 1; k <= cut; ++k) {
      const double re = outMagnitude[k] * std::cos(outPhase[k]), im = outMagnitude[k] * std::sin(outPhase[k]);
      frame[k] = {re, -im};
      if (k < half) frame[F - k] = {re, im};
    }
    VCDp_FFT(frame.data(), frame.data(), F, -1);
    for (uint32_t i = 0; i < F; ++i) {
      const int64_t at = p + i;
      if (at >= 0 && at < static_cast<int64_t>(length))
        sum[static_cast<size_t>(at)] += static_cast<float>(frame[i].re * window[i] / kHannSquaredSum);
    }
  }
  std::copy_n(sum.begin() + (s0 - from), n, out);
  return true;
}

// Adds the recorded sound above the cut-off to a render of blocks [b0, b1)
// (n samples a channel, planar). The high-pass filters each stretch it is
// given on its own, which rings at the stretch's ends; so it is given
// pieces reaching a margin of blocks beyond the part of them kept.
bool addRecordedHighBand(float* render, uint32_t n, uint32_t b0, uint32_t b1, uint32_t channels) {
  const double blockSeconds = sampleBlockDuration();
  const uint32_t keep = std::max<uint32_t>(1, blocksInDuration(kHighBandPieceSeconds, blockSeconds));
  const uint32_t margin = blocksInDuration(kHighBandMarginSeconds, blockSeconds);
  const uint32_t blocks = TQCurrentTrack().nSampleBlocks;
  const uint32_t s0 = playbackSampleFromSampleBlock(b0, 0);
  std::vector<float> piece;
  for (uint32_t b = b0; b < b1; b += keep) {
    const uint32_t e = std::min(b1, b + keep);
    const uint32_t lo = b > margin ? b - margin : 0, hi = std::max(e, std::min(blocks, e + margin));
    const uint32_t from = playbackSampleFromSampleBlock(lo, 0), to = playbackSampleFromSampleBlock(hi, 0);
    const uint32_t m = to - from;
    try {
      piece.assign(static_cast<size_t>(channels) * m, 0.0f);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!mixInHighPassFilteredWave(piece.data(), from, to, lo, m)) return false;
    const uint32_t keptFrom = playbackSampleFromSampleBlock(b, 0),
                   keptTo = std::min(s0 + n, playbackSampleFromSampleBlock(e, 0));
    for (uint32_t c = 0; c < channels; ++c)
      for (uint32_t i = keptFrom; i < keptTo; ++i)
        render[static_cast<size_t>(c) * n + (i - s0)] += piece[static_cast<size_t>(c) * m + (i - from)];
  }
  return true;
}

// An edit from the track's hi-res frequency table: the range is kept to the
// track's analysed blocks (and, for a frequency edit, to those whose
// frequencies were copied before it) and a long one is asked about. The
// blocks are rewritten for the edit, and what the rewrite did to each block
// is resynthesised into the work wave: the band the table describes from
// the recorded wave with each block's frequencies and amplitudes changed,
// the recorded sound above it mixed in as it was. The temporary table of
// an extract has no recorded wave to resynthesise from, so such an edit is
// refused with nothing written.
bool adjustFromHiresTable(int32_t first, int32_t end, PhaseVocoderOptions options, float amplitudeChange) {
  const bool frequencies = options.frequencies, extract = options.extract;
  if (extract) return false;
  const auto last = static_cast<int32_t>(TQCurrentTrack().nSampleBlocks);
  first = std::clamp(first, 0, last);
  end = std::clamp(end, 0, last);
  if (frequencies) {
    first = std::clamp(first, static_cast<int32_t>(frequencyBlockCopy.ftFirstBlockInMem),
                       static_cast<int32_t>(frequencyBlockCopy.ftEndBlockInMem));
    end = std::clamp(end, static_cast<int32_t>(frequencyBlockCopy.ftFirstBlockInMem),
                     static_cast<int32_t>(frequencyBlockCopy.ftEndBlockInMem));
  }
  if (end - first > kMostBlocksUnasked && !userGoesOn()) return false;
  if (g_pHiresFTFile || end <= first) return false;
  // A track without a table has nothing to resynthesise; opening the pair
  // for update would create it empty.
  char16_t dataPath[kPathMax];
  TQMakeWorkFilePath(dataPath, g_TQCurrentTrack, kTQHiresDataExt);
  if (!File_Exists(dataPath) || gridBlock.nHiresBins == 0 || TQCurrentTrack().waveFormat.samplesPerSec == 0)
    return false;

  Hourglass_On();
  const bool rewrite = frequencies || amplitudeChange != 0.0f;
  ShowStatusBarMessage(frequencies ? (amplitudeChange != 0.0f ? kMsgFrequencyAndVolumeEdit : kMsgFrequencyEdit)
                                   : (amplitudeChange != 0.0f ? kMsgVolumeEdit : kMsgRerender));
  if (!openHiresFTFile(kFileAccessWrite, false)) {
    endEdit();
    return false;
  }
  const auto b0 = static_cast<uint32_t>(first), b1 = static_cast<uint32_t>(end);
  HiresRow row;
  std::vector<BlockPeak> before, after;
  try {
    row.amplitudes.resize(gridBlock.nHiresBins);
    row.adjustments.resize(gridBlock.nHiresBins);
    before.reserve(b1 - b0);
    after.reserve(b1 - b0);
  } catch (const std::bad_alloc&) {
    endEdit();
    closeHiresFTFile(false);
    Error_Report(0, u"Memory could not be allocated to store hires data - TQPhaseVocoder_AdjustFrequencies (1)");
    return false;
  }
  bool ok = readBlockPeaks(b0, b1, row, before);
  if (ok && rewrite) {
    ok = updateHiresFTFrequenciesAndAmplitudes(b0, b1, frequencies, amplitudeChange) &&
         readBlockPeaks(b0, b1, row, after);
  } else {
    after = before;
  }
  closeHiresFTFile(false);
  if (!ok) {
    endEdit();
    return false;
  }

  const uint32_t s0 = playbackSampleFromSampleBlock(b0, 0), s1 = playbackSampleFromSampleBlock(b1, 0);
  const uint32_t n = s1 - s0;
  const uint32_t channels = std::max<uint32_t>(1, g_TQPlaybackFreqWaveInfo.channels);
  std::vector<float> buffer;
  try {
    buffer.assign(static_cast<size_t>(channels) * n, 0.0f);
  } catch (const std::bad_alloc&) {
    buffer.clear();
  }
  // The whole range is rendered before anything is written.
  if (buffer.empty() || !resynthesiseLowBand(buffer.data(), s0, n, b0, blockChanges(before, after))) {
    endEdit();
    Error_Report(0, u"Memory could not be allocated to store wave data - TQPhaseVocoder_AdjustFrequencies (3)");
    return false;
  }
  for (uint32_t c = 1; ok && c < channels; ++c)
    std::copy_n(buffer.begin(), n, buffer.begin() + static_cast<size_t>(c) * n);
  ok = ok && addRecordedHighBand(buffer.data(), n, b0, b1, channels);
  ok = ok && updateWaveFile(buffer.data(), s0, s1, n, false);
  endEdit();
  return ok;
}

}  // namespace

bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(int32_t firstBlock, int32_t endBlock, PhaseVocoderOptions options,
                                                  float amplitudeChange, float, HarmonicGroup* source,
                                                  SongRenderOptions noteOptions) {
  if (!source) return adjustFromHiresTable(firstBlock, endBlock, options, amplitudeChange);
  const bool extract = options.extract;
  if (firstBlock < 0 || endBlock <= firstBlock) return false;
  const auto first = static_cast<uint32_t>(firstBlock), end = static_cast<uint32_t>(endBlock);
  uint32_t s0 = 0, s1 = 0;
  if (extract) {
    s1 = static_cast<uint32_t>(std::max(0, playbackSampleFromHarmonicGroupSampleBlock(end, first, 1.0)));
  } else {
    s0 = playbackSampleFromSampleBlock(first, 0);
    s1 = playbackSampleFromSampleBlock(end, 0);
  }
  const uint32_t channels = std::max<uint32_t>(1, g_TQPlaybackFreqWaveInfo.channels);
  // The render covers [first, end) at the group timebase; the write takes
  // the samples of the output range.
  const uint32_t rendered = std::max(
      s1 - s0, static_cast<uint32_t>(std::max(0, playbackSampleFromHarmonicGroupSampleBlock(end, first, 1.0))));
  std::vector<float> buffer;
  try {
    buffer.assign(static_cast<size_t>(channels) * rendered, 0.0f);
  } catch (const std::bad_alloc&) {
    Error_Report(0, u"Memory could not be allocated to store wave data - TQPhaseVocoder_AdjustFrequencies (3)");
    return false;
  }
  Hourglass_On();
  if (source == kTQSelectedGroupsSource) {
    superimposeWaveWithSelectedHarmonicGroups(buffer.data(), first, end);
  } else if (source == kTQSongNotesSource) {
    if (!superimposeWaveWithSelectedTQNotes(buffer.data(), first, end, channels, noteOptions)) {
      endEdit();
      return false;
    }
  } else {
    HarmonicGroup* copy = nullptr;
    if (createHarmonicGroupForPlayback(source, copy, 1.0f, nullptr, nullptr, static_cast<int>(g_TQCurrentTrack), 0,
                                       kTQUsagePlayback, {}, -1) &&
        copy) {
      superimposeWaveWithHarmonicGroup(buffer.data(), copy, g_TQCurrentTrack, first, end, 3, nullptr, nullptr, nullptr,
                                       0, 0, 1.0f, 0, 1, 1, nullptr, {});  // every harmonic
      deleteHarmonicGroup(copy, false, false);
      std::free(copy);
    }
  }
  // Planar channels at the rendered stride become the written range's.
  const uint32_t n = s1 - s0;
  std::vector<float> out(static_cast<size_t>(channels) * n);
  for (uint32_t c = 0; c < channels; ++c)
    std::copy_n(buffer.begin() + static_cast<size_t>(c) * rendered, std::min(n, rendered),
                out.begin() + static_cast<size_t>(c) * n);
  const bool written = updateWaveFile(out.data(), s0, s1, n, extract);
  endEdit();
  return written;
}

bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(NotesFound* note, PhaseVocoderOptions options, float amplitudeChange,
                                                  float endTime, HarmonicGroup* source, SongRenderOptions noteOptions) {
  if (!note) return false;
  if (endTime < 0) endTime = note->endTime;
  if (endTime - note->startTime > kLongestNoteEditUnasked && !userGoesOn()) return false;
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(static_cast<int32_t>(sampleBlockFromTime(note->startTime)),
                                                      static_cast<int32_t>(sampleBlockFromTime(endTime)), options,
                                                      amplitudeChange, endTime, source, noteOptions);
}

bool TQPhaseVocoder_AdjustAmplitude(NotesFound* note, float amplitudeChange, float endTime) {
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(note, {}, amplitudeChange, endTime, nullptr);
}

bool TQPhaseVocoder_AdjustTiming(NotesFound* note, float endTime) {
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(note, {}, 0, endTime, nullptr);
}

bool TQPhaseVocoder_AdjustFrequencies(NotesFound* note, float endTime) {
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(note, {.frequencies = true}, 0, endTime, nullptr);
}
