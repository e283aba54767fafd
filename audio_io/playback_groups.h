// Playback copies of harmonic groups: the group a synthesis actually plays.
// createHarmonicGroupForPlayback carries pitch edits into the phases and
// harmonic amplitudes, fills pitch gaps, clamps amplitude glitches of the
// upper harmonics, smooths phases where asked, averages the two synthetic
// string instruments over time and applies the group's effects. The usage
// kind says who asks and so which of these steps run. No lock is taken:
// the song render calls it holding TQNotesGroupsNoiseMutex, the edits on the
// main thread.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"

enum TQCHGFPUsage : uint8_t {
  kTQUsagePlayback = 0,  // song render, ordered playback groups, phase-vocoder edits
  kTQUsageDisplay = 1,   // the wave view's overlay of a note's group
  kTQUsageDetach = 2,    // note detachment
  kTQUsageInstrument = 3,
  kTQUsageMeasure = 4,  // clipboard copy, detected amplitude, note colours
};

// How a playback copy is prepared: cleanUp runs the clean-up on a group
// kept unless cleaned up and averages the synthetic strings; inPlace
// prepares the source itself; reworkPitch carries the note's pitch edits
// into the group even where the usage would not.
struct PlaybackGroupOptions {
  bool cleanUp = false;
  bool inPlace = false;
  bool reworkPitch = false;
};

// Prepares `source` for playback. Without inPlace `copy` receives the
// prepared copy (deleteHarmonicGroup and free it); with inPlace the source
// is prepared and `copy` receives an unprepared copy of it. False, copy
// null, only when no copy can be made. track -1 is the current track;
// previous, next and noteStartBlock play no part.
bool createHarmonicGroupForPlayback(HarmonicGroup* source, HarmonicGroup*& copy, float durationScale,
                                    HarmonicGroup* previous, HarmonicGroup* next, int track, int noteStartBlock,
                                    TQCHGFPUsage usage, PlaybackGroupOptions options, int noteIndex);
// Clamps sudden jumps of the upper harmonics (multiple 5 and above, over
// 4000 Hz) that the lower ones do not share; percussive groups are left.
void TQSmoothAmpGlitches(HarmonicGroup* group);
