// Harmonic group effects: the list of up to eight effects a group carries
// (vibrato, quantize, slide, volume, stereo position) and how each changes a
// group. The note operations of the song (song/pitch_functions.h,
// song/note_volume.h) add effects to the list, or change a group at once
// through the group operations below; playback and rendering apply the list
// to a copy of the group (TQApplyHarmonicGroupEffects), and the wave view
// measures a pitch with its frequency effects (TQFrequencyEffectedHarmonicGroup).
// The caller holds TQNotesGroupsNoiseMutex for a group of the song.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"

// The effect list.
int TQGetEffectIndexForType(const HarmonicGroup* group, int type);
void TQDeleteEffect(HarmonicGroup* group, int index);
bool TQRemoveEffectFromHarmonicGroup(HarmonicGroup* group, int type);
// Adds an effect, or combines it with one of the same type (a quantize
// replaces the old one); false only when eight effects of other types are
// already there.
bool TQAddEffectToHarmonicGroup(HarmonicGroup* group, int type, int mode, float amount, float parameter);
bool TQEffectAffectsFrequency(int type);
bool TQContainsFrequencyEffects(const HarmonicGroup* group);
// Whether the first quantize effect snaps every block (mode 0).
bool TQContainsQuantizeEffect(const HarmonicGroup* group);

// Applies the list (only the frequency effects with frequencyOnly) to the
// group over its blocks start, start + step, ...; timeScale stretches the
// time the pitch functions see.
void TQApplyHarmonicGroupEffects(HarmonicGroup* group, float timeScale, bool frequencyOnly, int step);
// A new copy of the group with its frequency effects applied to every
// block; null when no copy can be made. The caller deletes it.
HarmonicGroup* TQFrequencyEffectedHarmonicGroup(const HarmonicGroup* group, float timeScale);

// Group changes over the blocks start, start + step, ...
// The fundamental becomes function(t, T, f, a, b), within the editor's
// frequency range, at every block where it is not 0; t is the time since
// the group's start and T its duration, both times timeScale. False for no
// group.
bool TQApplyFunctionToHarmonicGroupPitch(HarmonicGroup* group,
                                         double (*function)(double, double, double, double, double), double a, double b,
                                         double timeScale, int step);
// With a logShift (|logShift| above 0.001) every fundamental moves by it;
// else with a frequency above 32 Hz every fundamental above 32 Hz becomes
// it; else each snaps to its nearest semitone. False when nothing is done.
bool TQQuantizeHarmonicGroup(HarmonicGroup* group, float frequency, double logShift, int step);
// Amplitude ratio of a change in decibels: 10^(dB / 20).
double TQAmplitudeRatioFromDecibels(double decibels);
// Scales every amplitude by TQAmplitudeRatioFromDecibels(decibels), at most
// to the full scale of a group.
void TQAdjustHarmonicGroupVolumeBydB(HarmonicGroup* group, double decibels, int step);
void TQAdjustHarmonicGroupStereoPositionBy(HarmonicGroup* group, int delta, int step);
