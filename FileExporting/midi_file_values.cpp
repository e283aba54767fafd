// Variable-length quantities, metronome clicks and velocity limits of the
// MIDI writers (see midi_file_values.h).
#include "FileExporting/midi_file_values.h"

namespace {
constexpr int kClocksPerWholeNote = 96;  // MIDI clocks: 24 a quarter note
constexpr int kMinVelocity = 1, kMaxVelocity = 127;
}  // namespace

int encodeVarLen(uint32_t value, uint8_t* out) {
  if (value > kMaxVarLen) value = kMaxVarLen;
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
  return n;
}

int getMIDIClicks(int numerator, int denominatorCode) {
  if (denominatorCode < 0 || denominatorCode > 7) return 24;
  const int denominator = 1 << (7 - denominatorCode);
  if (denominator >= 8) return (numerator % 3 == 0 ? 3 * kClocksPerWholeNote : 2 * kClocksPerWholeNote) / denominator;
  return kClocksPerWholeNote / denominator;
}

int inVolumeLimits(int value) { return value < kMinVelocity ? kMinVelocity : value > kMaxVelocity ? kMaxVelocity : value; }
