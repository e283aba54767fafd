// Stub of the state at a range start (see FileExporting/playback_texts.h).
// The channels are not read yet: every stave answers the state a stave has
// before its first record (treble clef, no octave mark, no key signature,
// base velocity 76, full note length, no instrument change), in 4/4 at 100
// beats a minute, on page 1. The issue that builds the playback texts
// deletes this file.
#include "FileExporting/playback_texts.h"

namespace {
constexpr int kDefaultClef = 1;          // treble
constexpr int kDefaultVelocity = 76;     // MIDI velocity
constexpr int kDefaultPercentage = 100;  // per cent of the written length
constexpr long kDefaultTempo = 100;      // quarter notes a minute
}  // namespace

int getInitialSettings(int*, int* numerator, int* denominatorCode, int clefs[kInitialSettingsStaves],
                       int octaveMarks[kInitialSettingsStaves], int keyCounts[kInitialSettingsStaves],
                       bool keyIsSharps[kInitialSettingsStaves], int velocities[kInitialSettingsStaves],
                       int percentages[kInitialSettingsStaves], int instrumentChanges[kInitialSettingsStaves],
                       long* tempo) {
  if (numerator) *numerator = 4;
  if (denominatorCode) *denominatorCode = 5;
  if (tempo) *tempo = kDefaultTempo;
  for (int s = 0; s < kInitialSettingsStaves; ++s) {
    if (clefs) clefs[s] = kDefaultClef;
    if (octaveMarks) octaveMarks[s] = 0;
    if (keyCounts) keyCounts[s] = 0;
    if (keyIsSharps) keyIsSharps[s] = false;
    if (velocities) velocities[s] = kDefaultVelocity;
    if (percentages) percentages[s] = kDefaultPercentage;
    if (instrumentChanges) instrumentChanges[s] = -1;
  }
  return 1;
}
