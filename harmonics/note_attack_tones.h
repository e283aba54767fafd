// Tones a plucked low string opens with under its note. A bass's pluck
// starts with a short thump that the fit reads as a tone of its own a few
// semitones under the plucked note, from the pluck to about the time the
// string's own pitch has come clear; the fit then often takes up the
// plucked note only as that tone ends, 0.1 to 0.3 s after the pluck. What
// tells such a tone from a real short note before a higher one is the wave
// in its own span: the note above already sounds there (it was plucked
// with the tone), while a real note played before a higher one leaves that
// note's partials out of its window, which tapers to nothing at its ends;
// and the tone holds nothing but its fundamental beside the note's
// partials. Such a tone is removed and the note it opens starts where it
// started. The clean-up (TQPurifyAudio, harmonics/note_split_join.h) calls
// this before the pass that removes notes whose fundamental is silent.
#pragma once

#include <cstdint>
#include <vector>

// How a short tone of fundamental `tone` measures against a note of
// fundamental `above` (Hz) in samples x at `rate`, in one Hann window of
// `window` samples centred on sample `centre` (silence outside x): the
// loudest of the note's first six partials over the tone's fundamental,
// and the loudest of the tone's partials 2 to 6 that lie clear of the
// note's partials (beyond two bins of the window from each) over its
// fundamental. Both -1 when the tone's fundamental is silent or a
// frequency is not positive.
struct TQAttackToneMeasure {
  double noteLevel = -1;
  double ownPartials = -1;
};
TQAttackToneMeasure TQMeasureAttackTone(const std::vector<float>& x, uint32_t rate, double tone, double above,
                                        int64_t centre, uint32_t window);

// Whether that measure makes the tone the note's attack: the note sounds
// at 0.3 of the tone's fundamental or more and the tone's own partials stay
// under 0.2 of it.
bool TQIsAttackTone(const TQAttackToneMeasure& m);

// The current-track note that note `tone` may be the attack tone of, by
// times and pitches: note `tone` lasts 0.3 s at most with a fundamental
// under 170 Hz; the other, at 40 Hz or more (a bass's lowest string, E1,
// is 41 Hz), lies 3 to 11 semitones above it, starts from
// 30 ms before it until 0.3 s after (and no later than 0.1 s after its
// end) and sounds at least until it ends. The earliest starting such note;
// -1 when none (and for notes without a tone group, TQToneGroup). The
// caller holds TQNotesGroupsNoiseMutex.
int64_t TQNoteOpenedByAttackTone(uint32_t tone);

// Removes each current-track note that is the attack tone of a note above
// it (TQNoteOpenedByAttackTone, TQIsAttackTone measured over the tone's
// span, at least four periods of its fundamental) and starts that note
// where the tone started (TQJoinOpeningToTone). Reads the wave outside
// the notes' lock; notes where it cannot be read are left alone.
void TQJoinAttackTones();
