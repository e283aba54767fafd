// Symbol records of the writer of score records: clefs, key signatures,
// time signatures gathered from their single digits, barlines and rests
// with what is attached to a rest. The driver (record_writer.cpp) hands each
// symbol here when it is the next object of its stave; the box of every
// record is measured on the stave record of the symbol's stave.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/doc/stave_geometry.h"
#include "score/editor/core/stave_groups.h"
#include "score/generate/record_writer.h"
#include "score/generate/writer_work.h"

namespace {

constexpr int kWritten = 10;             // symbol::state once written
constexpr int kMaxTimeDigits = 6;        // digits of one row of a time signature
constexpr int kUpperDigitTop = 4;        // topPosition of a numerator digit
constexpr int kLowerDigitTop = 8;        // topPosition of a denominator digit
constexpr uint8_t kHiddenTimeSig = 128;  // byte 1 bit 7 of a time signature

// The vertical measures of a symbol on its stave: the y of the stave's top
// line less four half gaps (S), the stave's full height, and the symbol's
// top and bottom (T, B) from its stave positions.
struct SymbolGeometry {
  float h = 0;
  int S = 0, fullTop = 0, fullBottom = 0, T = 0, B = 0, staveY1 = 0;
};

SymbolGeometry measure(WriterChannel& w, const symbol& y) {
  SymbolGeometry g;
  const int r = w.staveRecord;
  if (r < 0) return g;
  const WriterLists& l = *w.lists;
  const stave& s = l.staves[r];
  setSlightShift(l.staves, r);
  g.h = static_cast<float>(calcStaveGapDbl(l.staves, l.last, r, &readScan) * 0.5);
  const int four = static_cast<int>(std::trunc(4 * g.h));
  g.S = s.y1 + s.lineThickness + GetStaveY(l.staves, r, y.left, &readScan) - four;
  g.fullTop = g.S + four;
  g.fullBottom = g.S + static_cast<int>(std::trunc((2 * s.nlines + 2) * g.h));
  g.T = GetBSStaveYL(l.staves, l.last, r, y.left, y.topPosition, &readScan);
  g.B = GetBSStaveYL(l.staves, l.last, r, y.left, y.bottomPosition, &readScan);
  g.staveY1 = s.y1;
  return g;
}

bool emit2(WriterChannel& w, int b0, int b1) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(b0 & 0xFF), static_cast<uint8_t>(b1 & 0xFF)};
  return writerEmit(w, bytes, 2);
}

bool emit1(WriterChannel& w, int b0) {
  const uint8_t b = static_cast<uint8_t>(b0 & 0xFF);
  return writerEmit(w, &b, 1);
}

bool isTimeDigit(int type) { return type >= kSymTimeDigit0 && type <= kSymTimeDigit0 + 9; }

// Decimal value of digits[from..from+len-1].
int runValue(const int* digits, int from, int len) {
  int v = 0;
  for (int k = 0; k < len; ++k) v = v * 10 + digits[from + k];
  return v;
}

// The longest, then leftmost, run of digits whose value passes `valid`;
// 0 when there is none.
template <typename Valid>
int bestRun(const int* digits, int count, Valid valid) {
  for (int len = count; len >= 1; --len)
    for (int from = 0; from + len <= count; ++from)
      if (valid(runValue(digits, from, len))) return runValue(digits, from, len);
  return 0;
}

bool isPowerOfTwoDenominator(int v) {
  for (int d = 1; d <= 128; d *= 2)
    if (v == d) return true;
  return false;
}

// Gathers the digits that follow symbol i into a time signature and writes
// it; the digits are consumed whether or not a signature results.
void writeTimeSignature(WriterChannel& w, int i, const SymbolGeometry& g) {
  WriterLists& l = *w.lists;
  const symbol& taken = l.symbols[i];
  int upper[kMaxTimeDigits], lower[kMaxTimeDigits];
  int nUpper = 0, nLower = 0;
  int lastUpperLeft = 0, lastLowerLeft = 0;
  int referenceX = taken.left;
  int boxLeft = taken.left, boxRight = taken.right;
  for (int j = i; j < l.nSymbols && nUpper < kMaxTimeDigits && nLower < kMaxTimeDigits; ++j) {
    symbol& d = l.symbols[j];
    if (d.staveIndex != taken.staveIndex) continue;
    if (!isTimeDigit(d.type)) break;
    if (std::abs(d.left - referenceX) > 3 * (d.right - d.left) / 2) break;
    d.state = kWritten;
    boxLeft = std::min<int>(boxLeft, d.left);
    boxRight = std::max<int>(boxRight, d.right);
    const int digit = d.type - kSymTimeDigit0;
    if (d.topPosition == kUpperDigitTop && (nUpper == 0 || d.left >= lastUpperLeft)) {
      upper[nUpper++] = digit;
      lastUpperLeft = referenceX = d.left;
    } else if (d.topPosition == kLowerDigitTop && (nLower == 0 || d.left >= lastLowerLeft)) {
      lower[nLower++] = digit;
      lastLowerLeft = referenceX = d.left;
    }
  }
  const int numerator = bestRun(upper, nUpper, [](int v) { return v >= 1 && v <= 31; });
  const int denominator = bestRun(lower, nLower, isPowerOfTwoDenominator);
  if (numerator == 0 || denominator == 0) return;
  int code = 7;
  for (int d = denominator; d > 1; d /= 2) --code;
  const int notPrinted = (taken.value & kTimeDigitHidden) ? 8 : 0;
  if (emit2(w, 8 * numerator + 3, code + notPrinted)) addBox(boxLeft, boxRight, g.fullTop, g.fullBottom);
}

// Barlines keep their kind; a kind beyond the final barline of the double
// kinds (the system's start line) is not a bar end and is written single.
void writeBarline(WriterChannel& w, const symbol& y, const SymbolGeometry& g) {
  int kind = y.type - kSymBarline0;
  if (kind > 8) kind = 0;
  for (int v = 0; v < kWriterVoices; ++v) sealTuplet(w, v);
  if (!emit1(w, makeBarlineRecord(kind))) return;
  addBox(y.left, y.right, g.T, g.B);
  // A hidden time signature after every barline keeps a place for a change.
  if (!emit2(w, kBlockTimeSig, kHiddenTimeSig)) return;
  const int x = readScan.boxes[readScan.nBoxes - 1][1] + 1;
  addBox(x, x, g.staveY1, g.staveY1, 0.0f);
}

void writeRest(WriterChannel& w, int i, const SymbolGeometry& g) {
  WriterLists& l = *w.lists;
  symbol& y = l.symbols[i];
  // Tuplets and floating symbols stand before the rest.
  int pos = 0, ref = 0;
  for (int kind; (kind = sthAttachedSymbol(l.symbols, i, &ref, 1, &pos, l.slurties, l.hairpins)) >= 0;) {
    if (kind == 192) {
      const int top = y.staveTop - y.gap;
      writeTupletGroup(w, ref, y.voice & 3, y.left, y.right, top, top);
    } else if (kind >= 208 && kind <= 215) {
      MakeFloatingSymbol(w, kind, ref, y.attached[pos - 1]);
    }
  }
  const int32_t restAt = writerLength(w);
  const bool timed = y.type != kSymBarRest;
  if (!timed) {
    uint8_t rest[2] = {kBlockRest, 0};
    RestRecordWriter(rest).setMultiBar(y.value);
    RestRecordWriter(rest).setVoice(y.voice);
    if (!emit2(w, rest[0], rest[1])) return;
    addBox((y.left + y.right) / 2, y.right, g.T, g.B, y.playedDuration);
  } else {
    uint8_t rest[2] = {kBlockRest, 0};
    const RestRecordWriter fields(rest);
    fields.setDurationCode(y.type - kSymRest0);
    fields.setSameTime(y.sameTime & 1);
    fields.setDots(y.value);
    fields.setScaleFlag(y.scale >= 100);
    fields.setHidden(y.restMark != 0);
    fields.setVoice(y.voice);
    if (!emit2(w, rest[0], rest[1])) return;
    addBox(y.left, y.right, g.T, g.B, y.playedDuration);
  }
  // Fermatas go into the rest record; chord diagrams follow it.
  pos = 0;
  for (int kind; (kind = sthAttachedSymbol(l.symbols, i, &ref, 1, &pos, l.slurties, l.hairpins)) >= 0;) {
    int mark = 0;
    if (kind == 144 || kind == 145 || kind == 148)
      mark = 1;
    else if (kind == 146)
      mark = 2;
    else if (kind == 147)
      mark = 3;
    if (mark && timed) {
      uint8_t* rest = writerAt(w, restAt);
      RestRecordWriter(rest).setMark(mark);
    } else if (kind == 176) {
      writeGuitarFrame(w, ref, y.left);
    }
  }
  pos = 0;
  for (int code; (code = textAttachedSymbol(l, i, &ref, &pos)) >= 0;)
    writeAttachedText(w, code, ref, y.left, y.voice, true);
}

}  // namespace

void writeSymbolRecord(WriterChannel& w, int i) {
  symbol& y = w.lists->symbols[i];
  const SymbolGeometry g = measure(w, y);
  const int type = y.type;
  const int c = w.channel;
  if (type >= kSymClefFirst && type <= kSymClefLast) {
    // A clef symbol is its record type plus one.
    if (emit2(w, makeClefRecord(type - 1), y.value)) addBox(y.left, y.right, g.T, g.B);
    lastclef[c] = type;
    lastclefshift[c] = y.value;
  } else if (type == kSymClefRepeat) {
    if (emit2(w, makeClefRecord(lastclef[c] - 1), lastclefshift[c])) addBox(y.left, y.right, g.T, g.B);
  } else if (type == kSymKeyFlats || type == kSymKeySharps) {
    // The builders give a key without accidentals the count 8, which lands
    // on the record's hidden bit: such a key takes no room and is neither
    // drawn nor exported.
    const int count = y.value < 0 ? 0 : y.value & 15;
    if (emit1(w, makeKeyRecord(type == kSymKeySharps, count & 7, (count & 8) != 0)))
      addBox(y.left, y.right, g.S, g.S + static_cast<int>(std::trunc(16 * g.h)));
  } else if (isTimeDigit(type)) {
    writeTimeSignature(w, i, g);
  } else if (type == kSymCommonTime) {
    if (emit2(w, 35, (y.value & kTimeDigitHidden) ? 45 : 37)) addBox(y.left, y.right, g.fullTop, g.fullBottom);
  } else if (type == kSymCutTime) {
    if (emit2(w, 19, 38)) addBox(y.left, y.right, g.fullTop, g.fullBottom);
  } else if (type >= kSymBarline0 && type <= kSymBarline0 + 9) {
    writeBarline(w, y, g);
  } else if ((type >= kSymRest0 && type <= kSymRest0 + 7) || type == kSymBarRest) {
    writeRest(w, i, g);
  }
  y.state = kWritten;
}
