// Packing and unpacking the chord data of a guitar chord record (see
// guitar_chord_fields.h).
#include "score/editor/core/guitar_chord_fields.h"

#include <cstdint>

#include "score/doc/score_records.h"
#include "score/editor/core/page_objects.h"

namespace {

constexpr uint8_t kGuitarChordHeader = (kMiscGuitarChord << 3) | kBlockMisc;  // 0x77
constexpr uint8_t kGuitarChordLength = 7;
constexpr uint8_t kShowDiagram = 0x01;
constexpr uint8_t kShowText = 0x02;

uint8_t byteAt(const char* r, int i) { return static_cast<uint8_t>(r[i]); }
void setByte(char* r, int i, unsigned v) { r[i] = static_cast<char>(static_cast<uint8_t>(v)); }

}  // namespace

int isGuitarChordBlock(const char* record) {
  if (!record || byteAt(record, 0) != kGuitarChordHeader || byteAt(record, 1) != kGuitarChordLength) return 0;
  return CurrentScoreVersion >= kFirstUnicodeScoreVersion ? 5 : 4;
}

int GuitarChordBlockKey(const char* record) {
  const int d = isGuitarChordBlock(record);
  return d ? byteAt(record, d + 3) & 0x1F : 0;
}

int GuitarChordBlockType(const char* record) {
  const int d = isGuitarChordBlock(record);
  return d ? (byteAt(record, d + 4) & 7) * 8 + (byteAt(record, d + 3) >> 5) : 0;
}

int GuitarChordBlockBass(const char* record) {
  const int d = isGuitarChordBlock(record);
  return d ? byteAt(record, d + 4) >> 3 : 0;
}

bool GuitarChordBlockDisplayText(const char* record) {
  const int d = isGuitarChordBlock(record);
  return d && (byteAt(record, d) & kShowText);
}

bool GuitarChordBlockDisplaySymbol(const char* record) {
  const int d = isGuitarChordBlock(record);
  return d && (byteAt(record, d) & kShowDiagram);
}

bool GuitarChordBlockSymbol(const char* record, guitarframe* frame) {
  const int d = isGuitarChordBlock(record);
  if (!d) return false;
  const unsigned b0 = byteAt(record, d), b1 = byteAt(record, d + 1), b2 = byteAt(record, d + 2);
  frame->baseFret = static_cast<uint8_t>((b0 >> 2) & 15);
  const unsigned strings[kGuitarStrings] = {
      (b0 >> 6) | ((b1 & 1) << 2), (b1 >> 1) & 7, (b1 >> 4) & 7, (b1 >> 7) | ((b2 & 3) << 1), (b2 >> 2) & 7, b2 >> 5,
  };
  for (int s = 0; s < kGuitarStrings; ++s) frame->frets[s] = static_cast<uint8_t>(strings[s]);
  return true;
}

bool SetGuitarChordBlockSymbol(char* record, bool showDiagram, const guitarframe* frame) {
  const int d = isGuitarChordBlock(record);
  if (!d) return false;
  const uint8_t* s = frame->frets;
  const unsigned flags = (byteAt(record, d) & kShowText) | (showDiagram ? kShowDiagram : 0);
  setByte(record, d, flags + 4u * frame->baseFret + 64u * s[0]);
  setByte(record, d + 1, s[0] / 4u + 2u * s[1] + 16u * s[2] + 128u * (s[3] & 1u));
  setByte(record, d + 2, s[3] / 2u + 4u * s[4] + 32u * s[5]);
  return true;
}

void SetGuitarChordBlockText(char* record, bool showText, int key, int type, int bass) {
  const int d = isGuitarChordBlock(record);
  if (!d) return;
  setByte(record, d, (byteAt(record, d) & ~kShowText) | (showText ? kShowText : 0));
  setByte(record, d + 3, static_cast<unsigned>(key + 32 * type));
  setByte(record, d + 4, static_cast<unsigned>(8 * bass + ((type >> 3) & 7)));
}
