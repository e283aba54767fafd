// Tests of the editor's text records: which subtypes are texts, the bytes a
// text and its position make in scores of version 2 and 3 (with the
// version-2 limit refused), reading a text back out of its record, and the
// builders of staff texts and page texts.
#include "score/editor/text_records.h"

#include <memory>

#include "score/doc/page_management.h"
#include "score/editor/keypad_test_util.h"
#include "score/generate/layout_state.h"

namespace {

using namespace bar_records;
using namespace drawn_page;
using keypad_test::KeypadPageTest;

// Checks the text records byte by byte, against both the shared misc template and the channels of
// a small drawn page. The fixture fixes zoom and unit factors so that positions in the tests equal
// the stored numbers, and puts the changed version and factor back afterwards. Most tests set
// CurrentScoreVersion first, since layout and limits depend on it, then build into edmiscBlock and
// compare through held and read. The last two go on to insert the record and look at the channel.
class TextRecordsTest : public KeypadPageTest {
 protected:
  void SetUp() override {
    KeypadPageTest::SetUp();
    folder = useFreshMusicPagesFolder();
    // Version and factor are globals that outlive a test, so TearDown needs their old values.
    savedVersion = CurrentScoreVersion;
    savedImpix = impixtomm0_5;
    // Window offsets map one to one onto offset steps.
    CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
    impixtomm0_5 = 1.0;
    screen_delta = {1, 1};
    StaveSize = 24;  // a tenth of a millimetre is one document unit
  }
  void TearDown() override {
    CurrentScoreVersion = savedVersion;
    impixtomm0_5 = savedImpix;
    KeypadPageTest::TearDown();
  }
  // Copies the template's first n bytes, so a later build does not change what was taken.
  static Bytes held(int n) { return Bytes(edmiscBlock, edmiscBlock + n); }
  static std::u16string read(const Bytes& record, int32_t bytes = 0) {
    std::unique_ptr<char16_t[]> text(getTextEditBlockText(reinterpret_cast<const char*>(record.data()), bytes));
    // The marker text keeps a null result apart from an empty text, which reads as an empty
    // string.
    return text ? std::u16string(text.get()) : u"(none)";
  }

  std::filesystem::path folder;
  unsigned savedVersion = 5;
  double savedImpix = 0;
};

TEST_F(TextRecordsTest, RelativeAndAbsoluteSubtypes) {
  std::vector<int> relative, absolute;
  // Stops at 31, the highest subtype that fits in the five bits above the kind.
  for (int s = 0; s < 32; ++s) {
    if (RelativeText(static_cast<unsigned char>(s))) relative.push_back(s);
    if (AbsoluteText(static_cast<unsigned char>(s))) absolute.push_back(s);
  }
  EXPECT_EQ(relative, (std::vector<int>{0, 1, 2, 3, 4, 9, 10, 12, 21, 22, 23}));
  EXPECT_EQ(absolute, (std::vector<int>{5, 6, 7, 8, 17, 20, 25}));
}

// Each case is written, measured and read back. In version 3 "Allegro" takes 14 bytes, and 2
// offset bytes make the length 16; in version 2 it is 7 + 2 = 9. The offset -5 is stored as 0x85,
// sign bit and magnitude, and -200 stops at 0xFF, which is -127.
TEST_F(TextRecordsTest, ATextAndItsPositionInEachVersion) {
  struct Case {
    const char* what;
    unsigned version;
    int subtype;
    const char16_t* text;
    int x, y;
    Bytes bytes;
  } cases[] = {
      {"a tempo text in version 3", 3, kMiscTempo, u"Allegro", 3, -5,
       {0xBF, 16, 0, 3, 0x85, 'A', 0, 'l', 0, 'l', 0, 'e', 0, 'g', 0, 'r', 0, 'o', 0}},
      {"a tempo text in version 2", 2, kMiscTempo, u"Allegro", 3, -5,
       {0xBF, 9, 3, 0x85, 'A', 'l', 'l', 'e', 'g', 'r', 'o'}},
      {"offsets beyond a byte", 3, kMiscDynamic, u"p", -200, 200, {0xAF, 4, 0, 0xFF, 0x7F, 'p', 0}},
      {"a page position in tenths of a millimetre", 3, kMiscTitle, u"T", 300, 0x1234,
       {0x2F, 6, 0, 0x2C, 0x01, 0x34, 0x12, 'T', 0}},
      {"a page position outside the page", 2, kMiscComposer, u"C", -40, 100000, {0x37, 5, 0, 0, 0xFF, 0xFF, 'C'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentScoreVersion = c.version;
    ASSERT_TRUE(fillTextBlock(edmiscBlock, c.subtype, c.text, c.x, c.y));
    EXPECT_EQ(held(static_cast<int>(c.bytes.size())), c.bytes);
    EXPECT_EQ(getnumbytes(edmiscBlock), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(read(c.bytes), c.text) << "read back";
  }

  // An ending keeps its extra byte and reads past it.
  CurrentScoreVersion = 3;
  // Byte 5 is the ending's extra byte in version 3; the 9 must survive the fill. The length 7 is 2
  // offsets, this byte and 4 text bytes.
  edmiscBlock[5] = 9;
  ASSERT_TRUE(fillTextBlock(edmiscBlock, kMiscEnding, u"1.", 0, 0));
  EXPECT_EQ(held(10), (Bytes{0x67, 7, 0, 0, 0, 9, '1', 0, '.', 0}));
  EXPECT_EQ(read(held(10)), u"1.");
}

TEST_F(TextRecordsTest, TextsLongerThanTheVersionHoldsAreRefused) {
  CurrentScoreVersion = 2;
  // Both limits fill the length byte to 255: 253 characters with 2 offset bytes, 251 with 4
  // position bytes.
  const std::u16string staffLimit(253, u'a'), pageLimit(251, u'b');
  EXPECT_TRUE(fillTextBlock(edmiscBlock, kMiscStaffText, staffLimit.c_str(), 0, 0));
  EXPECT_EQ(static_cast<uint8_t>(edmiscBlock[1]), 255);
  EXPECT_TRUE(fillTextBlock(edmiscBlock, kMiscTitle, pageLimit.c_str(), 0, 0));
  EXPECT_EQ(static_cast<uint8_t>(edmiscBlock[1]), 255);
  // 300 bytes cover the longest version 2 record, 257 with its header, so a partial write would
  // show.
  const Bytes before = held(300);
  EXPECT_FALSE(fillTextBlock(edmiscBlock, kMiscStaffText, (staffLimit + u"a").c_str(), 0, 0));
  EXPECT_FALSE(fillTextBlock(edmiscBlock, kMiscTitle, (pageLimit + u"b").c_str(), 0, 0));
  EXPECT_FALSE(fillTextBlock(edmiscBlock, kMiscFingering, u"1", 0, 0)) << "not a text";
  EXPECT_EQ(held(300), before) << "a refused text changes nothing";

  CurrentScoreVersion = 3;
  // The two-byte length holds 1000 units, 2002 bytes with the offsets; here the template's size is
  // the bound.
  EXPECT_TRUE(fillTextBlock(edmiscBlock, kMiscStaffText, std::u16string(1000, u'c').c_str(), 0, 0));
}

TEST_F(TextRecordsTest, ReadingStopsAtTheBytesThereAre) {
  CurrentScoreVersion = 3;
  const Bytes tempo = relativeText(kMiscTempo, 0, 5, u"Largo", 3);
  EXPECT_EQ(read(tempo), u"Largo");
  // The text starts at byte 5, so 10 bytes leave 5, two units and a half; 11 bytes leave exactly
  // three.
  EXPECT_EQ(read(tempo, 10), u"La") << "a record cut inside its third unit";
  EXPECT_EQ(read(tempo, 11), u"Lar");
  EXPECT_EQ(read(tempo, 2), u"") << "a record cut inside its header";
  EXPECT_EQ(read(fingeringRec({1, 0, 0, 0, 0}, 3)), u"(none)");
}

TEST_F(TextRecordsTest, AStaffTextWaitsOrFollowsTheSelectedNote) {
  CurrentScoreVersion = 3;
  // With nothing selected the text has to wait, which placeobject shows.
  editrectn = -1;
  CreateStaffText(2);
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(read(held(20)), u"Tempo");
  EXPECT_EQ(held(5), (Bytes{0xBF, 12, 0, 0, 5})) << "tempo, above the note";

  placeobject = false;
  // 5 is a page text kind, which the staff table does not know either.
  CreateStaffText(5);
  CreateStaffText(-1);
  EXPECT_FALSE(placeobject) << "kinds outside the table build nothing";

  const Bytes q = noteOf(kQuarter), e = noteOf(kEighth);
  struct Case {
    int kind;
    int boxY;  // above: the note's top; below: its bottom
  } cases[] = {{2, 40}, {0, 50}, {256, 40}, {3, 50}};
  // The page is built anew for each kind, so that one insert does not shift the next. The text is
  // drawn entry 1, right behind the note, and starts at the note's left edge, 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    page({{{q, 100, 110, 40, 50}, {e, 200, 210}}});
    select(0);
    CreateStaffText(c.kind);
    const Bytes made = stave();
    ASSERT_EQ(made.size(), q.size() + e.size() + getnumbytes(edmiscBlock));
    EXPECT_EQ(Bytes(made.begin(), made.begin() + q.size()), q) << "the text follows the note";
    EXPECT_EQ(openScan.boxes[1][2], c.boxY);
    EXPECT_EQ(openScan.boxes[1][0], 100);
  }
}

TEST_F(TextRecordsTest, APageTextGoesAtTheEndOfThePagesTexts) {
  CurrentScoreVersion = 3;
  page({{{noteOf(kQuarter), 100, 110}}});
  const Bytes title = miscRecord(kMiscTitle, {0, 0, 0, 0, 'T', 0}, 3);
  Bytes zero = title;
  // These two markers must close the channel, because selectEndOfPageTexts counts back over them
  // on the last page.
  zero.push_back(kEndOfPage);
  zero.push_back(kEndOfScore);
  setChannel(0, zero);
  editrectn = -1;
  CreateSystemText(7);
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(read(held(30)), u"Composer");
  char record[64];
  // The record is taken out of the template first; 64 bytes are enough for the 23 of this text.
  std::memcpy(record, edmiscBlock, sizeof record);
  AddSystemTextToPage(record, 500, 120);
  // 500 is 0x01F4, stored low byte first, and the text lands between the title and the page
  // marker.
  const Bytes composer = miscRecord(kMiscComposer, {0xF4, 0x01, 120, 0, 'C', 0, 'o', 0, 'm', 0, 'p', 0, 'o', 0, 's',
                                                    0, 'e', 0, 'r', 0},
                                    3);
  EXPECT_EQ(channelBytes(0), cat({title, composer, Bytes{kEndOfPage, kEndOfScore}}));
  EXPECT_EQ(editstave, -2) << "the area above the staves";

  // With something selected no page text is added.
  select(0);
  AddSystemTextToPage(record, 10, 10);
  EXPECT_EQ(channelBytes(0), cat({title, composer, Bytes{kEndOfPage, kEndOfScore}}));
}

}  // namespace
