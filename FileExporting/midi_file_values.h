// Small values of the Standard MIDI File format that every MIDI writer of
// the program shares: the variable-length quantity of event times, the
// MIDI clocks per metronome click of a time-signature event, and the
// velocity range of a sounding note. The score's MIDI writer
// (midi_writer.cpp) uses them, and so will the song's MIDI writer of the
// audio side; they live in the midi_programs library so that the song can
// reach them too.
#pragma once

#include <cstdint>

// The largest value a variable-length quantity holds (four bytes of seven
// bits).
inline constexpr uint32_t kMaxVarLen = 0x0FFFFFFF;

// Encodes value as a variable-length quantity into a buffer of at least
// four bytes: seven bits a byte, the most significant group first, the top
// bit set on every byte but the last. Returns the bytes written; values
// above kMaxVarLen are written as kMaxVarLen.
int encodeVarLen(uint32_t value, uint8_t* out);

// MIDI clocks per metronome click for a time signature of numerator over
// 2^(7 - denominatorCode): a dotted beat in compound time (eighths or
// shorter with a numerator divisible by three), else one beat.
int getMIDIClicks(int numerator, int denominatorCode);

// A velocity clamped to the range of a sounding note, 1 to 127.
int inVolumeLimits(int value);
