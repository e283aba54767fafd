// Named fields of the score's records, beside their format in
// score_records.h: read-only views (NoteRecord, RestRecord, GroupRecord)
// and their writable forms, the notehead byte, and the one-byte fields of
// barline, clef, key and time records. The renderer, the editor, the
// exporters and score generation read and write record bits through these
// instead of masking bytes at each use; the views hold only a pointer and
// never check lengths, so callers walk channels with getnumbytesBounded
// first. Every setter changes its own bits and leaves the rest of the
// record as it was, bits that no one interprets included.
#pragma once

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
  void setTupletCount(int count) const { byte(3) = record_bits::withField(byte(3), 0, 7, count); }
  void setTupletBracket(bool on) const { byte(3) = record_bits::withField(byte(3), 7, 1, on); }
  void setTupletUnit(int unit) const { byte(4) = static_cast<uint8_t>(unit - 1); }  // 1-256

 private:
  uint8_t& byte(int i) const { return const_cast<uint8_t&>(b_[i]); }
};

// ---- One- and two-byte signature records ----
inline int barlineRecordType(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 3; }
// A barline that ends a bar or starts a system, not a structural marker
// (kind 0 with bit 7 clear).
inline bool isBarlineRecord(const void* r) { return (static_cast<const uint8_t*>(r)[0] & 0x87) == kBlockBarline; }
// A structural marker: end of segment, page or score (kind 0, bit 7 set).
inline bool isMarkerRecord(const void* r) { return (static_cast<const uint8_t*>(r)[0] & 0x87) == 0x80; }
inline int clefRecordType(const void* r) { return record_bits::field(static_cast<const uint8_t*>(r)[0], 3, 4); }
inline int clefRecordOctaveMark(const void* r) { return static_cast<const uint8_t*>(r)[1] & 7; }
// A hidden key signature keeps its place but neither draws nor counts.
inline bool keyRecordHidden(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 7; }
inline bool keyRecordSharps(const void* r) { return (static_cast<const uint8_t*>(r)[0] >> 3) & 1; }
inline int keyRecordCount(const void* r) { return record_bits::field(static_cast<const uint8_t*>(r)[0], 4, 3); }
inline constexpr uint8_t makeKeyRecord(bool sharps, int count, bool hidden) {
  return static_cast<uint8_t>(kBlockKeySig | (sharps << 3) | ((count & 7) << 4) | (hidden << 7));
}
inline int timeRecordNumerator(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 3; }
inline int timeRecordDenominatorCode(const void* r) { return static_cast<const uint8_t*>(r)[1] & 7; }
// Byte 1 flags: not printed (shown on screen only), a plus sign after it,
// drawn as a symbol (common or cut time), marked in the palette's colour.
inline bool timeRecordNotPrinted(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 3) & 1; }
inline bool timeRecordPlus(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 4) & 1; }
inline bool timeRecordSymbol(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 5) & 1; }
inline bool timeRecordMarked(const void* r) { return (static_cast<const uint8_t*>(r)[1] >> 6) & 1; }
// A hidden time signature is a placeholder that does not change the bar.
inline bool timeRecordHidden(const void* r) { return static_cast<const uint8_t*>(r)[1] >> 7; }
// The misc type of a kind-7 record (bits 3-7 of byte 0).
inline int miscRecordType(const void* r) { return static_cast<const uint8_t*>(r)[0] >> 3; }
