// What the clean-up's passes that measure the work wave ask of a note (see
// note_measures.h).
#include "harmonics/note_measures.h"

#include <algorithm>
#include <cmath>

#include "audio_io/playback_timebase.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

// Gives the wave-measuring passes a note's usable group and pitch, and turns times and blocks into
// work-wave samples. A pass can keep the group pointer while it releases the notes' lock, then
// find the note's current index from it.
const HarmonicGroup* TQToneGroup(const NotesFound& n) {
  if (n.nPitches != 1) return nullptr;
  const HarmonicGroup* g = n.pitch[0].harmonicGroup;
  return g && g->frequency && !(g->flags & kTQGroupPercussive) && g->endBlock > g->startBlock ? g : nullptr;
}

int64_t TQNoteWithToneGroup(const HarmonicGroup* g) {
  const TunewrightTrack& track = TQCurrentTrack();
  // g must not be null, as a null would match the first note without a tone group.
  for (uint32_t i = 0; i < track.nNotes; ++i)
    if (TQToneGroup(track.notes[i]) == g) return i;
  return -1;
}

double TQMedianFundamentalAt(const NotesFound& n, const HarmonicGroup* g, double from, double to) {
  const double d = TQCurrentTrack().sampleBlockDuration;
  if (!(d > 0)) return 0;
  // Blocks count from the note's start, rounded outwards: with 10 ms blocks, 25 to 41 ms reads
  // blocks 2 to 4.
  const auto first = static_cast<int32_t>(std::floor((from - n.harmonicStartTime) / d));
  const auto end = static_cast<int32_t>(std::ceil((to - n.harmonicStartTime) / d));
  return TQMedianFundamental(g, std::max(first, g->startBlock), std::max(end, first + 1));
}

int64_t TQWorkWaveSampleAt(double time) {
  return playbackSampleFromHarmonicGroupSampleBlock(sampleBlockFromTime(std::max(0.0, time)), 0, 1.0);
}

int64_t TQWorkWaveSampleOfBlock(int64_t block) {
  // Clamped while still signed, since -1 cast to uint32_t would become 4294967295.
  return playbackSampleFromHarmonicGroupSampleBlock(static_cast<uint32_t>(std::max<int64_t>(0, block)), 0, 1.0);
}

uint32_t TQWorkWaveRate() { return static_cast<uint32_t>(std::lround(TQPlaybackRate())); }
