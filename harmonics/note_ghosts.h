// Harmonic ghosts: notes that are only a partial of a lower note already
// sounding. The fit at times splits an upper partial of a held note off as
// a note of its own (the octave, twelfth or double octave of a cello's low
// string, a voice's formant partial, a clarinet's fifth harmonic), and such
// a partial may be louder than the note's own fundamental, so loudness alone
// does not tell it apart from a real note. What does is the wave at its
// start: a real note brings an attack of its own, so the level at its
// partials rises there beyond what the lower note's other partials do; a
// ghost's partials only follow the lower note. The clean-up (TQPurifyAudio,
// harmonics/note_split_join.h) calls this once the onset pass has moved each
// start back to where its sound rose, so that the level before a real note
// is taken before its rise, not on it (a flute's soft attack, which the fit
// takes late, would else seem to rise no more than the note beneath it).
// It catches the ghosts that TQRemoveGhostNotes, measuring the groups,
// misses when the lower note's group no longer holds the partial.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The rise of the partials of a note at harmonic k of a fundamental f (Hz),
// all of them partials of f too, over the rise of the partials of f that k
// does not divide, from a Hann window of `window` samples centred on sample
// `before` of x to one centred on `after`; each note's first six partials
// below 0.45 × the rate count. A note that is only a partial of f gives
// about 1 or less, one with an attack of its own more. -1 when either set of
// partials is silent in either window or k < 2.
double TQSharedPartialRise(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t before, int64_t after,
                           uint32_t window);

// The harmonic k (2 to 10, within half a semitone) of a lower note that a
// note of pitch f (Hz) sits on, and the lower note's pitch it was found on;
// {0, 0} when f is on none. The lower note's pitch is read just before the
// note starts (`before`) and along the note's own first span (`along`, 0
// when it no longer sounds there). A voice's vibrato carries its partials
// with it, so that a partial read at its start may miss the harmonic of the
// pitch read before; the pitch along is tried too, when it lies within half
// a semitone of the one before (a lower reading that moves further took up
// a new note struck there, and the note may be one of that note's own).
std::pair<int, double> TQHarmonicOf(double f, double before, double along);

// The growth of those same partials of harmonic k of f alone from the
// window at `before` to the one at `after` (their amplitude ratio, all
// together): a lower note fading or ending under a partial that holds has
// its other partials fall, so that the partial seems to rise against them
// though it grew not at all. -1 when they are silent in either window or
// k < 2.
double TQSharedPartialGrowth(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t before, int64_t after,
                             uint32_t window);

// Whether a note at harmonic k of f, measured as TQSharedPartialRise does,
// is only that partial of f: its partials rise not well beyond f's others,
// or hardly grow at all. False when nothing can be compared.
bool TQIsPartialOnly(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t before, int64_t after,
                     uint32_t window);

// Whether a note starting at `start` (s) may be a partial of a lower note
// sounding from `lowerStart` to `lowerEnd`: the lower note began at least
// 30 ms before (chord tones struck together, a real octave among them,
// start within that) and sounds at the start or ended at most 30 ms before
// it (the fit at times moves a held note's string onto its octave or double
// octave, so that the note ends where its partial starts).
bool TQMayBePartialOf(double start, double lowerStart, double lowerEnd);

// Whether a note sounding from `start` to `end` (s) may be a partial of a
// lower note sounding from `lowerStart` to `lowerEnd` though struck with it:
// their starts lie within 50 ms of each other and the lower note sounds on
// at least 100 ms past the note's end. The fit at times splits the loud
// upper partial of an attack off as a note of its own (a trumpet's octave
// at its brassy attack); no level before it tells it from a real octave
// struck in a chord, the one past its end does.
bool TQMayBePartialStruckWith(double start, double end, double lowerStart, double lowerEnd);

// Whether a note at harmonic k of f (Hz) that ends between samples `inside`
// and `past` of x is only that partial of f: from a Hann window of `window`
// samples centred on `inside` to one centred on `past`, its partials fall
// not well beyond f's others (TQSharedPartialRise taken backwards), as a
// partial that the fit let go while it sounded on does. A real note's
// partials fall with its release. False when nothing can be compared.
bool TQEndsAsPartialOnly(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t inside, int64_t past,
                         uint32_t window);

// Deletes each note of the current track that starts where it may be a
// partial of a lower note (TQMayBePartialOf), sits on one of that note's
// harmonics 2 to 10 (TQHarmonicOf), and is only that partial of it at its
// start in the track's work wave (TQIsPartialOnly); and each note struck
// with a lower note that may hold it (TQMayBePartialStruckWith), on one of
// its harmonics along the note, that ends as only that partial
// (TQEndsAsPartialOnly, 50 ms before its end and 100 ms past it). Notes
// without a harmonic group, with several pitches and percussive ones are
// left alone, and so is every note where the wave cannot be read. Reads the
// wave outside the notes' lock and deletes under it.
void TQRemoveHarmonicGhosts();
