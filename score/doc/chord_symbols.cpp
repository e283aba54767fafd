// Chord-symbol text: parsing a root, a chord type and a bass from text (the
// score writer parses chord texts with these), building the displayed text
// back from the string resources, and correcting text read from a page image
// towards chord-symbol spelling.
#include <cstring>

#include "runtime/errors.h"
#include "runtime/text.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/score_messages.h"

namespace {

// Turns chord text into numbers and numbers back into text. Two tables of names are searched from
// the front by one prefix matcher, which gives a value and the count of characters taken, so that
// a caller can step through root, type and bass in turn. Text read from a page is first respelled
// character by character, then put through the same parsers to decide whether it is a chord. The
// way back adds the root and type values to string resource numbers, so the table values and the
// resources must keep the same order.
struct Name {
  const char16_t* text;
  int value;
  bool anyCase;
};

// Two-character names before one-character names.
const Name kKeys[] = {
    {u"C#", 1, true},  {u"Db", 2, false},  {u"D#", 4, false},  {u"Eb", 5, false},  {u"F#", 8, true},
    {u"Gb", 9, false}, {u"G#", 11, false}, {u"Ab", 12, false}, {u"A#", 14, false}, {u"Bb", 15, false},
    {u"C", 0, true},   {u"D", 3, false},   {u"E", 6, false},   {u"F", 7, true},    {u"G", 10, false},
    {u"A", 13, false}, {u"B", 16, false},
};

// Longer names come first because the first match wins: with "m7" ahead of "m7b5", the text "m7b5"
// would give 18 and leave "b5" behind. Several spellings may share a value, as "sus" and "sus4" do
// with 6.
const Name kTypes[] = {
    {u"5(no3rd)", 4, true}, {u"5(omit3)", 4, true}, {u"m9(maj7)", 28, true}, {u"m(maj7)", 2, true},
    {u"m(add9)", 3, true},  {u"maj7#11", 21, true}, {u"13sus4", 36, true},   {u"aug7b9", 39, true},
    {u"aug7#9", 40, true},  {u"7b5#9", 16, true},   {u"7sus4", 22, true},    {u"9sus4", 29, true},
    {u"maj13", 35, true},   {u"sus2", 5, true},     {u"sus4", 6, true},      {u"m6/9", 11, true},
    {u"7#11", 17, true},    {u"m7b5", 19, true},    {u"maj7", 20, true},     {u"maj9", 25, true},
    {u"m9b5", 27, true},    {u"add9", 30, true},    {u"aug7", 38, true},     {u"aug9", 41, true},
    {u"+7b9", 44, true},    {u"+7#9", 45, true},    {u"dim7", 48, true},     {u"sus", 6, true},
    {u"6/9", 8, true},      {u"mb6", 9, true},      {u"7b5", 13, true},      {u"7b9", 14, true},
    {u"7#9", 15, true},     {u"9b5", 24, true},     {u"m11", 32, true},      {u"m13", 34, true},
    {u"aug", 37, true},     {u"dim", 47, true},     {u"m6", 10, true},       {u"m7", 18, true},
    {u"m9", 26, true},      {u"11", 31, true},      {u"13", 33, true},       {u"+7", 43, true},
    {u"+9", 46, true},      {u"5", 4, true},        {u"m", 1, true},         {u"6", 7, true},
    {u"7", 12, true},       {u"9", 23, true},       {u"+", 42, true},
};

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Length of name when text starts with it, else 0.
int startsWith(const char16_t* text, const Name& name) {
  int i = 0;
  for (; name.text[i]; ++i) {
    const char16_t t = text[i];
    if (t == 0) return 0;
    // Case matters for most roots, so "c" is read as C but "d" is no root.
    if (name.anyCase ? lower(t) != lower(name.text[i]) : t != name.text[i]) return 0;
  }
  return i;
}

// Returns the value of the first name that text starts with; without one it returns -1 and sets
// used to 0. Text after the name is left for the caller.
template <size_t N>
int match(const Name (&names)[N], const char16_t* text, int* used) {
  for (const Name& n : names) {
    const int len = startsWith(text, n);
    if (len > 0) {
      *used = len;
      return n.value;
    }
  }
  *used = 0;
  return -1;
}

}  // namespace

int isGuitarKey(const char16_t* text, int* used) { return match(kKeys, text, used); }

int isGuitarBassValue(const char16_t* text, int* used) {
  *used = 0;
  const char16_t first = text[0];
  // Besides the slash, strokes that resemble one are accepted, but only a root straight after
  // makes it a bass: "/F#" and "lF#" both give 8 with 3 characters used.
  if (first != u'/' && first != u'I' && first != u'l' && first != u'1' && first != u'|' && first != u't') return -1;
  int rootUsed = 0;
  const int root = isGuitarKey(text + 1, &rootUsed);
  if (root < 0) return -1;
  *used = rootUsed + 1;
  return root;
}

int isGuitarChordType(const char16_t* text, int* used) { return match(kTypes, text, used); }

// The result lies in a static buffer that the next call overwrites, so a caller that keeps it must
// copy it.
char16_t* constructGuitarChordSymbol(unsigned root, unsigned type, unsigned bass) {
  static char16_t buffer[3 * 33 + 2];
  char16_t part[33];
  buffer[0] = 0;
  part[0] = 0;
  if (root < 17) UniLoadString(hInst, static_cast<short>(kStrChordRootFirst + root), part, 33);
  Uni_strncat(buffer, part, sizeof buffer / sizeof buffer[0]);
  // Emptied before each load, so that a number out of range adds nothing instead of repeating the
  // previous part.
  part[0] = 0;
  if (type < 49) UniLoadString(hInst, static_cast<short>(kStrChordTypeFirst + type), part, 33);
  Uni_strncat(buffer, part, sizeof buffer / sizeof buffer[0]);
  // A bass equal to the root means no separate bass, and no slash is written.
  if (bass != root) {
    Uni_strncat(buffer, u"/", sizeof buffer / sizeof buffer[0]);
    part[0] = 0;
    if (bass < 17) UniLoadString(hInst, static_cast<short>(kStrChordRootFirst + bass), part, 33);
    Uni_strncat(buffer, part, sizeof buffer / sizeof buffer[0]);
  }
  return buffer;
}

bool IsControlCode(char16_t c) { return c < 32 || (c >= 127 && c <= 159); }

// Writing never overtakes reading, so src and dst may be the same buffer; otherwise dst needs room
// for the whole of src and its terminator.
void stripControlCodes(const char16_t* src, char16_t* dst) {
  int j = 0;
  for (int i = 0; src[i]; ++i)
    if (!IsControlCode(src[i])) dst[j++] = src[i];
  dst[j] = 0;
}

void BigToSmall(char16_t* text) {
  for (; *text; ++text) *text = lower(*text);
}

// Returns the number of characters or pairs corrected, or -1 when the text does not pass as a
// chord. Each input character yields at most one output character, so 16 units are enough for out.
// Text over 15 characters is refused before out is written; later refusals leave the respelled
// text there.
int couldBeGChordText(const char16_t* text, int, int, int, int, char16_t* out) {
  const int length = static_cast<int>(Uni_strlen(text));
  if (length > 15) return -1;
  int corrections = 0;
  int n = 0;
  static const char16_t* const kPairsToFlat[] = {u"I.", u"\\,", u"\\'", u"j,", u"l>"};
  for (int i = 0; i < length; ++i) {
    const char16_t c = text[i];
    // At the last character this is the terminator, which matches no pair.
    const char16_t next = text[i + 1];
    bool pair = false;
    for (const char16_t* p : kPairsToFlat)
      if (c == p[0] && next == p[1]) pair = true;
    // Two characters read for one: "El>7" becomes "Eb7" with one correction, and the extra step
    // skips the second character.
    if (pair || (c == u't' && next == u'n')) {
      out[n++] = pair ? u'b' : u'm';
      ++corrections;
      ++i;
      continue;
    }
    switch (c) {
      case u'\'':
      case u'(':
      case u')':
      case u'.':
      case u'"':
      case u',':
      case u'-':
      case u':':
      case u';':
      case u'<':
      case u'>':
      case u'[':
      case u']':
      // Stray punctuation and spaces are dropped without counting as corrections.
      case u' ': continue;
      case u'\u00DE':
      case u'\u00FE':
        out[n++] = u'b';
        ++corrections;
        continue;
      case u'P':
        // The place is judged by what has been kept, not by the input index: "P7" becomes "F7",
        // and "AP" becomes "Ab".
        out[n] = n == 0 ? u'F' : u'b';
        ++n;
        ++corrections;
        continue;
      case u'8':
        out[n++] = u'B';
        ++corrections;
        continue;
      case u'O':
        // A lone O stays as it is and then fails as a root, while "O7" becomes "D7".
        if (length > 1) {
          out[n++] = u'D';
          ++corrections;
          continue;
        }
        break;
      case u'S':
        out[n++] = u'5';
        ++corrections;
        continue;
      case u'?':
        out[n++] = u'7';
        ++corrections;
        continue;
      default: break;
    }
    if (IsControlCode(c) || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x00A0) continue;
    out[n++] = c;
  }
  out[n] = 0;
  if (n == 0) return -1;
  // A small letter left over from longer text is refused, so "c." fails although "c" alone passes.
  if (n == 1 && length > 1 && out[0] >= u'a' && out[0] <= u'z') return -1;
  int used = 0;
  if (isGuitarKey(out, &used) < 0) return -1;
  int k = used;
  // What follows the root must begin with a type or a bass; "C/G" passes without a type, "Cat"
  // fails.
  if (k < n) {
    bool matched = false;
    if (isGuitarChordType(out + k, &used) >= 0) {
      k += used;
      matched = true;
    }
    if (k < n && isGuitarBassValue(out + k, &used) >= 0) {
      k += used;
      matched = true;
    }
    if (!matched) return -1;
  }
  // With fewer than 5 characters parsed, up to 9 in all are allowed; from 5 on, at least half must
  // be parsed. "Cm7/G" parses 5, so it may carry 5 unparsed characters but not 6.
  const bool accepted = (k < 5 && n <= 9) || (k >= 5 && 2 * k >= n);
  return accepted ? corrections : -1;
}
