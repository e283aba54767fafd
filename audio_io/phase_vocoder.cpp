// Phase-vocoder edits of the work wave (see phase_vocoder.h).
#include "audio_io/phase_vocoder.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio_io/harmonic_synthesis.h"
#include "audio_io/playback_groups.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/song_render.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/windows.h"
#include "song/sample_blocks.h"
#include "spectrum/frequency_grid.h"

namespace {

constexpr short kMsgLongEdit = 3366;  // asked before a long edit
constexpr int32_t kMostBlocksUnasked = 511;
constexpr double kLongestNoteEditUnasked = 5.0;  // seconds

// The user goes on with a long edit only by choosing the first answer.
bool userGoesOn() { return Msgs_ReportErrorR(kMsgLongEdit) == 1; }

// The wait cursor and the status text go, whatever the edit's end.
void endEdit() {
  Hourglass_Off();
  ShowStatusBarMessage(0);
}

// An edit from the track's hi-res frequency table: the range is kept to the
// track's analysed blocks (and, for a frequency edit, to those whose
// frequencies were copied before it) and a long one is asked about. The
// table has no resynthesis of its blocks: rather than write a buffer
// nothing filled, or rewrite blocks whose audio would not follow, the edit
// is then refused with nothing changed.
bool adjustFromHiresTable(int32_t first, int32_t end, bool frequencies, bool extract) {
  if (!extract) {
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
  }
  return false;
}

}  // namespace

bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(int32_t firstBlock, int32_t endBlock, bool frequencies,
                                                  float, float, bool extract, HarmonicGroup* source,
                                                  bool noteOption1, bool noteOption2, bool noteOption3) {
  if (!source) return adjustFromHiresTable(firstBlock, endBlock, frequencies, extract);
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
  const uint32_t rendered =
      std::max(s1 - s0, static_cast<uint32_t>(std::max(0, playbackSampleFromHarmonicGroupSampleBlock(end, first, 1.0))));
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
    if (!superimposeWaveWithSelectedTQNotes(buffer.data(), first, end, channels, noteOption1, noteOption2,
                                            noteOption3)) {
      endEdit();
      return false;
    }
  } else {
    HarmonicGroup* copy = nullptr;
    if (createHarmonicGroupForPlayback(source, copy, 1.0f, nullptr, nullptr, static_cast<int>(g_TQCurrentTrack), 0,
                                       kTQUsagePlayback, false, false, false, -1) &&
        copy) {
      superimposeWaveWithHarmonicGroup(buffer.data(), copy, g_TQCurrentTrack, first, end, false, false, false, 3,
                                       nullptr, nullptr, nullptr, 0, 0, 1.0f, 0, 1, 1, nullptr);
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

bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(NotesFound* note, bool frequencies, float amplitudeChange,
                                                  float endTime, bool extract, HarmonicGroup* source,
                                                  bool noteOption1, bool noteOption2, bool noteOption3) {
  if (!note) return false;
  if (endTime < 0) endTime = note->endTime;
  if (endTime - note->startTime > kLongestNoteEditUnasked && !userGoesOn()) return false;
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(
      static_cast<int32_t>(sampleBlockFromTime(note->startTime)), static_cast<int32_t>(sampleBlockFromTime(endTime)),
      frequencies, amplitudeChange, endTime, extract, source, noteOption1, noteOption2, noteOption3);
}

bool TQPhaseVocoder_AdjustAmplitude(NotesFound* note, float amplitudeChange, float endTime) {
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(note, false, amplitudeChange, endTime, false, nullptr, false,
                                                      false, false);
}

bool TQPhaseVocoder_AdjustTiming(NotesFound* note, float endTime) {
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(note, false, 0, endTime, false, nullptr, false, false, false);
}

bool TQPhaseVocoder_AdjustFrequencies(NotesFound* note, float endTime) {
  return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(note, true, 0, endTime, false, nullptr, false, false, false);
}
