// The timbre description of an instrument, as a group of the instrument
// training store carries it (song/harmonic_group.h owns the group; the
// harmonic-group file records store the description field by field).
#pragma once

#include <cstdint>

constexpr int kTQDescriptionNameLength = 64;  // UTF-16 code units
constexpr int kTQDescriptionPairs29 = 29;     // entries of the first pair table
constexpr int kTQDescriptionPairs30 = 30;     // entries of the second pair table

struct TQInstrumentDescription {
  int32_t instrumentId;
  uint16_t name[kTQDescriptionNameLength];
  uint8_t kind[2];  // the two instrument-kind bytes
  uint32_t style;   // style bit set
  uint8_t note;     // MIDI semitone
  float harmonicTable[48];
  float harmonicTable2[48];
  float pairs29[kTQDescriptionPairs29][2];
  float pairs30[kTQDescriptionPairs30][2];
  uint32_t words30[30];
};
