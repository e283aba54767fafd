// The score's texts as playback reads them (see playback_texts.h): text
// records read within their record and channel, the table of playback
// words and its matching, metronome marks, and the walk that finds the
// state in force where an exported or played range starts.
#include "FileExporting/playback_texts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FileExporting/channel_walk.h"
#include "FileExporting/midi_programs.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"

using namespace channel_walk;

// Word, whole (1) or prefix (0) match, kind, value.
const PlayableText playableText[kPlayableTextEntries] = {
    {u"Adagio", 1, 5, 60},
    {u"Allarg", 0, 6, 80},
    {u"Allegretto", 1, 5, 100},
    {u"Allegro", 1, 5, 120},
    {u"Andante", 1, 5, 80},
    {u"Con brio", 1, 5, 120},
    {u"Con moto", 1, 5, 120},
    {u"Grave", 1, 5, 50},
    {u"Largo", 1, 5, 50},
    {u"Lento", 1, 5, 60},
    {u"Maestoso", 1, 5, 70},
    {u"Meno mosso", 1, 6, 90},
    {u"Moderato", 1, 5, 100},
    {u"Molto allarg", 0, 6, 70},
    {u"Più allegro", 1, 6, 110},
    {u"Piu allegro", 1, 6, 110},
    {u"Più lento", 1, 6, 90},
    {u"Piu lento", 1, 6, 90},
    {u"Più mosso", 1, 6, 110},
    {u"Piu mosso", 1, 6, 110},
    {u"Poco allarg", 0, 6, 110},
    {u"Prestissimo", 1, 5, 180},
    {u"Presto", 1, 5, 160},
    {u"Stringendo", 1, 6, 110},
    {u"Stretto", 1, 6, 120},
    {u"Vivace", 1, 5, 120},
    {u"Vivo", 1, 5, 120},
    {u"Dotted eighths", 1, 8, 5},
    {u"Fast", 1, 5, 120},
    {u"Faster", 1, 6, 110},
    {u"Quickly", 1, 5, 120},
    {u"Heavy swing", 1, 8, 3},
    {u"Light swing", 1, 8, 1},
    {u"Lively", 1, 5, 120},
    {u"Moderate", 0, 5, 100},
    {u"Notes inégales", 1, 8, 4},
    {u"Slow", 1, 5, 60},
    {u"Slowly", 1, 5, 60},
    {u"Slower", 1, 6, 90},
    {u"Straight", 1, 8, 0},
    {u"Swing", 1, 8, 2},
    {u"Swung", 1, 8, 2},
    {u"Very fast", 1, 5, 160},
    {u"Very slow", 1, 5, 40},
    {u"With movement", 1, 5, 120},
    {u"En pressant", 1, 6, 110},
    {u"En retenant", 1, 6, 90},
    {u"Lent", 0, 5, 60},
    {u"Vif", 1, 5, 120},
    {u"Vite", 1, 5, 120},
    {u"Vivement", 1, 5, 160},
    {u"Bewegt", 1, 5, 100},
    {u"Langsam", 1, 5, 60},
    {u"Lebhaft", 1, 5, 120},
    {u"Mässig", 1, 5, 100},
    {u"Schnell", 1, 5, 160},
    {u"Schneller", 1, 5, 180},
    {u"ppp", 0, 1, 34},
    {u"pp", 1, 1, 40},
    {u"p", 1, 1, 48},
    {u"mp", 1, 1, 56},
    {u"mf", 1, 1, 66},
    {u"f", 1, 1, 77},
    {u"ff", 1, 1, 89},
    {u"fff", 0, 1, 100},
    {u"loud", 0, 1, 77},
    {u"fort", 0, 1, 77},
    {u"dehors", 1, 1, 77},
    {u"soft", 0, 1, 38},
    {u"quiet", 0, 1, 48},
    {u"stacc", 0, 4, 50},
    {u"legato", 1, 4, 100},
    {u"non legato", 0, 4, 90},
    {u"decres", 0, 2, -10},
    {u"cres", 0, 2, 10},
    {u"augment", 0, 2, 10},
    {u"dim", 0, 2, -10},
    {u"marcato", 0, 2, 15},
    {u"senza sord", 0, 7, -1},
    {u"sans sourd", 0, 7, -1},
    {u"sord", 0, 2, -15},
    {u"sourd", 0, 2, -15},
    {u"una corda", 1, 2, -15},
    {u"tre cord", 0, 2, -15},
    {u"solo", 0, 2, 15},
    {u"sf", 0, 3, 15},
    {u"rf", 0, 3, 15},
    {u"pizz", 0, 7, 45},
    {u"arco", 0, 7, -1},
    {u"Alto Sax", 0, 7, 65},
    {u"Baritone Sax", 0, 7, 67},
    {u"Cel", 1, 7, 8},
    {u"Celest", 0, 7, 8},
    {u"Cl", 1, 7, 71},
    {u"Clar", 0, 7, 71},
    {u"Cor A", 0, 7, 69},
    {u"Eng H", 0, 7, 69},
    {u"English H", 0, 7, 69},
    {u"fp", 0, 3, 15},
    {u"Fl", 1, 7, 73},
    {u"Flute", 0, 7, 73},
    {u"Glock", 0, 7, 9},
    {u"Mar", 1, 7, 12},
    {u"Marim", 0, 7, 12},
    {u"meno f", 0, 1, 71},
    {u"meno p", 0, 1, 52},
    {u"nat", 1, 7, -1},
    {u"naturale", 1, 7, -1},
    {u"non leg", 0, 4, 90},
    {u"Ob", 1, 7, 68},
    {u"Oboe", 0, 7, 68},
    {u"ord", 1, 7, -1},
    {u"Picc", 0, 7, 72},
    {u"più f", 0, 1, 83},
    {u"piu f", 0, 1, 83},
    {u"più p", 0, 1, 44},
    {u"piu p", 0, 1, 44},
    {u"Sax", 0, 7, 66},
    {u"silent", 0, 1, 0},
    {u"snap pizz", 0, 7, 45},
    {u"Soprano Sax", 0, 7, 64},
    {u"tacet", 1, 1, 0},
    {u"Tenor Sax", 0, 7, 66},
    {u"tenuto", 1, 4, 100},
    {u"tre corde", 1, 2, 15},
    {u"tutti", 1, 7, -1},
    {u"Xyl", 0, 7, 13},
};

namespace {

// ---- Text records ----

// String resources naming the note-value symbols that texts hold as codes
// 1 to 7 (a 32nd, 16th, eighth, quarter, half and whole note, and the dot).
constexpr short kFirstSymbolName = 1293;  // + code
constexpr int kSymbolCodes = 7;
constexpr int kSymbolNameUnits = 32;
// Where the characters of a text record begin.

const std::u16string& symbolName(int code) {
  // The names are loaded once, at the first call, and kept for the life of the program, so hInst
  // must be set before any text is read. Entry 0 stays empty so that a symbol code can be used
  // directly as the index.
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> n(kSymbolCodes + 1);
    for (int c = 1; c <= kSymbolCodes; ++c) {
      char16_t buffer[kSymbolNameUnits];
      UniLoadString(hInst, static_cast<short>(kFirstSymbolName + c), buffer, kSymbolNameUnits);
      n[c] = buffer;
    }
    return n;
  }();
  // Clamping keeps any code inside the table: a negative one gives the empty name, and one above 7
  // gives the dot's.
  return names[std::clamp(code, 0, kSymbolCodes)];
}

// The text of the text record at record into buffer: its characters run
// from just after its position fields to the record's end, and both the
// record's length and the bytes available bound them. False when the
// record is not a text record or does not fit.
bool readRecordText(const char* record, int64_t available, char16_t* buffer, int capacity, bool absolute) {
  // Once the buffer is known to be usable it is emptied, so each later failure leaves the caller
  // an empty string and not old contents.
  if (!buffer || capacity <= 0) return false;
  buffer[0] = 0;
  if (!record || available < 1 || kindOf(record) != kBlockMisc) return false;
  const unsigned version = CurrentScoreVersion;
  // A length of 0 means that no complete record fits in the available bytes. All later reads are
  // bounded by this length.
  const int32_t length = getnumbytesBounded(record, available, version);
  if (length == 0) return false;
  const MiscHeader misc(record, version);
  const bool wide = misc.unicode();
  // The characters follow the position fields.
  int first = misc.payloadOffset() + (absolute ? kAbsoluteTextHeader : kRelativeTextHeader);
  if (!absolute && miscType(record) == kMiscEnding) ++first;  // the ending's bar count comes first
  // A text that starts exactly at the record's end is accepted and gives an empty string with a
  // true result.
  if (first > length) return false;

  std::u16string raw;
  if (wide) {
    // Both bytes of a unit must lie inside the record. With first 10 and length 15, units are read
    // at 10 and 12, and the odd byte at 14 is left out.
    for (int32_t i = first; i + 1 < length; i += 2)
      raw.push_back(static_cast<char16_t>(payloadWord(reinterpret_cast<const uint8_t*>(record) + i)));
  } else {
    // The characters in the record need not end with a null. Copying them into a string supplies
    // the terminator that the conversion needs, since it is given a pointer without a length.
    const std::string bytes(record + first, record + length);
    raw = AnsiToUnicode(bytes.c_str(), 0);
  }
  std::u16string text;
  // Symbol codes lie among the control characters, so they are spelled out before
  // stripControlCodes sees the text. In absolute texts these values are not symbols and pass
  // through as they are.
  for (char16_t c : raw) {
    if (!absolute && c >= 1 && c <= kSymbolCodes)
      text += symbolName(c);
    else
      text.push_back(c);
  }
  // The output has the size of the input plus a terminator, so stripControlCodes must not make the
  // text longer.
  std::u16string kept(text.size() + 1, u'\0');
  stripControlCodes(text.c_str(), kept.data());
  Uni_strncpy(buffer, kept.c_str(), static_cast<size_t>(capacity));
  return true;
}

// ---- Playback words ----

constexpr int kMostUnitsLookedAt = 255;

// The no-break space counts as well, so words joined by one are still split and trimmed like
// others.
bool isSeparator(char16_t c) { return c == u' ' || c == 0xA0; }

bool sameIgnoringCase(char16_t a, char16_t b) { return a == b || Uni_tolower(a) == Uni_tolower(b); }

// Whether text begins with word, case ignored.
bool beginsWith(const char16_t* text, const char16_t* word) {
  // The end of text before the end of word is a failure, so "cre" does not match "cres", while
  // "cresc." and "crescendo" both do.
  for (; *word; ++word, ++text)
    if (!*text || !sameIgnoringCase(*text, *word)) return false;
  return true;
}

// Both strings must end together. Without the final check, "p" would already match "pp".
bool equalIgnoringCase(std::u16string_view a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (!b[i] || !sameIgnoringCase(a[i], b[i])) return false;
  return b[i] == 0;
}

// The first table entry that matches the text at wordStart, whose copy
// without punctuation is `copy`.
const PlayableText* matchWord(const char16_t* wordStart, std::u16string_view copy) {
  // The order of the table decides between entries that fit the same text. "Lento" stops at its
  // own whole-word entry before the later prefix "Lent" is tried, and a new prefix entry placed
  // too early would hide longer words below it.
  for (const PlayableText& entry : playableText) {
    // Whole words are compared with the copy, so "m.f." is found as "mf". Prefixes are compared
    // with the text itself, where punctuation inside the word still counts.
    if (entry.whole ? equalIgnoringCase(copy, entry.word) : beginsWith(wordStart, entry.word)) return &entry;
  }
  return nullptr;
}

// Copies from start, leaving out punctuation, up to the separator beyond
// the allowed ones; returns where the copying stopped and whether a
// separator was kept.
size_t copyWords(const std::u16string_view text, size_t start, int separatorsAllowed, std::u16string* copy,
                 bool* sawSeparator) {
  // The caller passes the same copy and flag for both of its attempts, so they are reset here.
  copy->clear();
  *sawSeparator = false;
  int separators = 0;
  size_t i = start;
  for (; i < text.size() && i - start < kMostUnitsLookedAt; ++i) {
    const char16_t c = text[i];
    if (isSeparator(c)) {
      // For "Con brio, ma", one allowed separator gives "Con brio" and stops at the second space;
      // none gives "Con". Each separator counts, so two spaces in a row use up two.
      if (++separators > separatorsAllowed) break;
      *sawSeparator = true;
      copy->push_back(c);
    } else if (IsAlphanumeric(c)) {
      copy->push_back(c);
    }
  }
  return i;
}

// ---- Metronome marks ----

constexpr short kEighthName = 1296, kQuarterName = 1297, kHalfName = 1298, kWholeName = 1299, kDotName = 1300;
constexpr int kLowestMark = 10, kHighestMark = 999;  // beats a minute

// An empty name has to be ruled out first, because find reports an empty string as present in any
// text.
bool containsSymbol(std::u16string_view text, short resource) {
  const std::u16string& name = symbolName(resource - kFirstSymbolName);
  return !name.empty() && text.find(name) != std::u16string_view::npos;
}

// ---- The state at a range start ----

constexpr int kHairpinCrescendoVelocity = 96, kHairpinDiminuendoVelocity = 48;
// The limit is shared by all staves of one getInitialSettings call. Entries beyond it are dropped.
constexpr int kMostTempoEntries = 1024;

// The tick is that of the start of the bar the text stands in, so two tempo texts in one bar tie,
// and the order of reading decides between them.
struct TempoEntry {
  int value;
  int32_t tick;
  bool relative;
};

void addTempoEntry(std::vector<TempoEntry>& entries, const TempoEntry& e) {
  if (entries.size() >= kMostTempoEntries) return;
  // A tempo written at the same bar on several staves is kept once, at the place of its first
  // reading, which matters where the last of several entries at one tick is chosen.
  for (const TempoEntry& known : entries)
    if (known.value == e.value && known.tick == e.tick && known.relative == e.relative) return;
  entries.push_back(e);
}

// What one stave's walk finds.
struct StaveStart {
  // These values stand for a stave without the matching records, and for stave numbers that are
  // not walked at all. An instrument of -1 means no change, the same value the table gives words
  // such as "arco".
  int clef = 1, octaveMark = 0, keyCount = 0;
  bool keyIsSharps = false;
  int velocity = kDefaultBaseVelocity, percentage = kDefaultDurationPercentage, instrument = -1;
  bool timeKnown = false;
  int numerator = 4, denominatorCode = 5;
  int page = 1;
};

// Applies a text record met before the start offset.
void applyTextBefore(const char* record, int64_t available, int32_t barTick, StaveStart& st,
                     std::vector<TempoEntry>& tempos) {
  // A hairpin before the range start is taken as finished, so the velocity jumps straight to its
  // target instead of moving there in steps.
  const int type = miscType(record);
  if (type == kMiscDiminuendo) {
    st.velocity = kHairpinDiminuendoVelocity;
    return;
  }
  if (type == kMiscCrescendo) {
    st.velocity = kHairpinCrescendoVelocity;
    return;
  }
  if (type != kMiscDynamic && type != kMiscTempo) return;
  char16_t text[kPlaybackTextUnits];
  if (!getTextRelative(record, available, text, kPlaybackTextUnits)) return;
  if (type == kMiscTempo) {
    TempoEntry e{0, barTick, false};
    if (tempoOfText(text, &e.value, &e.relative)) addTempoEntry(tempos, e);
    return;
  }
  int kind = 0, value = 0;
  if (!interpretMusicText(text, &kind, &value)) return;
  if (kind == kPlayAbsoluteDynamic || kind == kPlayRelativeDynamic) {
    // No step or target is asked for, since the walk needs the level reached and not the way to
    // it.
    st.velocity = velocityAfterDynamic(kind, value, st.velocity, nullptr, nullptr);
  } else if (kind == kPlayAccent) {
    // The ramp of an accent has reached its end by the range start.
    st.velocity = value < 0 ? 1 : 127;
  } else if (kind == kPlayDuration) {
    st.percentage = value;
  } else if (kind == kPlayInstrument) {
    st.instrument = value;
  }
}

// Walks a stave from its beginning past `start`, as playback would.
StaveStart walkStave(int stave, int32_t start, std::vector<TempoEntry>& tempos) {
  StaveStart st;
  int32_t length = 0;
  const char* area = channelOf(stave, &length);
  bool clefKnown = false, keyKnown = false, passed = false;
  int numerator = 4, denominatorCode = 5;  // in force, for the bars' ticks
  int32_t barTick = 0, extraBars = 0;
  // The two music flags differ in what clears them. Any barline or marker clears
  // musicSinceBarline, but a barline alone clears musicSinceLastBarline, so the latter still tells
  // of an open bar after a segment end.
  bool barClosedInSystem = false, musicSinceBarline = false, musicSinceLastBarline = false;
  int page = 1;
  // The walk does not stop at start. It goes on until a clef, key and time signature are known, so
  // a range starting at the very beginning still picks up the signatures that stand there.
  for (int32_t o = 0;;) {
    if (!passed && o >= start) {
      passed = true;
      st.page = page;
    }
    if (passed && clefKnown && keyKnown && st.timeKnown) break;
    // A length of 0 ends the walk, at the end of the channel or where no record can be read. Going
    // on would leave o where it is and loop forever.
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) break;
    const char* r = area + o;
    const bool before = o < start;
    switch (kindOf(r)) {
      case kBlockClef:
        // Before start each clef replaces the last one; from start on, just the first is taken,
        // and only if none was known. With clefs at offsets 0 and 40, a start of 30 keeps the one
        // at 0. Key and time signatures follow the same rule.
        if (before || !clefKnown) {
          st.clef = clefType(r);
          st.octaveMark = clefOctaveMark(r);
          clefKnown = true;
        }
        break;
      case kBlockKeySig:
        if (keyCounts(r) && (before || !keyKnown)) {
          st.keyIsSharps = channel_walk::keyIsSharps(r);
          st.keyCount = channel_walk::keyCount(r);
          keyKnown = true;
        }
        break;
      case kBlockTimeSig:
        if (timeCounts(r)) {
          // The local meter follows each counting time signature because bar lengths depend on it,
          // while the result in st changes only under the rule used for clefs.
          numerator = timeNumerator(r);
          denominatorCode = timeDenominatorCode(r);
          if (before || !st.timeKnown) {
            st.numerator = numerator;
            st.denominatorCode = denominatorCode;
            st.timeKnown = true;
          }
        }
        break;
      case kBlockNote:
        musicSinceBarline = musicSinceLastBarline = true;
        break;
      case kBlockRest:
        musicSinceBarline = musicSinceLastBarline = true;
        // The barline that closes the rest counts one bar itself, so a rest of 4 bars adds 3. The
        // max keeps a stored count of 0 from taking a bar away.
        if (RestRecord(r).multiBar()) extraBars += std::max(0, RestRecord(r).barCount() - 1);
        break;
      case kBlockMisc:
        if (before) applyTextBefore(r, length - o, barTick, st, tempos);
        break;
      default: {
        const uint8_t b = byteAt(r, 0);
        bool closes = false;
        if (b < 0x80) {
          const int type = barlineType(r);
          // A system-start line closes no bar. Neither does a start repeat at the head of a
          // system, before any bar has closed there or music has sounded. A start repeat further
          // on ends the bar before it.
          closes = type != kBarlineSystemStart &&
                   !(type == kBarlineStartRepeat && !barClosedInSystem && !musicSinceBarline);
          musicSinceLastBarline = false;
        } else if (b == kEndOfSegment) {
          // A segment end closes a bar only if music has followed the last barline and the page
          // end comes next. In other cases the bar is left open for the barline to come.
          closes = musicSinceLastBarline && markerAt(area, length, o + 1) == kEndOfPage;
        }
        if (closes) {
          // With a 4-bar rest in the bar, extraBars is 3 and the tick advances by four bar
          // lengths. The count is then cleared, or the next bar would be lengthened too.
          barTick += barTicks(numerator, denominatorCode) * (1 + extraBars);
          extraBars = 0;
          barClosedInSystem = true;
        }
        if (b == kEndOfSegment) barClosedInSystem = false;
        if (b == kEndOfPage) ++page;
        musicSinceBarline = false;
        break;
      }
    }
    o += n;
  }
  // A start beyond the last record is never passed inside the loop, so the page reached at the end
  // is reported.
  if (!passed) st.page = page;
  return st;
}

}  // namespace

bool getTextRelative(const char* record, int64_t available, char16_t* buffer, int capacity) {
  return readRecordText(record, available, buffer, capacity, false);
}

bool getTextAbsolute(const char* record, int64_t available, char16_t* buffer, int capacity) {
  return readRecordText(record, available, buffer, capacity, true);
}

bool interpretMusicText(const char16_t* text, int* kind, int* value) {
  if (!text) return false;
  const std::u16string_view all(text);
  std::u16string copy;
  size_t at = 0;
  for (;;) {
    while (at < all.size() && !IsAlphabetic(all[at])) ++at;
    if (at >= all.size()) return false;
    bool sawSeparator = false;
    // Two words are tried before one, since the pair can mean something else: "Very slow" is 40,
    // but "slow" alone would give 60.
    size_t stopped = copyWords(all, at, 1, &copy, &sawSeparator);
    const PlayableText* found = matchWord(text + at, copy);
    if (!found && sawSeparator) {
      // For "p dolce" the pair matches nothing, and the retry with "p" alone gives 48. Without a
      // separator the copy would be the same as before, so no retry is made.
      stopped = copyWords(all, at, 0, &copy, &sawSeparator);
      found = matchWord(text + at, copy);
    }
    if (found) {
      if (kind) *kind = found->kind;
      if (value) *value = found->value;
      return true;
    }
    // The search resumes where the last copy stopped. In "molto cresc." it fails on "molto", goes
    // on from the space and finds "cres". A copy starts at a letter and so takes in at least one
    // character, which guarantees progress.
    at = stopped;
  }
}

bool retrieveTempo(const char16_t* text, int* value, int* unit) {
  if (!text) return false;
  const std::u16string_view all(text);
  // Symbols are looked for by their loaded names, because the reading of relative texts has
  // already replaced the codes.
  const bool eighth = containsSymbol(all, kEighthName), quarter = containsSymbol(all, kQuarterName);
  const bool half = containsSymbol(all, kHalfName), whole = containsSymbol(all, kWholeName);
  const bool dot = containsSymbol(all, kDotName);
  // The half note is the starting value: a text whose only symbol is an undotted half meets none
  // of the conditions below. A text with no symbol counts in quarters, so a bare "Allegro 100" is
  // also a tempo.
  int code = kTempoUnitHalf;
  double factor = 2.0;  // quarter notes in the beat
  if (quarter && dot) {
    code = kTempoUnitDottedQuarter, factor = 1.5;
  } else if (half && dot) {
    code = kTempoUnitDottedHalf, factor = 3.0;
  } else if (whole && dot) {
    code = kTempoUnitDottedWhole, factor = 6.0;
  } else if (eighth) {
    code = kTempoUnitEighth, factor = 0.5;
  } else if (quarter || !half) {
    code = kTempoUnitQuarter, factor = 1.0;
  }

  // The last run of digits.
  size_t end = all.size();
  while (end > 0 && !(all[end - 1] >= u'0' && all[end - 1] <= u'9')) --end;
  if (end == 0) return false;
  // The scan runs backwards from the last digit, so a range such as "60-72" gives 72.
  size_t begin = end;
  while (begin > 0 && all[begin - 1] >= u'0' && all[begin - 1] <= u'9') --begin;
  int number = 0;
  // The number is held at 1000, one above the highest mark, so a long run of digits cannot
  // overflow and is still refused below: "12345" goes 1, 12, 123, 1000, 1000.
  for (size_t i = begin; i < end; ++i) number = std::min(number * 10 + (all[i] - u'0'), kHighestMark + 1);
  if (number < kLowestMark || number > kHighestMark) return false;

  // The meaning of value depends on unit. With unit requested it is the printed number; without,
  // it is quarters a minute, rounded: a dotted quarter at 63 gives 94.5, hence 95.
  if (unit) {
    *unit = code;
    if (value) *value = number;
  } else if (value) {
    *value = static_cast<int>(number * factor + 0.5);
  }
  return true;
}

std::u16string printedPartOfText(std::u16string_view text) {
  // Everything from the first hiding mark on is cut. Without a mark, find returns npos and the
  // whole text is kept.
  return std::u16string(text.substr(0, text.find(kHiddenTextMark)));
}

std::u16string textWithoutHiding(std::u16string_view text) {
  // Only the marks go; the text behind them stays, unlike in printedPartOfText.
  std::u16string out;
  for (char16_t c : text)
    if (c != kHiddenTextMark) out.push_back(c);
  return out;
}

namespace {

constexpr int kDotSymbol = 7;  // the last symbol code: the dot

// The symbol whose name stands at `at` of text (1 to 7), 0 for none; its
// name's length in *length.
int symbolAt(std::u16string_view text, size_t at, size_t* length) {
  for (int c = 1; c <= kSymbolCodes; ++c) {
    // Empty names must be skipped. One would match everywhere with length 0, and
    // withMusicCharacters would then never move on.
    const std::u16string& name = symbolName(c);
    if (!name.empty() && text.substr(at, name.size()) == name) {
      *length = name.size();
      return c;
    }
  }
  return 0;
}

// The result is a view into the caller's characters, so it lasts no longer than they do.
std::u16string_view trimmed(std::u16string_view t) {
  while (!t.empty() && isSeparator(t.front())) t.remove_prefix(1);
  while (!t.empty() && isSeparator(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

bool findMetronomeMark(std::u16string_view text, MetronomeMark* mark) {
  size_t at = 0, length = 0;
  int beat = 0;
  for (; at < text.size(); ++at)
    if ((beat = symbolAt(text, at, &length)) != 0) break;
  // The first symbol in the text has to be the beat itself, so a dot in that place means there is
  // no mark.
  if (beat == 0 || beat == kDotSymbol) return false;
  MetronomeMark m;
  // With Q for the quarter's name, "Allegro (Q = 120) rubato" gives symbol 4 and beat code 5, 120
  // a minute, "Allegro" before, "rubato" after, and parentheses set.
  m.beatCode = beat + 1;  // symbol 1, a 32nd, is note value 2
  std::u16string_view before = trimmed(text.substr(0, at));
  size_t i = at + length;
  auto skipSpaces = [&] {
    while (i < text.size() && isSeparator(text[i])) ++i;
  };
  skipSpaces();
  if (symbolAt(text, i, &length) == kDotSymbol) {
    m.dots = 1;
    i += length;
    skipSpaces();
  }
  // The equals sign is required, unlike in retrieveTempo, which accepts a number anywhere in the
  // text.
  if (i >= text.size() || text[i] != u'=') return false;
  ++i;
  skipSpaces();
  const size_t digits = i;
  int number = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    number = std::min(number * 10 + (text[i] - u'0'), kHighestMark + 1);
  if (i == digits || number < kLowestMark || number > kHighestMark) return false;
  m.perMinute = number;
  std::u16string_view after = trimmed(text.substr(i));
  // The parentheses are taken off only as a pair directly around the mark. A single one stays in
  // the text on its side.
  if (!before.empty() && before.back() == u'(' && !after.empty() && after.front() == u')') {
    m.parentheses = true;
    before = trimmed(before.substr(0, before.size() - 1));
    after = trimmed(after.substr(1));
  }
  m.before = withMusicCharacters(before);
  m.after = withMusicCharacters(after);
  // The caller's mark is written only after every check has passed, so a refusal leaves it
  // unchanged.
  if (mark) *mark = m;
  return true;
}

std::u16string withMusicCharacters(std::u16string_view text) {
  // A 32nd, 16th, eighth, quarter, half and whole note, and the dot.
  static const char16_t* const kCharacters[kSymbolCodes + 1] = {u"",       u"\U0001D162", u"\U0001D161", u"\u266A",
                                                                u"\u2669", u"\U0001D15E", u"\U0001D15D", u"."};
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    size_t length = 0;
    if (const int c = symbolAt(text, at, &length)) {
      out += kCharacters[c];
      at += length;
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

bool tempoOfText(const char16_t* text, int* value, bool* relative) {
  int kind = 0;
  *relative = false;
  // A number takes precedence over a word: "Allegro 100" gives 100, not the 120 of the table.
  if (retrieveTempo(text, value, nullptr)) return *value != 0;
  // The value may be overwritten even when the result is false: "cresc." puts 10 there and is then
  // refused as not being a tempo. Callers must look at the result first.
  if (!interpretMusicText(text, &kind, value)) return false;
  if (kind != kPlayTempo && kind != kPlayRelativeTempo) return false;
  *relative = kind == kPlayRelativeTempo;
  return *value != 0;
}

int velocityAfterDynamic(int kind, int value, int velocity, int* step, int* target) {
  // Values are percentages of 127, cut towards zero: 48 for "p" becomes 60, and -10 for "dim"
  // becomes -12.
  const int amount = value * 127 / 100;
  switch (kind) {
    case kPlayAbsoluteDynamic: return amount;
    case kPlayRelativeDynamic: return velocity + amount;
    case kPlayAccent:
      // Of these kinds only the accent starts a ramp. For the others step and target stay as the
      // caller had them.
      if (step) *step = amount;
      if (target) *target = value < 0 ? 1 : 127;
      return velocity + amount;
    default: return velocity;
  }
}

int getInitialSettings(int starts[kInitialSettingsStaves], int* numerator, int* denominatorCode,
                       int clefs[kInitialSettingsStaves], int octaveMarks[kInitialSettingsStaves],
                       int keyCounts[kInitialSettingsStaves], bool keyIsSharps[kInitialSettingsStaves],
                       int velocities[kInitialSettingsStaves], int percentages[kInitialSettingsStaves],
                       int instrumentChanges[kInitialSettingsStaves], long* tempo) {
  int sharedNumerator = 4, sharedDenominator = 5;
  int page = 1;
  std::vector<TempoEntry> tempos;
  const int staves = std::min(staveCount(), kInitialSettingsStaves);
  for (int s = 0; s < kInitialSettingsStaves; ++s) {
    StaveStart st;
    // Stave 0 and numbers from the stave count on are not walked and get the defaults, so every
    // entry of the caller's arrays is filled.
    if (s >= 1 && s < staves) {
      // A null array means that all staves start at offset 0, and negative offsets are raised to
      // 0.
      st = walkStave(s, starts ? std::max(0, starts[s]) : 0, tempos);
      if (st.timeKnown) {
        // One time signature is returned for all staves. Each stave with a known one replaces the
        // last, so the highest such stave decides, and the page comes from the last stave walked.
        sharedNumerator = st.numerator;
        sharedDenominator = st.denominatorCode;
      }
      page = st.page;
    }
    if (clefs) clefs[s] = st.clef;
    if (octaveMarks) octaveMarks[s] = st.octaveMark;
    if (keyCounts) keyCounts[s] = st.keyCount;
    if (keyIsSharps) keyIsSharps[s] = st.keyIsSharps;
    if (velocities) velocities[s] = st.velocity;
    if (percentages) percentages[s] = st.percentage;
    if (instrumentChanges) instrumentChanges[s] = st.instrument;
  }
  if (numerator) *numerator = sharedNumerator;
  if (denominatorCode) *denominatorCode = sharedDenominator;
  if (tempo) {
    // The entry of the latest tick; of entries at one tick, the last read.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoEntry& a, const TempoEntry& b) { return a.tick < b.tick; });
    *tempo = tempos.empty() ? MIDITempo : tempos.back().value;
  }
  return page;
}

namespace {

constexpr int kHairpinStep = 5;         // velocity a main note, towards the hairpin's target
constexpr int kPercussionChannel0 = 9;  // 0-based: MIDI channel 10

void addBarText(MidiBar& bar, int32_t tick, const char16_t* text, int kind) {
  // Both limits are checked before anything is added, so a text is not stored without the command
  // that refers to it.
  if (!text[0] || bar.texts.size() >= kMaxBarTexts || bar.commands.size() >= kMaxBarCommands) return;
  MusicString entry{};
  Uni_strncpy(entry.text, text, kBarTextUnits);
  entry.kind = kind;
  bar.texts.push_back(entry);
  // The command carries the text's index in bar.texts, so entries there must keep their places
  // once added.
  bar.insertIntoBarFirst({kTextCommand, static_cast<int32_t>(bar.texts.size() - 1), tick, 0, 0x0F});
}

}  // namespace

void setBaseVolumeAt(MidiBar& bar, int32_t tick, int velocity) {
  // Chords already entered at this tick are changed too, so a dynamic read after its note still
  // applies to it. The index is checked because value is used to address bar.chords.
  for (const MusicCommand& c : bar.commands)
    if (c.kind == kChordStart && c.tick == tick && c.value >= 0 && size_t(c.value) < bar.chords.size())
      bar.chords[size_t(c.value)].velocity = velocity;
}

void setNoteDurationAt(MidiBar& bar, int32_t tick, int percentage) {
  std::vector<MusicCommand>& list = bar.commands;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].kind != kChordStart || list[i].tick != tick) continue;
    const int32_t chord = list[i].value;
    for (size_t j = 0; j < list.size(); ++j) {
      if (list[j].kind != kChordEnd || list[j].value != chord) continue;
      // The new end is worked out from the length in extra, which is left unchanged, so a second
      // call starts from the full length again: 480 at 50 percent ends 240 after the start. The
      // 64-bit product cannot overflow.
      list[j].tick = tick + static_cast<int32_t>(int64_t(list[j].extra) * std::max(0, percentage) / 100);
      // Keep the list in tick order: the end moves earlier past later
      // commands (never past its own start, which lies at or before it).
      for (size_t k = j; k > 0 && list[k - 1].tick > list[k].tick; --k) std::swap(list[k - 1], list[k]);
      // A chord has one end to move. The start keeps its place during the swaps, because commands
      // of equal tick are not exchanged, so i remains valid for the outer loop.
      break;
    }
  }
}

void processMIDIMiscBlock(const char* record, int64_t available, int32_t tick, MidiBar& bar, MidiTextState& state) {
  if (!record || available < 1 || kindOf(record) != kBlockMisc) return;
  const int type = miscType(record);
  switch (type) {
    // A hairpin changes no velocity here. It sets the step and target for the notes that follow: 5
    // up towards 96, or 5 down towards 48.
    case kMiscCrescendo:
      state.velocityStep = kHairpinStep;
      state.velocityTarget = kHairpinCrescendoVelocity;
      return;
    case kMiscDiminuendo:
      state.velocityStep = -kHairpinStep;
      state.velocityTarget = kHairpinDiminuendoVelocity;
      return;
    case kMiscStaffText:
    case kMiscLyric:
    case kMiscRehearsal:
    case kMiscTechnique:
    // Dynamics are interpreted first and then stored as markers like the other texts, even when no
    // playback word is found in them. Types not listed, tempo texts among them, add nothing to the
    // bar.
    case kMiscDynamic: break;
    default: return;
  }
  char16_t text[kPlaybackTextUnits];
  if (!getTextRelative(record, available, text, kPlaybackTextUnits)) return;
  if (type == kMiscDynamic) {
    int kind = 0, value = 0;
    if (interpretMusicText(text, &kind, &value)) {
      switch (kind) {
        case kPlayAbsoluteDynamic:
        case kPlayRelativeDynamic:
        case kPlayAccent:
          // For "sf" at velocity 60, the amount is 15 * 127 / 100 = 19, so the base becomes 79,
          // the step 19 and the target 127. The step and target go straight into the state.
          state.baseVelocity =
              velocityAfterDynamic(kind, value, state.baseVelocity, &state.velocityStep, &state.velocityTarget);
          setBaseVolumeAt(bar, tick, state.baseVelocity);
          break;
        case kPlayDuration:
          state.percentage = value;
          setNoteDurationAt(bar, tick, value);
          break;
        case kPlayInstrument: {
          // Percussion keeps its program, whatever instrument the text names.
          if (state.channel == kPercussionChannel0) break;
          int program = value;
          // A negative value, as for "arco" or "tutti", returns to the stave's own instrument.
          // getMIDIProgram counts from 1, so 1 is taken off to match the table's values, and it is
          // handed the transposition by address, so that can change along with the program.
          if (value < 0) {
            unsigned char map[kPercussionMapSize] = {};
            program = getMIDIProgram(StaveInstrument[std::clamp(state.stave, 0, kPageTableColumns - 1)],
                                     &state.transposition, state.stave, map) -
                      1;
          }
          // In a full bar the program change is dropped, though the text may have changed the
          // state already. The clamp keeps the program inside MIDI's range of 0 to 127.
          if (bar.commands.size() < kMaxBarCommands)
            bar.insertIntoBarFirst({kProgramCommand, std::clamp(program, 0, 127), tick, 0, 0x0F});
          break;
        }
        default: break;
      }
    }
  }
  // A marker or lyric tells what the text says, hidden from print or not.
  addBarText(bar, tick, textWithoutHiding(text).c_str(), type == kMiscLyric ? kTextLyric : kTextMarker);
}
