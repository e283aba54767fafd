// The score harness's MusicXML reader, on small scores written here: notes,
// chords and voices, ties over the barline (a voice's own, past the same
// pitch in another voice), transposing parts, grace notes,
// a pickup measure, the tempo in either form; and documents it refuses.
#include "bench/score/musicxml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bench {
namespace {

// A partwise score of one part with the measures given.
std::string Score(const std::string& measures, const std::string& more = "") {
  // The declaration, doctype, comment and escaped ampersand put the parser through a full prolog
  // in every case built here. `more` lands after the first part's end tag, so a case can add a
  // second part there.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\" "
         "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<!-- made by the test -->\n"
         "<score-partwise><part-list><score-part id=\"P1\"><part-name>A &amp; B</part-name></score-part>"
         "</part-list><part id=\"P1\">" +
         measures + "</part>" + more + "</score-partwise>";
}

// Durations are in divisions, so their length in quarters depends on the measure's attributes: 2
// is a quarter under kFourFour. `more` follows the duration, where ties and voices go; a chord
// mark found in it is also written ahead of the pitch, since the format wants it there. An `alter`
// of 0 writes no element.
std::string Note(const char* step, int octave, int duration, const std::string& more = "", int alter = 0) {
  return "<note>" + std::string(more.find("<chord/>") != std::string::npos ? "<chord/>" : "") + "<pitch><step>" +
         step + "</step>" + (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "") + "<octave>" +
         std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + more +
         "</note>";
}

// Moves the time on without giving a note: with divisions 2, a rest of 6 puts the next note at
// onset 3.
std::string Rest(int duration) { return "<note><rest/><duration>" + std::to_string(duration) + "</duration></note>"; }

// Goes at the head of a first measure; later measures carry no attributes and rely on these. With
// 2 divisions to the quarter, a duration of 8 fills the bar.
const char* kFourFour = "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                        "</attributes>";

// Onset and duration are in quarter notes. The measure is an index from 0, so a note in the
// measure numbered 2 has 1 here.
struct Expected {
  int key;
  double onset, duration;
  int measure;
};

TEST(MusicXmlReader, ReadsNotesAsAMusicianReadsThem) {
  struct Case {
    const char* what;
    std::string xml;
    // In the reader's order, by onset and then key, because the check goes place by place.
    std::vector<Expected> notes;
  };
  // Worked values: in the first case G flat is 67 - 1 and F sharp 65 + 1, both 66. The tied D5
  // starts at 6 / 2 = 3 and lasts 2 / 2 + 4 / 2 = 3 quarters, counted in the measure where it
  // starts. The clarinet's D5 sounds at 74 - 2 = 72 and the guitar's E4 at 64 - 12 = 52, so the
  // second part's note comes first.
  const std::vector<Case> cases = {
      {"quarter notes and a rest, divisions 2",
       Score("<measure number=\"1\">" + std::string(kFourFour) + Note("C", 4, 2) + Note("E", 4, 2) + Rest(2) +
             Note("G", 4, 1, "", -1) + Note("F", 4, 1, "", 1) + "</measure>"),
       {{60, 0, 1, 0}, {64, 1, 1, 0}, {66, 3, 0.5, 0}, {66, 3.5, 0.5, 0}}},
      {"a chord, then a second voice after a backup",
       Score("<measure number=\"1\">" + std::string(kFourFour) + Note("C", 4, 8) + Note("E", 4, 8, "<chord/>") +
             "<backup><duration>8</duration></backup>" + Note("C", 3, 4) + Note("G", 2, 4) + "</measure>"),
       {{48, 0, 2, 0}, {60, 0, 4, 0}, {64, 0, 4, 0}, {43, 2, 2, 0}}},
      {"a note tied over the barline, and a tied chord tone",
       Score("<measure number=\"1\">" + std::string(kFourFour) + Rest(6) +
             Note("D", 5, 2, "<tie type=\"start\"/><notations><tied type=\"start\"/></notations>") +
             "</measure><measure number=\"2\">" + Note("D", 5, 4, "<tie type=\"stop\"/>") + Note("A", 4, 4) +
             "</measure>"),
       {{74, 3, 3, 0}, {69, 6, 2, 1}}},
      {"a tie in one voice over a note of the same pitch in the other",
       Score("<measure number=\"1\">" + std::string(kFourFour) + Rest(6) +
             Note("D", 5, 2, "<voice>1</voice><tie type=\"start\"/>") + "<backup><duration>2</duration></backup>" +
             Note("D", 5, 2, "<voice>2</voice>") + "</measure><measure number=\"2\">" +
             Note("D", 5, 4, "<voice>1</voice><tie type=\"stop\"/>") + "</measure>"),
       {{74, 3, 3, 0}, {74, 3, 1, 0}}},
      {"a clarinet in B flat and a guitar an octave down",
       Score("<measure number=\"1\"><attributes><divisions>1</divisions><transpose><diatonic>-1</diatonic>"
             "<chromatic>-2</chromatic></transpose></attributes>" +
                 Note("D", 5, 4) + "</measure>",
             "<part id=\"P2\"><measure number=\"1\"><attributes><divisions>1</divisions><transpose>"
             "<chromatic>0</chromatic><octave-change>-1</octave-change></transpose></attributes>" +
                 Note("E", 4, 4) + "</measure></part>"),
       {{52, 0, 4, 0}, {72, 0, 4, 0}}},
      {"a grace note takes no time and is left out",
       Score("<measure number=\"1\">" + std::string(kFourFour) + "<note><grace/><pitch><step>B</step>"
             "<octave>4</octave></pitch></note>" + Note("C", 5, 8) + "</measure>"),
       {{72, 0, 4, 0}}},
  };
  for (const Case& c : cases) {
    ReadScore score;
    std::string error;
    ASSERT_TRUE(ParseMusicXml(c.xml, &score, &error)) << c.what << ": " << error;
    // Must stop the test on a mismatch: the loop below indexes the score's notes by the expected
    // count.
    ASSERT_EQ(score.notes.size(), c.notes.size()) << c.what;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(score.notes[i].key, c.notes[i].key) << c.what << " note " << i;
      EXPECT_DOUBLE_EQ(score.notes[i].onset, c.notes[i].onset) << c.what << " note " << i;
      EXPECT_DOUBLE_EQ(score.notes[i].duration, c.notes[i].duration) << c.what << " note " << i;
      EXPECT_EQ(score.notes[i].measure, c.notes[i].measure) << c.what << " note " << i;
    }
  }
}

TEST(MusicXmlReader, ReadsMeasuresTimeSignatureAndTempo) {
  // A pickup of one beat in a measure 0 marked implicit, a 3/4 bar, an
  // empty bar; the tempo in a metronome mark of a dotted quarter, then in a
  // sound.
  const std::string xml = Score(
      "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>4</divisions><time><beats>3</beats>"
      "<beat-type>4</beat-type></time></attributes><direction><direction-type><metronome><beat-unit>quarter"
      "</beat-unit><beat-unit-dot/><per-minute>60</per-minute></metronome></direction-type></direction>" +
      Note("G", 4, 4) + "</measure><measure number=\"1\"><direction><direction-type><words>Allegro</words>"
      "</direction-type><sound tempo=\"132\"/></direction>" + Note("C", 5, 12) + "</measure>"
      "<measure number=\"2\"/>");
  ReadScore score;
  std::string error;
  ASSERT_TRUE(ParseMusicXml(xml, &score, &error)) << error;
  // Guards the fixed indexes below.
  ASSERT_EQ(score.measures.size(), 3u);
  EXPECT_EQ(score.measures[0].number, "0");
  EXPECT_TRUE(score.measures[0].implicit);
  EXPECT_DOUBLE_EQ(score.measures[0].length, 1) << "the pickup's length";
  // The pickup's 4 divisions at 4 to the quarter make 1; the next bar's 12 add 3, so the third
  // starts at 4.
  EXPECT_DOUBLE_EQ(score.measures[1].start, 1);
  EXPECT_DOUBLE_EQ(score.measures[2].start, 4);
  EXPECT_DOUBLE_EQ(score.measures[2].length, 3) << "an empty bar lasts its time signature";
  EXPECT_EQ(score.beats, 3);
  EXPECT_EQ(score.beatType, 4);
  // The dot makes the beat 1.5 quarters, so 60 becomes 90, while the sound's tempo is already in
  // quarters. The extra parentheses keep the macro from splitting the list at its comma.
  EXPECT_EQ(score.tempi, (std::vector<double>{90, 132})) << "a dotted quarter at 60 is 90 quarters";
}

// A refusal needs both a false result and a reason.
TEST(MusicXmlReader, RefusesWhatIsNotAReadableScore) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  // The entity case relies on XML predefining just amp, lt, gt, quot and apos. The timewise score
  // and the one without a part are well-formed XML, so they must be refused for their content.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not XML", "MThd\x00\x00\x00\x06"},
      {"an unclosed element", Score("<measure number=\"1\">" + Note("C", 4, 1))},
      {"a mismatched end tag", "<score-partwise><part></measure></score-partwise>"},
      {"an unknown entity", "<score-partwise><part id=\"&nbsp;\"/></score-partwise>"},
      {"an unquoted attribute", "<score-partwise><part id=P1/></score-partwise>"},
      {"a timewise score", "<score-timewise><measure number=\"1\"/></score-timewise>"},
      {"no part", "<score-partwise><part-list/></score-partwise>"},
      {"text after the root", "<score-partwise><part/></score-partwise>stray"},
      {"nested too deep", deep},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that an earlier message can't pass for this one's.
    ReadScore score;
    std::string error;
    EXPECT_FALSE(ParseMusicXml(c.text, &score, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Cut at every length, a score is refused or read, never read past.
  const std::string whole = Score("<measure number=\"1\">" + std::string(kFourFour) + Note("C", 4, 2) + "</measure>");
  for (size_t n = 0; n < whole.size(); ++n) {
    ReadScore score;
    std::string error;
    // The result is ignored because either answer is allowed; a crash or a memory checker's report
    // is what would fail here. Each prefix is its own string, so its end is the true end of the
    // text.
    ParseMusicXml(whole.substr(0, n), &score, &error);
  }
}

}  // namespace
}  // namespace bench
