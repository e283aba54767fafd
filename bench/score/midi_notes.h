// The notes in each track of a Standard MIDI File: the score harness counts
// the notes of the song's notated track in the song's MIDI export with it.
// Read through the bounded reader (runtime/byte_reader.h).
#pragma once

#include <string>
#include <vector>

namespace bench {

struct MidiTrackNotes {
  std::string name;  // the track's name event, if any
  int notes = 0;     // note-ons of a velocity above 0
};

// False, with the reason, when the file cannot be read or is not a
// Standard MIDI File.
bool CountMidiNotes(const std::string& path, std::vector<MidiTrackNotes>* tracks, std::string* error);

}  // namespace bench
