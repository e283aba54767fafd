// The Standard MIDI File of a piece (see piece_midi.h).
#include "bench/pieces/piece_midi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace bench {

namespace {

// Highest byte first, as the file format wants its numbers: 6 becomes 0 0 0 6.
void Put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// Seven bits a byte, gathered lowest first and written highest first, with the top bit set on all
// but the last: 480 = 3 * 128 + 96 becomes 83 60 in hex. Five bytes are enough for 32 bits.
void PutVarLen(std::string& s, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>((v & 0x7F) | 0x80);
  while (n > 0) s.push_back(bytes[--n]);
}

struct Event {
  // Counted from the start of the file; Chunk turns it into the distance from the event before.
  uint32_t tick;
  int order;  // meta and programs first, then note-offs before note-ons
  std::string bytes;
};

std::string Chunk(std::vector<Event> events) {
  // The sort must come before the distances are taken, as an earlier tick after a later one would
  // wrap the unsigned difference. Being stable, it keeps events of equal tick and order as they
  // were added.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::string track;
  uint32_t at = 0;
  for (const Event& e : events) {
    PutVarLen(track, e.tick - at);
    at = e.tick;
    track += e.bytes;
  }
  // The end-of-track event, which the length below must count. The braces keep the zero bytes, at
  // which a plain C string would stop.
  track += std::string{'\x00', '\xFF', '\x2F', '\x00'};
  std::string chunk = "MTrk";
  Put32(chunk, static_cast<uint32_t>(track.size()));
  return chunk + track;
}

std::string Meta(int type, const std::string& data) {
  std::string s{'\xFF', static_cast<char>(type)};
  PutVarLen(s, static_cast<uint32_t>(data.size()));
  return s + data;
}

}  // namespace

bool WritePieceMidi(const std::string& path, const Piece& p) {
  // The bar a pickup ends begins a whole bar before the first downbeat.
  const double offset = p.pickup > 0 ? p.barQuarters() - p.pickup : 0.0;
  // With a pickup of 1 in 4/4 the offset is 3: the first note, at beat 0, falls on tick 1440 and
  // the first downbeat on 1920.
  const auto tick = [offset](double beat) {
    return static_cast<uint32_t>(std::lround((beat + offset) * kPieceMidiTicks));
  };
  std::vector<Event> head;
  // Microseconds a quarter note, written in three bytes: a tempo of 96 gives 625000, or 09 89 68
  // in hex.
  const uint32_t usPerQuarter = static_cast<uint32_t>(std::lround(60e6 / p.tempo));
  head.push_back({0, 0, Meta(0x51, {static_cast<char>(usPerQuarter >> 16), static_cast<char>(usPerQuarter >> 8),
                                    static_cast<char>(usPerQuarter)})});
  // The time signature stores the denominator as a power of two: 8 is written as 3.
  int power = 0;
  while ((1 << power) < p.denominator) ++power;
  head.push_back({0, 0, Meta(0x58, {static_cast<char>(p.numerator), static_cast<char>(power), 24, 8})});

  std::string file = "MThd";
  Put32(file, 6);
  const int parts = p.accompaniment.empty() ? 1 : 2;
  file += std::string{0, 1, 0, static_cast<char>(1 + parts)};
  file.push_back(static_cast<char>(kPieceMidiTicks >> 8));
  file.push_back(static_cast<char>(kPieceMidiTicks & 0xFF));
  file += Chunk(head);
  for (int part = 0; part < parts; ++part) {
    const int channel = part;
    const std::string name = part == 0 ? p.lead : p.accompaniment;
    std::vector<Event> events;
    events.push_back({0, 0, Meta(0x03, name)});
    events.push_back({0, 1,
                      std::string{static_cast<char>(0xC0 | channel),
                                  static_cast<char>(part == 0 ? p.leadProgram : p.accompanimentProgram)}});
    for (const PieceNote& n : p.notes) {
      if (n.part != part) continue;
      // At least one tick long: with both on one tick, the note-off would sort before its own
      // note-on and leave the key sounding.
      const uint32_t on = tick(n.beat), off = std::max(on + 1, tick(n.beat + n.sounding));
      events.push_back({on, 3,
                        std::string{static_cast<char>(0x90 | channel), static_cast<char>(n.key),
                                    static_cast<char>(n.velocity)}});
      events.push_back({off, 2, std::string{static_cast<char>(0x80 | channel), static_cast<char>(n.key), 0}});
    }
    file += Chunk(events);
  }
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  // The block above has closed the stream, so the whole file is on its final name at once and a
  // reader does not meet half of one.
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace bench
