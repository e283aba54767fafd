// What harmonic group forming and the new-note hand-off call in subsystems
// that are not built yet: the noise groups and instrument characteristics of
// instrument recognition, and the note hand-over to a MIDI-driver or plug-in
// host of audio output. Each keeps the name its owner will give it and is
// defined weak in harmonics/seams.cpp, doing nothing until the owner's
// definition takes its place.
#pragma once

#include <cstdint>

// Noise groups of the slices of absolute blocks [first, end), in the rip-cut
// mode, and their attachment to the notes found there.
void createNoiseGroupsFromSlices(uint32_t first, uint32_t end);
void attachNoiseToNotesFound(uint32_t first, uint32_t end);

// Instrument characteristics of a track's notes up to endTime (0: all).
void calcCharacteristicsForNotes(int track, float endTime);

// Hands the current track's notes from index `from` on to the MIDI-driver or
// the plug-in host.
void TQUpdateMIDIDriverNotes(uint32_t from);
void TQUpdateVSTPluginNotes(uint32_t from);
