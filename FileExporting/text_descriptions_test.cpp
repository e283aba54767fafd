// Tests of the text descriptions: text records of every layout read into
// their value objects (and damaged ones refused with the export error),
// dynamics, tempo marks, lyrics, chord symbols and chord diagrams written to
// NIFF (read back by the test walker) and to MusicXML (through a sink that
// renders what it is told as XML text).
#include "FileExporting/text_descriptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FileExporting/Niff/niff_api.h"
#include "FileExporting/Niff/niff_test_walker.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace text_descriptions_test {

using niff_test::Node;
using niff_test::Tag;

// Renders the calls as XML, one element per line, without escaping; the
// position attributes are the raw displacements.
class XmlText : public CMusicXMLTextOutput {
 public:
  // Collects the calls in the order they come and is never cleared, so a test takes a fresh sink
  // for each object whose output it compares.
  std::u16string out;
  void StartXMLSection(const char16_t* name) override { out += u"<" + std::u16string(name) + u">"; }
  void StartXMLSectionWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                const char16_t* suffix) override {
    // The name holds the element and the attribute's name together: a name of "lyric number" with
    // value "2" and empty prefix and suffix gives <lyric number="2">. Prefix goes inside the
    // quotes and suffix after them, and neither may be null, because both are appended as C
    // strings.
    out += u"<" + std::u16string(name) + u"=\"" + prefix + value + u"\"" + suffix + u">";
  }
  void StartXMLSectionWithParam(const char16_t* name, int value, const char16_t* prefix,
                                const char16_t* suffix) override {
    // The temporary string lives until the end of this statement, so the pointer stays valid for
    // the whole call. Being a char16_t pointer, it selects the text overload and does not recurse
    // into this one.
    StartXMLSectionWithParam(name, number(value).c_str(), prefix, suffix);
  }
  void EndXMLSection(const char16_t* name) override { out += u"</" + std::u16string(name) + u">"; }
  // The trailer is dropped, so line ends asked for by the description under test do not have to
  // appear in the expected strings.
  void StartXMLTag(const char16_t* name, const char16_t*) override { out += u"<" + std::u16string(name) + u">"; }
  void StartXMLTagWithParam(const char16_t* name, int value, const char16_t* prefix, const char16_t* suffix,
                            const char16_t*) override {
    // The suffix lands just before the closing bracket, so a suffix of "/" gives an element closed
    // in place, such as <sound tempo="120"/>.
    out += u"<" + std::u16string(name) + u"=\"" + prefix + number(value) + u"\"" + suffix + u">";
  }
  void WriteXMLTagString(const char16_t* name, const char16_t* text, const char16_t* closeName) override {
    // A separate closeName is needed when name carries attributes: <words relative-y="0"
    // relative-x="0"> has to be closed by </words>, not by a repeat of the attributes.
    out += u"<" + std::u16string(name) + u">" + text + u"</" + (closeName ? closeName : name) + u">";
  }
  void WriteXMLTagInt(const char16_t* name, int value, const char16_t* closeName) override {
    WriteXMLTagString(name, number(value).c_str(), closeName);
  }
  std::u16string CompilePositionString(long x, long y) override {
    // Writes y before x although the parameters come x first. The values are not converted to
    // tenths, so tests can compare them directly with the displacements read from the record.
    return u"relative-y=\"" + number(y) + u"\" relative-x=\"" + number(x) + u"\"";
  }
  // Widening char by char is exact here because std::to_string gives only ASCII digits and a minus
  // sign. The long parameter takes both the int values and the long displacements.
  static std::u16string number(long v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }
};

// Keeps one char per UTF-16 unit, which is exact for ASCII only. A text with other letters, such
// as "Più mosso", can still be compared when both sides have gone through this function.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Runs `body` inside one staff of a NIFF file and gives the staff's chunks
// after its header.
template <class Body>
std::vector<Node> niffChunks(Body body) {
  // The file is built in memory from the outside in: setup and string sections, then page, system
  // and staff. The containers are closed in reverse order, and the bytes are read back only after
  // the file has been ended.
  niff_test::MemoryStream out;
  NiffApi_WriteSetupSection(out.file);
  // An empty table is enough: text chunks refer to their string by offset, and the tests check
  // that number without looking the string up.
  niffapiStringTable none;
  NiffApi_WriteStringSection(none);
  NiffApi_BeginNewPage();
  NiffApi_BeginNewSystem();
  NiffApi_BeginNewStaff(0, 5, false);
  // Puts a time slice into the staff ahead of the body's chunks. It is one of the two leading
  // chunks cut off at the end of this function.
  NiffApi_WriteEventTimeSlice(RATIONAL{0, 1});
  body();
  NiffApi_EndStaff();
  NiffApi_EndSystem();
  NiffApi_EndPage();
  EXPECT_TRUE(NiffApi_EndNiffFile());
  std::string error;
  const Node form = niff_test::readForm(out.bytes(), error);
  EXPECT_EQ(error, "");
  // EXPECT does not stop the function, so it leaves here before walking a tree that may lack the
  // levels indexed below. The test has already been marked as failed by then.
  if (error != "") return {};
  // Walks down by position: the form's second child holds the pages, its first child is the page,
  // and the second child of the page and then of the system is the next container, after that
  // level's header. A missing level makes at() throw instead of reading out of bounds.
  const Node& staff = form.children.at(1).children.at(0).children.at(1).children.at(1);
  return std::vector<Node>(staff.children.begin() + 2, staff.children.end());  // after sthd and tmsl
}

// The tags of a text chunk after its fixed fields.
std::vector<Tag> tagsAfter(const Node& chunk, size_t fixed) {
  // The count of fixed bytes depends on the chunk: the callers pass 4 for "text" and "chrd", which
  // start with a string offset, and 5 for "lyrc", which has a verse byte after it. A wrong count
  // would make the tag parsing start in the middle of a field.
  std::vector<Tag> tags;
  EXPECT_TRUE(niff_test::tagsOf(chunk, fixed, tags)) << chunk.id;
  return tags;
}

// Fixture that sets the process-wide state these tests depend on, the score version and the static
// tempo of the tempo marks, both before and after each test. Without it a result would depend on
// which test ran earlier, as one test switches to version 2 and others change the tempo.
class TextDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentScoreVersion = 5;
    CNiffDescriptionTextTempo::ResetTempo();
  }
  void TearDown() override {
    CurrentScoreVersion = 5;
    CNiffDescriptionTextTempo::ResetTempo();
  }
  template <class T>
  static T read(const Bytes& record, long offset = 0) {
    // Offers the reader exactly the record's own bytes, so this is the path for undamaged records;
    // the damage test calls ReadFromQLDoc itself with other lengths. The object is returned by
    // value, which works although its assignment operator is deleted.
    T t;
    t.ReadFromQLDoc(rec(record), static_cast<int64_t>(record.size()), offset);
    return t;
  }
};

// A page-level text record: 16-bit x and y, then the text.
Bytes absoluteText(int kind, int x, int y, const std::u16string& text, unsigned version) {
  // Low byte first: x = 300 is 0x012C and becomes 2C 01. Only 16 bits of each coordinate are kept.
  Bytes payload{static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y & 0xFF),
                static_cast<uint8_t>(y >> 8)};
  for (char16_t c : text) {
    payload.push_back(static_cast<uint8_t>(c & 0xFF));
    // From version 3 on a character takes two bytes, low byte first; before that only the low byte
    // is stored, so a text for an older version must stay within 0xFF. The version given here has
    // to agree with CurrentScoreVersion when the record is read.
    if (version >= 3) payload.push_back(static_cast<uint8_t>(c >> 8));
  }
  return miscRecord(kind, payload, version);
}

// A guitar-chord record: flags 1 a fingering, 2 a chord symbol.
Bytes guitarChord(int flags, int root, int type, int bass) {
  // The flags are the third payload byte, and the zeros after them are room for the fields filled
  // in later. A fingering is not written here even with flag 1; the diagram test adds it with
  // WriteGuitarGrid.
  Bytes r = miscRecord(kMiscGuitarChord, {0, 7, static_cast<uint8_t>(flags), 0, 0, 0, 0}, 5);
  // The order changes here: this helper takes root, type, bass, while WriteGuitarChord takes root,
  // bass, type. All are plain ints, so the compiler would not notice a swap.
  if (flags & 2) QLDocInterface::WriteGuitarChord(reinterpret_cast<char*>(r.data()), root, bass, type);
  return r;
}

TEST_F(TextDescriptions, RecordsOfBothLayoutsReadTheirTextAndPlace) {
  for (unsigned version : {2u, 5u}) {
    // The reader has to see the same version the record was built for, since the versions store
    // characters in different widths.
    CurrentScoreVersion = static_cast<uint8_t>(version);
    // Relative positions are sign-magnitude bytes in steps of 5 units.
    const auto lyric = read<CNiffDescriptionTextLyric>(relativeText(kMiscLyric, 0x02, 0x83, u"la", version), 21);
    EXPECT_EQ(narrow(lyric.GetText()), "la") << version;
    // 0x02 is +2 steps, 2 * 5 = 10. Below, 0x83 has the sign bit set over a magnitude of 3, which
    // gives -15.
    EXPECT_EQ(lyric.GetHorizDisplacement(), 10) << version;
    EXPECT_EQ(lyric.GetVerticalDisplacement(), -15) << version;
    EXPECT_EQ(lyric.GetString().GetOffset(), 21) << version;

    const auto title = read<CNiffDescriptionTextTitle>(absoluteText(kMiscTitle, 300, 40, u"Sonata", version));
    EXPECT_EQ(narrow(title.GetText()), "Sonata") << version;
    // Page coordinates are taken as they are, without the steps of 5. A value above 255 also shows
    // that the high byte is used.
    EXPECT_EQ(title.GetHorizDisplacement(), 300) << version;
    EXPECT_EQ(title.GetVerticalDisplacement(), 40) << version;
  }
}

TEST_F(TextDescriptions, DamagedRecordsAreTheExportError) {
  const Bytes good = relativeText(kMiscStaffText, 0, 0, u"dolce", 5);
  const Bytes chord = guitarChord(3, 0, 18, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    int64_t available;  // bytes of the channel from the record on
    bool chordRecord;
  };
  // Damage comes in two forms: a whole record of which fewer bytes are declared available, and a
  // record that is itself too short or of the wrong kind.
  const Case cases[] = {
      {"a text longer than the channel left", good, static_cast<int64_t>(good.size()) - 1, false},
      {"only the header in the channel", good, 2, false},
      {"nothing left in the channel", good, 0, false},
      {"a length field past the bytes there", miscRecord(kMiscStaffText, {0, 0, 'a', 0}, 5), 3, false},
      {"not a text record", Bytes{0x0C, 0x10, 0, 0, 0, 12}, 6, false},
      {"a chord record cut before its bass", miscRecord(kMiscGuitarChord, {0, 7, 2, 0, 0, 0}, 5), 9, true},
      {"a chord record longer than the channel left", chord, static_cast<int64_t>(chord.size()) - 2, true},
  };
  for (const Case& c : cases) {
    if (c.chordRecord) {
      CNiffDescriptionTextGuitarChord symbol;
      EXPECT_THROW(symbol.ReadFromQLDoc(rec(c.bytes), c.available, 0), CNiffWriterError) << c.what;
      CNiffDescriptionTextGuitarGrid grid;
      if (c.available < 3 + 5) {
        EXPECT_THROW(grid.ReadFromQLDoc(rec(c.bytes), c.available, 0), CNiffWriterError) << c.what;
      }
    } else {
      // The same bytes go through both text readers, the relative one here and the page-level one
      // below, since each has to refuse them by itself.
      CNiffDescriptionTextMisc text;
      EXPECT_THROW(text.ReadFromQLDoc(rec(c.bytes), c.available, 0), CNiffWriterError) << c.what;
      CNiffDescriptionTextGeneral general;
      EXPECT_THROW(general.ReadFromQLDoc(rec(c.bytes), c.available, 0), CNiffWriterError) << c.what;
    }
  }
  // The counterpart to the cases above: the same record with its full length is accepted, so the
  // refusals come from the missing bytes and not from the record's contents.
  CNiffDescriptionTextMisc whole;
  EXPECT_NO_THROW(whole.ReadFromQLDoc(rec(good), static_cast<int64_t>(good.size()), 0));
  EXPECT_EQ(narrow(whole.GetText()), "dolce");
}

TEST_F(TextDescriptions, DynamicsAreCodesInNiffAndMarksInMusicXML) {
  struct Case {
    std::u16string text;
    int code;          // NIFF dynamic code, 0 a text chunk
    bool inTable;      // needs a string-table entry
    std::string mxml;  // what the direction holds; empty when none is written
  };
  // The codes fall into groups: "mf" (6) and "ff" (8) are within 1 to 10 and set a sound level,
  // "sfz" (13) has a mark but no level, and "cresc" (16) and "dim" (18) lie above the 15 codes
  // that have marks, so no direction is written for them.
  const Case cases[] = {
      {u"mf", 6, false,
       "<direction placement=\"above\"><direction-type><dynamics relative-y=\"0\" relative-x=\"0\"><mf/></dynamics>"
       "</direction-type><offset>0</offset><sound dynamics=\"83\"/></direction>"},
      {u"ff", 8, false,
       "<direction placement=\"above\"><direction-type><dynamics relative-y=\"0\" relative-x=\"0\"><ff/></dynamics>"
       "</direction-type><offset>0</offset><sound dynamics=\"112\"/></direction>"},
      {u"sfz", 13, false,
       "<direction placement=\"above\"><direction-type><dynamics relative-y=\"0\" relative-x=\"0\"><sfz/></dynamics>"
       "</direction-type><offset>0</offset></direction>"},
      {u"cresc", 16, false, ""},
      {u"dim", 18, false, ""},
      {u"diminuendo", 0, true, ""},  // code 19 is never matched
      {u"MF", 0, true, ""},          // case counts
      {u"molto", 0, true, ""},
  };
  for (const Case& c : cases) {
    const auto d = read<CNiffDescriptionTextDynamic>(relativeText(kMiscDynamic, 0, 0, c.text, 5), 44);
    const std::string what = narrow(c.text);
    EXPECT_EQ(d.GetDynamicCode(), c.code) << what;
    EXPECT_EQ(d.RequiresStringTableEntry(), c.inTable) << what;
    EXPECT_EQ(d.IsDynamic(), &d) << what;
    XmlText xml;
    d.OnRead(&xml);
    EXPECT_EQ(narrow(xml.out), c.mxml) << what;

    const std::vector<Node> chunks = niffChunks([&] { d.OutputToNiffFile(); });
    // Stops the test if there is not exactly one chunk, because the checks below index chunks[0].
    ASSERT_EQ(chunks.size(), 1u) << what;
    // A known dynamic stores its code in the first byte and needs no string; any other text falls
    // back to a "text" chunk that starts with the offset 44 given to read.
    if (c.code) {
      EXPECT_EQ(chunks[0].id, "dynm") << what;
      EXPECT_EQ(chunks[0].data.at(0), c.code) << what;
    } else {
      EXPECT_EQ(chunks[0].id, "text") << what;
      EXPECT_EQ(niff_test::be32(chunks[0].data, 0), 44u) << what << ": its string-table offset";
    }
  }
}

TEST_F(TextDescriptions, RelativeTextsAreAnchoredToTheTimeSliceWithTheHeightTurnedOver) {
  // Vertical byte 3 is 15 units down the page; NIFF counts upwards.
  const auto text = read<CNiffDescriptionTextTechnique>(relativeText(kMiscTechnique, 0x81, 3, u"pizz.", 5), 9);
  const std::vector<Node> chunks = niffChunks([&] { text.OutputToNiffFile(); });
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].id, "text");
  EXPECT_EQ(niff_test::be32(chunks[0].data, 0), 9u);
  const std::vector<Tag> tags = tagsAfter(chunks[0], 4);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].id, kNiffTagAnchorOverride);
  EXPECT_EQ(std::string(tags[0].data.begin(), tags[0].data.end()), "tmsl");
  EXPECT_EQ(tags[1].id, kNiffTagAbsPlacement);
  // 0x81 is one step with the sign bit set, so -5. Only the vertical value changes sign on the way
  // to NIFF.
  EXPECT_EQ(niff_test::be16(tags[1].data, 0), -5);
  EXPECT_EQ(niff_test::be16(tags[1].data, 2), -15);

  XmlText xml;
  text.OnRead(&xml);
  // The sink gets the displacement as it was read, +15, because the turning over belongs to the
  // NIFF path alone.
  EXPECT_EQ(narrow(xml.out),
            "<direction placement=\"above\"><direction-type><words relative-y=\"15\" relative-x=\"-5\">pizz.</words>"
            "</direction-type><offset>0</offset></direction>");
}

TEST_F(TextDescriptions, PageTextsAreAnchoredToThePageAndStayOutOfMusicXML) {
  const auto composer = read<CNiffDescriptionTextComposer>(absoluteText(kMiscComposer, 700, 120, u"Anon.", 5), 3);
  const std::vector<Node> chunks = niffChunks([&] { composer.OutputToNiffFile(); });
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].id, "text");
  const std::vector<Tag> tags = tagsAfter(chunks[0], 4);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(std::string(tags[0].data.begin(), tags[0].data.end()), "pghd");
  EXPECT_EQ(niff_test::be16(tags[1].data, 0), 700);
  // Unlike a relative text, a page text keeps its vertical value: 120 goes in and 120 comes out.
  EXPECT_EQ(niff_test::be16(tags[1].data, 2), 120);
  XmlText xml;
  composer.OnRead(&xml);
  EXPECT_EQ(xml.out, u"");
}

TEST_F(TextDescriptions, TempoMarksWriteTheirSoundOnlyWhenTheTempoChanges) {
  struct Step {
    std::u16string text;
    std::string sound;  // the sound element written, empty for none
  };
  // One part, mark after mark; the tempo starts at 80.
  const Step steps[] = {
      {u"Allegro", "<sound tempo=\"120\"/>"},
      {u"Allegro", ""},  // the same tempo again
      {u"Andante", "<sound tempo=\"80\"/>"},
      {u"Più mosso", "<sound tempo=\"88\"/>"},  // 110 per cent of the tempo before
      {u"con fuoco", ""},                       // gives no tempo
  };
  // The order of the steps matters: each mark is a new object, but the tempo it is compared with
  // is static and carried over from the mark before. "Più mosso" gives 88 only because "Andante"
  // has just set 80: 80 * 110 / 100.
  for (const Step& s : steps) {
    const auto t = read<CNiffDescriptionTextTempo>(relativeText(kMiscTempo, 0, 0, s.text, 5));
    XmlText xml;
    t.OnRead(&xml);
    const std::string words =
        "<words relative-y=\"0\" relative-x=\"0\">" + narrow(std::u16string(t.GetText())) + "</words>";
    // The sound element comes after the offset and inside the direction; when the tempo does not
    // change, the words are still written and only this element is left out.
    EXPECT_EQ(narrow(xml.out), "<direction placement=\"above\"><direction-type>" + words +
                                   "</direction-type><offset>0</offset>" + s.sound + "</direction>")
        << narrow(s.text);
  }
}

TEST_F(TextDescriptions, ARelativeTempoNeedsAnEstablishedTempo) {
  // Read once and asked three times below. The tempo is worked out at each call from the shared
  // state, so the same object answers 80, then 132, then 80 again.
  const auto faster = read<CNiffDescriptionTextTempo>(relativeText(kMiscTempo, 0, 0, u"più mosso", 5));
  EXPECT_EQ(faster.GetNewBPM(), 80) << "no tempo set yet: the default stays";
  const auto allegro = read<CNiffDescriptionTextTempo>(relativeText(kMiscTempo, 0, 0, u"Allegro", 5));
  EXPECT_EQ(allegro.GetNewBPM(), 120);
  XmlText xml;
  // Writing the mark makes 120 the established tempo, so the relative mark then gives 120 * 110 /
  // 100 = 132.
  allegro.OnRead(&xml);
  EXPECT_EQ(faster.GetNewBPM(), 132);
  CNiffDescriptionTextTempo::ResetTempo();
  EXPECT_EQ(faster.GetNewBPM(), 80) << "a part start forgets the tempo";
}

TEST_F(TextDescriptions, ChordSymbolsDecodeToTheirNiffSymbolText) {
  // Roots and basses index C C# Db D D# Eb E F F# Gb G G# Ab A A# Bb B;
  // types are 1-based (18 m7, 19 m7b5, 14 7b9, 0 major).
  struct Case {
    const char* name;
    int root, type, bass;
    std::string symbol;
  };
  // A bass equal to the root adds nothing to the symbol, while a different one follows a slash:
  // root 10 is G and bass 16 is B, giving "G/B". A flat inside the chord type is spelled "@", as
  // in "F#m7@5".
  const Case cases[] = {
      {"Cm7", 0, 18, 0, "Cm7"},
      {"F#m7b5", 8, 19, 8, "F#m7@5"},
      {"C7b9", 0, 14, 0, "C7@9"},
      {"G/B", 10, 0, 16, "G/B"},
  };
  for (const Case& c : cases) {
    const auto chord = read<CNiffDescriptionTextGuitarChord>(guitarChord(2, c.root, c.type, c.bass), 30);
    EXPECT_TRUE(chord.HasSymbol()) << c.name;
    EXPECT_TRUE(chord.RequiresStringTableEntry()) << c.name;
    EXPECT_EQ(narrow(chord.GetText()), c.symbol) << c.name;
    const std::vector<Node> chunks = niffChunks([&] { chord.OutputToNiffFile(); });
    ASSERT_EQ(chunks.size(), 1u) << c.name;
    EXPECT_EQ(chunks[0].id, "chrd") << c.name;
    EXPECT_EQ(niff_test::be32(chunks[0].data, 0), 30u) << c.name;
    EXPECT_EQ(tagsAfter(chunks[0], 4).size(), 2u) << c.name << ": anchor and placement";
  }
}

TEST_F(TextDescriptions, AChordWithoutSymbolWritesNothing) {
  const auto chord = read<CNiffDescriptionTextGuitarChord>(guitarChord(1, 0, 0, 0));
  EXPECT_FALSE(chord.HasSymbol());
  EXPECT_FALSE(chord.RequiresStringTableEntry());
  // With no symbol there is no string-table entry either, so a chunk written here would point at a
  // string that was never added.
  EXPECT_TRUE(niffChunks([&] { chord.OutputToNiffFile(); }).empty());
}

TEST_F(TextDescriptions, AChordDiagramIsAGridOfSixStringsAndSixFrets) {
  Bytes r = guitarChord(1, 0, 0, 0);
  const int frets[6] = {0, 3, 2, 0, 1, 0};
  // Separates a string that is not played from an open one, since both have fret 0: the first
  // string becomes "x" and the last "0" in "x32010".
  const bool played[6] = {false, true, true, true, true, true};
  QLDocInterface::WriteGuitarGrid(reinterpret_cast<char*>(r.data()), frets, played, 0);
  const auto grid = read<CNiffDescriptionTextGuitarGrid>(r, 50);
  EXPECT_EQ(narrow(grid.GetText()), "x32010");
  EXPECT_TRUE(grid.RequiresStringTableEntry());
  const std::vector<Node> chunks = niffChunks([&] { grid.OutputToNiffFile(); });
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].id, "gtgr");
  // The bytes are the string count, the fret count and the string offset 50 as four bytes, high
  // byte first.
  EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{6, 6, 0, 0, 0, 50})) << "no anchor or placement";
  XmlText xml;
  grid.OnRead(&xml);
  EXPECT_EQ(xml.out, u"");
}

TEST_F(TextDescriptions, LyricsGoToNiffWithTheirVerseAndToMusicXMLOnlyThroughTheLyricList) {
  auto lyric = read<CNiffDescriptionTextLyric>(relativeText(kMiscLyric, 0, 0, u"love", 5), 12);
  // Verses count from 0. NIFF stores the 1 unchanged as the byte after the string offset, while
  // MusicXML numbers from 1 and so writes number="2".
  lyric.SetVerseID(1);
  EXPECT_EQ(lyric.IsLyric(), &lyric);
  XmlText direct;
  lyric.OnRead(&direct);
  EXPECT_EQ(direct.out, u"") << "not a direction";
  XmlText listed;
  // Called directly, as OnRead deliberately writes nothing for a lyric; otherwise the lyric would
  // appear ahead of the notations.
  lyric.OutputToMXMLFile(&listed);
  EXPECT_EQ(narrow(listed.out), "<lyric number=\"2\"><syllabic>single</syllabic><text>love</text></lyric>");

  const std::vector<Node> chunks = niffChunks([&] { lyric.OutputToNiffFile(); });
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].id, "lyrc");
  EXPECT_EQ(std::vector<uint8_t>(chunks[0].data.begin(), chunks[0].data.begin() + 5),
            (std::vector<uint8_t>{0, 0, 0, 12, 1}));
  EXPECT_EQ(tagsAfter(chunks[0], 5).size(), 2u);

  // Clone returns a new object owned by the caller, hence the unique_ptr. The copy carries its own
  // text and verse.
  std::unique_ptr<CNiffDescriptionTextLyric> kept(lyric.Clone());
  EXPECT_EQ(narrow(kept->GetText()), "love");
  EXPECT_EQ(kept->GetVerseID(), 1);
}

TEST_F(TextDescriptions, ALabelCarriesTheNumberItWasGiven) {
  CNiffDescriptionTextLabel label;
  // A label has no record, and its read methods do nothing, so SetText is what supplies both the
  // text and the string offset.
  label.SetText(12, 17);
  EXPECT_EQ(narrow(label.GetText()), "12");
  const std::vector<Node> chunks = niffChunks([&] { label.OutputToNiffFile(); });
  ASSERT_EQ(chunks.size(), 1u);
  // Comparing the whole data proves that nothing follows the four offset bytes: a label uses the
  // base class output, which adds no anchor or placement.
  EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 17})) << "the text alone, no tags";
}

}  // namespace text_descriptions_test
