// stave_line_pitches.cpp - the semitone scale of a clef (see
// stave_line_pitches.h). The line pitches are those the wave view has
// always used: the C clefs count from C sharp and the G clef on the first
// line from B flat, and the alto clef's range is a semitone below its
// lines.
#include "waveview/stave_line_pitches.h"

#include "waveview/mappings.h"

namespace {

constexpr int kTrebleOrBass = 12;

struct ClefLines {
  int lines[5];
  int bottom, top;  // the range calcStaveLines gives
};
// By clef kind 1 to 8; any other kind reads as the treble clef.
constexpr ClefLines kClefLines[8] = {
    {{67, 70, 74, 77, 81}, 67, 81}, {{64, 67, 71, 74, 77}, 64, 77}, {{61, 64, 68, 71, 74}, 61, 74},
    {{57, 61, 64, 68, 71}, 57, 71}, {{54, 57, 61, 64, 68}, 53, 67}, {{50, 54, 57, 61, 64}, 50, 64},
    {{47, 50, 54, 57, 61}, 47, 61}, {{43, 47, 50, 53, 57}, 43, 57},
};
constexpr int kBass = 8, kTreble = 2;

int kindOf(const ClefsForInstrument* instrument) {
  return instrument && instrument->count > 0 ? instrument->clef[0] : kTreble;
}
const ClefLines& linesOf(int kind) {
  return kind >= 1 && kind <= 8 ? kClefLines[kind - 1] : kClefLines[kTreble - 1];
}
bool onLines(const ClefLines& c, int p) {
  for (int l : c.lines)
    if (l == p) return true;
  return false;
}

}  // namespace

bool noteIsOnStaveLine(const ClefsForInstrument* instrument, signed char transposition, int pitch) {
  const int p = pitch + transposition, kind = kindOf(instrument);
  if (kind == kTrebleOrBass) return onLines(linesOf(kBass), p) || onLines(linesOf(kTreble), p);
  return onLines(linesOf(kind), p);
}

void setStaveYValueForNote(const ClefsForInstrument* instrument, signed char transposition, int pitch, int y,
                           TQClefCoords* coords) {
  if (!coords) return;
  const int p = pitch + transposition, kind = kindOf(instrument);
  const ClefLines& c = linesOf(kind == kTrebleOrBass ? kTreble : kind);
  if (p == c.lines[0]) coords->bottom = y - 1;
  if (p == c.lines[1]) coords->secondFromBottom = y;
  if (p == c.lines[4]) coords->top = y;
  if (kind != kTrebleOrBass) return;
  const ClefLines& bass = linesOf(kBass);
  if (p == bass.lines[4]) coords->bassTop = y;
  if (p == bass.lines[3]) coords->bassFourth = y;
  if (p == bass.lines[0]) coords->bassBottom = y - 1;
}

void calcStaveLines(const ClefsForInstrument* instrument, signed char transposition, int* bottom, int* top) {
  const int kind = kindOf(instrument);
  const int lo = kind == kTrebleOrBass ? linesOf(kBass).bottom : linesOf(kind).bottom;
  const int hi = kind == kTrebleOrBass ? linesOf(kTreble).top : linesOf(kind).top;
  if (bottom) *bottom = lo - transposition;
  if (top) *top = hi - transposition;
}

void calcLegerLines(const ClefsForInstrument* instrument, signed char transposition, int pitch, int* from, int* to,
                    bool* parity) {
  int lo = 0, hi = 0;
  calcStaveLines(instrument, transposition, &lo, &hi);
  const int t = transposition;
  const TQDiatonicName& written = diatonicNoteNoKey[((pitch + t) % 12 + 12) % 12];
  int f = 1, e = 0;  // none
  if (pitch < lo) {
    f = written.accidental == 1 ? pitch - 1 : pitch;
    e = lo - 1;
  } else if (pitch > hi) {
    f = hi + 1;
    e = written.accidental == -1 ? pitch + 1 : pitch;
  } else if (kindOf(instrument) == kTrebleOrBass) {
    if (pitch > 57 - t && pitch < 61 - t) {
      f = 58 - t;
      e = pitch;
    } else if (pitch > 60 - t && pitch < 64 - t) {
      f = pitch - 1;
      e = 63 - t;
    }
  }
  if (from) *from = f;
  if (to) *to = e;
  if (parity) {
    const int u = t + 24, q = u / 12;
    int steps = 0;
    for (int i = 0; i < u % 12; ++i) steps += diatonicNoteNoKey[i].step;
    *parity = 1 - ((q + steps) % 2);
  }
}
