// Tests of the XML text writer: escaping, the exact bytes of tags, sections
// and indentation, lazily opened optional sections, and a file that holds
// nothing but printable ASCII, tab and CR LF line ends.
#include "FileExporting/xml_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FileExporting/beat_counter.h"
#include "platform/alerts.h"
#include "runtime/paths.h"

namespace fs = std::filesystem;

namespace xml_writer_test {

// Cuts each UTF-16 unit to one char, which is lossless only for ASCII: U+0141 would come out as
// 'A'. Use it on escaped text, not on the raw input.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The one-argument form returns a null-terminated array that the caller owns and must release with
// delete[]. The text goes in through c_str(), so a null inside it would end it early.
std::u16string Escaped(const std::u16string& text) {
  char16_t* e = CXMLWriter::EscapeXMLString(text.c_str());
  std::u16string out(e);
  delete[] e;
  return out;
}

TEST(XMLWriter, Escaping) {
  struct Case {
    std::u16string text;
    std::string escaped;
    const char* what;
  } cases[] = {
      {u"", "", "empty"},
      {u"Allegro ma non troppo", "Allegro ma non troppo", "letters and spaces"},
      {u"Tom & \"Jerry\" <b>", "Tom &amp; &quot;Jerry&quot; &lt;b&gt;", "named entities"},
      {u"Don't", "Don't", "the apostrophe is copied"},
      {u" !$%^*()-=_+[]{};'#:@~,./?", " !$%^*()-=_+[]{};'#:@~,./?", "the safe punctuation"},
      {u"caf\u00e9", "caf&#x00e9;", "e acute by its code"},
      {u"a\\b`c|d\x7f", "a&#x005c;b&#x0060;c&#x007c;d&#x007f;", "backslash, grave, bar, DEL"},
      {u"\u266f\u20ac", "&#x266f;&#x20ac;", "sharp sign and euro"},
      {u"\t\r\n", "&#x0009;&#x000d;&#x000a;", "tab and line ends as references"},
      {u"G\U0001D11E", "G&#x1d11e;", "a surrogate pair is one code point"},
      {u"x\x01y", "x&#xfffd;y", "a control XML forbids becomes the replacement character"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b", "a&#xfffd;b", "a lone surrogate too"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(Escaped(c.text)), c.escaped) << c.what;
    // With a null buffer the call only measures, counting the terminator: "caf&#x00e9;" has 11
    // characters and gives 12, and the empty text gives 1.
    EXPECT_EQ(CXMLWriter::EscapeXMLString(nullptr, c.text.c_str()), static_cast<int>(c.escaped.size()) + 1)
        << c.what << ": measuring gives the length plus one";
  }
  // True means that the character may be copied as it stands, which is narrower than what XML
  // allows: e acute is legal XML but answers false and is written as a reference.
  EXPECT_TRUE(CXMLWriter::IsValidXMLChar(u'Z'));
  EXPECT_FALSE(CXMLWriter::IsValidXMLChar(u'&'));
  EXPECT_FALSE(CXMLWriter::IsValidXMLChar(0xE9));
}

// The process id in the folder's name keeps test processes running side by side apart. Tests
// within one process reuse the name, so each must remove the folder when it ends.
class XMLWriterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("xml-writer-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The alert history outlives a single test, so it is emptied here for the open-failure test to
    // see only its own alerts.
    Alert_ClearHistory();
  }
  void TearDown() override { fs::remove_all(folder); }

  std::u16string colonPath(const fs::path& p) {
    char16_t out[kPathMax] = {};
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(Filename_PosixToSemiPosix(p.c_str(), out, kPathMax), 0);
    return out;
  }
  // Opens a fresh file, lets write fill it, closes it and returns its bytes.
  template <class F>
  std::string Written(F write) {
    const fs::path p = folder / "out.xml";
    CXMLWriter w;
    EXPECT_TRUE(w.OpenFile(colonPath(p).c_str()));
    write(w);
    // The file must be closed before it is read back, and it is read in binary so that the CR LF
    // pairs are compared byte for byte.
    EXPECT_TRUE(w.CloseFile());
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder;
};

TEST_F(XMLWriterFile, TagsSectionsAndIndentation) {
  const std::string got = Written([](CXMLWriter& w) {
    w.Write(u"<?xml version=\"1.0\"?>", MXMLSTR_NEWLINE);
    w.StartXMLSection(u"score-partwise");
    // The number goes between prefix and suffix, so u"P", 2 and an empty suffix give id="P2". The
    // matching end takes the bare name, without the attribute.
    w.StartXMLSectionWithParam(u"score-part id", 2, u"P", MXMLSTR_EMPTY);
    w.WriteXMLTagString(u"part-name", u"Flute & Oboe");
    // The first argument carries an attribute, so the third supplies the name for the closing tag.
    w.WriteXMLTagString(u"creator type=\"composer\"", u"", u"creator");
    w.StartXMLTagWithParam(u"instrument id", u"P2-I3", MXMLSTR_EMPTY, MXMLSTR_FORWARDSLASH, MXMLSTR_NEWLINE);
    w.EndXMLSection(u"score-part");
    w.StartXMLSection(u"note");
    w.WriteXMLTagChar(u"step", u'F');
    w.WriteXMLTagChar(u"step", u'<');
    w.WriteXMLTagInt(u"duration", -12);
    // The slash in the name makes the tag close itself, so it needs no end call and leaves the
    // indentation as it is.
    w.StartXMLTag(u"dot/", MXMLSTR_NEWLINE);
    w.EndXMLSection(u"note");
    w.EndXMLSection(u"score-partwise");
    EXPECT_EQ(w.GetIndentLevel(), 0);
  });
  EXPECT_EQ(got,
            "<?xml version=\"1.0\"?>\r\n"
            "<score-partwise>\r\n"
            "\t<score-part id=\"P2\">\r\n"
            "\t\t<part-name>Flute &amp; Oboe</part-name>\r\n"
            "\t\t<creator type=\"composer\"></creator>\r\n"
            "\t\t<instrument id=\"P2-I3\"/>\r\n"
            "\t</score-part>\r\n"
            "\t<note>\r\n"
            "\t\t<step>F</step>\r\n"
            "\t\t<step>&lt;</step>\r\n"
            "\t\t<duration>-12</duration>\r\n"
            "\t\t<dot/>\r\n"
            "\t</note>\r\n"
            "</score-partwise>\r\n");
}

// The level really goes to -2 and is not held at 0: two Indent calls bring it back to 0, so <b>
// has no tabs. A clamped level would give it two.
TEST_F(XMLWriterFile, NoTabsAtLevelZeroOrBelow) {
  const std::string got = Written([](CXMLWriter& w) {
    w.UnIndent();
    w.UnIndent();
    w.StartXMLTag(u"a", MXMLSTR_NEWLINE);
    w.EndXMLTag(u"a", false);
    w.Indent();
    w.Indent();
    w.StartXMLTag(u"b", MXMLSTR_NEWLINE);
  });
  EXPECT_EQ(got, "<a>\r\n</a>\r\n<b>\r\n");
}

// notations > ornaments: nothing appears unless content arrives; content in
// the inner section opens the outer one first; ending closes only what was
// opened, innermost first.
TEST_F(XMLWriterFile, OptionalSectionsOpenLazily) {
  const std::string got = Written([](CXMLWriter& w) {
    w.StartXMLSection(u"note");
    {
      // The writer links the caller's own objects, as GetParent returning &notations shows later,
      // so a section must stay alive until its end call.
      CXMLOptionalSection notations(u"notations");
      CXMLOptionalSection ornaments(u"ornaments");
      w.StartOptionalSection(notations);
      w.StartOptionalSection(ornaments);
      w.EndOptionalSection();
      w.EndOptionalSection();
      EXPECT_FALSE(notations.IsOpen());
    }
    w.WriteXMLTagInt(u"voice", 1);
    {
      CXMLOptionalSection notations(u"notations");
      CXMLOptionalSection ornaments(u"ornaments");
      w.StartOptionalSection(notations);
      w.StartOptionalSection(notations);  // already current: no change
      w.StartOptionalSection(ornaments);
      EXPECT_EQ(ornaments.GetParent(), &notations);
      // Must come before the content it announces. The first call writes both start tags, outer
      // first; the second finds them open and writes nothing.
      w.OnWriteInOptionalSection();
      w.StartXMLTag(u"trill-mark/", MXMLSTR_NEWLINE);
      w.OnWriteInOptionalSection();
      w.StartXMLTag(u"turn/", MXMLSTR_NEWLINE);
      w.EndOptionalSection();
      w.EndOptionalSection();
    }
    w.EndXMLSection(u"note");
  });
  EXPECT_EQ(got,
            "<note>\r\n"
            "\t<voice>1</voice>\r\n"
            "\t<notations>\r\n"
            "\t\t<ornaments>\r\n"
            "\t\t\t<trill-mark/>\r\n"
            "\t\t\t<turn/>\r\n"
            "\t\t</ornaments>\r\n"
            "\t</notations>\r\n"
            "</note>\r\n");
}

TEST_F(XMLWriterFile, OptionalSectionCallsWithoutASectionAreTheExportError) {
  Written([](CXMLWriter& w) {
    EXPECT_THROW(w.EndOptionalSection(), CNiffWriterError);
    EXPECT_THROW(w.OnWriteInOptionalSection(), CNiffWriterError);
    CXMLOptionalSection s(u"direction");
    w.StartOptionalSection(s);
    // The section never received content, yet ending it still uses up its start, so the next end
    // throws.
    w.EndOptionalSection();
    EXPECT_THROW(w.EndOptionalSection(), CNiffWriterError) << "one end per start";
  });
}

// Whatever the texts hold, the file is printable ASCII, tabs and CR LF.
TEST_F(XMLWriterFile, FileIsPrintableAsciiWithCrLf) {
  const std::string got = Written([](CXMLWriter& w) {
    w.StartXMLSection(u"words");
    w.WriteXMLTagString(u"text", u"\u00c0 la fran\u00e7aise\x01\x7f\n\u266d \U0001D11E");
    w.WriteXMLTagChar(u"step", 0xE9);
    // Write does not promise a particular escape here; the loop below only requires that the bytes
    // reaching the file are allowed ones.
    w.Write(u"caf\u00e9", MXMLSTR_NEWLINE);  // a careless caller's raw text
    w.EndXMLSection(u"words");
  });
  // An empty result would pass the loop without checking a single byte.
  ASSERT_FALSE(got.empty());
  for (size_t i = 0; i < got.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(got[i]);
    EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n') << "byte " << i << " is " << int(c);
    if (c == '\n') {
      EXPECT_TRUE(i > 0 && got[i - 1] == '\r') << "line feed at " << i << " follows a carriage return";
    }
    // Together with the line feed check this demands whole pairs: neither half may stand alone,
    // even at the start or end of the file.
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < got.size() && got[i + 1] == '\n') << "carriage return at " << i;
    }
  }
  EXPECT_NE(got.find("<step>&#x00e9;</step>"), std::string::npos);
}

TEST_F(XMLWriterFile, OpenFailureIsLeftToTheCallerToTell) {
  // The caller names the file the user chose, not the temporary one the
  // writer was given.
  CXMLWriter w;
  EXPECT_FALSE(w.OpenFile(colonPath(folder / "missing-folder" / "out.xml").c_str()));
  EXPECT_FALSE(w.IsOpen());
  EXPECT_TRUE(Alert_History().empty());
  EXPECT_FALSE(w.CloseFile()) << "nothing to close";
}

}  // namespace xml_writer_test
