// Tests of the score symbols: the room barlines, clefs, key and time
// signatures and rests take, the symbols they build, a full symbol list,
// and the texts kept with a rescored note.
#include "score/generate/score_symbols.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "score/doc/record_fields.h"
#include "score/doc/score_test_util.h"
#include "score/generate/layout_test_song.h"

namespace {

// Checks the symbol builders in two modes. Given a null object list, a builder measures: it
// advances x, the next free position in mm, and the edge, where the ink so far ends. Given the
// lists of a LayoutPageLists with rendering on, it also appends symbols whose fields the tests
// read back. Kept lyrics and hairpins are tested the same way, from record bytes hung on a note.
// Stave height, resolution, rescoring flag and score version are globals, so the fixture sets them
// before each test, and the record helpers rely on that version.
class ScoreSymbolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_staveHeight = 6.0;
    readScan.dpi = 300;
    g_Rescoring = false;
    CurrentScoreVersion = 5;
  }
  LayoutPageLists lists_;
};

TEST_F(ScoreSymbolsTest, SymbolsTakeTheirWidths) {
  using Build = std::function<int(double*, double*)>;
  // Each row gives x and edge in mm before and after one measuring call. The gap between the two
  // results is the space left free after the symbol, for example 18 - 16 = 2 mm after the opening
  // clef.
  const struct {
    const char* name;
    double x, edge;  // before
    Build build;
    double xAfter, edgeAfter;
  } cases[] = {
      {"a treble clef at the system's start: 6 mm and 2 mm", 10, 10,
       [](double* x, double* e) {
         return addQuilloraClef(nullptr, 0, x, e, Clef{2, 0}, true, false);
       },
       18, 16},
      {"a clef change moves 3 mm back into free space", 20, 10,
       [](double* x, double* e) {
         // The clef starts at 20 - 3 = 17, which is more than 1.5 mm past the edge at 10. It is 3
         // mm wide, so the edge becomes 20, and another 1.5 mm gives x = 21.5.
         return addQuilloraClef(nullptr, 0, x, e, Clef{8, 0}, false, false);
       },
       21.5, 20},
      {"a clef change keeps 1.5 mm from the ink before it", 20, 19,
       [](double* x, double* e) {
         // Moving back 3 mm would reach 17, inside the ink that ends at 19. The start is therefore
         // 19 + 1.5 = 20.5, the edge 23.5 and x 25, so a change may also push x further right than
         // usual.
         return addQuilloraClef(nullptr, 0, x, e, Clef{8, 0}, false, false);
       },
       25, 23.5},
      {"three sharps take 8.4 mm", 10, 10,
       [](double* x, double* e) { return addQuilloraKeySig(nullptr, 0, x, e, 3, false); }, 18.4, 18.4},
      {"two flats take 5.6 mm", 10, 10,
       [](double* x, double* e) { return addQuilloraKeySig(nullptr, 0, x, e, -2, false); }, 15.6, 15.6},
      {"no accidentals take no room", 10, 7,
       [](double* x, double* e) { return addQuilloraKeySig(nullptr, 0, x, e, 0, false); }, 10, 10},
      {"12/8: 3 x 2 + 3 mm", 10, 10,
       [](double* x, double* e) { return addQuilloraTimeSig(nullptr, 0, x, e, 12, 8, 0, {}); }, 19, 16},
      {"4/4: 3 + 3 mm", 10, 10, [](double* x, double* e) { return addQuilloraTimeSig(nullptr, 0, x, e, 4, 4, 1, {}); },
       16, 13},
      {"a signature that is not printed takes no room", 10, 7,
       [](double* x, double* e) {
         // With notPrinted set, even the edge keeps its old 7, unlike the key without accidentals,
         // which raises the edge to x.
         return addQuilloraTimeSig(nullptr, 0, x, e, 1, 4, 0, {.notPrinted = true, .wideGap = true});
       },
       10, 7},
      {"a plain barline: 1 + 1 + 1 mm", 10, 0,
       [](double* x, double* e) { return addQuilloraBarline(nullptr, 0, x, e, '0', false); }, 13, 12},
      {"a start repeat", 10, 0, [](double* x, double* e) { return addQuilloraBarline(nullptr, 0, x, e, '2', false); },
       16, 15},
      {"an end-and-start repeat", 10, 0,
       [](double* x, double* e) { return addQuilloraBarline(nullptr, 0, x, e, '4', false); }, 18, 17},
      {"a final barline", 10, 0, [](double* x, double* e) { return addQuilloraBarline(nullptr, 0, x, e, '7', false); },
       15, 14},
  };
  // x and e are fresh copies for each row, so one builder's advance can't leak into the next case.
  for (const auto& c : cases) {
    double x = c.x, e = c.edge;
    // A return of 1 means the symbol was accepted; while measuring there is no list that could be
    // full.
    EXPECT_EQ(c.build(&x, &e), 1) << c.name;
    EXPECT_NEAR(x, c.xAfter, 1e-9) << c.name;
    EXPECT_NEAR(e, c.edgeAfter, 1e-9) << c.name;
  }
  // The barline rows use the same widths: 1 mm before the line, its width, then 1 mm after it. A
  // final barline of 3 mm thus takes x from 10 to 15.
  EXPECT_DOUBLE_EQ(barlineWidth('6'), 3.0);
  // The argument is the number 0, not the character '0' that names the plain barline.
  EXPECT_DOUBLE_EQ(barlineWidth(0), 1.0) << "an unknown type is as wide as a plain barline";
}

TEST_F(ScoreSymbolsTest, KeyAndTimeSignaturesBuildTheirSymbols) {
  double x = 30, e = 30;
  // This key takes no room, so the next one still starts at 30 mm. The pixel check further down
  // depends on that.
  addQuilloraKeySig(&lists_.objects, 2, &x, &e, 0, true);
  addQuilloraKeySig(&lists_.objects, 2, &x, &e, 3, true);
  ASSERT_EQ(lists_.nSymbols, 2);
  EXPECT_EQ(lists_.symbols[0].type, kSymKeyFlats) << "a key without accidentals is still built";
  // The stored 8 can't be mistaken for a count of flats, because a key signature has seven at
  // most.
  EXPECT_EQ(lists_.symbols[0].value, 8);
  EXPECT_EQ(lists_.symbols[1].type, kSymKeySharps);
  EXPECT_EQ(lists_.symbols[1].value, 3);
  EXPECT_EQ(lists_.symbols[1].staveIndex, 2);
  // Pixel positions are whole numbers, so the expected width is the difference of two converted
  // edges. Converting 8.4 mm by itself could round differently.
  EXPECT_EQ(lists_.symbols[1].right - lists_.symbols[1].left,
            layoutXToPixels(&lists_.objects, 30 + 8.4) - layoutXToPixels(&lists_.objects, 30));

  // Resetting the count is enough to reuse the list: the next symbol is written to slot 0 over the
  // old one.
  lists_.nSymbols = 0;
  x = 50;
  addQuilloraTimeSig(&lists_.objects, 0, &x, &e, 4, 4, 1, {.render = true});
  ASSERT_EQ(lists_.nSymbols, 1) << "4/4 with the style is one common-time sign";
  EXPECT_EQ(lists_.symbols[0].type, kSymCommonTime);
  // There is no reset before this call, so the cut-time sign lands in slot 1 behind the
  // common-time sign.
  addQuilloraTimeSig(&lists_.objects, 0, &x, &e, 2, 2, 1, {.render = true});
  EXPECT_EQ(lists_.symbols[1].type, kSymCutTime);

  lists_.nSymbols = 0;
  x = 50;
  // A signature that is not printed still builds its symbols when rendering. They are marked
  // hidden and placed before x, and x does not move.
  addQuilloraTimeSig(&lists_.objects, 0, &x, &e, 12, 8, 1, {.notPrinted = true, .wideGap = true, .render = true});
  ASSERT_EQ(lists_.nSymbols, 3) << "12/8 is three digits, whatever the style";
  const int16_t left = layoutXToPixels(&lists_.objects, 47);  // 3 mm before x
  // The two digits of 12 sit one pixel apart in the upper half, from 4 to 8, and the 8 stands
  // below them from 8 to 12. Each is one pixel wide.
  const struct {
    uint16_t type;
    int16_t left, top, bottom;
  } digits[] = {{kSymTimeDigit0 + 1, left, 4, 8},
                {kSymTimeDigit0 + 2, static_cast<int16_t>(left + 1), 4, 8},
                {kSymTimeDigit0 + 8, left, 8, 12}};
  for (int i = 0; i < 3; ++i) {
    const symbol& s = lists_.symbols[i];
    EXPECT_EQ(s.type, digits[i].type) << i;
    EXPECT_EQ(s.left, digits[i].left) << i;
    EXPECT_EQ(s.right, digits[i].left + 1) << i;
    EXPECT_EQ(s.topPosition, digits[i].top) << i;
    EXPECT_EQ(s.bottomPosition, digits[i].bottom) << i;
    // The hidden mark is carried by every digit, not just by the first one of the signature.
    EXPECT_EQ(s.value, kTimeDigitHidden) << i;
  }
  EXPECT_DOUBLE_EQ(x, 50) << "not printed: x stays";
}

TEST_F(ScoreSymbolsTest, RestsTakeTheirWidthAndSpacing) {
  const struct {
    const char* name;
    TQNotationNoteDuration entry;
    unsigned bars;
    bool last;
    // Right edge of the previous step's heads; 0 lies far enough left to have no effect on a rest
    // at x = 10.
    double previousHeads;
    // For an undotted rest x is the edge plus the duration's spacing. A quarter rest ends at 13.25
    // and gets 2 mm, giving 15.25; a sixteenth rest gets the least spacing of 0.5 mm.
    double edge, xAfter;
  } cases[] = {
      {"a quarter rest", layoutEntry(5), 0, false, 0, 13.25, 15.25},
      {"a sixteenth rest is 3.5 mm", layoutEntry(3), 0, false, 0, 13.5, 14.0},
      {"a 128th rest is 4.25 mm", layoutEntry(0), 0, false, 0, 14.25, 14.75},
      {"a dotted quarter rest makes room for its dot", layoutEntry(5, 1), 0, false, 0, 15.0, 16.25},
      {"a rest keeps 2 mm from the previous step's heads", layoutEntry(5), 0, false, 9.5, 14.75, 16.75},
      {"the voice's last rest leaves 3 mm more", layoutEntry(5), 0, true, 0, 13.25, 18.25},
      {"a whole-bar rest keeps x", layoutBarRest(1), 1, false, 0, 13.25, 10},
  };
  for (const auto& c : cases) {
    double x = 10, e = 0, heads = 0;
    short above = 0, below = 0;
    // The 1.0 is the spacing factor, so the expected spacings are those of calcNoteSpacing at
    // factor 1.
    EXPECT_EQ(addQuilloraRest(nullptr, nullptr, 0, 0, &x, &e, c.previousHeads, &heads, &above, &below, &c.entry, c.bars,
                              1.0, 200, {.lastInVoice = c.last}),
              1)
        << c.name;
    EXPECT_NEAR(e, c.edge, 1e-9) << c.name;
    // A dot widens the ink but not the start of the spacing. The dotted quarter rest ends at 15.0,
    // yet x is 13.25 + 3 = 16.25, counted from the rest itself.
    EXPECT_NEAR(x, c.xAfter, 1e-9) << c.name;
    // The heads' edge leaves out the 1.75 mm of the dot, so it is 13.25 for the dotted quarter
    // rest as well.
    EXPECT_NEAR(heads, c.edge - (c.entry.dots ? 1.75 : 0), 1e-9) << c.name << ": the heads' edge";
  }
}

TEST_F(ScoreSymbolsTest, RestsBuildTheirSymbolWithTheirTuplet) {
  TQNotationNoteDuration rest = layoutEntry(4);
  // Three in the time of two, counted in eighths. These three fields must all come back in the
  // packed reference checked below.
  rest.tupletNormal = 2;
  rest.tupletActual = 3;
  rest.tupletUnitCode = 4;
  double x = 40, e = 0, heads = 0;
  short above = 0, below = 0;
  ASSERT_EQ(addQuilloraRest(&lists_.objects, &lists_.staves[1], 1, 1, &x, &e, 0, &heads, &above, &below, &rest, 0, 1.0,
                            200, {.render = true}),
            1);
  ASSERT_EQ(lists_.nSymbols, 1);
  const symbol& s = lists_.symbols[0];
  // The symbol type is the first rest type plus the note-value code, so code 4 gives the eighth
  // rest.
  EXPECT_EQ(s.type, kSymRest0 + 4);
  EXPECT_EQ(s.voice, 1);
  EXPECT_EQ(s.staveIndex, 1);
  EXPECT_EQ(s.staveTop, lists_.staves[1].y1);
  // A five-line stave has four spaces, so the gap is a quarter of the distance between its outer
  // lines.
  EXPECT_EQ(s.gap, (lists_.staves[1].y2 - lists_.staves[1].y1) / 4);
  ASSERT_EQ(s.nAttached, 1);
  EXPECT_EQ(s.attached[0].kind, 192);
  // The tuplet is packed into one number: the normal count in the low byte, the actual count in
  // the next and the unit code above them, here 2 + 768 + 262144 = 262914.
  EXPECT_EQ(s.attached[0].ref, 2 + 3 * 256 + 4 * 65536);

  x = 60;
  // A bar rest needs no entry: the bar count of 4 alone selects the symbol and becomes its value.
  addQuilloraRest(&lists_.objects, &lists_.staves[0], 0, 0, &x, &e, 0, &heads, &above, &below, nullptr, 4, 1.0, 200,
                  {.render = true});
  EXPECT_EQ(lists_.symbols[1].type, kSymBarRest);
  EXPECT_EQ(lists_.symbols[1].value, 4) << "a rest of four bars";
}

TEST_F(ScoreSymbolsTest, AFullSymbolListRefusesAndLeavesXBeforeTheSymbol) {
  // Setting the count is enough to make the list look full; the slots themselves need no content.
  lists_.nSymbols = kMaxSymbols;
  double x = 10, e = 5;
  EXPECT_EQ(addQuilloraBarline(&lists_.objects, 0, &x, &e, '0', true), 0);
  EXPECT_EQ(addQuilloraClef(&lists_.objects, 0, &x, &e, Clef{2, 0}, true, true), 0);
  EXPECT_EQ(addQuilloraKeySig(&lists_.objects, 0, &x, &e, 2, true), 0);
  double heads = 0;
  short above = 0, below = 0;
  const TQNotationNoteDuration rest = layoutEntry(5);
  // The refused rest must also leave x and e as they were, because both are compared once after
  // all four refusals.
  EXPECT_EQ(addQuilloraRest(&lists_.objects, nullptr, 0, 0, &x, &e, 0, &heads, &above, &below, &rest, 0, 1.0, 200,
                            {.render = true}),
            0);
  EXPECT_EQ(lists_.nSymbols, kMaxSymbols);
  // A builder that advanced x before finding the list full would leave a gap for a symbol that
  // does not exist.
  EXPECT_DOUBLE_EQ(x, 10);
  EXPECT_DOUBLE_EQ(e, 5);

  // A signature is built whole or not at all.
  lists_.nSymbols = kMaxSymbols - 2;
  // 12/8 needs three slots and only two are free. The count must stay put too, or a stray 12
  // without its 8 would remain.
  EXPECT_EQ(addQuilloraTimeSig(&lists_.objects, 0, &x, &e, 12, 8, 0, {.render = true}), 0);
  EXPECT_EQ(lists_.nSymbols, kMaxSymbols - 2);
  EXPECT_DOUBLE_EQ(x, 10);
  lists_.nSymbols = kMaxSymbols - 3;
  // Exactly three free slots are enough, so the check for room must not demand a spare one.
  EXPECT_EQ(addQuilloraTimeSig(&lists_.objects, 0, &x, &e, 12, 8, 0, {.render = true}), 1);
  EXPECT_EQ(lists_.nSymbols, kMaxSymbols);
}

// A lyric record of the current score version: offsets, then the text.
std::vector<unsigned char> symbolsLyric(const std::u16string& text, int dy) {
  // The offset is stored as sign and magnitude; a negative dy places the text below the middle
  // line. The record must be made with the version its reader will use, since record lengths
  // depend on it.
  return relativeText(kMiscLyric, 0, encodeSignMagnitude(dy), text, CurrentScoreVersion);
}

// A crescendo record of the current score version with the payload's
// fields.
std::vector<unsigned char> symbolsHairpin(const HairpinFields& f) {
  return hairpinRecord(kMiscCrescendo, f, CurrentScoreVersion);
}

// A kept hairpin starts at its stored offset from the note and runs its
// stored length: the offset is 15 bits and a sign, the length 16 bits, so
// a low byte of 128 or more counts in full.
TEST_F(ScoreSymbolsTest, KeptHairpinsRunFromTheirOffsetForTheirLength) {
  // The numbers reach past one signed byte: 200, 150 and 130 all have the top bit of their low
  // byte set, and 600 = 2 x 256 + 88 also needs the high byte.
  const struct {
    const char* what;
    int offset, length;
  } cases[] = {
      {"the editor's new hairpin", 0, 30},
      {"long, starting far right of its note", 200, 150},
      {"starting left of its note, over a page", -130, 600},
  };
  // Pixels per mm at the fixture's 300 dpi, about 11.81.
  const double mm = 300 / 25.4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = symbolsHairpin({c.offset, 5, c.length, -3, 4});
    TQNotationNoteDuration e = layoutEntry(5);
    // The entry holds a bare pointer into bytes, so the vector must stay alive and unchanged until
    // the call is done.
    e.attachedRecords = bytes.data();
    e.attachedLength = static_cast<uint32_t>(bytes.size());
    *lists_.objects.nHairpins = 0;
    appenditure attached[kMaxAttached];
    int16_t n = 0;
    short above = 0, below = 0;
    EXPECT_EQ(addQuilloraAttachedObjects(&lists_.objects, &lists_.staves[0], &e, attached, &n, nullptr, nullptr,
                                         nullptr, nullptr, 400, 420, 300, 1000, &above, &below),
              1);
    ASSERT_EQ(*lists_.objects.nHairpins, 1);
    const hairpin& h = lists_.objects.hairpins[0];
    // The 300 is the note's x in pixels, passed to the call above. An offset of -130 mm gives
    // -1235, left of the page's origin, and is kept as it is.
    const long startX = std::lround(300 + c.offset * mm);
    EXPECT_EQ(h.startX, startX);
    // The length is added to the start after rounding. For -130 and 600 that is -1235 + 7086.61,
    // rounded to 5852; adding to the unrounded start would give 5851.
    EXPECT_EQ(h.endX, std::lround(startX + c.length * mm));
    EXPECT_GT(h.endX, h.startX) << "a hairpin runs to the right";
    EXPECT_EQ(h.opening, 4);
  }
}

TEST_F(ScoreSymbolsTest, KeptLyricsGoToTheShortOrTheLongTexts) {
  // The middle text has exactly fifteen characters, which make sixteen with the terminator, and
  // must still go to the short texts; the twenty characters of the last go to the long ones.
  const struct {
    const char16_t* text;
    bool longText;
  } cases[] = {{u"la", false}, {u"fifteen letters", false}, {u"twenty letters long!", true}};
  for (const auto& c : cases) {
    std::vector<unsigned char> bytes = symbolsLyric(c.text, -7);
    TQNotationNoteDuration e = layoutEntry(5);
    e.attachedRecords = bytes.data();
    e.attachedLength = static_cast<uint32_t>(bytes.size());
    // Measuring: the lyric 7 mm below the middle line needs room below.
    short above = 0, below = 0;
    // With null lists nothing is attached; only the room needed above and below the stave is
    // reported.
    addQuilloraAttachedObjects(nullptr, &lists_.staves[0], &e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                               0, 0, 200, &above, &below);
    EXPECT_EQ(below, static_cast<short>(mmToPixels(7) - 0.5 * g_staveHeight));
    EXPECT_EQ(above, 0);
    // Building onto a note.
    appenditure attached[kMaxAttached];
    // n counts the attachments of this one note, so it starts at 0 for each case although the
    // page's text lists keep growing.
    int16_t n = 0;
    EXPECT_EQ(addQuilloraAttachedObjects(&lists_.objects, &lists_.staves[0], &e, attached, &n, nullptr, nullptr,
                                         nullptr, nullptr, 400, 420, 300, 200, &above, &below),
              1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(attached[0].kind, 19) << "a lyric";
    if (c.longText) {
      // References from kLongTextRef up mean the long texts, and subtracting it gives the index.
      // The slot is found through the reference, since earlier cases may have filled others.
      ASSERT_GE(attached[0].ref, kLongTextRef);
      const text256& t = lists_.texts256[attached[0].ref - kLongTextRef];
      EXPECT_EQ(std::u16string(t.text), c.text);
      EXPECT_EQ(t.type, 13);
    } else {
      ASSERT_LT(attached[0].ref, kLongTextRef);
      const text16& t = lists_.texts16[attached[0].ref];
      EXPECT_EQ(std::u16string(t.text), c.text);
      EXPECT_EQ(t.left, 300);
      // Pixel y grows downward, so the stored -7 mm becomes plus 83 pixels (7 x 300 / 25.4 =
      // 82.68) from the middle line.
      EXPECT_EQ(t.y, (lists_.staves[0].y1 + lists_.staves[0].y2) / 2 + static_cast<int>(std::lround(7 * 300 / 25.4)));
    }
  }
  // Cut short, the record is not read.
  std::vector<unsigned char> bytes = symbolsLyric(u"cut", 0);
  TQNotationNoteDuration e = layoutEntry(5);
  e.attachedRecords = bytes.data();
  // Only the declared length shrinks, while all the bytes stay in memory. The reader must go by
  // the length, not by what happens to follow.
  e.attachedLength = static_cast<uint32_t>(bytes.size() - 1);
  appenditure attached[kMaxAttached];
  int16_t n = 0;
  short above = 0, below = 0;
  addQuilloraAttachedObjects(&lists_.objects, &lists_.staves[0], &e, attached, &n, nullptr, nullptr, nullptr, nullptr,
                             400, 420, 300, 200, &above, &below);
  EXPECT_EQ(n, 0);
}

}  // namespace
