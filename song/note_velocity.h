// note_velocity.h - the MIDI velocity of a sound's power amplitude and of a
// note of the current track: what the song's MIDI exports write, and how
// the monophonic clean-up tells a quiet note from a loud one.
#pragma once

#include <cstdint>

struct NotesFound;

// The lowest velocities MIDIVolumeFromPowerAmplitude gives without and with
// its bend flag.
extern int32_t g_TQMinMIDINoteVolume;
extern int32_t g_TQMinMIDIBendVolume;

// Velocity 1..127 of a power amplitude: 127 at the peak group amplitude,
// halved every 10 dB below it, raised to the lowest note or bend velocity.
uint8_t MIDIVolumeFromPowerAmplitude(float amplitude, bool bend);
// Velocity of a note of the current track from its first pitch's amplitude
// per sample block; a note shorter than a block counts as one block. 0 for
// no note.
uint8_t TQNoteMIDIVolume(int32_t note);
uint8_t TQNoteMIDIVolume(const NotesFound* note);
