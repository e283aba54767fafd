// Copies of harmonic groups and the frequency a listener hears in one.
// Edits, effects and playback work on copies (makeHarmonicGroupCopy); the
// note edits keep up to ten copies of the edited note's groups in
// g_TQHarmonicGroupCopy until freeHarmonicGroupCopy. The heard frequency of
// a group (calcDetectedFrequency) is the amplitude-weighted mean pitch of a
// throw-away copy whose vibrato and scoops into steady pitches have been
// flattened; the song's notes take their frequency from it
// (audio_io/detected_pitch.h, setTQNoteFreqPitchAndAmp). The caller holds
// TQNotesGroupsNoiseMutex when the source belongs to the song.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"

constexpr int kTQMaxHarmonicGroupCopies = 10;

// Bits of the per-block flags the flatteners write.
constexpr uint8_t kTQFlattenedGlide = 0x01;
constexpr uint8_t kTQFlattenedLongGlide = 0x02;  // the glide lasted more than 0.2 s
constexpr uint8_t kTQFlattenedVibrato = 0x04;

// The editing copies, one per pitch of the edited note (null when empty).
extern HarmonicGroup* g_TQHarmonicGroupCopy[kTQMaxHarmonicGroupCopies];

// A pooled deep copy of `source` on the heap, under a fresh undo id; with
// `widen` (ignored for percussive groups) it has all 48 harmonics, harmonic
// h holding the source's multiple h + 1 or silence. False, and *copy null,
// when memory runs out.
bool makeHarmonicGroupCopy(const HarmonicGroup* source, HarmonicGroup** copy, bool widen);
// Frees the ten editing copies.
void freeHarmonicGroupCopy();

// The heard frequency of a group in Hz, near `guess` when one is given
// (0: none); 0 when no copy can be made.
float calcDetectedFrequency(const HarmonicGroup* group, float guess);

// Flatten, in place, the vibrato of the fundamental and the glides that
// lead into a steady pitch; `flags` holds one byte per block of the group.
void TQFlattenVibrato(HarmonicGroup* group, uint8_t* flags);
void TQFlattenGlissando(HarmonicGroup* group, uint8_t* flags);

// Kept for their callers; they change nothing.
void setAmplitudeInNHarmonicsToFull(int n);
void setAmplitudeInHarmonicsToPerc(int percentage);
