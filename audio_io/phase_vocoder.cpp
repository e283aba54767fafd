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
#include "runtime/errors.h"

bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(int32_t firstBlock, int32_t endBlock, bool, float, float,
                                                  bool extract, HarmonicGroup* source, bool noteOption1,
                                                  bool noteOption2, bool noteOption3) {
  // The hi-res frequency-table path has no resynthesis of its blocks:
  // rather than write a buffer nothing filled, the edit is refused.
  if (!source || firstBlock < 0 || endBlock <= firstBlock) return false;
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
  if (source == kTQSelectedGroupsSource) {
    superimposeWaveWithSelectedHarmonicGroups(buffer.data(), first, end);
  } else if (source == kTQSongNotesSource) {
    if (!superimposeWaveWithSelectedTQNotes(buffer.data(), first, end, channels, noteOption1, noteOption2,
                                            noteOption3))
      return false;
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
  return updateWaveFile(out.data(), s0, s1, n, extract);
}
