// The builders of barlines, clefs, key and time signatures and rests (see
// score_symbols.h); the kept objects of a rescored entry are in
// kept_objects.cpp.
#include "score/generate/score_symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "score/generate/layout_state.h"
#include "score/generate/layout_units.h"
#include "score/generate/score_timing.h"

namespace {

// All widths and gaps here are mm. The builders add them up in doubles and turn them into pixels
// only when they fill in a symbol, so a measuring pass and a rendering pass advance x by the same
// amounts.
constexpr double N_BARLINEPREPADDING = 1.0;  // mm before a barline
constexpr double N_BARLINEPADDING = 1.0;     // mm after it
constexpr double N_BARLINEWIDTH = 1.0;
constexpr double N_BARLINEWIDTHDOUBLE = 3.0;
constexpr double N_BARLINEWIDTHREPEAT = 4.0;
constexpr double N_BARLINEWIDTHREPEATDOUBLE = 6.0;
constexpr double N_ENDBARLINEWIDTH = 3.0;
constexpr double N_CLEFWIDTH = 6.0;  // a clef at the start of a system
constexpr double N_CLEFPADDING = 2.0;
constexpr double N_SMALLCLEFPREPADDING = 1.5;  // a clef change inside a system
constexpr double N_SMALLCLEFWIDTH = 3.0;
constexpr double N_SMALLCLEFPADDING = 1.5;
constexpr double N_SMALLCLEFBACKSTEP = 3.0;  // free space a small clef may move back into
constexpr double N_KEYSIGSHARPWIDTH = 2.8;   // per accidental
constexpr double N_KEYSIGFLATWIDTH = 2.8;
constexpr double N_TIMESIGDIGITWIDTH = 3.0;
constexpr double N_TIMESIGPADDING = 3.0;
constexpr double N_TIMESIGWIDEGAP = 3.0;  // a hidden signature's glyphs before x
constexpr double N_TIMESIGNARROWGAP = 1.0;
constexpr double N_COMMONTIMEWIDTH = 1.0;  // mm, the box of the common-time sign
constexpr double N_SHORTRESTWIDTH = 0.25;  // mm wider per value code below an eighth's

constexpr int16_t kStaveTopPosition = 4;  // stave positions of a symbol standing on the stave
constexpr int16_t kStaveBottomPosition = 12;
constexpr int16_t kUpperDigitBottom = 8;
constexpr int kAttachTuplet = 192;
// Indexed by the mark that getQuilloraRestData reports. Entry 0 only fills the place of "no mark":
// addQuilloraRest tests for 1 to 3 before it looks here.
constexpr int kAttachRestMark[4] = {0, 144, 146, 147};

// The next free symbol, zeroed, or null when the list is full.
symbol* newSymbol(QuilloraObjects* objects, int stave, double left, double right) {
  // The room test comes before the count is raised, so a full list stays unchanged and the caller
  // can return 0 before it moves x or the right edge.
  if (!listHasRoom(objects->nSymbols, kMaxSymbols)) return nullptr;
  symbol* s = &objects->symbols[(*objects->nSymbols)++];
  *s = symbol{};
  // A default box over the whole stave height. addQuilloraTimeSig replaces it, because its digits
  // stand in two halves that meet at kUpperDigitBottom.
  s->topPosition = kStaveTopPosition;
  s->bottomPosition = kStaveBottomPosition;
  s->left = layoutXToPixels(objects, left);
  s->right = layoutXToPixels(objects, right);
  s->staveIndex = static_cast<int16_t>(stave);
  return s;
}

// False when there is no page list to append to, so a builder can then measure without touching
// the symbol list.
bool building(const QuilloraObjects* objects, bool render) { return render && objects && objects->symbols; }

// Counts digits without the sign: 0 to 9 give 1, and 12 is divided once and gives 2.
int decimalLength(int value) {
  int digits = 1;
  for (value = std::abs(value); value >= 10; value /= 10) ++digits;
  return digits;
}

}  // namespace

// The cases are characters, not numbers: the integer 1 would fall through to the plain width,
// while '1' gives 3 mm.
double barlineWidth(int type) {
  switch (type) {
    case '1': return N_BARLINEWIDTHDOUBLE;
    case '2': return N_BARLINEWIDTHREPEAT;  // repeat start
    case '3': return N_BARLINEWIDTHREPEAT;  // repeat end
    case '4': return N_BARLINEWIDTHREPEATDOUBLE;
    case '6': return N_BARLINEWIDTHDOUBLE;
    case '7': return N_ENDBARLINEWIDTH;
    case '8': return N_BARLINEWIDTHDOUBLE;
    default: return N_BARLINEWIDTH;  // '0' plain, '5' invisible and anything else
  }
}

// The longer of the two numbers sets the width, since they stand one above the other: 12/8 has 2
// digits and takes 2 x 3 + 3 = 9 mm, 4/4 takes 6 mm.
double timeSigWidth(int numerator, int denominator, bool notPrinted) {
  const int digits = std::max(decimalLength(numerator), decimalLength(denominator));
  return digits * N_TIMESIGDIGITWIDTH + N_TIMESIGPADDING - (notPrinted ? 1.0 : 0.0);
}

double keySigWidth(int key) { return key < 0 ? -key * N_KEYSIGFLATWIDTH : key * N_KEYSIGSHARPWIDTH; }

// Works on a copy whose tuplet ratio is set to 1:1, so the entry itself keeps its tuplet.
unsigned plainUnits(const TQNotationNoteDuration* entry) {
  if (!entry) return 0;
  TQNotationNoteDuration plain = *entry;
  plain.tupletNormal = plain.tupletActual = 1;
  return calcBeatUnitsFromDuration(&plain, false);
}

// Five lines over 32 pixels have four spaces and give 8. A stave of one line has no space to
// divide by, so it falls back on its stored gap.
int16_t staveGapPixels(const stave* s) {
  if (!s) return 0;
  if (s->nlines > 1) return static_cast<int16_t>((s->y2 - s->y1) / (s->nlines - 1));
  return static_cast<int16_t>(s->lineGap);
}

// Three eighths in the time of two with unit code 3 give 2 + 3 x 256 + 3 x 65536 = 197378. The
// mask keeps the unit code to five bits. Real references are not negative, which is how
// addQuilloraRest tells them from -1.
int32_t tupletMarkRef(const TQNotationNoteDuration* entry) {
  if (!entry || (entry->tupletNormal == 1 && entry->tupletActual == 1)) return -1;
  if (entry->tupletNormal == entry->tupletActual || entry->tupletActual == 0) return -1;
  if (entry->tupletState != kTQTupletStart) return -1;
  return entry->tupletNormal + entry->tupletActual * 256 + (entry->tupletUnitCode & 31) * 65536;
}

// From x = 10 a plain barline spans 11 to 12, and x goes on to 13. Both outputs are written only
// after the symbol has found room.
int addQuilloraBarline(QuilloraObjects* objects, int stave, double* x, double* rightEdge, int type, bool render) {
  const double left = *x + N_BARLINEPREPADDING;
  const double right = left + barlineWidth(type);
  if (building(objects, render)) {
    symbol* s = newSymbol(objects, stave, left, right);
    if (!s) return 0;
    s->type = static_cast<uint16_t>(type);
  }
  *rightEdge = right;
  *x = right + N_BARLINEPADDING;
  return 1;
}

int addQuilloraClef(QuilloraObjects* objects, int stave, double* x, double* rightEdge, Clef clef, bool systemStart,
                    bool render) {
  double left, right, next;
  if (systemStart) {
    left = *x;
    right = left + N_CLEFWIDTH;
    next = right + N_CLEFPADDING;
  } else {
    // The clef may move back 3 mm, but stays 1.5 mm clear of what was last placed. With x = 20 and
    // the right edge at 14 it starts at 17 and x becomes 21.5; with the right edge at 18 it starts
    // at 19.5 and x becomes 24.
    left = std::max(*x - N_SMALLCLEFBACKSTEP, *rightEdge + N_SMALLCLEFPREPADDING);
    right = left + N_SMALLCLEFWIDTH;
    next = right + N_SMALLCLEFPADDING;
  }
  if (building(objects, render)) {
    symbol* s = newSymbol(objects, stave, left, right);
    if (!s) return 0;
    s->type = static_cast<uint16_t>(clef.kind);
    s->value = clef.octave;
  }
  *rightEdge = right;
  *x = next;
  return 1;
}

int addQuilloraKeySig(QuilloraObjects* objects, int stave, double* x, double* rightEdge, int key, bool render) {
  const double right = *x + keySigWidth(key);
  if (building(objects, render)) {
    symbol* s = newSymbol(objects, stave, *x, right);
    if (!s) return 0;
    s->type = key > 0 ? kSymKeySharps : kSymKeyFlats;
    // Key 0 still gets a symbol, of the flats type and without width, so the value 8 is what tells
    // it from a real count of flats.
    s->value = key == 0 ? 8 : std::abs(key);  // 8: no accidentals
  }
  *rightEdge = right;
  if (key != 0) *x = right;
  return 1;
}

int addQuilloraTimeSig(QuilloraObjects* objects, int stave, double* x, double* rightEdge, int numerator,
                       int denominator, int style, TimeSigOptions options) {
  const bool notPrinted = options.notPrinted;
  const double glyphs = notPrinted ? *x - (options.wideGap ? N_TIMESIGWIDEGAP : N_TIMESIGNARROWGAP) : *x;
  if (building(objects, options.render)) {
    const int32_t value = notPrinted ? kTimeDigitHidden : 0;
    // The style only matters for 4/4 and 2/2; other signatures are written in digits even when a
    // sign is asked for.
    const bool sign = style && ((numerator == 4 && denominator == 4) || (numerator == 2 && denominator == 2));
    char upper[12], lower[12];
    const int nUpper = std::snprintf(upper, sizeof upper, "%d", numerator);
    const int nLower = std::snprintf(lower, sizeof lower, "%d", denominator);
    // Every symbol of the signature fits, or none is built.
    if (!listHasRoom(objects->nSymbols, kMaxSymbols, sign ? 1 : nUpper + nLower)) return 0;
    const int16_t left = layoutXToPixels(objects, glyphs);
    // Uses newSymbol's result without a null test, so it relies on the room check above having
    // counted every symbol to be added.
    auto add = [&](uint16_t type, int16_t l, int16_t r, int16_t top, int16_t bottom) {
      symbol* s = newSymbol(objects, stave, glyphs, glyphs);
      s->type = type;
      s->value = value;
      s->left = l;
      s->right = r;
      s->topPosition = top;
      s->bottomPosition = bottom;
    };
    if (sign) {
      add(numerator == 4 ? kSymCommonTime : kSymCutTime, left,
          static_cast<int16_t>(left + layoutLengthToPixels(N_COMMONTIMEWIDTH)), kStaveTopPosition, kUpperDigitBottom);
    } else {
      // Subtracting 16 from the character gives the symbol type, so '4' (52) becomes 36. Each
      // digit gets a box one pixel wide, one pixel right of the digit before, which keeps their
      // order.
      for (int i = 0; i < nUpper; ++i)
        add(static_cast<uint16_t>(upper[i] - 16), static_cast<int16_t>(left + i), static_cast<int16_t>(left + i + 1),
            kStaveTopPosition, kUpperDigitBottom);
      for (int i = 0; i < nLower; ++i)
        add(static_cast<uint16_t>(lower[i] - 16), static_cast<int16_t>(left + i), static_cast<int16_t>(left + i + 1),
            kUpperDigitBottom, kStaveBottomPosition);
    }
  }
  // A printed 4/4 at x = 10 moves x to 16 and the right edge to 13. A hidden one leaves both as
  // they were.
  if (!notPrinted) {
    *x += timeSigWidth(numerator, denominator, false);
    *rightEdge = *x - N_TIMESIGPADDING;
  }
  return 1;
}

int addQuilloraRest(QuilloraObjects* objects, stave* staveRecord, int stave, unsigned char voice, double* x,
                    double* rightEdge, double previousHeads, double* stepHeads, short* headroomAbove,
                    short* headroomBelow, const TQNotationNoteDuration* entry, unsigned bars, double factor,
                    double lineEnd, RestOptions options) {
  // A null entry counts as a bar rest even when bars is 0, so the code guarded by timed can read
  // the entry freely.
  const bool timed = bars == 0 && entry;
  const double left = std::max(*x, previousHeads + N_HEADGAP);
  double right = left + N_NOTEWIDTH;
  // Value code 3 adds 0.25 mm, and code 0 adds a full 1 mm.
  if (timed && entry->valueCode <= 3) right += (4 - entry->valueCode) * N_SHORTRESTWIDTH;
  *stepHeads = std::max(*stepHeads, right);

  // Null attachments make this a measuring call. It runs whether or not the rest is rendered, so
  // both passes grow the headrooms for the kept objects.
  addQuilloraAttachedObjects(objects, staveRecord, entry, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                             lineEnd, headroomAbove, headroomBelow);
  int result = 1;
  if (building(objects, options.render)) {
    symbol* s = newSymbol(objects, stave, left, right);
    if (!s) return 0;
    if (!timed) {
      // For a bar rest the value holds the number of bars; for a timed rest it holds the dots.
      s->type = kSymBarRest;
      s->value = static_cast<int32_t>(bars);
    } else if (entry->valueCode <= 7) {
      s->type = static_cast<uint16_t>(kSymRest0 + entry->valueCode);
      s->value = entry->dots;
    } else {
      s->type = kSymBarRest;  // a double whole rest
      s->value = entry->dots;
    }
    s->voice = voice;
    if (staveRecord) {
      s->staveTop = staveRecord->y1;
      s->gap = staveGapPixels(staveRecord);
    }
    // Only the first entry of a tuplet yields a reference, so the mark is attached once per
    // tuplet.
    const int32_t tuplet = timed ? tupletMarkRef(entry) : -1;
    if (tuplet >= 0) addAttachment(s->attached, &s->nAttached, kAttachTuplet, tuplet);
    if (g_Rescoring && entry) {
      int mark = 0;
      getQuilloraRestData(entry, &mark);
      if (mark >= 1 && mark <= 3) addAttachment(s->attached, &s->nAttached, kAttachRestMark[mark], -1);
      const short top = staveRecord ? staveRecord->y1 : 0;
      if (!addQuilloraAttachedObjects(objects, staveRecord, entry, s->attached, &s->nAttached, nullptr, nullptr,
                                      nullptr, nullptr, top, top, s->left, lineEnd, headroomAbove, headroomBelow))
        result = 0;
    }
  }
  *x = left;
  *rightEdge = right;
  // A bar rest leaves x at its own left edge and moves only the right edge. A timed rest advances
  // by its note spacing, but never to a point left of the end of its dots.
  if (timed) {
    *x = right + calcNoteSpacing(entry, factor);
    *rightEdge = right + entry->dots * N_NOTEDOTWIDTH;
    *x = std::max(*x, *rightEdge);
  }
  // Added in measuring and rendering alike, and to bar rests too.
  if (options.lastInVoice) *x += N_ENDOFVOICEPADDING;
  return result;
}
