// What a note pitch's sound measures (see detected_pitch.h).
#include "audio_io/detected_pitch.h"

#include <algorithm>
#include <cstdlib>

#include "audio_io/playback_groups.h"
#include "harmonics/group_copies.h"
#include "song/harmonic_group.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"

namespace {

constexpr double kStartWindowSeconds = 0.5;  // the part of a note whose peak is its amplitude

uint32_t toAmplitude(double v) {
  if (!(v > 0)) return 0;
  return static_cast<uint32_t>(std::min(v, 4294967295.0));
}

}  // namespace

float calcDetectedFrequency(const NotesFound* note, int pitch, float guess) {
  if (!note || pitch < 0 || pitch >= note->nPitches) return 0;
  const HarmonicGroup* g = note->pitch[pitch].harmonicGroup;
  if (!g) return note->pitch[pitch].frequency;
  return calcDetectedFrequency(g, guess);
}

float calcDetectedAmplitude(const NotesFound* note, int pitch) {
  if (!note || pitch < 0 || pitch >= note->nPitches) return 0;
  HarmonicGroup* g = note->pitch[pitch].harmonicGroup;
  if (!g) return 255.0f;
  // The peak over the note's start is measured on a playback copy when the
  // playback preparation is there, else on the group itself.
  HarmonicGroup* copy = nullptr;
  createHarmonicGroupForPlayback(
      g, copy, TQNoteDurationScale(note), nullptr, nullptr, static_cast<int>(g_TQCurrentTrack),
      static_cast<int>(sampleBlockFromTime(note->harmonicStartTime)), kTQUsageMeasure, {}, -1);
  const HarmonicGroup* measured = copy ? copy : g;
  const double d = sampleBlockDuration();
  int32_t n = d > 0 ? static_cast<int32_t>(kStartWindowSeconds / d + 0.5) : 1;
  const int32_t blocks = measured->endBlock - measured->startBlock;
  if (blocks * 2 / 3 < n) n = std::max(1, blocks * 2 / 3);
  double best = 0;
  for (int32_t b = measured->startBlock; b < measured->startBlock + n && b < measured->endBlock; ++b)
    best = std::max(best, harmonicBlockTotalAmp(measured, b, 0));
  if (copy) {
    deleteHarmonicGroup(copy, false, false);
    std::free(copy);
  }
  return static_cast<float>(best);
}

void setTQNoteFreqPitchAndAmp(NotesFound* note, int pitch) {
  if (!note || pitch < 0 || pitch >= note->nPitches) return;
  TQPitchInChord& p = note->pitch[pitch];
  const float f = calcDetectedFrequency(note, pitch, 0);
  // A frequency detection that is not available answers 0: the stored
  // frequency then stays.
  if (f > 0) p.frequency = f;
  p.midiPitch = getSemitoneFromFrequency(p.frequency, 440.0f);
  p.pitchAmplitude = toAmplitude(calcDetectedAmplitude(note, pitch));
}
