// Helpers of the score document tests: filling channels from byte lists and
// building records of the record format.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"

using Bytes = std::vector<uint8_t>;

// A record's bytes as the record readers take them.
inline const char* rec(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

inline void emptyAllChannels() {
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  NumPages = 0;
  CurrentPage = 0;
}

inline void setChannel(int c, const Bytes& bytes) {
  DisposeManHandle(c);
  manuscriptPtr[c] = 0;
  MoreManMem(c, static_cast<int>(bytes.size()) + 128);
  if (!bytes.empty()) std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
  manuscriptPtr[c] = static_cast<int32_t>(bytes.size());
}

inline Bytes channelBytes(int c) {
  if (!manuscriptArea[c]) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(manuscriptArea[c]);
  return Bytes(p, p + manuscriptPtr[c]);
}

// A group record of `kind` (kGroupTuplet, kGroupSlur, ...) over `extent`
// 1/128 notes in `voice`, as the editor writes it.
inline Bytes groupRecord(int kind, int extent, int voice) {
  Bytes r{makeGroupKindByte(kind), 0, 0, 0, 0};
  const GroupRecordWriter group(r.data());
  group.setExtent(extent);
  group.setVoice(voice);
  return r;
}

// A note or chord record of value code `code` (5 a quarter) in `voice`
// with the notehead bytes, every other field clear.
inline Bytes noteRecord(int code, int voice, const Bytes& heads) {
  Bytes r(kNoteHeaderBytes + heads.size());
  const NoteRecordWriter note(r.data());
  note.setHeadCount(static_cast<int>(heads.size()));
  note.setDurationCode(code);
  note.setVoice(voice);
  for (size_t i = 0; i < heads.size(); ++i) note.setHead(static_cast<int>(i), heads[i]);
  return r;
}

// A rest record of value code `code` (0 the longest) in `voice`.
inline Bytes restRecord(int code, int voice) {
  Bytes r{kBlockRest, 0};
  const RestRecordWriter rest(r.data());
  rest.setDurationCode(code);
  rest.setVoice(voice);
  return r;
}

// A time signature record of numerator over denominator code (5 a
// quarter) with the flags.
inline Bytes timeRecord(int numerator, int denominatorCode, TimeRecordFlags flags = {}) {
  const auto r = makeTimeRecord(numerator, denominatorCode, flags);
  return {r.begin(), r.end()};
}

// A triplet of eighths (three of 16/128 over 32/128) in voice, without a
// bracket.
inline Bytes eighthsTripletRecord(int voice) {
  Bytes r = groupRecord(kGroupTuplet, 32, voice);
  const GroupRecordWriter tuplet(r.data());
  tuplet.setTupletCount(3);
  tuplet.setTupletUnit(16);
  return r;
}

// A slur (or another curve of group type `type`) over 32/128 in voice,
// peaking at its middle and bent upward.
inline Bytes upwardCurveRecord(int type, int voice) {
  Bytes r = groupRecord(type, 32, voice);
  const GroupRecordWriter curve(r.data());
  curve.setCurvePeak(64);
  curve.setCurveHeight(8);
  curve.setCurveUp(true);
  return r;
}

// A multi-bar rest of `bars` bars.
inline Bytes multiBarRestRecord(int bars) {
  Bytes r{kBlockRest, 0};
  RestRecordWriter(r.data()).setMultiBar(bars);
  return r;
}

// The note or rest record r marked to sound with the record before it.
inline Bytes atSameTime(Bytes r) {
  if (recordKind(r.data()) == kBlockNote)
    NoteRecordWriter(r.data()).setSameTime(true);
  else
    RestRecordWriter(r.data()).setSameTime(true);
  return r;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A misc record of type s with the payload, in the layout of version.
inline Bytes miscRecord(int s, const Bytes& payload, unsigned version) {
  Bytes r(miscPayloadOffset(version));
  const MiscHeaderWriter header(r.data(), version);
  header.setType(s);
  header.setPayloadLength(static_cast<int>(payload.size()));
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// A crescendo or diminuendo (misc type s) of the fields, in the layout of
// version.
inline Bytes hairpinRecord(int s, const HairpinFields& fields, unsigned version) {
  const auto payload = makeHairpinPayload(fields);
  return miscRecord(s, Bytes(payload.begin(), payload.end()), version);
}

// The characters of a text record as version stores them: one byte each
// before the 16-bit versions, two (low byte first) from them on.
inline void appendTextUnits(Bytes& payload, const std::u16string& text, unsigned version) {
  for (char16_t c : text) {
    payload.push_back(static_cast<uint8_t>(c & 0xFF));
    if (version >= kFirstUnicodeScoreVersion) payload.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// A text-bearing misc record with a relative position (x, y bytes).
inline Bytes relativeText(int s, uint8_t x, uint8_t y, const std::u16string& text, unsigned version) {
  Bytes payload{x, y};
  appendTextUnits(payload, text, version);
  return miscRecord(s, payload, version);
}

// A text-bearing misc record placed on the page: x and y 16-bit words.
inline Bytes absoluteText(int s, int x, int y, const std::u16string& text, unsigned version) {
  Bytes payload(kAbsoluteTextHeader);
  setPayloadWord(payload.data(), x);
  setPayloadWord(payload.data() + 2, y);
  appendTextUnits(payload, text, version);
  return miscRecord(s, payload, version);
}

// An ending (first-time bar and so on) over `bars` bars with its text, placed
// as a note's text at (x, y).
inline Bytes endingRecord(uint8_t x, uint8_t y, uint8_t bars, const std::u16string& text, unsigned version) {
  Bytes payload{x, y, bars};
  appendTextUnits(payload, text, version);
  return miscRecord(kMiscEnding, payload, version);
}

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "runtime/paths.h"
#include "runtime/text.h"

// Points the music-pages folder at a new folder of this test process, so
// that tests running in parallel never share files.
inline std::filesystem::path useFreshMusicPagesFolder() {
  static std::atomic<int> counter{0};
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                              ("score-doc-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix(dir.c_str(), colon, kPathMax);
  Uni_strncpy(MusicPagesPath, colon, kPathMax);
  initialiseMusicPagesFolder(false);
  return dir / "Tamberlyn Shared";
}

// Little-endian byte writer for hand-made files.
struct LeWriter {
  Bytes bytes;
  LeWriter& u8(unsigned v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  LeWriter& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  LeWriter& u16be(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
  LeWriter& u24(unsigned v) { return u16(v & 0xFFFF).u8((v >> 16) & 0xFF); }
  LeWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  LeWriter& f64(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    for (int i = 0; i < 8; ++i) u8((b >> (8 * i)) & 0xFF);
    return *this;
  }
  LeWriter& raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  LeWriter& text(const char* s, bool zero = true) {
    while (*s) u8(static_cast<uint8_t>(*s++));
    if (zero) u8(0);
    return *this;
  }
};

#include <fstream>

inline void writeFile(const std::filesystem::path& p, const Bytes& b) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A one-sprite area of a 1-bit image: 16-byte area header, 44-byte sprite
// header, rows padded to 32-bit words, pixel x in bit x % 8 of byte x / 8.
struct TestSprite {
  std::vector<uint32_t> words;  // keeps the area aligned
  int width, height, rowBytes;
  TestSprite(int w, int h, const char* name) : width(w), height(h) {
    rowBytes = (w + 31) / 32 * 4;
    const size_t bytes = 16 + 44 + size_t(rowBytes) * h;
    words.assign((bytes + 3) / 4, 0);
    uint8_t* a = area();
    auto put = [&](size_t at, uint32_t v) { std::memcpy(a + at, &v, 4); };
    put(0, static_cast<uint32_t>(bytes));
    put(4, 1);
    put(8, 16);
    put(12, static_cast<uint32_t>(bytes));
    put(16, static_cast<uint32_t>(bytes - 16));
    std::strncpy(reinterpret_cast<char*>(a + 20), name, 12);
    put(32, static_cast<uint32_t>(rowBytes / 4 - 1));
    put(36, static_cast<uint32_t>(h - 1));
    put(40, 0);
    put(44, static_cast<uint32_t>(rowBytes * 8 - w));  // bits of the last word left unused
    put(48, 44);
    put(52, 44);
    put(56, 18);
  }
  uint8_t* area() { return reinterpret_cast<uint8_t*>(words.data()); }
  uint8_t* pixels() { return area() + 60; }
  size_t size() const { return 16 + 44 + size_t(rowBytes) * height; }
  void ink(int x, int y) { pixels()[size_t(y) * rowBytes + x / 8] |= static_cast<uint8_t>(1 << (x % 8)); }
  void hline(int x0, int x1, int y, int thickness = 1) {
    for (int t = 0; t < thickness; ++t)
      for (int x = x0; x <= x1; ++x) ink(x, y + t);
  }
};
