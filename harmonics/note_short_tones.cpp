// Short tones under a note (see note_short_tones.h). The pass reads no
// wave: it judges each note against the notes sounding over it, under the
// notes' lock, and deletes the short tones found.
#include "harmonics/note_short_tones.h"

#include <cmath>
#include <vector>

#include "harmonics/note_measures.h"
#include "harmonics/note_onsets.h"
#include "song/harmonic_group.h"
#include "song/note_order.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// The longest a tone under a note may last and still be that note's attack
// or a flicker inside it, how soon after the tone's start the note over it
// must have started, and how long that note must sound on after the tone.
constexpr float kLongestTone = 0.2f;  // s
constexpr float kLatestOver = 0.1f;   // s after the tone's start
constexpr float kSoundsOn = 0.1f;     // s after the tone's end
// Pitches within this of each other, or of an octave of each other, are
// one pitch class.
constexpr double kSamePitch = 0.5;  // semitones

TunewrightTrack& track() { return TQCurrentTrack(); }

// The pitch (semitones) of each current-track note with a tone group, NAN
// for the others and where no fundamental is known: each is compared with
// every note over it, so each is measured once.
std::vector<double> pitches() {
  std::vector<double> p(track().nNotes, NAN);
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const HarmonicGroup* g = TQToneGroup(track().notes[i]);
    const double f = g ? TQMedianFundamental(g, g->startBlock, g->endBlock) : 0.0;
    if (f > 0) p[i] = getFloatSemitoneFromFrequency(static_cast<float>(f), 440.0f);
  }
  return p;
}

// Whether note i, short, sounds under a higher note (not at an octave of
// it) that starts by kLatestOver after it and sounds on kSoundsOn past it.
bool underALongerNote(uint32_t i, const std::vector<double>& pitch) {
  const NotesFound& n = track().notes[i];
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    if (j == i || m.harmonicStartTime > n.harmonicStartTime + kLatestOver ||
        m.harmonicEndTime < n.harmonicEndTime + kSoundsOn)
      continue;
    const double interval = pitch[j] - pitch[i];
    if (!(interval > kSamePitch)) continue;
    const double octaves = std::fmod(interval, 12.0);
    if (octaves < kSamePitch || octaves > 12.0 - kSamePitch) continue;
    return true;
  }
  return false;
}

}  // namespace

void TQRemoveShortTonesUnderNotes() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  const std::vector<double> pitch = pitches();
  std::vector<const HarmonicGroup*> tones;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    if (std::isfinite(pitch[i]) && n.harmonicEndTime - n.harmonicStartTime <= kLongestTone &&
        underALongerNote(i, pitch))
      tones.push_back(TQToneGroup(n));
  }
  if (tones.empty()) return;
  for (const HarmonicGroup* g : tones) {
    const int64_t i = TQNoteWithToneGroup(g);
    if (i >= 0) TQRemoveNoteAndGroups(static_cast<uint32_t>(i));
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
