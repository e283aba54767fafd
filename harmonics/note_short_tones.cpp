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

double pitchOf(const HarmonicGroup* g) {
  const double f = TQMedianFundamental(g, g->startBlock, g->endBlock);
  return f > 0 ? 12.0 * std::log2(f / 440.0) : NAN;
}

// Whether note i, short, sounds under a higher note (not at an octave of
// it) that starts by kLatestOver after it and sounds on kSoundsOn past it.
bool underALongerNote(uint32_t i, double pitch) {
  const NotesFound& n = track().notes[i];
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    const HarmonicGroup* h = j == i ? nullptr : TQToneGroup(m);
    if (!h || m.harmonicStartTime > n.harmonicStartTime + kLatestOver ||
        m.harmonicEndTime < n.harmonicEndTime + kSoundsOn)
      continue;
    const double interval = pitchOf(h) - pitch;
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
  std::vector<const HarmonicGroup*> tones;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = TQToneGroup(n);
    if (!g || n.harmonicEndTime - n.harmonicStartTime > kLongestTone) continue;
    const double pitch = pitchOf(g);
    if (std::isfinite(pitch) && underALongerNote(i, pitch)) tones.push_back(g);
  }
  if (tones.empty()) return;
  for (const HarmonicGroup* g : tones) {
    const int64_t i = TQNoteWithToneGroup(g);
    if (i >= 0) TQRemoveNoteAndGroups(static_cast<uint32_t>(i));
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
}
