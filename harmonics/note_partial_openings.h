// Openings of tones heard first on an upper partial. A sung tone (a vowel
// whose formant lifts its second or third partial over its fundamental)
// speaks first on that partial: the fit takes the tone's first moments for
// a note an octave or a twelfth up and the tone itself only where its
// fundamental grew clear, up to a few hundred milliseconds late. What tells
// such an opening from a real note above followed by a lower one is the
// tone's own partials, those the note above does not hold (for an octave:
// the fundamental and the odd partials): in an opening they rise as it
// starts, for the tone starts there, and already sound there near the level
// they hold once the tone is found; under a real note above they have
// nothing new at its start and stay far under the level the lower note
// brings. Such an opening is joined to the tone (TQJoinOpeningToTone), which
// then starts where the opening started, at its own pitch. The clean-up
// (TQPurifyAudio, harmonics/note_split_join.h) calls this once the onset
// pass has moved each start back to where its sound rose.
#pragma once

#include <cstdint>
#include <vector>

// The root of the summed power of the partials of a tone of fundamental f
// (Hz) that harmonic k of it does not hold, among its first six below 0.45
// × the rate, in samples x at `rate` in a Hann window of `window` samples
// centred on sample `centre`. -1 when k < 2 or f is not positive.
double TQToneOwnLevel(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window);

// The same of the partials that harmonic k holds: the opening's own.
double TQToneHeldLevel(const std::vector<float>& x, uint32_t rate, double f, int k, int64_t centre, uint32_t window);

// The tone's own partials (TQToneOwnLevel) at three places: just before the
// opening starts, inside it, and in the tone once it is found; and the
// partials the opening holds (TQToneHeldLevel) inside it.
struct TQOpeningLevels {
  double before;
  double inside;
  double found;
  double held;
};

// Whether levels so measured show the tone opened with the note above: its
// own partials inside the opening stand at least twice their level before
// it, at least a quarter of the level they hold in the tone found, and at
// least a fifth of the opening's partials beside them (a reading an octave
// or more under a real note has next to nothing of its own there).
bool TQTonePresentInOpening(const TQOpeningLevels& levels);

// The harmonic (2 or 3) of current-track note `tone` that note `opening`
// sits on at its start (within half a semitone) when `opening` may open the
// tone: the tone's fundamental lies at 150 Hz or above (a lower tone's
// openings are the low-tone pass's, harmonics/note_low_openings.h) and its
// median fundamental lies within half a semitone of it, it starts 30 to
// 300 ms after the opening and sounds on at least as long as
// that, the opening sounds on up to 30 ms before the tone's start at least
// and ends before the tone does, and no third note sounds inside the
// opening with one of its first six partials on one of the tone's own (the
// wave could not tell them apart). 0 otherwise, and for notes without one
// harmonic group of their own (TQToneGroup). The caller holds
// TQNotesGroupsNoiseMutex.
int TQPartialOpeningHarmonic(uint32_t opening, uint32_t tone);

// Joins to its tone each note of the current track that may open it
// (TQPartialOpeningHarmonic) and does open it in the track's work wave
// (TQTonePresentInOpening, measured 60 ms before the opening, 60 ms into it
// or halfway to the tone's start when that comes sooner, and 60 ms into the
// tone). Notes without a harmonic group, with several pitches and
// percussive ones are left alone, and so is every note where the wave
// cannot be read. Reads the wave outside the notes' lock and joins under
// it.
void TQJoinPartialOpenings();
