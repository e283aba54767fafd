// Packing and unpacking the chord data of a guitar chord record (see
// guitar_chord_fields.h).
#include "score/editor/core/guitar_chord_fields.h"

#include <cstdint>

#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/editor/core/page_objects.h"

namespace {

// Kind and sub-kind share this byte, so one comparison checks both.
constexpr uint8_t kGuitarChordHeader = makeMiscKindByte(kMiscGuitarChord);  // 0x77

}  // namespace

// The result serves both as a yes/no answer and as an offset. It depends on the global
// CurrentScoreVersion, which must match the layout of the record, and two bytes must be readable
// at a non-null record.
int isGuitarChordBlock(const char* record) {
  if (!record || static_cast<uint8_t>(record[0]) != kGuitarChordHeader ||
      static_cast<uint8_t>(record[1]) != kGuitarChordPayload)
    return 0;
  // The payload starts after the length field; the chord's own fields start
  // two bytes further, after its placement.
  return miscPayloadOffset(CurrentScoreVersion) + 2;
}

namespace {

// The chord's payload, or null when the record is no guitar chord.
template <typename Byte>
Byte* payloadOf(Byte* record) {
  // Takes back the 2 that isGuitarChordBlock added, because the payload classes count from the
  // placement bytes: in version 5 the chord data are at 5 and the payload at 3.
  const int d = isGuitarChordBlock(record);
  return d ? record + d - 2 : nullptr;
}

}  // namespace

// 0 is also a root that can be stored, so a caller that must tell it from a record of another kind
// asks isGuitarChordBlock.
int GuitarChordBlockKey(const char* record) {
  const char* p = payloadOf(record);
  return p ? GuitarChordPayload(p).root() : 0;
}

int GuitarChordBlockType(const char* record) {
  const char* p = payloadOf(record);
  return p ? GuitarChordPayload(p).type() : 0;
}

int GuitarChordBlockBass(const char* record) {
  const char* p = payloadOf(record);
  return p ? GuitarChordPayload(p).bass() : 0;
}

bool GuitarChordBlockDisplayText(const char* record) {
  const char* p = payloadOf(record);
  return p && GuitarChordPayload(p).showsText();
}

bool GuitarChordBlockDisplaySymbol(const char* record) {
  const char* p = payloadOf(record);
  return p && GuitarChordPayload(p).showsDiagram();
}

// On false the frame is left as it was, so the caller must not read it as a result.
bool GuitarChordBlockSymbol(const char* record, guitarframe* frame) {
  const char* p = payloadOf(record);
  if (!p) return false;
  const GuitarChordPayload chord(p);
  frame->baseFret = static_cast<uint8_t>(chord.baseFret());
  for (int s = 0; s < kGuitarStrings; ++s) frame->frets[s] = static_cast<uint8_t>(chord.stringFret(s));
  return true;
}

// The frame is read only once the record has proved to be a chord. Its values are passed on
// unmasked and must already be in range.
bool SetGuitarChordBlockSymbol(char* record, bool showDiagram, const guitarframe* frame) {
  char* p = payloadOf(record);
  if (!p) return false;
  const GuitarChordPayloadWriter chord(p);
  chord.setShowsDiagram(showDiagram);
  chord.setBaseFret(frame->baseFret);
  for (int s = 0; s < kGuitarStrings; ++s) chord.setStringFret(s, frame->frets[s]);
  return true;
}

// Reports nothing when the record is no chord, unlike the diagram's setter, which returns false.
void SetGuitarChordBlockText(char* record, bool showText, int key, int type, int bass) {
  char* p = payloadOf(record);
  if (!p) return;
  const GuitarChordPayloadWriter chord(p);
  chord.setShowsText(showText);
  chord.setRoot(key);
  chord.setType(type);
  chord.setBass(bass);
}
