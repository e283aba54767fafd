// Openings of low tones read on their upper partials. A low tone needs a
// longer window than a high one before its fundamental stands apart, and a
// bass's or cello's low string may sound its second or third partial louder
// than its fundamental; so the fit may take the first moments of such a tone
// for a note an octave or a twelfth up (the partial it could resolve), and
// the tone itself only from where its pitch came clear, late.
// What tells that opening from a real note above is the wave at its start:
// the low tone's partials that are no partials of the note above (its
// fundamental and, for an octave, its odd partials) already sound there,
// for they started with the tone. A real note above the one after it has
// none of its own there. Where they sound louder than the opening's own
// partials, the opening is the low tone's start, one struck note heard first
// on the partial that speaks first: it is joined to the tone, which then
// starts where the opening started, at the tone's pitch. The clean-up
// (TQPurifyAudio, harmonics/note_split_join.h) calls this before the onset
// pass.
#pragma once

#include <cstdint>
#include <vector>

struct HarmonicGroup;

// The amplitude of the partials of a low tone of fundamental f (Hz) that
// harmonic k of it does not hold, over those it holds (each set as the root
// of its summed power), among the first six partials of f below 0.45 × the
// rate, in samples x at `rate` in one Hann window of `window` samples centred
// on sample `centre` (a window reaching outside x sees silence there). -1
// when the partials k holds are silent, k < 2 or f is not positive.
double TQLowToneShare(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window);

// Whether a note at harmonic k of f (Hz), measured in that window, opens the
// low tone f: the low tone's own partials stand at least 1.2 times those
// the note holds (TQLowToneShare).
bool TQOpensLowTone(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window);

// The harmonic (2 or 3) of current-track note `tone` that note `opening`
// sits on at its start (within half a semitone) when `opening` may open that
// tone: the tone's fundamental lies under 150 Hz, it starts up to 0.3 s
// after the opening, and the opening ends from 30 ms before the tone's start
// to 120 ms after it, before the tone ends; and no third note sounds where
// the opening is measured with one of its first six partials on one of the
// tone's first six that the opening does not hold (the wave could not tell
// the tone's partials from that note's). 0 otherwise, and for notes without
// one harmonic group of their own (TQToneGroup). The caller holds
// TQNotesGroupsNoiseMutex.
int TQOpeningHarmonic(uint32_t opening, uint32_t tone);

// Whether a current-track note other than notes `opening` and `tone` sounds
// at time `at` (s) with one of its first six partials on one of the first
// six partials of the tone (its pitch as it starts) that harmonic k of it
// does not hold: the wave there then cannot tell whether the tone's own
// partials sound. The caller holds TQNotesGroupsNoiseMutex.
bool TQAnotherHoldsTonePartials(uint32_t opening, uint32_t tone, int k, double at);

// Makes current-track notes `opening` and `tone` one note: the opening is
// removed, its partials going to the notes they sit on, and the tone starts
// where the opening started, at its own pitch (TQStartNoteEarlier). The
// caller holds TQNotesGroupsNoiseMutex.
void TQJoinOpeningToTone(uint32_t opening, uint32_t tone);

// Joins each opening to its tone (TQJoinOpeningToTone), both named by their
// tone groups (TQToneGroup), where both are still current-track notes, and
// puts the notes back in order. Takes TQNotesGroupsNoiseMutex.
struct TQOpeningPair {
  const HarmonicGroup* opening;
  const HarmonicGroup* tone;
};
void TQJoinOpeningPairs(const std::vector<TQOpeningPair>& pairs);

// Joins to a low tone (TQJoinOpeningToTone) each note of the current track
// that may open it (TQOpeningHarmonic) and does open it in the track's work
// wave (TQOpensLowTone, measured 60 ms into the note, or halfway to the
// tone's start when that comes sooner). Notes without a harmonic group, with
// several pitches and percussive ones are left alone, and so is every note
// where the wave cannot be read. Reads the wave outside the notes' lock and
// joins under it.
void TQJoinLowToneOpenings();
