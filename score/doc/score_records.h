// The score's record format: every stave channel of the score (see
// score_channels.h) is a packed run of variable-length records, each a
// ManuscriptBlock whose low 3 bits of byte 0 give its kind and whose length
// follows from getnumbytes. The score writer, editor, renderer, exporters and
// the score document file all share this contract; the fields of each
// kind are read and written through record_fields.h, and the decoders that
// turn records into the exporters' values are in ql_doc_interface.h.
#pragma once

#include <cstdint>

// A record of a stave channel, addressed by its first byte.
using ManuscriptBlock = char;

// Record kinds (low 3 bits of byte 0).
inline constexpr int kBlockBarline = 0;  // barline or structural marker, 1 byte
inline constexpr int kBlockClef = 1;     // 2 bytes
inline constexpr int kBlockKeySig = 2;   // 1 byte
inline constexpr int kBlockTimeSig = 3;  // 2 bytes
inline constexpr int kBlockNote = 4;     // 5 + noteheads
inline constexpr int kBlockRest = 5;     // 2 bytes
inline constexpr int kBlockGroup = 6;    // 5 bytes
inline constexpr int kBlockMisc = 7;     // length field + header

// Structural markers (kind 0 with types 16, 17, 18).
inline constexpr uint8_t kEndOfSegment = 0x80;  // end of a stave's segment of a system
inline constexpr uint8_t kEndOfPage = 0x88;
inline constexpr uint8_t kEndOfScore = 0x90;
inline constexpr bool IsStructuralMarker(uint8_t b) { return b == kEndOfSegment || b == kEndOfPage || b == kEndOfScore; }
// Barline bytes of 152 and above are invalid and read as type 0.
inline constexpr uint8_t kFirstInvalidBarline = 152;
inline constexpr uint8_t kSystemStartLine = 72;  // barline type 9

// Group types (bits 3-6 of byte 0 of a kind-6 record).
inline constexpr int kGroupTuplet = 0;
inline constexpr int kGroupSlur = 1;
inline constexpr int kGroupTie = 2;
inline constexpr int kGroupPedal = 10;
inline constexpr int kGroupOrnament = 12;
inline constexpr int kGroupSlurWhileBuilding = 14;
inline constexpr int kGroupSkipped = 15;  // every reader skips it
inline constexpr int kGroupRecordLength = 5;

// Misc types (bits 3-7 of byte 0 of a kind-7 record).
inline constexpr int kMiscStaffText = 0;
inline constexpr int kMiscLyric = 1;
inline constexpr int kMiscRehearsal = 4;
inline constexpr int kMiscTitle = 5;
inline constexpr int kMiscComposer = 6;
inline constexpr int kMiscLyricist = 7;
inline constexpr int kMiscCopyright = 8;
inline constexpr int kMiscCoda = 9;
inline constexpr int kMiscSegno = 10;
inline constexpr int kMiscEnding = 12;
inline constexpr int kMiscGuitarChord = 14;
inline constexpr int kMiscFingering = 15;
inline constexpr int kMiscStaveStart = 16;
inline constexpr int kMiscGeneralText = 17;
inline constexpr int kMiscCrescendo = 18;
inline constexpr int kMiscDiminuendo = 19;
inline constexpr int kMiscPageNumber = 20;
inline constexpr int kMiscDynamic = 21;
inline constexpr int kMiscTechnique = 22;
inline constexpr int kMiscTempo = 23;
inline constexpr int kMiscItalicText = 24;
inline constexpr int kMiscSubtitle = 25;

// Clef type of the percussion clef (version 4 and later).
inline constexpr int kClefPercussion = 10;

// Score versions: texts are 8-bit with 8-bit lengths up to version 2, UTF-16
// with 16-bit lengths from version 3; version 4 adds voice 3, the percussion
// clef and staves of 1-3 lines; version 5 the marks listed with the writer.
inline constexpr uint8_t kFirstUnicodeScoreVersion = 3;
inline constexpr uint8_t kFirstVoice4ScoreVersion = 4;

// Version of the score in memory; decides the length rule of misc records.
extern uint8_t CurrentScoreVersion;
// The version written by default.
extern uint8_t OutputScoreVersion;

// Length in bytes of the record at block under CurrentScoreVersion.
int32_t getnumbytes(const char* block);
// The same under an explicit version (the document reader and writer work
// on channels of a version other than the one in memory).
int32_t getnumbytesForVersion(const char* block, unsigned version);
// The length of the record at block when at least `left` bytes (>= 1) are
// readable there; 0 when the record's header or its whole length would run
// past them. Outside data is walked with this.
int32_t getnumbytesBounded(const char* block, int64_t left, unsigned version);

// Sign-magnitude bytes: bits 0-6 the magnitude, bit 7 the sign (set =
// negative). Writers clamp to -127..127.
int decodeSignMagnitude(uint8_t b);
uint8_t encodeSignMagnitude(int v);
