// Named fields of the score's records, beside their format in
// score_records.h: read-only views (NoteRecord, RestRecord, GroupRecord)
// and their writable forms, the notehead byte, the fields of barline,
// clef, key and time records, and the misc records' payloads (texts'
// placement, hairpin, fingering, guitar chord). The renderer, the editor, the
// exporters and score generation read and write record bits through these
// instead of masking bytes at each use; the views hold only a pointer and
// never check lengths, so callers walk channels with getnumbytesBounded
// first. Every setter changes its own bits and leaves the rest of the
// record as it was, bits that no one interprets included.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "score/doc/score_records.h"

namespace record_bits {

inline constexpr int field(uint8_t byte, int shift, int width) { return (byte >> shift) & ((1 << width) - 1); }
inline constexpr uint8_t withField(uint8_t byte, int shift, int width, int value) {
  const int mask = ((1 << width) - 1) << shift;
  return static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
}

}  // namespace record_bits

// The kind of the record at r (low 3 bits of byte 0).
inline int recordKind(const void* r) { return static_cast<const uint8_t*>(r)[0] & 7; }

// ---- Notehead byte of a chord record ----
// On an ordinary stave: the staff position (bits 0-4, 12 the bottom line)
// and the accidental code (bits 5-7). On a tablature stave the same bits
// hold the fret and the string.
inline constexpr int kNoteheadBottomLine = 12;
inline constexpr int noteheadStep(uint8_t head) { return head & 31; }
inline constexpr int noteheadAccidental(uint8_t head) { return head >> 5; }
inline constexpr int noteheadFret(uint8_t head) { return head & 31; }
inline constexpr int noteheadString(uint8_t head) { return head >> 5; }
inline constexpr uint8_t makeNotehead(int step, int accidental) {
  return static_cast<uint8_t>((step & 31) | ((accidental & 7) << 5));
}
inline constexpr uint8_t makeTabNotehead(int fret, int string) { return makeNotehead(fret, string); }
// The head moved to another staff position (its accidental kept), or on
// tablature to another string (its fret kept).
inline constexpr uint8_t withNoteheadStep(uint8_t head, int step) { return makeNotehead(step, noteheadAccidental(head)); }
inline constexpr uint8_t withNoteheadString(uint8_t head, int string) {
  return makeTabNotehead(noteheadFret(head), string);
}

// Beam field of a chord (byte 4 bits 6-7).
inline constexpr int kBeamNone = 0;
inline constexpr int kBeamJoined = 1;  // beamed to the previous chord
inline constexpr int kBeamStart = 3;   // first chord of a beam
// Mark of a chord (byte 2 bits 5-7): 2-4 are further fermata shapes.
inline constexpr int kMarkNone = 0;
inline constexpr int kMarkFermata = 1;
inline constexpr int kMarkStaccato = 5;
inline constexpr int kMarkStaccatissimo = 6;
// Articulation bits of a chord (byte 3 bits 0-6).
inline constexpr int kArticAccent = 1;
inline constexpr int kArticMarcato = 2;
inline constexpr int kArticTenuto = 4;
inline constexpr int kArticUpBow = 8;
inline constexpr int kArticDownBow = 16;
inline constexpr int kArticHarmonic = 32;
inline constexpr int kArticPlus = 64;
// Offset of the first notehead byte.
inline constexpr int kNoteHeaderBytes = 5;

// ---- Note or chord record (kind 4) ----
class NoteRecord {
 public:
  explicit NoteRecord(const void* r) : b_(static_cast<const uint8_t*>(r)) {}

  int headCount() const { return b_[0] >> 3; }
  int length() const { return kNoteHeaderBytes + headCount(); }
  bool sameTime() const { return b_[1] & 1; }
  bool scaleFlag() const { return (b_[1] >> 1) & 1; }
  int durationCode() const { return record_bits::field(b_[1], 2, 4); }
  int dots() const { return b_[1] >> 6; }
  // Set by the score writer from its same-time test; the editor's bar table
  // keeps it as a split mark.
  bool writerSameTimeMark() const { return (b_[2] >> 2) & 1; }
  int crossStave() const { return record_bits::field(b_[2], 3, 2); }  // 1 the stave above, 2 below
  int mark() const { return b_[2] >> 5; }                            // fermatas, staccato, staccatissimo
  int articulations() const { return b_[3] & 0x7F; }                 // accent ... plus, bits 0-6
  bool small() const { return b_[3] >> 7; }
  int headShape() const { return b_[4] & 3; }
  bool grace() const { return (b_[4] >> 2) & 1; }
  int voice() const { return record_bits::field(b_[4], 3, 2); }
  bool stemDown() const { return (b_[4] >> 5) & 1; }
  int beam() const { return b_[4] >> 6; }
  bool beamed() const { return (b_[4] >> 6) & 1; }
  bool beamStart() const { return b_[4] >> 7; }
  uint8_t head(int i) const { return b_[kNoteHeaderBytes + i]; }
  const uint8_t* heads() const { return b_ + kNoteHeaderBytes; }
  const uint8_t* bytes() const { return b_; }

 protected:
  const uint8_t* b_;
};

class NoteRecordWriter : public NoteRecord {
 public:
  explicit NoteRecordWriter(void* r) : NoteRecord(r) {}

  void setHeadCount(int n) const { byte(0) = static_cast<uint8_t>(((n & 31) << 3) | kBlockNote); }
  void setSameTime(bool on) const { byte(1) = record_bits::withField(byte(1), 0, 1, on); }
  void setScaleFlag(bool on) const { byte(1) = record_bits::withField(byte(1), 1, 1, on); }
  void setDurationCode(int code) const { byte(1) = record_bits::withField(byte(1), 2, 4, code); }
  void setDots(int dots) const { byte(1) = record_bits::withField(byte(1), 6, 2, dots); }
  void setWriterSameTimeMark(bool on) const { byte(2) = record_bits::withField(byte(2), 2, 1, on); }
  void setCrossStave(int cross) const { byte(2) = record_bits::withField(byte(2), 3, 2, cross); }
  void setMark(int mark) const { byte(2) = record_bits::withField(byte(2), 5, 3, mark); }
  void setArticulations(int bits) const { byte(3) = record_bits::withField(byte(3), 0, 7, bits); }
  void setSmall(bool on) const { byte(3) = record_bits::withField(byte(3), 7, 1, on); }
  void setHeadShape(int shape) const { byte(4) = record_bits::withField(byte(4), 0, 2, shape); }
  void setGrace(bool on) const { byte(4) = record_bits::withField(byte(4), 2, 1, on); }
  void setVoice(int voice) const { byte(4) = record_bits::withField(byte(4), 3, 2, voice); }
  void setStemDown(bool on) const { byte(4) = record_bits::withField(byte(4), 5, 1, on); }
  void setBeam(int beam) const { byte(4) = record_bits::withField(byte(4), 6, 2, beam); }
  void setBeamStart(bool on) const { byte(4) = record_bits::withField(byte(4), 7, 1, on); }
  void setHead(int i, uint8_t head) const { byte(kNoteHeaderBytes + i) = head; }

 private:
  uint8_t& byte(int i) const { return const_cast<uint8_t&>(b_[i]); }
};

// ---- Rest record (kind 5): a normal rest, or a multi-bar rest when byte 0
// bit 3 is set ----
inline constexpr int kMaxMultiBarCount = 1023;

class RestRecord {
 public:
  explicit RestRecord(const void* r) : b_(static_cast<const uint8_t*>(r)) {}

  bool multiBar() const { return (b_[0] >> 3) & 1; }
  int barCount() const { return (b_[0] >> 4) | ((b_[1] & 63) << 4); }  // multi-bar rests only
  int durationCode() const { return record_bits::field(b_[0], 4, 3); }  // normal rests only
  bool sameTime() const { return !multiBar() && (b_[0] >> 7); }
  int dots() const { return b_[1] & 3; }
  int mark() const { return record_bits::field(b_[1], 2, 2); }  // fermata shapes 1-3
  // Bits 2-4 together, the field the renderer and the editor test for a
  // fermata: holding 1, a fermata is drawn over the rest.
  int fermataField() const { return record_bits::field(b_[1], 2, 3); }
  bool drawsFermata() const { return fermataField() == 1; }
  // Set by the score writer for a rest whose scale is 100 or more.
  bool scaleFlag() const { return (b_[1] >> 4) & 1; }
  // Set by the score writer for a rest with a rest mark; the renderer and
  // the editor treat such a rest as hidden.
  bool hidden() const { return (b_[1] >> 5) & 1; }
  int voice() const { return b_[1] >> 6; }
  const uint8_t* bytes() const { return b_; }

 protected:
  const uint8_t* b_;
};

class RestRecordWriter : public RestRecord {
 public:
  explicit RestRecordWriter(void* r) : RestRecord(r) {}

  // A normal rest of the code and dots; the voice and marks stay.
  void setDurationCode(int code) const { byte(0) = record_bits::withField(byte(0), 4, 3, code); }
  void setSameTime(bool on) const { byte(0) = record_bits::withField(byte(0), 7, 1, on); }
  void setDots(int dots) const { byte(1) = record_bits::withField(byte(1), 0, 2, dots); }
  void setMark(int mark) const { byte(1) = record_bits::withField(byte(1), 2, 2, mark); }
  void setScaleFlag(bool on) const { byte(1) = record_bits::withField(byte(1), 4, 1, on); }
  // Bits 2-4 together; 1 is a fermata, 0 none.
  void setFermataField(int bits) const { byte(1) = record_bits::withField(byte(1), 2, 3, bits); }
  void setFermata(bool on) const { setFermataField(on ? 1 : 0); }
  void setHidden(bool on) const { byte(1) = record_bits::withField(byte(1), 5, 1, on); }
  void setVoice(int voice) const { byte(1) = record_bits::withField(byte(1), 6, 2, voice); }
  // Turns a multi-bar rest back into a normal rest of code 0 in its voice.
  void setNormal() const {
    byte(0) = kBlockRest;
    byte(1) = record_bits::withField(byte(1), 0, 6, 0);
  }
  // Turns the record into a multi-bar rest of count bars (0-1023).
  void setMultiBar(int count) const {
    byte(0) = static_cast<uint8_t>(((count & 15) << 4) | 8 | kBlockRest);
    byte(1) = record_bits::withField(byte(1), 0, 6, count >> 4);
  }

 private:
  uint8_t& byte(int i) const { return const_cast<uint8_t&>(b_[i]); }
};

// ---- Horizontal group record (kind 6, 5 bytes) ----
inline constexpr int kMaxGroupExtent = (1 << 14) - 1;

class GroupRecord {
 public:
  explicit GroupRecord(const void* r) : b_(static_cast<const uint8_t*>(r)) {}

  int type() const { return record_bits::field(b_[0], 3, 4); }
  int extent() const { return b_[1] | ((b_[2] & 63) << 8); }  // 1/128 of a whole note
  int voice() const { return b_[2] >> 6; }
  // Tuplet: the number of notes, the bracket mark and one note's length in
  // 1/128 (byte 4 + 1).
  int tupletCount() const { return b_[3] & 0x7F; }
  bool tupletBracket() const { return b_[3] >> 7; }
  int tupletUnit() const { return b_[4] + 1; }
  // Slur and tie: the peak's place and height (fractions of 127) and the
  // upward bend.
  int curvePeak() const { return b_[3]; }
  int curveHeight() const { return b_[4] & 0x7F; }
  bool curveUp() const { return b_[4] >> 7; }
  // Pedal and ornament: which sign (byte 3).
  int sign() const { return b_[3]; }
  const uint8_t* bytes() const { return b_; }

 protected:
  const uint8_t* b_;
};

class GroupRecordWriter : public GroupRecord {
 public:
  explicit GroupRecordWriter(void* r) : GroupRecord(r) {}

  void setExtent(int extent) const {
    byte(1) = static_cast<uint8_t>(extent & 0xFF);
    byte(2) = record_bits::withField(byte(2), 0, 6, extent >> 8);
  }
  void setVoice(int voice) const { byte(2) = record_bits::withField(byte(2), 6, 2, voice); }
  void setCurvePeak(int peak) const { byte(3) = static_cast<uint8_t>(peak); }
  void setCurveHeight(int height) const { byte(4) = record_bits::withField(byte(4), 0, 7, height); }
  void setCurveUp(bool on) const { byte(4) = record_bits::withField(byte(4), 7, 1, on); }
  void setSign(int sign) const { byte(3) = static_cast<uint8_t>(sign); }
  void setTupletCount(int count) const { byte(3) = record_bits::withField(byte(3), 0, 7, count); }
  void setTupletBracket(bool on) const { byte(3) = record_bits::withField(byte(3), 7, 1, on); }
  void setTupletUnit(int unit) const { byte(4) = static_cast<uint8_t>(unit - 1); }  // 1-256

 private:
  uint8_t& byte(int i) const { return const_cast<uint8_t&>(b_[i]); }
};

// Byte 0 of a group record of the type as the writers make it (bit 7 set).
inline constexpr uint8_t makeGroupKindByte(int type) { return static_cast<uint8_t>(0x80 | ((type & 15) << 3) | kBlockGroup); }
// A group that every reader skips (type 15): what a deleted group, or one
// an older version cannot show, becomes.
inline constexpr uint8_t kSkippedGroupByte = makeGroupKindByte(kGroupSkipped);  // 254
inline bool isSkippedGroup(const void* r) {
  return recordKind(r) == kBlockGroup && GroupRecord(r).type() == kGroupSkipped;
}

// ---- One- and two-byte signature records ----
inline int barlineRecordType(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 3; }
inline constexpr uint8_t makeBarlineRecord(int type) { return static_cast<uint8_t>(((type & 31) << 3) | kBlockBarline); }
// A barline that ends a bar or starts a system, not a structural marker
// (kind 0 with bit 7 clear).
inline bool isBarlineRecord(const void* r) { return (static_cast<const uint8_t*>(r)[0] & 0x87) == kBlockBarline; }
// A structural marker: end of segment, page or score (kind 0, bit 7 set).
inline bool isMarkerRecord(const void* r) { return (static_cast<const uint8_t*>(r)[0] & 0x87) == 0x80; }
// The end of a stave's segment of a system, told by bits 3-7 alone.
inline bool isEndOfSegmentRecord(const void* r) { return (static_cast<const uint8_t*>(r)[0] & 0xF8) == kEndOfSegment; }
inline constexpr uint8_t makeClefRecord(int type) { return static_cast<uint8_t>(((type & 15) << 3) | kBlockClef); }
inline int clefRecordType(const void* r) { return record_bits::field(static_cast<const uint8_t*>(r)[0], 3, 4); }
// Bits 3-7 of the clef byte as one code: the type with bit 7 above it,
// which nothing writes; a code past 15 names no clef.
inline int clefRecordCode(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 3; }
inline int clefRecordOctaveMark(const void* r) { return static_cast<const uint8_t*>(r)[1] & 7; }
// A hidden clef (byte 1 bit 3) is kept but not shown.
inline bool clefRecordHidden(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 3) & 1; }
// A hidden key signature keeps its place but neither draws nor counts.
inline bool keyRecordHidden(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 7; }
inline bool keyRecordSharps(const void* r) { return (static_cast<const uint8_t*>(r)[0] >> 3) & 1; }
inline int keyRecordCount(const void* r) { return record_bits::field(static_cast<const uint8_t*>(r)[0], 4, 3); }
// The sharps bit and the count together (bits 3-6), one code per signature.
inline int keyRecordCode(const void* r) { return record_bits::field(static_cast<const uint8_t*>(r)[0], 3, 4); }
inline constexpr uint8_t makeKeyRecord(bool sharps, int count, bool hidden) {
  return static_cast<uint8_t>(kBlockKeySig | (sharps << 3) | ((count & 7) << 4) | (hidden << 7));
}
// The key byte with the fields of makeKeyRecord, its kind bits (0-2) kept.
inline constexpr uint8_t withKeyRecordFields(uint8_t byte, bool sharps, int count, bool hidden) {
  return static_cast<uint8_t>((byte & 7) | (makeKeyRecord(sharps, count, hidden) & ~7));
}
// Time signature (kind 3, 2 bytes): the numerator in bits 3-7 of byte 0;
// byte 1 the denominator code (bits 0-2, the denominator is 1 << (7 -
// code)) and the flags of TimeRecordFlags above it.
inline int timeRecordNumerator(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 3; }
inline int timeRecordDenominatorCode(const void* r) { return static_cast<const uint8_t*>(r)[1] & 7; }
// Byte 1 flags: not printed (shown on screen only; before a system's first
// bar it also marks an opening part bar), a plus sign after it, drawn as a
// symbol (common or cut time), marked in the palette's colour.
inline bool timeRecordNotPrinted(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 3) & 1; }
inline bool timeRecordPlus(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 4) & 1; }
inline bool timeRecordSymbol(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 5) & 1; }
inline bool timeRecordMarked(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 6) & 1; }
// A hidden time signature is a placeholder that does not change the bar.
inline bool timeRecordHidden(const void* r) { return static_cast<const uint8_t*>(r)[1] >> 7; }

struct TimeRecordFlags {
  bool notPrinted = false;
  bool plus = false;
  bool symbol = false;
  bool marked = false;
  bool hidden = false;
};
inline TimeRecordFlags timeRecordFlags(const void* r) {
  return {timeRecordNotPrinted(r), timeRecordPlus(r), timeRecordSymbol(r), timeRecordMarked(r), timeRecordHidden(r)};
}
// The two bytes of a time signature: numerator 0-31 over denominator code
// 0-7; a value past its field keeps to the field's bits.
inline constexpr std::array<uint8_t, 2> makeTimeRecord(int numerator, int denominatorCode, TimeRecordFlags flags = {}) {
  return {static_cast<uint8_t>(((numerator & 31) << 3) | kBlockTimeSig),
          static_cast<uint8_t>((denominatorCode & 7) | (flags.notPrinted << 3) | (flags.plus << 4) |
                               (flags.symbol << 5) | (flags.marked << 6) | (flags.hidden << 7))};
}
// The misc type of a kind-7 record (bits 3-7 of byte 0).
inline int miscRecordType(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 3; }

// ---- Misc record (kind 7): the kind byte, a length field of 8 bits
// (versions 1-2) or 16 bits little-endian (version 3 on) counting the
// payload bytes after it, then the payload ----
inline constexpr int miscPayloadOffset(unsigned version) { return version >= kFirstUnicodeScoreVersion ? 3 : 2; }
inline constexpr uint8_t makeMiscKindByte(int type) { return static_cast<uint8_t>(((type & 31) << 3) | kBlockMisc); }

class MiscHeader {
 public:
  MiscHeader(const void* r, unsigned version) : b_(static_cast<const uint8_t*>(r)), version_(version) {}

  int type() const { return b_[0] >> 3; }
  bool unicode() const { return version_ >= kFirstUnicodeScoreVersion; }
  int payloadOffset() const { return miscPayloadOffset(version_); }
  int payloadLength() const { return unicode() ? b_[1] | (b_[2] << 8) : b_[1]; }
  const uint8_t* payload() const { return b_ + payloadOffset(); }
  const uint8_t* bytes() const { return b_; }

 protected:
  const uint8_t* b_;
  unsigned version_;
};

class MiscHeaderWriter : public MiscHeader {
 public:
  MiscHeaderWriter(void* r, unsigned version) : MiscHeader(r, version) {}

  void setType(int type) const { byte(0) = makeMiscKindByte(type); }
  // The payload's length; an 8-bit field keeps the low byte only.
  void setPayloadLength(int n) const {
    byte(1) = static_cast<uint8_t>(n & 0xFF);
    if (unicode()) byte(2) = static_cast<uint8_t>((n >> 8) & 0xFF);
  }

 private:
  uint8_t& byte(int i) const { return const_cast<uint8_t&>(b_[i]); }
};

// A 16-bit little-endian value at p, and the same read as sign and
// magnitude (bit 15 set = negative).
inline int payloadWord(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline int decodeSignMagnitude16(int word) { return (word & 0x8000) ? -(word & 0x7FFF) : (word & 0x7FFF); }
// The sign-and-magnitude word of v, its size clamped to 15 bits.
inline int encodeSignMagnitude16(int v) { return std::min(v < 0 ? -v : v, 0x7FFF) | (v < 0 ? 0x8000 : 0); }
inline void setPayloadWord(uint8_t* p, int word) {
  p[0] = static_cast<uint8_t>(word & 0xFF);
  p[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

// The payloads below are addressed from their first byte (MiscHeader::
// payload()); callers check payloadLength() against the bytes each reads.

// Placement of a text that belongs to a note: x and y offsets, sign and
// magnitude in half millimetres; the characters follow. A guitar chord
// starts with the same two bytes.
inline constexpr int kRelativeTextHeader = 2;
inline int relativeTextX(const uint8_t* p) { return decodeSignMagnitude(p[0]); }
inline int relativeTextY(const uint8_t* p) { return decodeSignMagnitude(p[1]); }
// Each offset clamped to the 7 bits of its size.
inline void setRelativeTextPlacement(uint8_t* p, int x, int y) {
  p[0] = encodeSignMagnitude(x);
  p[1] = encodeSignMagnitude(y);
}
// Placement of a text that belongs to the page (and of a stave's start):
// x and y, unsigned 16-bit; the characters follow.
inline constexpr int kAbsoluteTextHeader = 4;
inline int absoluteTextX(const uint8_t* p) { return payloadWord(p); }
inline int absoluteTextY(const uint8_t* p) { return payloadWord(p + 2); }

// Hairpin (crescendo or diminuendo, 7 bytes): the start's x offset (16-bit
// sign and magnitude), its height (8-bit sign and magnitude, set = above the
// stave's middle), the length (16 bits), the end's height and half the
// opening, all in half millimetres.
inline constexpr int kHairpinPayload = 7;
struct HairpinPayload {
  const uint8_t* p;
  int offsetX() const { return decodeSignMagnitude16(payloadWord(p)); }
  int startHeight() const { return decodeSignMagnitude(p[2]); }
  int lengthWord() const { return payloadWord(p + 3); }
  int endHeight() const { return decodeSignMagnitude(p[5]); }
  int halfOpening() const { return p[6]; }
};
struct HairpinFields {
  int offsetX = 0, startHeight = 0, length = 0, endHeight = 0, halfOpening = 0;
};
// The payload of a hairpin; each value is clamped to its field (the
// offset and heights keep their sign, the length to 16 bits, the opening
// to 8).
inline std::array<uint8_t, kHairpinPayload> makeHairpinPayload(const HairpinFields& f) {
  std::array<uint8_t, kHairpinPayload> p{};
  setPayloadWord(p.data(), encodeSignMagnitude16(f.offsetX));
  p[2] = encodeSignMagnitude(f.startHeight);
  setPayloadWord(p.data() + 3, std::clamp(f.length, 0, 0xFFFF));
  p[5] = encodeSignMagnitude(f.endHeight);
  p[6] = static_cast<uint8_t>(std::clamp(f.halfOpening, 0, 255));
  return p;
}

// Fingering (5 bytes): ten 4-bit fingers, the low half of each byte
// first; 0 is no finger.
inline constexpr int kFingeringPayload = 5;
inline constexpr int kFingeringSlots = 2 * kFingeringPayload;
inline int fingeringSlot(const uint8_t* p, int i) { return (p[i / 2] >> (4 * (i % 2))) & 15; }
// Slot i set to finger (0-15), the other slot of its byte kept.
inline void setFingeringSlot(uint8_t* p, int i, int finger) {
  p[i / 2] = record_bits::withField(p[i / 2], 4 * (i % 2), 4, finger);
}

// Guitar chord (7 bytes): bytes 0-1 its placement as a note's text; byte 2
// holds the diagram shown (bit 0), the text shown (bit 1) and the base fret
// (bits 2-5); the six strings' frets follow at 3 bits each from bit 6 of
// byte 2 to byte 4; byte 5 the root (bits 0-4) and the low 3 bits of the
// chord type, byte 6 its high 3 bits and the bass (bits 3-7).
inline constexpr int kGuitarChordPayload = 7;
inline constexpr int kGuitarChordStrings = 6;

class GuitarChordPayload {
 public:
  explicit GuitarChordPayload(const void* p) : p_(static_cast<const uint8_t*>(p)) {}

  bool showsDiagram() const { return p_[2] & 1; }
  bool showsText() const { return (p_[2] >> 1) & 1; }
  int baseFret() const { return record_bits::field(p_[2], 2, 4); }
  int stringFret(int s) const { return (frets() >> (6 + 3 * s)) & 7; }
  int root() const { return p_[5] & 31; }
  int type() const { return (p_[5] >> 5) | ((p_[6] & 7) << 3); }
  int bass() const { return p_[6] >> 3; }

 protected:
  int frets() const { return p_[2] | (p_[3] << 8) | (p_[4] << 16); }
  const uint8_t* p_;
};

class GuitarChordPayloadWriter : public GuitarChordPayload {
 public:
  explicit GuitarChordPayloadWriter(void* p) : GuitarChordPayload(p) {}

  void setShowsDiagram(bool on) const { byte(2) = record_bits::withField(byte(2), 0, 1, on); }
  void setShowsText(bool on) const { byte(2) = record_bits::withField(byte(2), 1, 1, on); }
  void setBaseFret(int fret) const { byte(2) = record_bits::withField(byte(2), 2, 4, fret); }
  void setStringFret(int s, int fret) const {
    const int shift = 6 + 3 * s;
    const int all = (frets() & ~(7 << shift)) | ((fret & 7) << shift);
    for (int i = 0; i < 3; ++i) byte(2 + i) = static_cast<uint8_t>(all >> (8 * i));
  }
  void setRoot(int root) const { byte(5) = record_bits::withField(byte(5), 0, 5, root); }
  void setType(int type) const {
    byte(5) = record_bits::withField(byte(5), 5, 3, type);
    byte(6) = record_bits::withField(byte(6), 0, 3, type >> 3);
  }
  void setBass(int bass) const { byte(6) = record_bits::withField(byte(6), 3, 5, bass); }

 private:
  uint8_t& byte(int i) const { return const_cast<uint8_t&>(p_[i]); }
};
