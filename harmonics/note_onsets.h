// Note onsets from the wave itself. The fit takes a note only once its
// partials stand clear of everything else, which on a slow attack (a flute,
// a bowed string, a voice) is where the sound levels off, tens of
// milliseconds after it began. At the end of a load the clean-up
// (TQPurifyAudio) reads the track's work wave just before each note and
// moves the note's start back to where the level at its own partials rose
// out of what came before; the group gains blocks there that fade in to its
// first block. Where no other note sounds before it, the search reaches
// further back and passes the short, shallow dips of a tone beating against
// the note's partials as it starts (a bass's attack tone a third below,
// louder than the note until it fades, which is when the fit takes the
// note); a deeper or longer dip still parts two sounds. A note that
// starts where a note of its pitch ends, or while one sounds, is a new
// stroke only when the level at its partials rises there afresh, and by
// more than the level's own swells around it (a vibrato's; a steady tone's
// level falling after the start, as its attack settles or its short note
// ends, is no swell); else the two are one sound that a waver in the level parted
// or the fit found twice, and become one note. The fit may also carry one
// note on through a fresh stroke of its pitch (a repeated piano key, a
// re-bowed or re-sung note): where the level at its partials rises afresh
// from a dip by more than its swells, counting as a swell only what both
// falls and grows back (a struck sound's decay only falls), and, where its
// pitch swings with a vibrato, by more than its swells a whole period
// either side too (a bowed string's level dips once a period), the note is
// split first, and the note split off keeps its start.
// The level leaves out the partials that a note a semitone or a tone away,
// starting just before, reaches: that note's attack is not this one's rise.
// A tone of a chord may be taken up to a second late, once the other tones
// fade or let it through: when its level holds, at the partials clear of
// those of the notes sounding with it, back to a rise where other notes
// start (the chord's attack), its start moves there; a tone entering over
// a held chord, or a chord's tone struck again, rises at its own start and
// keeps it; so does a note a semitone from one sounding with it, which the
// level cannot part from that note. Where the 40 ms window leaves no
// partial clear of the other tones' (a low tone under a third), a window
// twice as long parts them.
#pragma once

#include <cstdint>
#include <vector>

#include "harmonics/note_pitch_measure.h"

// The level at the partials of a fundamental f (Hz) in samples x at `rate`,
// measured in a Hann window of `window` samples centred on each of the
// positions `centres` (sample indices into x; a window reaching outside x
// sees silence there): the root of the summed power of the first six
// harmonics below 0.45 × the rate. One level per centre. Partials lying
// within the window's main lobe (two bins) of a partial of one of the
// fundamentals `neighbours` (Hz) are left out, for the window cannot part
// them from it (a semitone's neighbour would lend its level to the
// fundamental and second harmonic); all count when none lies clear.
std::vector<double> TQPartialLevels(const std::vector<float>& x, uint32_t rate, double f, uint32_t window,
                                    const std::vector<int64_t>& centres, const std::vector<double>& neighbours = {});

// The amplitudes of those same partials of f, one by one, in the one Hann
// window of `window` samples centred on sample `centre`; none when nothing
// can be measured.
// Samples [first, end) of the current track's work wave (the one its wave
// owner's analysis wrote), first taken as 0 when before it: as many as could
// be read, none when the wave cannot be read. The clean-up's passes that
// measure the wave read it a stretch at a time through this.
std::vector<float> TQReadWorkWave(int64_t first, int64_t end);

std::vector<double> TQPartialAmplitudes(const std::vector<float>& x, uint32_t rate, double f, int64_t centre,
                                        uint32_t window);

struct HarmonicGroup;
// The median of group g's known fundamentals over its blocks [first, end)
// (group block numbers, kept within the group); 0 when none is known there.
double TQMedianFundamental(const HarmonicGroup* g, int32_t first, int32_t end);

// Where a rise begins in `levels` (one per block, from the earliest): from
// block `from` going back, the first block of the run that stays at or above
// a quarter of the peak over blocks [from, peakEnd) and of the levels passed;
// a slow rise is carried back from there as far as it took from a quarter
// to a half of the peak, less the `smear` blocks any rise takes in the
// level's window. The search stops at a dip the level rises out of going
// further back (a sound of this pitch before), which counts when it lies
// below half the peak. From block `beatsFrom` on (where no other note
// sounds), a dip that stays within 10 dB of the peak and lies below half of
// it for fewer than `beatSpan` blocks is a beat within the one sound (a tone
// beating against the note's partials as it starts), and the search goes on
// before it. -1 when the level never falls that low before `from` (the start
// is left where it is).
int32_t TQRiseStart(const std::vector<double>& levels, int32_t from, int32_t peakEnd, int32_t smear,
                    int32_t beatsFrom = INT32_MAX, int32_t beatSpan = 0);

// The latest start of a sound whose level at its partials, read in a Hann
// window of `window` s centred on each block of `block` s, is `levels` (one
// per block, from the earliest), given that its rise passes block `rise`:
// from there back the level falls block by block, by at least 100 dB/s
// (the partials rising together as the note begins), until it lies 30 dB
// below the peak over blocks [from, peakEnd) or stops falling so (what
// sounded before). However the attack grows, its level there is at most
// what a sudden start would give, so the sound began no later than where a
// sudden start would leave that level; a soft attack (a flute's, a bowed
// string's), whose first tenths of the peak the window hides under the
// rise, began earlier still, and a struck one there. -1 when the level at
// `rise` is not above that depth.
int32_t TQAttackFoot(const std::vector<double>& levels, int32_t rise, int32_t from, int32_t peakEnd, double block,
                     double window);

// Where a tone of a chord the fit took late at block `from` began, in
// `levels` (one per block, the level at the tone's partials clear of the
// other tones'): going back from `from`, the level holds at least half of
// its level there up to a rise out of a quarter of it or less within `near`
// blocks; the block of `attacks` (the starts of the other notes) nearest to
// where that rise passes half its height, when within `near` blocks of it.
// -1 when the level does not hold back to such a rise, or no attack lies
// near it (the tone entered by itself).
int32_t TQChordAttackStart(const std::vector<double>& levels, int32_t from, const std::vector<int32_t>& attacks,
                           int32_t near);

// TQChordAttackStart on the level in `wave` (samples at `rate`) at the
// partials of f (Hz) clear of those of `neighbours` (the other tones) and
// `starters` (Hz), read at `centres` with a `window`-sample window. A tone
// whose level rises as if struck where the fit took it is given the notes
// starting there as `starters` (a melody's note whose partial lies on one of
// the tone's): it began at the chord's attack only when the level at its
// partials clear of theirs rises less than a fresh stroke at `from` (within
// `span` blocks); -1 otherwise.
int32_t TQLateChordToneStart(const std::vector<float>& wave, uint32_t rate, double f, uint32_t window,
                             const std::vector<int64_t>& centres, int32_t from, const std::vector<int32_t>& attacks,
                             int32_t near, int32_t span, const std::vector<double>& neighbours,
                             const std::vector<double>& starters);

// How far a level rises at block `at`: the highest of the `span` blocks
// from `at` over the lowest of the blocks from `at` - `span` to `at`; 0
// without levels there, infinite out of silence.
double TQLevelRise(const std::vector<double>& levels, int32_t at, int32_t span);

// How far a level rises as a note starts at block `from`: as TQLevelRise
// there, or out of the lowest level within half a span after `from` when
// that rises further. The fit may take a note a little before its stroke,
// in the release of the note of its pitch before it, where the level still
// falls into the gap between the two.
double TQStartRise(const std::vector<double>& levels, int32_t from, int32_t span);

// How far a level swelled and faded over blocks [from, to): the highest
// ratio of a level to a lower one after it within the blocks, counting only
// falls that keep at least a quarter of the level (a deeper fall is the
// sound stopping); 1 when it never falls so.
double TQLevelSwell(const std::vector<double>& levels, int32_t from, int32_t to);

// How far a level grew back over blocks [from, to): the highest ratio of a
// level to a lower one before it within the blocks, counting only rises
// from at least a quarter of the level (a rise from deeper is a sound
// beginning); 1 when it never rises so. A vibrato's swell both falls and
// grows back; a struck sound's decay only falls.
double TQLevelRegrowth(const std::vector<double>& levels, int32_t from, int32_t to);

// How far the level of a note starting at block `from` of `levels` swells
// around that start, leaving out the `span` blocks either side: its swells
// before (TQLevelSwell over the blocks before), and after, up to block
// `end`, its swells too, unless the level is a steady tone's, swelling by
// less than 1.3 before and growing back by less than 1.1 after
// (TQLevelRegrowth), whose falls after the start are its attack settling
// and its note ending: then only what both falls and grows back there. A
// rise at the start that stands out of these is a fresh stroke.
double TQSwellAroundStart(const std::vector<double>& levels, int32_t from, int32_t span, int32_t end);

// The blocks in `levels` (one per block) where a sound of the pitch is
// struck afresh while it still sounds: the level, from a dip that is the
// lowest within `span` blocks either side, rises within `span` blocks to
// at least `rise` × the dip and to `standOut` × the level's own swells
// over the `reach` blocks either side of the rise (swells that both fall
// and grow back, as a vibrato's do). The block given is where the level
// passes a quarter of the way from the dip to the height it rises to
// (about where a sudden stroke begins in the level's window), each at least
// `span` blocks from either end and from the one before.
std::vector<int32_t> TQRestrikes(const std::vector<double>& levels, int32_t span, int32_t reach, double rise,
                                 double standOut);

// A fresh stroke found by TQStrokes: its block, and whether the level at
// those of the pitch's partials that lie clear of its neighbours' shows it
// too (no neighbour's partial lends it the rise).
struct TQStroke {
  int32_t block;
  bool clear;
};

// The strokes (see TQRestrikes) in the level at the partials of f (Hz) in
// samples x at the `centres` (see TQPartialLevels, over all the partials),
// each marked clear when the level that leaves out the partials near those
// of the fundamentals `neighbours` (Hz) shows a stroke within `span` blocks
// of it. None is clear when that level leaves out no partial, or half of
// them or more. `path` gives the fundamental (Hz) the note held at each
// centre (0 where it held none); where it swings to and fro by a quarter of
// a semitone or more over the stretch searched for swells, a vibrato (a
// step to another pitch is none), the swells are sought over `reach`
// blocks beyond the `span` either side too, and only a rise that stands
// out of those is a stroke: such a tone's level may dip once a period, a
// whole period apart, which `reach` alone may miss.
std::vector<TQStroke> TQStrokes(const std::vector<float>& x, uint32_t rate, double f, uint32_t window,
                                const std::vector<int64_t>& centres, const std::vector<double>& neighbours,
                                int32_t span, int32_t reach, double rise, double standOut,
                                const std::vector<double>& path = {});

// Splits each note of the current track where the level at its partials
// in the work wave shows its pitch struck afresh (see TQRestrikes), unless
// the rise may be another note's (one with a partial a step or two from
// one of its own starts there; or one that holds its pitch among its
// partials sounds there; or one a step or two away sounds there, unless
// the level at the partials clear of those of such notes rises too, see
// TQStrokes); then moves the start of each note back to where
// the level at its partials rose in the work wave (for a chord's tone taken
// late, to the chord's attack, see TQChordAttackStart), and makes one note of a
// note and the note of its pitch it continues or lies within without a fresh
// rise (see above); notes without a harmonic group, with several pitches,
// and percussive ones are left alone. The notes split or joined are
// measured with `measure`. Takes the notes' lock and, to read the wave, the
// wave file's.
void TQBackdateNoteOnsets(TQNotePitchMeasure& measure);

// Moves the start of current-track note `index` back by `blocks` sample
// blocks, its group given that many blocks first that rise evenly to the
// level of its first block, at its first block's frequencies. False,
// changing nothing, for a note without one harmonic group of its own (see
// TQToneGroup), a percussive one, no blocks or a group that cannot grow.
// The caller holds TQNotesGroupsNoiseMutex.
bool TQStartNoteEarlier(uint32_t index, int32_t blocks);
