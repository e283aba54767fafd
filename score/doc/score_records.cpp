// Record lengths and sign-magnitude bytes of the score's record format; see
// score_records.h.
#include "score/doc/score_records.h"

#include <algorithm>
#include <cstdlib>

uint8_t CurrentScoreVersion = 5;
uint8_t OutputScoreVersion = 5;

namespace {

// Bytes of a misc record before its payload: the kind byte and an 8-bit
// (versions 1-2) or 16-bit (version 3 on) length.
int miscHeader(unsigned version) { return version >= kFirstUnicodeScoreVersion ? 3 : 2; }

int32_t lengthOf(const uint8_t* b, unsigned version) {
  switch (b[0] & 7) {
    case kBlockBarline:
    case kBlockKeySig: return 1;
    case kBlockClef:
    case kBlockTimeSig:
    case kBlockRest: return 2;
    case kBlockNote: return 5 + (b[0] >> 3);
    case kBlockGroup: return kGroupRecordLength;
    default:  // misc
      if (version >= kFirstUnicodeScoreVersion) return (b[1] | (b[2] << 8)) + 3;
      return b[1] + 2;
  }
}

}  // namespace

int32_t getnumbytesForVersion(const char* block, unsigned version) {
  return lengthOf(reinterpret_cast<const uint8_t*>(block), version);
}

int32_t getnumbytes(const char* block) { return getnumbytesForVersion(block, CurrentScoreVersion); }

int32_t getnumbytesBounded(const char* block, int64_t left, unsigned version) {
  if (left < 1) return 0;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(block);
  if ((b[0] & 7) == kBlockMisc && left < miscHeader(version)) return 0;
  int32_t n = lengthOf(b, version);
  return n <= left ? n : 0;
}

int decodeSignMagnitude(uint8_t b) { return (b & 0x80) ? -(b & 0x7F) : (b & 0x7F); }

uint8_t encodeSignMagnitude(int v) {
  if (v < 0) return static_cast<uint8_t>(128 + std::min(127, std::abs(v)));
  return static_cast<uint8_t>(std::min(127, v));
}
