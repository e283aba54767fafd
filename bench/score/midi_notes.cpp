// Counting the notes of a Standard MIDI File's tracks (see midi_notes.h).
#include "bench/score/midi_notes.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "runtime/byte_reader.h"

namespace bench {

namespace {

constexpr size_t kMaxFileBytes = size_t{64} << 20;

// The two halves are read in separate statements because C++ leaves the evaluation order of the
// operands of | open, and a single expression could swap them.
uint32_t U32be(ByteReader& r) {
  const uint32_t high = r.u16be();
  return high << 16 | r.u16be();
}

// A variable-length quantity of at most four bytes.
uint32_t VarLen(ByteReader& r) {
  // Each byte adds seven bits, high group first: 0x81 0x48 gives 1, then 1 << 7 | 0x48 = 200.
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t b = r.u8();
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) return v;
  }
  r.fail();
  return 0;
}

bool ReadTrack(ByteReader& r, MidiTrackNotes* track) {
  // Zero means no channel message yet. Meta and system exclusive events leave the value alone, so
  // running status carries on across them.
  uint8_t status = 0;
  while (r.ok() && r.left() > 0) {
    VarLen(r);
    uint8_t b = r.u8();
    if (b == 0xFF) {
      const uint8_t type = r.u8();
      const uint32_t length = VarLen(r);
      // Checked before the string is built, so a damaged length of up to 2^28 - 1 cannot cause a
      // huge allocation.
      if (!r.has(length)) return false;
      if (type == 0x03) {
        std::string name(length, '\0');
        r.bytes(name.data(), length);
        track->name = name;
      } else {
        r.skip(length);
      }
      if (type == 0x2F) return r.ok();
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      r.skip(VarLen(r));
      continue;
    }
    // A set top bit marks a new status byte, and the first data byte is read after it. Otherwise b
    // already is that data byte, under the previous status.
    if (b & 0x80) {
      status = b;
      b = r.u8();
    } else if (status == 0) {
      return false;  // running status with nothing to run on
    }
    // The mask drops the channel, so 0x93 counts as a note-on just like 0x90.
    const uint8_t kind = status & 0xF0;
    if (kind == 0xC0 || kind == 0xD0) continue;  // one data byte, read
    const uint8_t second = r.u8();
    if (kind == 0x90 && second > 0) ++track->notes;
  }
  return r.ok();
}

}  // namespace

bool CountMidiNotes(const std::string& path, std::vector<MidiTrackNotes>* tracks, std::string* error) {
  tracks->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > kMaxFileBytes) {
    *error = path + " is larger than 64 MB";
    return false;
  }
  ByteReader r(bytes.data(), bytes.size());
  char magic[4] = {};
  r.bytes(magic, 4);
  const uint32_t headerLength = U32be(r);
  if (!r.ok() || std::string(magic, 4) != "MThd" || headerLength < 6 || !r.has(headerLength)) {
    *error = path + " is not a Standard MIDI File";
    return false;
  }
  // The header's fields are not used: the tracks are the MTrk chunks found.
  r.skip(headerLength);
  while (r.ok() && r.left() >= 8) {
    r.bytes(magic, 4);
    const uint32_t length = U32be(r);
    if (!r.has(length)) break;
    // The track gets a reader of its own, so a damaged event cannot run into the next chunk. It
    // must be made before r skips ahead, since it starts at r's position.
    ByteReader chunk(bytes.data() + r.pos(), length);
    r.skip(length);
    if (std::string(magic, 4) != "MTrk") continue;
    MidiTrackNotes track;
    if (!ReadTrack(chunk, &track)) {
      *error = path + ": a damaged track";
      return false;
    }
    tracks->push_back(track);
  }
  if (!r.ok()) {
    *error = path + ": a chunk runs past the end of the file";
    return false;
  }
  return true;
}

}  // namespace bench
