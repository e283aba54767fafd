// Small readers of the stave channels shared by the playback texts and the
// empty stave systems: bounded access to one record, the structural
// markers, the fields of clef, key and time records, and bar lengths in
// MIDI ticks. Every walk over a channel goes through recordLengthAt, so a
// damaged record ends the walk instead of reading past the channel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "score/doc/page_state.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace channel_walk {

// Barline types (bits 3-7 of a barline byte).
inline constexpr int kBarlineStartRepeat = 2;
inline constexpr int kBarlineSystemStart = 9;

inline uint8_t byteAt(const char* record, int i) { return static_cast<uint8_t>(record[i]); }
inline int kindOf(const char* record) { return QLDocInterface::ReadBlockType(record); }

// The channel of a stave and its used length; null for a stave the score
// does not have.
inline const char* channelOf(int stave, int32_t* length) {
  *length = 0;
  if (stave < 0 || stave >= kUsedChannels || !manuscriptArea[stave]) return nullptr;
  *length = std::max<int32_t>(0, manuscriptPtr[stave]);
  return manuscriptArea[stave];
}

// Length of the record at offset of a channel of that length; 0 when the
// offset is outside it or the record runs past its end.
inline int32_t recordLengthAt(const char* area, int32_t length, int32_t offset) {
  if (!area || offset < 0 || offset >= length) return 0;
  return getnumbytesBounded(area + offset, length - offset, CurrentScoreVersion);
}

// The byte of a kind-0 record at offset, or 0 when the record there is of
// another kind or missing (0 is a plain barline, never a marker).
inline uint8_t markerAt(const char* area, int32_t length, int32_t offset) {
  if (!area || offset < 0 || offset >= length || kindOf(area + offset) != kBlockBarline) return 0;
  return byteAt(area + offset, 0);
}

inline bool isBarline(const char* record) { return isBarlineRecord(record); }
inline int barlineType(const char* record) { return barlineRecordType(record); }

// The staves of the score: 1 up to this count - 1.
inline int staveCount() { return std::clamp<int>(openScan.numStaves, 0, kUsedChannels); }

// A key-signature record that counts (top bit clear): its sharps flag and
// count.
inline bool keyCounts(const char* record) { return !keyRecordHidden(record); }
inline bool keyIsSharps(const char* record) { return keyRecordSharps(record); }
inline int keyCount(const char* record) { return keyRecordCount(record); }
// A time-signature record that counts (top bit of its second byte clear).
inline bool timeCounts(const char* record) { return !timeRecordHidden(record); }
inline int timeNumerator(const char* record) { return timeRecordNumerator(record); }
inline int timeDenominatorCode(const char* record) { return timeRecordDenominatorCode(record); }
inline int clefType(const char* record) { return clefRecordType(record); }
inline int clefOctaveMark(const char* record) { return clefRecordOctaveMark(record); }
inline int miscType(const char* record) { return QLDocInterface::ReadMiscBlockType(record); }

// Ticks of a bar of numerator beats of the beat-unit code (5 a quarter).
inline int32_t barTicks(int numerator, int denominatorCode) {
  return static_cast<int32_t>(numerator) * (1 << (denominatorCode & 7)) * 8;
}

}  // namespace channel_walk
