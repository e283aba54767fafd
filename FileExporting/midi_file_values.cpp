// Variable-length quantities, metronome clicks and velocity limits of the
// MIDI writers (see midi_file_values.h).
#include "FileExporting/midi_file_values.h"

#include <cstring>
#include <string>

#include "runtime/text.h"

namespace {
constexpr int kClocksPerWholeNote = 96;  // MIDI clocks: 24 a quarter note
constexpr int kMinVelocity = 1, kMaxVelocity = 127;
}  // namespace

// The groups come out lowest first, so the loop below reverses them: 200 gives 0x48 then 0x01 and
// is written 0x81 0x48.
int encodeVarLen(uint32_t value, uint8_t* out) {
  // Without this cap a larger value would need a fifth group and overrun the four-byte arrays.
  if (value > kMaxVarLen) value = kMaxVarLen;
  uint8_t groups[4];
  int n = 0;
  // The body runs once even for 0, which must still take one byte.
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
  // Two short beats share a click unless the numerator divides by three: 6/8 gives 288 / 8 = 36,
  // 7/8 gives 192 / 8 = 24.
  if (denominator >= 8) return (numerator % 3 == 0 ? 3 * kClocksPerWholeNote : 2 * kClocksPerWholeNote) / denominator;
  return kClocksPerWholeNote / denominator;
}

// A velocity of 0 becomes 1, since a note-on with velocity 0 means note-off in MIDI.
int inVolumeLimits(int value) { return value < kMinVelocity ? kMinVelocity : value > kMaxVelocity ? kMaxVelocity : value; }

void MidiBytes::varLen(uint32_t value) {
  uint8_t b[4];
  const int n = encodeVarLen(value, b);
  bytes.insert(bytes.end(), b, b + n);
}

size_t MidiBytes::beginTrack() {
  for (char c : {'M', 'T', 'r', 'k'}) u8(static_cast<uint8_t>(c));
  // An index, not a pointer, because the vector may reallocate as the track grows.
  const size_t at = bytes.size();
  u32(0);
  return at;
}

void MidiBytes::endTrack(size_t lengthAt) {
  // The length excludes its own four bytes, so lengthAt must be what beginTrack returned.
  const uint32_t length = static_cast<uint32_t>(bytes.size() - lengthAt - 4);
  for (int i = 0; i < 4; ++i) bytes[lengthAt + size_t(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
}

void MidiBytes::metaText(uint8_t type, const char16_t* text) {
  const char* ansi = UnicodeToAnsi(text);
  // The length counts converted bytes, not UTF-16 units.
  const size_t n = std::strlen(ansi);
  u8(0xFF);
  u8(type);
  varLen(static_cast<uint32_t>(n));
  bytes.insert(bytes.end(), ansi, ansi + n);
}

void MidiBytes::endOfTrack() {
  u8(0xFF);
  u8(0x2F);
  u8(0x00);
}

void MidiBytes::tempo(long microsecondsPerQuarter) {
  u8(0xFF);
  u8(0x51);
  u8(0x03);
  // Only the low 24 bits are written: 500000 becomes 07 A1 20.
  u8(static_cast<unsigned>(microsecondsPerQuarter >> 16) & 0xFF);
  u8(static_cast<unsigned>(microsecondsPerQuarter >> 8) & 0xFF);
  u8(static_cast<unsigned>(microsecondsPerQuarter) & 0xFF);
}

void MidiBytes::timeSignature(int numerator, int denominatorCode) {
  u8(0xFF);
  u8(0x58);
  u8(0x04);
  u8(static_cast<unsigned>(numerator));
  // The event stores the denominator as a power of two: code 5 gives 2, a quarter.
  u8(static_cast<unsigned>(7 - denominatorCode));
  u8(static_cast<unsigned>(getMIDIClicks(numerator, denominatorCode)));
  u8(0x08);
}

void MidiBytes::keySignature(bool sharps, int count) {
  u8(0xFF);
  u8(0x59);
  u8(0x02);
  // Flats are negative in two's complement: two flats give 0xFE.
  u8(static_cast<uint8_t>(static_cast<int8_t>(sharps ? count : -count)));
  u8(0x00);
}
