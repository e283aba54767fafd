// The MIDI velocity of a power amplitude and of a note (see
// note_velocity.h).
#include "song/note_velocity.h"

#include <algorithm>
#include <cmath>

#include "FileExporting/midi_file_values.h"
#include "song/noise_groups.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

// Turns loudness into MIDI velocity: the index overload looks the note up in the current track,
// the pointer overload averages its first pitch's amplitude over its sample blocks, and the
// amplitude function maps that average to a velocity.
int32_t g_TQMinMIDINoteVolume = 32;
int32_t g_TQMinMIDIBendVolume = 0;

uint8_t MIDIVolumeFromPowerAmplitude(float amplitude, bool bend) {
  // The floor of 1.0 keeps log10 away from zero. A hundredth of the peak is -20 dB, so 127 x 0.25
  // + 0.5 gives 32; a thousandth gives 16, which the default note minimum raises to 32.
  const double decibels = 10.0 * std::log10(std::max(1.0, static_cast<double>(amplitude)) / kTQPeakHarmonicGroupAmplitude);
  int velocity = static_cast<int>(127.0 * std::pow(2.0, decibels / 10.0) + 0.5);
  velocity = std::max(velocity, bend ? g_TQMinMIDIBendVolume : g_TQMinMIDINoteVolume);
  return static_cast<uint8_t>(inVolumeLimits(velocity));
}

uint8_t TQNoteMIDIVolume(int32_t index) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (index < 0 || static_cast<uint32_t>(index) >= t.nNotes) return 0;
  return TQNoteMIDIVolume(&t.notes[index]);
}

uint8_t TQNoteMIDIVolume(const NotesFound* pointer) {
  if (!pointer) return 0;
  const NotesFound& note = *pointer;
  const uint32_t first = sampleBlockFromTime(note.origStartTime);
  const uint32_t last = sampleBlockFromTime(note.origEndTime);
  // A note within one block counts as one block long.
  const uint32_t blocks = last > first ? last - first : 1;
  const float amplitude = note.nPitches > 0 ? static_cast<float>(note.pitch[0].pitchAmplitude) : 0.0f;
  return MIDIVolumeFromPowerAmplitude(amplitude / static_cast<float>(blocks), false);
}
