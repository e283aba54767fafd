// Attached objects of the writer of score records: the walks over the
// attachments of notes and rests, and the records of what stands on its own
// beside a chord or rest: texts of every relative kind, chord symbols, chord
// diagrams, pedal marks and ornaments. Every record is placed relative to
// its anchor (the left edge of the note or rest that carries it) and to the
// vertical middle of the anchor's stave.
#include <algorithm>
#include <cmath>

#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/generate/writer_work.h"

namespace {

constexpr int kSlurtieSlots = kMaxSlurties + kObjectSpare;
constexpr int kHairpinSlots = kMaxHairpins + kObjectSpare;
constexpr uint8_t kGuitarChordByte = makeMiscKindByte(kMiscGuitarChord);       // 119
constexpr uint8_t kPedalByte = makeGroupKindByte(kGroupPedal);                 // 214
constexpr uint8_t kOrnamentByte = makeGroupKindByte(kGroupOrnament);           // 230
constexpr uint8_t kNoDiagram = 255;                                            // guitarframe::baseFret of a name only
constexpr char16_t kHiddenText1 = 0xFFFF;                                      // first units of texts never attached
constexpr char16_t kHiddenText2 = 0xFFFE;

bool isSlurKind(int kind) { return kind == 162 || kind == 163 || kind == 164 || kind == 167 || kind == 168; }
bool isHairpinKind(int kind) { return kind == 160 || kind == 161 || kind == 165 || kind == 166; }

// Whether an attachment takes part in a walk with `flag`; `onSymbol` for the
// attachments of a rest, which never start a tie.
bool qualifies(const appenditure& a, int flag, bool onSymbol, const slurtie* slurties, const hairpin* hairpins) {
  const int kind = a.kind;
  bool inRange;
  if (flag == 0)
    inRange = kind >= 165 && kind <= 168;
  else
    inRange =
        (kind >= 144 && kind <= (onSymbol ? 163 : 164)) || kind == 176 || kind == 192 || (kind >= 208 && kind <= 215);
  if (!inRange) return false;
  if (isSlurKind(kind)) {
    if (!slurties || a.ref < 0 || a.ref >= kSlurtieSlots) return false;
    if (slurties[a.ref].number == -1) return false;
  }
  if (isHairpinKind(kind)) {
    if (!hairpins || a.ref < 0 || a.ref >= kHairpinSlots) return false;
    if (!(hairpins[a.ref].flags & 1)) return false;
  }
  return true;
}

int walk(const appenditure* attached, int16_t nAttached, int* ref, int flag, int* pos, bool onSymbol,
         const slurtie* slurties, const hairpin* hairpins) {
  const int count = std::clamp<int>(nAttached, 0, kMaxAttached);
  while (*pos >= 0 && *pos < count) {
    const appenditure& a = attached[(*pos)++];
    if (qualifies(a, flag, onSymbol, slurties, hairpins)) {
      *ref = a.ref;
      return a.kind;
    }
  }
  return -1;
}

// The next attached text that is still to be written, or -1.
int walkTexts(const WriterLists& l, const appenditure* attached, int16_t nAttached, int* ref, int* pos, int* kind) {
  const int count = std::clamp<int>(nAttached, 0, kMaxAttached);
  while (*pos >= 0 && *pos < count) {
    const appenditure& a = attached[(*pos)++];
    if (a.kind < 16 || a.kind > 31) continue;
    WriterText t;
    if (!lookupText(l, a.ref, &t) || *t.type == kTextConsumed) continue;
    if (t.units[0] == kHiddenText1 || t.units[0] == kHiddenText2) continue;
    *ref = a.ref;
    *kind = a.kind;
    return *t.type;
  }
  return -1;
}

// Record code of an attached text by its type.
int codeOfTextType(int type) {
  switch (type) {
    case 6: return 20;
    case 7: return 21;
    case 8: return 22;
    case 9: return 24;
    case 10: return 16;
    case 11: return 17;
    case 13: return 19;
    case 15: return 23;
    case 16: return 31;
    case 19: return 25;
    case 20: return 26;
    case 21: return 27;
    case 23: return 28;
    default: return type;
  }
}

// Misc byte of each relative text record, by code.
uint8_t relativeMisc(int code) {
  int misc = -1;
  switch (code) {
    case 19: misc = kMiscLyric; break;
    case 20: misc = kMiscDynamic; break;
    case 21: misc = kMiscTechnique; break;
    case 22: misc = kMiscTempo; break;
    case 23: misc = kMiscItalicText; break;
    case 24: misc = kMiscStaffText; break;
    case 25: misc = kMiscCoda; break;
    case 26: misc = kMiscSegno; break;
    case 27: misc = kMiscEnding; break;
    case 28: misc = kMiscRehearsal; break;
    default: return 0;
  }
  return makeMiscKindByte(misc);
}

void putLength(uint8_t* out, int length) {
  length = std::min(length, 65535);
  out[0] = static_cast<uint8_t>(length & 0xFF);
  out[1] = static_cast<uint8_t>(length >> 8);
}

bool emitUnits(WriterChannel& w, const char16_t* units, int n) {
  for (int k = 0; k < n; ++k) {
    const uint8_t unit[2] = {static_cast<uint8_t>(units[k] & 0xFF), static_cast<uint8_t>(units[k] >> 8)};
    if (!writerEmit(w, unit, 2)) return false;
  }
  return true;
}

// The two bytes that name a chord: root and type, type and bass.
void chordNameBytes(const char16_t* units, int n, uint8_t* out) {
  out[0] = out[1] = 0;
  char16_t name[161] = {};
  std::copy(units, units + std::min(n, 160), name);
  int keyLength = 0, typeLength = 0, bassLength = 0;
  const int k = isGuitarKey(name, &keyLength);
  if (k < 0) return;
  int y = isGuitarChordType(name + keyLength, &typeLength);
  if (y < 0) y = 0, typeLength = 0;
  const int b = isGuitarBassValue(name + keyLength + typeLength, &bassLength);
  uint8_t payload[kGuitarChordPayload] = {};
  const GuitarChordPayloadWriter chord(payload);
  chord.setRoot(k);
  chord.setType(y);
  chord.setBass(b == -1 ? k : b);
  out[0] = payload[5];
  out[1] = payload[6];
}

void writeChordSymbol(WriterChannel& w, const WriterText& t, int anchorLeft, bool restAnchor) {
  const int middle = staveMiddle(w);
  uint8_t bytes[10] = {kGuitarChordByte, 7, 0};
  bytes[3] = relativeOffset(t.left - anchorLeft);
  bytes[4] = restAnchor ? relativeOffset(middle - t.y) : relativeOffsetRounded(middle - t.y);
  bytes[5] = 2;  // a chord symbol, no diagram
  chordNameBytes(t.units, t.length, bytes + 8);
  if (writerEmit(w, bytes, 10)) addBox(t.left, t.right, t.top, t.bottom);
}

void writeRelativeText(WriterChannel& w, int code, const WriterText& t, int anchorLeft) {
  const bool bracket = code == 27;
  uint8_t head[6] = {relativeMisc(code)};
  putLength(head + 1, 2 * t.length + (bracket ? 3 : 2));
  head[3] = relativeOffset(t.left - anchorLeft);
  head[4] = relativeOffset(staveMiddle(w) - t.y);
  head[5] = static_cast<uint8_t>(t.barsSpanned & 0xFF);
  if (!writerEmit(w, head, bracket ? 6 : 5) || !emitUnits(w, t.units, t.length)) return;
  addBox(t.left, t.right, t.top, t.bottom);
}

}  // namespace

int sthAttached(const note* notes, int i, int* ref, int flag, int* pos, const slurtie* slurties,
                const hairpin* hairpins) {
  const note& n = notes[i];
  return walk(n.attached, n.nAttached, ref, flag, pos, false, slurties, hairpins);
}

int sthAttachedSymbol(const symbol* symbols, int i, int* ref, int flag, int* pos, const slurtie* slurties,
                      const hairpin* hairpins) {
  const symbol& y = symbols[i];
  return walk(y.attached, y.nAttached, ref, flag, pos, true, slurties, hairpins);
}

int textAttached(const WriterLists& l, int i, int* ref, int* pos) {
  const note& n = l.notes[i];
  int kind = 0;
  const int type = walkTexts(l, n.attached, n.nAttached, ref, pos, &kind);
  return type < 0 ? -1 : codeOfTextType(type);
}

int textAttachedSymbol(const WriterLists& l, int i, int* ref, int* pos) {
  const symbol& y = l.symbols[i];
  int kind = 0;
  return walkTexts(l, y.attached, y.nAttached, ref, pos, &kind) < 0 ? -1 : kind;
}

void writeAttachedText(WriterChannel& w, int code, int32_t ref, int anchorLeft, int voice, bool restAnchor) {
  WriterText t;
  if (!lookupText(*w.lists, ref, &t)) return;
  if (code == 16) {
    writeChordSymbol(w, t, anchorLeft, restAnchor);
  } else if (code == 17) {
    // The number of a tuplet: kept until the tuplet of the voice closes.
    if (!(ref & kLongTextRef)) w.tuplets[voice & 3].text = ref;
  } else if ((code >= 19 && code <= 28 && code != 23) || (code == 23 && !restAnchor)) {
    writeRelativeText(w, code, t, anchorLeft);
  } else {
    return;  // fingering is gathered before the chord; other codes are not written
  }
  *t.type = kTextConsumed;
}

void writeGuitarFrame(WriterChannel& w, int32_t f, int anchorLeft) {
  const WriterLists& l = *w.lists;
  if (!l.frames || !l.nFrames || f < 0 || f >= *l.nFrames) return;
  const guitarframe& g = l.frames[f];
  int n = 0;
  while (n < 16 && g.name[n] != 0) ++n;
  const int named = n > 0;
  uint8_t bytes[10] = {kGuitarChordByte, 7, 0};
  bytes[3] = relativeOffsetRounded(g.left - anchorLeft);
  bytes[4] = relativeOffsetRounded(staveMiddle(w) - g.bottom);
  // The payload starts at byte 3; its placement bytes are set above.
  const GuitarChordPayloadWriter chord(bytes + 3);
  chord.setShowsText(named);
  if (g.baseFret != kNoDiagram) {
    chord.setShowsDiagram(true);
    chord.setBaseFret(g.baseFret & 15);
    for (int k = 0; k < kGuitarChordStrings; ++k) chord.setStringFret(k, g.frets[k] & 7);
  }
  chordNameBytes(g.name, n, bytes + 8);
  if (writerEmit(w, bytes, 10)) addBox(g.left, g.right, g.top, g.bottom);
}

void MakeFloatingSymbol(WriterChannel& w, int kind, int32_t ref, const appenditure& a) {
  uint8_t group[kGroupRecordLength] = {};
  if (kind >= 208 && kind <= 210) {
    group[0] = kPedalByte;
    group[3] = static_cast<uint8_t>(kind - 208);
  } else if (kind >= 211 && kind <= 215) {
    group[0] = kOrnamentByte;
    group[3] = static_cast<uint8_t>(kind - 211);
  }
  if (group[0] != 0) writerEmit(w, group, kGroupRecordLength);
  addBox(a.left, a.right, a.top, a.bottom);
  WriterText t;
  if (ref != -1 && lookupText(*w.lists, ref, &t)) *t.type = kTextConsumed;
}
