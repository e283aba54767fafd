// Tests of the score's texts as playback reads them: playback words and the
// velocities, lengths, programs and tempi they give, metronome marks with
// note-value symbols, text records of both layouts (and damaged ones), and
// the state in force where a played range starts.
#include "FileExporting/playback_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "FileExporting/stave_test_builder.h"

namespace {

using namespace stave_test;

// Microseconds per quarter note of a tempo, as a MIDI tempo event holds it.
int32_t microsecondsPerQuarter(int bpm) { return 60000000 / bpm; }

// Each row feeds a raw score text to interpretMusicText and expects the table entry that wins. The
// rows cover search order, case, stripped punctuation, two-word entries, prefix entries ("Allegro"
// within "Allegro con brio") and whole-word ones, which keep "Fluent" from matching "Fl".
TEST(PlaybackWords, RecogniseTheWordsOfTheScore) {
  struct Case {
    const char16_t* text;
    bool found;
    int kind, value;
  };
  const Case cases[] = {
      {u"f", true, kPlayAbsoluteDynamic, 77},
      {u"ff", true, kPlayAbsoluteDynamic, 89},
      {u"fff", true, kPlayAbsoluteDynamic, 100},  // a prefix entry after "ff"
      {u"  mf  ", true, kPlayAbsoluteDynamic, 66},
      {u"f.", true, kPlayAbsoluteDynamic, 77},  // punctuation left out of the copy
      {u"cresc.", true, kPlayRelativeDynamic, 10},
      {u"dim.", true, kPlayRelativeDynamic, -10},
      {u"decresc.", true, kPlayRelativeDynamic, -10},
      {u"sfz", true, kPlayAccent, 15},
      {u"più f", true, kPlayAbsoluteDynamic, 83},  // the two-word entry
      {u"stacc.", true, kPlayDuration, 50},
      {u"Andante", true, kPlayTempo, 80},
      {u"ALLEGRO", true, kPlayTempo, 120},
      {u"Allegro con brio", true, kPlayTempo, 120},  // two words fail, the first alone matches
      {u"Più mosso", true, kPlayRelativeTempo, 110},
      {u"Piu mosso", true, kPlayRelativeTempo, 110},
      {u"meno mosso", true, kPlayRelativeTempo, 90},
      {u"Notes inégales", true, kPlaySwing, 4},
      {u"Fl", true, kPlayInstrument, 73},
      {u"Flute solo", true, kPlayInstrument, 73},
      {u"pizz.", true, kPlayInstrument, 45},
      {u"arco", true, kPlayInstrument, -1},
      {u"poco a poco cresc.", true, kPlayRelativeDynamic, 10},  // a later word
      {u"Fluent", false, 0, 0},
      {u"hello world", false, 0, 0},
      {u"123 = ...", false, 0, 0},
      {u"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // -99 rather than -1 or 0 as the starting value, because -1 is a real result ("arco") and 0
    // could pass for a written one.
    int kind = -99, value = -99;
    // Narrows each unit to one char for the failure message alone; a letter such as "ù" may print
    // badly, but the call under test still gets the UTF-16 text.
    const std::string what(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(interpretMusicText(c.text, &kind, &value), c.found) << what;
    if (!c.found) {
      EXPECT_EQ(kind, -99) << what << ": an unknown word leaves the outputs";
      continue;
    }
    EXPECT_EQ(kind, c.kind) << what;
    EXPECT_EQ(value, c.value) << what;
  }
  // A null text has to be refused before either output is written, since both output pointers are
  // null here too.
  EXPECT_FALSE(interpretMusicText(nullptr, nullptr, nullptr));
}

TEST(PlaybackWords, AndanteIsTheTempoEventOfEightyBeats) {
  int kind = 0, value = 0;
  ASSERT_TRUE(interpretMusicText(u"Andante", &kind, &value));
  // "Andante" gives 80, and 60000000 / 80 = 750000 microseconds, which is 0x0B71B0.
  EXPECT_EQ(microsecondsPerQuarter(value), 0x0B71B0);  // FF 51 03 0B 71 B0
}

// Chains the two steps playback takes: the word gives kind and value, then velocityAfterDynamic
// scales the value by 127 / 100 in whole numbers. "f" is 77, so 9779 / 100 gives 97; "cresc." is
// 10, so 1270 / 100 adds 12 to the 76 it starts from.
TEST(PlaybackWords, DynamicsMoveTheBaseVelocity) {
  struct Case {
    const char16_t* text;
    int from, velocity, step, target;  // step and target stay 0 unless an accent sets them
  };
  const Case cases[] = {
      {u"f", kDefaultBaseVelocity, 97, 0, 0},
      {u"ff", kDefaultBaseVelocity, 113, 0, 0},
      {u"pp", 100, 50, 0, 0},
      {u"cresc.", kDefaultBaseVelocity, kDefaultBaseVelocity + 12, 0, 0},
      {u"dim.", kDefaultBaseVelocity, kDefaultBaseVelocity - 12, 0, 0},
      {u"sf", kDefaultBaseVelocity, kDefaultBaseVelocity + 19, 19, 127},
      {u"Allegro", 64, 64, 0, 0},  // not a dynamic: unchanged
  };
  for (const Case& c : cases) {
    // Step and target start at 0 in every round, so a dynamic that is no accent, or a tempo word
    // such as "Allegro", shows up if it touches them.
    int kind = 0, value = 0, step = 0, target = 0;
    ASSERT_TRUE(interpretMusicText(c.text, &kind, &value));
    const std::string what(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(velocityAfterDynamic(kind, value, c.from, &step, &target), c.velocity) << what;
    EXPECT_EQ(step, c.step) << what;
    EXPECT_EQ(target, c.target) << what;
  }
  int step = 0, target = 0;
  // Calls the function directly with a negative accent value. -15 x 127 / 100 is -19.05, and
  // integer division drops the fraction towards zero, giving -19.
  velocityAfterDynamic(kPlayAccent, -15, 80, &step, &target);
  EXPECT_EQ(step, -19);
  EXPECT_EQ(target, 1) << "a negative accent ramps down towards 1";
}

// The text of a tempo record holding note-value codes, as the score stores
// a metronome mark.
std::u16string tempoText(const std::u16string& stored) {
  // The text reader chooses between 16-bit and 8-bit layout by this global, so it is set before
  // the record is read, whatever version was in force before.
  CurrentScoreVersion = kVersion;
  const Bytes r = text(kMiscTempo, stored);
  char16_t out[kPlaybackTextUnits];
  // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot stand in a
  // function that returns a string. A refused record leaves the buffer empty, so the return below
  // still has a terminated text.
  EXPECT_TRUE(getTextRelative(rec(r), static_cast<int64_t>(r.size()), out, kPlaybackTextUnits));
  return out;
}

// The stored codes first go through tempoText, so findMetronomeMark sees symbol names and not
// control codes. The expected beatCode is one more than the stored code: a quarter is stored as 4
// and reported as 5, a half as 5 and reported as 6.
TEST(MetronomeMarks, SplitFromTheWordsBesideThem) {
  // Codes: 3 eighth, 4 quarter, 5 half, 7 dot.
  struct Case {
    const char* what;
    std::u16string stored;
    bool found;
    int beatCode, dots, perMinute;
    bool parentheses;
    std::u16string before, after;
  };
  const Case cases[] = {
      {"a quarter mark alone", u"\x04 = 100", true, 5, 0, 100, false, u"", u""},
      {"words, then a dotted quarter in brackets", u"Allegro (\x04\x07 = 80)", true, 5, 1, 80, true, u"Allegro", u""},
      {"words after a half mark", u"\x05=60 rit.", true, 6, 0, 60, false, u"", u"rit."},
      {"an eighth mark", u"\x03 = 132", true, 4, 0, 132, false, u"", u""},
      {"a mark of two notes is no metronome mark", u"\x04 = \x05", false, 0, 0, 0, false, u"", u""},
      {"no symbol", u"Allegro 120", false, 0, 0, 0, false, u"", u""},
      {"a number out of reach", u"\x04 = 5", false, 0, 0, 0, false, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MetronomeMark m;
    ASSERT_EQ(findMetronomeMark(tempoText(c.stored), &m), c.found);
    // Without a mark there is nothing to compare; the zeros in those rows are fillers and not
    // expected outputs.
    if (!c.found) continue;
    EXPECT_EQ(m.beatCode, c.beatCode);
    EXPECT_EQ(m.dots, c.dots);
    EXPECT_EQ(m.perMinute, c.perMinute);
    EXPECT_EQ(m.parentheses, c.parentheses);
    EXPECT_EQ(m.before, c.before);
    EXPECT_EQ(m.after, c.after);
  }
  // The conversion does not depend on a metronome mark being found: this same text is refused by
  // findMetronomeMark above, yet both note names are replaced. The half note lies beyond U+FFFF
  // and takes two UTF-16 units.
  EXPECT_EQ(withMusicCharacters(tempoText(u"\x04 = \x05")), u"\u2669 = \U0001D15E") << "no symbol names are left";
}

// The two functions differ only after the first "~": "Allegro~ molto" prints as "Allegro" but says
// "Allegro molto". A leading "~" therefore prints nothing, while the text still says "Adagio".
TEST(HiddenTexts, PrintUpToTheirMarkAndSayEverythingElse) {
  const struct {
    std::u16string text, printed, said;
  } cases[] = {
      {u"Adagio", u"Adagio", u"Adagio"},
      {u"~Adagio", u"", u"Adagio"},
      {u"Allegro~ molto", u"Allegro", u"Allegro molto"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printedPartOfText(c.text), c.printed);
    EXPECT_EQ(textWithoutHiding(c.text), c.said);
  }
}

// Each mark is read twice, once converted to quarters and once in its own unit. A dotted whole
// lasts six quarters, so 25 becomes 150; an eighth is half a quarter, so 120 becomes 60.
TEST(MetronomeMarks, GiveQuarterBeatsOrTheirOwnUnit) {
  // Codes: 3 eighth, 4 quarter, 5 half, 6 whole, 7 dot.
  struct Case {
    const char* what;
    std::u16string stored;
    bool found;
    int quarters, number, unit;
  };
  const Case cases[] = {
      {"quarter = 72", u"\x04 = 72", true, 72, 72, kTempoUnitQuarter},
      {"dotted quarter = 60", u"\x04\x07 = 60", true, 90, 60, kTempoUnitDottedQuarter},
      {"eighth = 120", u"\x03 = 120", true, 60, 120, kTempoUnitEighth},
      {"half = 60", u"\x05 = 60", true, 120, 60, kTempoUnitHalf},
      {"dotted half = 40", u"\x05\x07 = 40", true, 120, 40, kTempoUnitDottedHalf},
      {"dotted whole = 25", u"\x06\x07 = 25", true, 150, 25, kTempoUnitDottedWhole},
      {"a bare number is in quarters", u"c. 100", true, 100, 100, kTempoUnitQuarter},
      {"the last number counts", u"\x04 = 60-66", true, 66, 66, kTempoUnitQuarter},
      {"eighth = 9 is too slow", u"\x03 = 9", false, 0, 0, 0},
      {"1000 is too fast", u"\x04 = 1000", false, 0, 0, 0},
      {"no number", u"Allegro", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::u16string t = tempoText(c.stored);
    int quarters = -1, number = -1, unit = -1;
    // The null unit is what asks for quarter notes a minute; the call after it passes a unit and
    // gets the number as written. Both must agree on whether there is a mark.
    EXPECT_EQ(retrieveTempo(t.c_str(), &quarters, nullptr), c.found) << c.what;
    EXPECT_EQ(retrieveTempo(t.c_str(), &number, &unit), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(quarters, c.quarters) << c.what;
    EXPECT_EQ(number, c.number) << c.what;
    EXPECT_EQ(unit, c.unit) << c.what;
  }
}

TEST(TextRecords, ReadBothLayouts) {
  struct Case {
    const char* what;
    // Must equal the version passed to the record builder in the same row: one decides how the
    // bytes are laid out, the other how they are read back.
    unsigned version;
    Bytes record;
    bool absolute;
    std::u16string text;
  };
  const Case cases[] = {
      {"lyric, 16-bit", 5, relativeText(kMiscLyric, 1, 2, u"la\u00e9", 5), false, u"la\u00e9"},
      {"lyric, 8-bit", 2, relativeText(kMiscLyric, 1, 2, u"la la", 2), false, u"la la"},
      {"ending skips its bar count, 16-bit", 5, endingRecord(0, 0, 3, u"1.", 5), false, u"1."},
      {"ending skips its bar count, 8-bit", 2, endingRecord(0, 0, 3, u"2.", 2), false, u"2."},
      {"symbols spelled out", 5, relativeText(kMiscTempo, 0, 0, u"\x04\x07=60", 5), false, u"<quarter><dot>=60"},
      {"control codes removed", 5, relativeText(kMiscDynamic, 0, 0, u"\x0Dm\x1F" u"f", 5), false, u"mf"},
      {"title, 16-bit", 5, absoluteText(kMiscTitle, 10, 20, u"Sonata", 5), true, u"Sonata"},
      {"title, 8-bit", 2, absoluteText(kMiscTitle, 10, 20, u"Sonata", 2), true, u"Sonata"},
      {"page texts keep no symbols", 5, absoluteText(kMiscGeneralText, 10, 20, u"a\x04z", 5), true, u"az"},
      {"an empty text", 5, relativeText(kMiscLyric, 0, 0, u"", 5), false, u""},
  };
  for (const Case& c : cases) {
    CurrentScoreVersion = static_cast<uint8_t>(c.version);
    char16_t out[kPlaybackTextUnits];
    // Both readers have the same signature, so one pointer serves relative and page-level rows
    // alike.
    const auto read = c.absolute ? getTextAbsolute : getTextRelative;
    ASSERT_TRUE(read(rec(c.record), static_cast<int64_t>(c.record.size()), out, kPlaybackTextUnits)) << c.what;
    // Building the string from the bare pointer stops at the terminator, so a missing terminator
    // would fail here as well. The last row shows that an empty text is a success, unlike a
    // refused record, which also leaves the buffer empty.
    EXPECT_EQ(std::u16string(out), c.text) << c.what;
  }
  // The version is a global that outlives the test, so the value the loop left is replaced for
  // whatever runs next.
  CurrentScoreVersion = kVersion;
}

TEST(TextRecords, AreCutToTheBuffer) {
  CurrentScoreVersion = kVersion;
  const Bytes r = text(kMiscStaffText, u"Allegro");
  // One unit larger than the capacity passed below, so that the fifth serves as a guard. A
  // capacity of 4 counts the terminator, which leaves room for three letters.
  char16_t out[5] = {u'x', u'x', u'x', u'x', u'x'};
  ASSERT_TRUE(getTextRelative(rec(r), static_cast<int64_t>(r.size()), out, 4));
  EXPECT_EQ(std::u16string(out), u"All");
  EXPECT_EQ(out[4], u'x') << "nothing written beyond the capacity";
}

TEST(TextRecords, DamagedRecordsAreRefused) {
  struct Case {
    const char* what;
    unsigned version;
    Bytes bytes;       // the channel from the record on
    // Kept apart from the size of bytes so that a row can offer less than it holds: "nothing
    // readable" has one byte but 0 available, and the reader must go by the latter.
    int64_t available; // bytes of the channel readable from the record
    bool absolute;
  };
  // The length fields are written by hand: they disagree with the bytes
  // on purpose.
  const uint8_t lyric = makeMiscKindByte(kMiscLyric);
  const Case cases[] = {
      {"length beyond the channel, 16-bit", 5, {lyric, 200, 0, 0, 0, 'a', 0}, 7, false},
      {"length 0xFFFF, 16-bit", 5, {lyric, 0xFF, 0xFF, 0, 0, 'a', 0}, 7, false},
      {"length beyond the channel, 8-bit", 2, {lyric, 255, 0, 0, 'a'}, 5, false},
      {"length shorter than the position", 5, {lyric, 1, 0, 0}, 4, false},
      {"ending without its bar count", 5, {makeMiscKindByte(kMiscEnding), 2, 0, 0, 0}, 5, false},
      {"page text shorter than its position", 5, {makeMiscKindByte(kMiscTitle), 3, 0, 1, 2, 3}, 6, true},
      {"length byte cut off", 5, {lyric, 4}, 2, false},
      {"nothing readable", 5, {lyric}, 0, false},
      {"not a text record", 5, noteRecord(4, 0, {12}), 6, false},
  };
  for (const Case& c : cases) {
    CurrentScoreVersion = static_cast<uint8_t>(c.version);
    // The first unit starts as "x", so finding 0 there afterwards proves that the reader cleared
    // the buffer itself when it refused the record.
    char16_t out[kPlaybackTextUnits] = {u'x'};
    const auto read = c.absolute ? getTextAbsolute : getTextRelative;
    EXPECT_FALSE(read(rec(c.bytes), c.available, out, kPlaybackTextUnits)) << c.what;
    EXPECT_EQ(out[0], 0) << c.what << ": the buffer is left empty";
  }
  CurrentScoreVersion = kVersion;
}

// Tries every proper prefix of a good record, in both layouts and with both readers. A cut may
// fall in the header, inside the length or in the middle of the text, and none may yield a
// shortened text.
TEST(TextRecords, ARecordCutAtEveryLengthIsRefused) {
  for (unsigned version : {2u, 5u}) {
    CurrentScoreVersion = static_cast<uint8_t>(version);
    for (bool absolute : {false, true}) {
      const Bytes whole = absolute ? absoluteText(kMiscTitle, 10, 20, u"Title", version)
                                   : relativeText(kMiscLyric, 0, 0, u"words", version);
      const auto read = absolute ? getTextAbsolute : getTextRelative;
      char16_t out[kPlaybackTextUnits];
      for (size_t cut = 0; cut < whole.size(); ++cut) {
        // A fresh copy holds just the bytes declared readable, so a read past the cut leaves the
        // copy instead of quietly finding the rest of the record.
        const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_FALSE(read(rec(part), static_cast<int64_t>(cut), out, kPlaybackTextUnits))
            << "version " << version << (absolute ? " page text" : " text") << " cut at " << cut;
      }
      // The control for the loop above: the uncut record is accepted, so the refusals come from
      // the cut and not from a badly built record.
      EXPECT_TRUE(read(rec(whole), static_cast<int64_t>(whole.size()), out, kPlaybackTextUnits));
    }
  }
  CurrentScoreVersion = kVersion;
}

class InitialSettings : public ::testing::Test {
 protected:
  // installScore fills channels that outlast a test, so they are emptied here to keep one score's
  // records out of the next test.
  void TearDown() override { emptyAllChannels(); }

  // The fields start at zero, whereas the defaults expected below (tempo 100, 4 beats, velocity
  // 76, clef 1) are not zero. Seeing them proves that getInitialSettings wrote them.
  struct Result {
    int page = 0, numerator = 0, code = 0;
    int clefs[kInitialSettingsStaves] = {}, marks[kInitialSettingsStaves] = {}, counts[kInitialSettingsStaves] = {};
    bool sharps[kInitialSettingsStaves] = {};
    int velocities[kInitialSettingsStaves] = {}, percentages[kInitialSettingsStaves] = {},
        instruments[kInitialSettingsStaves] = {};
    long tempo = 0;
  };

  // The array parameter is really a pointer, so the caller must supply all kInitialSettingsStaves
  // entries; the tests index it by stave number, stave one at 1.
  static Result settingsAt(int starts[kInitialSettingsStaves]) {
    Result r;
    r.page = getInitialSettings(starts, &r.numerator, &r.code, r.clefs, r.marks, r.counts, r.sharps, r.velocities,
                                r.percentages, r.instruments, &r.tempo);
    return r;
  }
};

TEST_F(InitialSettings, TakeTheStateBeforeTheStartAndNothingAfterIt) {
  Stave one, two;
  one.add(clef(7, 1)).add(key(true, 2)).add(time(3, 5));
  one.add(text(kMiscDynamic, u"f")).add(text(kMiscDynamic, u"cresc.")).add(text(kMiscTechnique, u"ignored"));
  // Both words sit in dynamic records yet change the note length and the instrument: what a text
  // does follows from its word, not from the kind of its record.
  one.add(text(kMiscDynamic, u"stacc.")).add(text(kMiscDynamic, u"pizz."));
  one.add(text(kMiscTempo, u"Andante")).bars(2).add(endOfSystem()).add(endOfPage());
  one.add(text(kMiscTempo, u"\x04 = 132")).bars(1);  // a later bar: the tempo in force
  // The mark notes the offset where the range starts. Everything added from here on lies at or
  // after it, so "pp", the new clef and "Presto" must leave stave one's results alone.
  one.mark("start").add(text(kMiscDynamic, u"pp")).add(clef(1)).add(text(kMiscTempo, u"Presto")).bars(2);
  one.add(endOfSystem()).add(endOfScore());
  // Stave 2 has no clef or key before the start: the first after it counts.
  two.bars(3).mark("start").add(text(kMiscDiminuendo, u"")).add(clef(4)).add(key(false, 3)).bars(2);
  installScore({&one, &two});

  // Entries left at 0 give the other staves an empty stretch to read, so they add nothing to the
  // shared time signature or tempo.
  int starts[kInitialSettingsStaves] = {};
  starts[1] = one.at["start"];
  starts[2] = two.at["start"];
  const Result r = settingsAt(starts);
  EXPECT_EQ(r.page, 1) << "stave 2, the last walked, starts on page 1";
  EXPECT_EQ(r.numerator, 3);
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.clefs[1], 7);
  EXPECT_EQ(r.marks[1], 1);
  EXPECT_TRUE(r.sharps[1]);
  EXPECT_EQ(r.counts[1], 2);
  // 76 is replaced by 97 for "f", then "cresc." adds 12, giving 109. The order of the records
  // matters, since an absolute dynamic discards what came before it.
  EXPECT_EQ(r.velocities[1], 97 + 12) << "f, then cresc.; the pp after the start is not applied";
  EXPECT_EQ(r.percentages[1], 50);
  EXPECT_EQ(r.instruments[1], 45);
  EXPECT_EQ(r.tempo, 132) << "the tempo text of the latest bar before the start";
  EXPECT_EQ(r.clefs[2], 4);
  EXPECT_FALSE(r.sharps[2]);
  EXPECT_EQ(r.counts[2], 3);
  EXPECT_EQ(r.velocities[2], kDefaultBaseVelocity) << "the hairpin lies after the start";
  EXPECT_EQ(r.instruments[2], -1);
  EXPECT_EQ(r.clefs[3], 1) << "a stave the score does not have keeps the defaults";
}

TEST_F(InitialSettings, CountPagesAndKeepDefaultsWithoutRecords) {
  Stave one;
  // The end of page stands before the mark, so a walk up to "page 2" passes one page end and
  // counts from 1 to 2.
  one.bars(1).add(endOfSystem()).add(endOfPage()).mark("page 2").bars(1).add(endOfSystem()).add(endOfScore());
  installScore({&one});
  int starts[kInitialSettingsStaves] = {};
  starts[1] = one.at["page 2"];
  Result r = settingsAt(starts);
  EXPECT_EQ(r.page, 2);
  EXPECT_EQ(r.numerator, 4);
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.tempo, MIDITempo);
  EXPECT_EQ(r.velocities[1], kDefaultBaseVelocity);
  EXPECT_EQ(r.percentages[1], kDefaultDurationPercentage);

  // A start at offset 0 leaves no record before it, so the count stays at the first page.
  starts[1] = 0;
  r = settingsAt(starts);
  EXPECT_EQ(r.page, 1);
}

TEST_F(InitialSettings, StopAtADamagedRecord) {
  Stave one;
  one.add(clef(7)).bars(1);
  one.add({makeMiscKindByte(kMiscDynamic), 0xF0, 0x7F, 0, 0});  // runs far past the channel
  installScore({&one});
  int starts[kInitialSettingsStaves] = {};
  // Starting at the end of the channel makes the walk run into the damaged record instead of
  // stopping before it.
  starts[1] = static_cast<int>(one.bytes.size());
  const Result r = settingsAt(starts);
  // What was read ahead of the damage still counts: the clef is kept, while the broken dynamic
  // leaves the velocity at its default.
  EXPECT_EQ(r.clefs[1], 7);
  EXPECT_EQ(r.velocities[1], kDefaultBaseVelocity);
}

}  // namespace
