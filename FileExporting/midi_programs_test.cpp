// Tests of the General MIDI instrument table: look-ups in the shipped
// "General MIDI.txt", the entry fields, kits and stave choice on small
// tables of our own, line splitting, program names, and the
// instrument-name lists' words.
#include "FileExporting/midi_programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/alerts.h"
#include "platform/resources.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace {

// The program's path of a POSIX path.
std::u16string MidiProgTestPath(const std::string& posix) {
  // A failed conversion is reported with the POSIX path but does not stop the function. The buffer
  // starts zeroed, so if nothing is written to it the caller gets an empty path.
  char16_t path[kPathMax] = {};
  EXPECT_EQ(Filename_PosixToSemiPosix(posix.c_str(), path, kPathMax), 0) << posix;
  return path;
}

// Stave tables and instrument-name lists given by the test.
class MidiProgTestCalls : public IMIDIProgramCalls {
 public:
  struct Stave {
    int lines;
    bool tablature;
  };
  // Keyed by stave number. A number without an entry stands for a stave that does not exist, which
  // differs from a stave with ordinary lines.
  std::map<int, Stave> staves;
  // Kept as std::string because the list blocks hold NUL bytes inside them, and the length has to
  // survive those.
  std::string lists[kInstrumentNameLists];

  // For an unknown stave the two results are left untouched, so a caller may read them only after
  // true.
  bool staveLines(int stave, int* lines, bool* tablature) override {
    const auto it = staves.find(stave);
    if (it == staves.end()) return false;
    *lines = it->second.lines;
    *tablature = it->second.tablature;
    return true;
  }
  // The view points into the string held here, so it is good only while that list is left
  // unchanged and the fixture lives.
  std::string_view instrumentNameList(int list) override { return lists[list]; }
};

// googletest builds a new fixture for each test, so staves and lists start empty every time. The
// installed calls and the table path are global, though, which is why TearDown has to put both
// back.
class MidiProgTable : public ::testing::Test {
 protected:
  void SetUp() override {
    MIDIPrograms_InstallCalls(&calls);
    Alert_ClearHistory();
  }
  void TearDown() override {
    // This has to happen before the fixture goes away, because the installed pointer leads to its
    // member. Passing nullptr brings back the calls that were given to
    // MIDIPrograms_InstallNullCalls.
    MIDIPrograms_InstallCalls(nullptr);
    MIDIPrograms_UseTableFile(nullptr);
    // The name is set by UseTable alone, so the shipped table is never removed. A test may already
    // have removed the file itself: remove then returns false and does not throw.
    if (!file.empty()) std::filesystem::remove(file);
  }
  // Reads the table from the shipped resource file.
  void UseShippedTable() {
    MIDIPrograms_UseTableFile(MidiProgTestPath(Res_FolderPath() + "/Resources/General MIDI.txt").c_str());
  }
  // Reads the table from a file holding exactly these bytes.
  void UseTable(const std::string& bytes) {
    // The process number keeps test programs that run at the same time from overwriting each
    // other's table. Storing the path in the member is what lets TearDown find the file.
    file = std::filesystem::temp_directory_path().string() + "/midi-table-" + std::to_string(getpid()) + ".txt";
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the path is handed on. Binary mode keeps CR LF and bytes above 127 exactly as the test wrote
    // them.
    std::ofstream(file, std::ios::binary) << bytes;
    MIDIPrograms_UseTableFile(MidiProgTestPath(file).c_str());
  }
  // Counts since the last Alert_ClearHistory. Only the first parameter is compared, and it must
  // match the whole text, so other alerts do not disturb the number.
  int LineAlerts() {
    int n = 0;
    for (const AlertRecord& alert : Alert_History())
      n += alert.params[0] == u"getLine() - Could not fit whole line into buffer.";
    return n;
  }

  MidiProgTestCalls calls;
  std::string file;
};

// Everything a look-up hands back, filled with values it must overwrite.
struct MidiProgLookup {
  int program = 0;
  signed char transposition = 99;
  ClefsForInstrument clefs{{9, 9, 9, 9}, {9, 9, 9, 9}, 9};
  MultiVoiceFrequency polyphony = static_cast<MultiVoiceFrequency>(9);
  unsigned char map[kPercussionMapSize] = {};

  // The member initialisers run before this body, so the filler values are in place when the
  // look-up starts. A stave of -1 asks without a stave.
  MidiProgLookup(const char16_t* name, int stave = -1) {
    program = getMIDIProgram(name, &transposition, stave, map, &clefs, &polyphony);
  }
};

TEST_F(MidiProgTable, ShippedTableGivesProgramsClefsAndPolyphony) {
  UseShippedTable();
  struct Case {
    const char16_t* name;
    int program;
    unsigned char clef, octave;
    MultiVoiceFrequency polyphony;
  } cases[] = {
      {u"Piano", 1, kClefTrebleAndBass, kOctaveNone, POLY_MANY},  // one grand-stave clef, not two
      {u"VIOLIN", 41, kClefTreble, kOctaveNone, POLY_SOME},       // any case
      {u"Violoncello", 43, kClefBass, kOctaveNone, POLY_SOME},    // a second name of the entry
      {u"Acoustic Bass", 33, kClefBass, kOctave8After, POLY_NONE},
      {u"Guitar", 25, kClefTreble, kOctave8After, POLY_MANY},
      {u"Flute", 74, kClefTreble, kOctaveNone, POLY_NONE},
  };
  for (const Case& c : cases) {
    const MidiProgLookup r(c.name);
    EXPECT_EQ(r.program, c.program) << r.program;
    // An assertion that ends the test, because clef[0] and octave[0] below mean something only
    // when a clef was stored.
    ASSERT_EQ(r.clefs.count, 1) << "one clef field";
    EXPECT_EQ(r.clefs.clef[0], c.clef);
    EXPECT_EQ(r.clefs.octave[0], c.octave);
    EXPECT_EQ(r.polyphony, c.polyphony);
    EXPECT_EQ(r.transposition, 0);
  }
  // A kit's number is 1000 plus the line count of the staves it serves, so 1001 is the kit for one
  // line. Without a stave there is no line count to compare, and the kit is accepted.
  EXPECT_EQ(getMIDIProgram(u"Drums", nullptr), 1001) << "with no stave a kit can match";
  EXPECT_EQ(getMIDIString(1), u"Acoustic Grand Piano");
  EXPECT_EQ(getMIDIString(41), u"Violin");
  EXPECT_EQ(getMIDIString(128), u"Gunshot");
  EXPECT_EQ(LineAlerts(), 0);
}

TEST_F(MidiProgTable, UnknownOrEmptyNamesGiveTheStavesDefault) {
  UseShippedTable();
  // The three staves cover the three defaults: an ordinary stave gives 1, six-line tablature 26
  // and four-line tablature 33. Stave 7 is left out on purpose for the last case.
  calls.staves[1] = {5, false};
  calls.staves[2] = {6, true};
  calls.staves[3] = {4, true};
  unsigned char defaults[kPercussionMapSize] = {};
  defaultPercussionPatch(defaults);
  struct Case {
    const char16_t* name;
    int stave, program;
  } cases[] = {
      {u"Kazoo", -1, 1}, {u"", -1, 1},      {nullptr, -1, 1}, {u"Kazoo", 1, 1},
      {u"Kazoo", 2, 26}, {u"Kazoo", 3, 33}, {u"", 3, 33},     {u"Kazoo", 7, 1},  // no such stave
  };
  for (const Case& c : cases) {
    const MidiProgLookup r(c.name, c.stave);
    EXPECT_EQ(r.program, c.program) << "stave " << c.stave;
    EXPECT_EQ(r.transposition, 0);
    EXPECT_EQ(r.clefs.count, 0);
    EXPECT_EQ(r.polyphony, POLY_NONE);
    // The comparison leaves out element 0, because stave positions count from 1.
    EXPECT_EQ(0, std::memcmp(r.map + 1, defaults + 1, kPercussionMapSize - 1)) << "the default drum map";
  }
  EXPECT_EQ(defaults[1], 45);
  EXPECT_EQ(defaults[31], 96);
}

TEST_F(MidiProgTable, DefaultProgramFollowsTheTablatureStaves) {
  // Has to come before the entries are added: the same call for stave 2 gives 26 once that stave
  // is six-line tablature.
  EXPECT_EQ(defaultMIDIProgram(2), 1) << "nothing installed: no stave is tablature";
  calls.staves[0] = {4, true};
  calls.staves[2] = {6, true};
  calls.staves[5] = {4, false};
  EXPECT_EQ(defaultMIDIProgram(0), 33);
  EXPECT_EQ(defaultMIDIProgram(2), 26);
  EXPECT_EQ(defaultMIDIProgram(5), 1);
  EXPECT_EQ(defaultMIDIProgram(-1), 1);
}

TEST_F(MidiProgTable, MissingTableAnswersAsForAnUnknownName) {
  UseTable("41 \"Violin\" :TREBLE\n");
  // Removed before the first look-up, so the path is set but there is nothing to open. After a
  // look-up it would be too late, since the table is read once and kept.
  std::filesystem::remove(file);
  calls.staves[1] = {4, true};
  const MidiProgLookup r(u"Violin", 1);
  EXPECT_EQ(r.program, 33);
  EXPECT_EQ(r.clefs.count, 0);
  EXPECT_EQ(getMIDIString(41), u"Unknown");
}

TEST_F(MidiProgTable, FieldsOfAnEntry) {
  UseTable(
      "// a comment \"Violin\" :BASS\n"
      "0 \"Zero\" :BASS\n"
      "abc \"Letters\" :BASS\n"
      "70 \"Horn in F\" :-2 :treble , :BASS :POLY_MANY\r\n"
      "71 \"Octaves\" :8TREBLE :BASS15 :15Treble :TREBLE&BASS :BASS :POLY_some\n"
      "72 \"Last\"\n"
      "73 \"Other\" \"Names\" :BASS8 :Nonsense :8 :poly_many\n"
      "74 \"Twice\" :BASS\n"
      "75 \"Twice\" :TREBLE\n"
      "76 \"Cor angl\x8E\" :TREBLE\n");
  {
    const MidiProgLookup r(u"Horn in F");
    EXPECT_EQ(r.program, 70) << "CR LF line ends";
    EXPECT_EQ(r.transposition, 0) << "the transposition field is read, but 0 is handed back";
    ASSERT_EQ(r.clefs.count, 1) << "a comma ends the fields";
    EXPECT_EQ(r.clefs.clef[0], kClefTreble);
    // The POLY_MANY of this line stands behind the comma, so it is lost together with the second
    // clef, and the polyphony falls back to none.
    EXPECT_EQ(r.polyphony, POLY_NONE);
  }
  {
    const MidiProgLookup r(u"octaves");
    EXPECT_EQ(r.program, 71);
    ASSERT_EQ(r.clefs.count, 4) << "a fifth clef is skipped";
    // Digits before the clef name and digits after it are different marks: :8TREBLE gives
    // kOctave8Before, :BASS15 gives kOctave15After. Letter case does not matter, as :15Treble
    // shows.
    const unsigned char clefs[4] = {kClefTreble, kClefBass, kClefTreble, kClefTrebleAndBass};
    const unsigned char octaves[4] = {kOctave8Before, kOctave15After, kOctave15Before, kOctaveNone};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r.clefs.clef[i], clefs[i]) << i;
      EXPECT_EQ(r.clefs.octave[i], octaves[i]) << i;
    }
    // The full clef list does not end the reading: the polyphony field comes after the fifth,
    // skipped clef and still counts.
    EXPECT_EQ(r.polyphony, POLY_SOME);
  }
  {
    const MidiProgLookup r(u"Last");
    EXPECT_EQ(r.program, 72) << "a name with nothing behind it";
    EXPECT_EQ(r.clefs.count, 0);
  }
  {
    const MidiProgLookup r(u"Other");
    EXPECT_EQ(r.program, 73);
    ASSERT_EQ(r.clefs.count, 1) << "fields that name no clef add none";
    EXPECT_EQ(r.clefs.clef[0], kClefBass);
    EXPECT_EQ(r.clefs.octave[0], kOctave8After);
    EXPECT_EQ(r.polyphony, POLY_MANY);
    EXPECT_EQ(MidiProgLookup(u"Names").clefs.count, 1) << "the fields behind the second name";
  }
  const MidiProgLookup twice(u"Twice");
  EXPECT_EQ(twice.program, 74) << "the first line wins";
  EXPECT_EQ(twice.clefs.clef[0], kClefBass);
  // The look-up takes byte 8E of the table for an accented e that matches its capital.
  // getMIDIString does no such conversion and hands the same byte back as U+008E.
  EXPECT_EQ(MidiProgLookup(u"COR ANGL\u00C9").program, 76) << "compared in the 8-bit code page, without case";
  EXPECT_EQ(MidiProgLookup(u"Zero").program, 1) << "a line numbered 0 is ignored";
  EXPECT_EQ(MidiProgLookup(u"Letters").program, 1) << "a line without a number is ignored";
  EXPECT_EQ(MidiProgLookup(u"Violin").program, 1) << "a comment is ignored";
  EXPECT_EQ(MidiProgLookup(u"Horn").program, 1) << "names are compared whole";
}

TEST_F(MidiProgTable, KitsFollowTheStavesLineCount) {
  UseTable(
      "1003 \"Kit\" \"Drums\"\n"
      "1001 \"Kit\":49=37:80=40:48=41:50=1:51-130:79=129 :52=60\n"
      "1005 \"Kit\":55=39,:56=40\n"
      "60 \"Drums\" :BASS\n");
  // Staves with 5, 1 and 2 lines and one of four-line tablature, to be matched against kits for 3,
  // 1 and 5 lines.
  calls.staves[1] = {5, false};
  calls.staves[2] = {1, false};
  calls.staves[3] = {2, false};
  calls.staves[4] = {4, true};
  unsigned char defaults[kPercussionMapSize] = {};
  defaultPercussionPatch(defaults);

  // File order decides here, not the number: 1003 stands before 1001 in the table.
  EXPECT_EQ(MidiProgLookup(u"Kit").program, 1003) << "with no stave the first kit line";
  EXPECT_EQ(MidiProgLookup(u"Kit", 3).program, 1) << "no kit of 2 lines";
  EXPECT_EQ(MidiProgLookup(u"Kit", 4).program, 33) << "a tablature stave of 4 lines";
  EXPECT_EQ(MidiProgLookup(u"Kit", 9).program, 1) << "no such stave: no kit";
  // The 1003 line also carries this name, but its three lines do not fit a stave of five, so the
  // search goes on to the later entry 60.
  EXPECT_EQ(MidiProgLookup(u"Drums", 1).program, 60) << "entries below 1000 serve every stave";
  EXPECT_EQ(MidiProgLookup(u"Drums").program, 1003);

  const MidiProgLookup one(u"Kit", 2);
  EXPECT_EQ(one.program, 1001);
  // 80=40 and 48=41 name no stave position, 50=1 and 51-130 (any one byte
  // between key and value) no note; the pair behind the space is not read,
  // as the next pair must start at the colon right behind a value.
  unsigned char expected[kPercussionMapSize] = {};
  std::memcpy(expected, defaults, sizeof expected);
  // A key less 48 is the stave position and a value less 1 is the stored note, so 49=37 puts 36 at
  // position 1. Keys 49 to 79 thus reach positions 1 to 31. A pair that is rejected does not end
  // the reading, or 79=129 would be missed. Positions without a valid pair keep their default.
  expected[1] = 36;    // 49=37
  expected[31] = 128;  // 79=129
  for (int p = 1; p < kPercussionMapSize; ++p) EXPECT_EQ(one.map[p], expected[p]) << "position " << p;
  EXPECT_EQ(one.clefs.count, 0) << "a kit has no clefs";

  const MidiProgLookup five(u"Kit", 1);
  EXPECT_EQ(five.program, 1005);
  // 55=39 gives position 55 - 48 = 7 and note 39 - 1 = 38.
  EXPECT_EQ(five.map[7], 38);
  EXPECT_EQ(five.map[8], defaults[8]) << "a comma ends the pairs";
}

TEST_F(MidiProgTable, FieldParserReadsNothingBehindFewerThanFourBytes) {
  unsigned char map[kPercussionMapSize] = {};
  ClefsForInstrument clefs{};
  MultiVoiceFrequency polyphony = POLY_NONE;
  signed char transposition = 5;
  const char* line = "7 \"Name\" :B";
  int position = 7;  // the closing quote
  getMIDITranspositionAndPatchInfo(7, line, &position, &transposition, map, &clefs, &polyphony);
  EXPECT_EQ(position, 7) << "three bytes follow: nothing read";
  EXPECT_EQ(transposition, 5);

  // The position is still 7 from the call before, which fits because the closing quote stands at
  // the same index in this line. The parser moves it on past what it reads, here to the end at 18.
  line = "7 \"Name\" :BASS:+12";
  getMIDITranspositionAndPatchInfo(7, line, &position, &transposition, map, &clefs, &polyphony);
  EXPECT_EQ(position, static_cast<int>(std::strlen(line)));
  EXPECT_EQ(clefs.count, 1);
  // The 5 from before is overwritten, but with 0 and not with the +12 of the field.
  EXPECT_EQ(transposition, 0);

  line = "1002 \"Kit\" :50=40";  // a kit's pairs must follow the quote at once
  position = 9;
  // Position 2 belongs to key 50. If the pair behind the space were read, 39 would stand here.
  map[2] = 0;
  getMIDITranspositionAndPatchInfo(1002, line, &position, nullptr, map, nullptr, nullptr);
  EXPECT_EQ(map[2], 0);
}

TEST_F(MidiProgTable, ProgramNames) {
  std::string longName(200, 'n');
  UseTable(
      "// 5 \"Comment\"\n"
      "5 \"Five\" \"Other\" :TREBLE\n"
      "5 \"Later\"\n"
      "6 no names here\n"
      "6 \"Six\"\n"
      "7 \"" +
      longName +
      "\"\n"
      "8 \"Caf\x8E\"\n"
      "129 \"Too far\"\n"
      "9 \"Unclosed\n");
  EXPECT_EQ(getMIDIString(5), u"Five") << "the first name of the first line";
  EXPECT_EQ(getMIDIString(6), u"Unknown") << "the first line of the number has no name";
  EXPECT_EQ(getMIDIString(7), std::u16string(127, u'n')) << "at most 127 units";
  EXPECT_EQ(getMIDIString(8), u"Caf\u008E") << "each byte widened to one unit";
  // A name without its closing quote counts as no name at all.
  EXPECT_EQ(getMIDIString(9), u"Unknown");
  EXPECT_EQ(getMIDIString(129), u"Unknown");
  EXPECT_EQ(getMIDIString(0), u"Unknown");
  EXPECT_EQ(getMIDIString(-3), u"Unknown");
  EXPECT_EQ(getMIDIString(4), u"Unknown");
}

TEST_F(MidiProgTable, LongLinesAreCutAndTheirRestReadAsTheNextLine) {
  // One text line of 4095 bytes up to "11": a name look-up reads the rest
  // from "11" on as a line of its own.
  std::string head = "10 \"Head\" :BASS ";
  // The spaces fill the line so that "11" starts at byte 4095. A 4096-byte buffer holds 4095 bytes
  // and the terminator, so the cut falls exactly before the second entry.
  head.resize(4095, ' ');
  UseTable(head + "11 \"Tail\" :TREBLE\n12 \"After\" :BASS\n");
  const MidiProgLookup tail(u"Tail");
  EXPECT_EQ(tail.program, 11);
  ASSERT_EQ(tail.clefs.count, 1);
  EXPECT_EQ(tail.clefs.clef[0], kClefTreble);
  EXPECT_EQ(MidiProgLookup(u"Head").clefs.count, 1);
  EXPECT_EQ(MidiProgLookup(u"After").program, 12);
  // The 4-kilobyte reading cuts the line once, the 1-kilobyte reading of
  // the program names four times; each cut is reported once, at the first
  // look-up.
  EXPECT_EQ(LineAlerts(), 5);
  EXPECT_EQ(getMIDIString(12), u"After");
  EXPECT_EQ(LineAlerts(), 5) << "the file is read once";
}

TEST_F(MidiProgTable, LookUpsFromManyThreadsAgree) {
  UseShippedTable();
  std::vector<std::thread> threads;
  int programs[8] = {};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&programs, i] {
      // Each thread has its own clefs and writes only its own element of programs, so the test
      // itself needs no lock. What the threads share is the table, which none of them finds
      // already looked up.
      ClefsForInstrument clefs{};
      // Folds program, clef count and clef into one number, so a mix-up in any of them shows.
      // Piano gives 1 + 100 * 1 * 12 = 1201, Cello 43 + 100 * 1 * 8 = 843.
      programs[i] = getMIDIProgram(i % 2 ? u"Cello" : u"Piano", nullptr, -1, nullptr, &clefs, nullptr) +
                    100 * clefs.count * clefs.clef[0];
    });
  // All threads are joined before the results are read; checking earlier would race with their
  // writes.
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(programs[i], i % 2 ? 43 + 800 : 1 + 1200) << i;
}

// ---- getLine ----

struct MidiProgLines {
  std::vector<std::string> lines;
  std::vector<bool> ends;
};

MidiProgLines MidiProgReadLines(const std::string& text, int size) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  LineFile file(bytes);
  MidiProgLines out;
  std::vector<char> buffer(size);
  // getLine returns true with the last line, so the body runs at least once even for an empty
  // file. The limit of 20 lines keeps a getLine that never reports the end from hanging the test.
  for (bool end = false; !end && out.lines.size() < 20;) {
    end = getLine(file, buffer.data(), size);
    // Copies up to the first NUL, so this relies on getLine terminating the buffer every time,
    // also for an empty line.
    out.lines.push_back(buffer.data());
    out.ends.push_back(end);
  }
  return out;
}

TEST_F(MidiProgTable, GetLineSplitsAtLineEndsAndCutsLongLines) {
  struct Case {
    const char* what;
    std::string text;
    int size;
    std::vector<std::string> lines;
    int alerts;
  } cases[] = {
      {"LF", "ab\ncd", 8, {"ab", "cd"}, 0},
      {"a last line end gives an empty last line", "ab\n", 8, {"ab", ""}, 0},
      {"CR LF", "ab\r\ncd\r\n", 8, {"ab", "cd", ""}, 0},
      {"the byte after a CR is skipped unread", "ab\rXcd", 8, {"ab", "cd"}, 0},
      {"a CR at the end", "ab\r", 8, {"ab", ""}, 0},
      {"size - 1 bytes fit", "abcdefg\nh", 8, {"abcdefg", "h"}, 0},
      {"size bytes are cut", "abcdefgh\nij", 8, {"abcdefg", "h", "ij"}, 1},
      {"cut twice", "abcdefghijklmnopq", 8, {"abcdefg", "hijklmn", "opq"}, 2},
      {"empty file", "", 8, {""}, 0},
  };
  for (const Case& c : cases) {
    // LineAlerts counts everything since the last clearing, so without this the cuts of one case
    // would be added to the next.
    Alert_ClearHistory();
    const MidiProgLines read = MidiProgReadLines(c.text, c.size);
    EXPECT_EQ(read.lines, c.lines) << c.what;
    for (std::size_t i = 0; i + 1 < read.ends.size(); ++i) EXPECT_FALSE(read.ends[i]) << c.what << " line " << i;
    EXPECT_TRUE(read.ends.back()) << c.what;
    EXPECT_EQ(LineAlerts(), c.alerts) << c.what;
  }
}

// ---- Instrument-name lists ----

TEST_F(MidiProgTable, InstrumentNameListsAreReadEntryByEntry) {
  using namespace std::string_literals;
  // The s suffix gives each literal its full length; as a plain C string the block would end at
  // the first NUL. An empty word ends the list, which is why the entry behind it is not expected.
  const std::string block =
      "Violin\0Vln.\0\x01\x29"s        // word, abbreviation, mark, one byte
      "Cello\0Vc.\0\x01\x2b\x03\x01"s  // and the pair that ends a section
      "Voice\0\x01\0\x01\x36"s         // no abbreviation
      "Solo\0\0xx\x01\x02\x02\x09"s    // an empty one; trailer bytes before the mark
      "Harp\0Hp.\0\x01\x2f"s
      "\0Ignored\0I.\0\x01\x01"s;
  const auto entries = readInstrumentNameList(block);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].word, "Violin");
  EXPECT_EQ(entries[0].abbreviation, "Vln.");
  EXPECT_EQ(entries[1].word, "Cello");
  EXPECT_EQ(entries[2].word, "Voice");
  // hasAbbreviation tells an entry that has none from one whose abbreviation is empty, as with
  // Solo below; the text alone would look the same.
  EXPECT_FALSE(entries[2].hasAbbreviation);
  EXPECT_EQ(entries[3].word, "Solo");
  EXPECT_TRUE(entries[3].hasAbbreviation);
  EXPECT_EQ(entries[3].abbreviation, "");
  EXPECT_EQ(entries[4].word, "Harp");
  EXPECT_TRUE(entries[4].hasAbbreviation);

  // Cut anywhere, a block gives the entries that are whole before the cut
  // and never reads past its end.
  for (std::size_t n = 0; n < block.size(); ++n) {
    // The entries are views into the block they were read from, so the shortened copy needs a name
    // and has to outlive them. The pointer checks below compare against this copy, not against the
    // full block.
    const std::string cut = block.substr(0, n);
    const auto some = readInstrumentNameList(cut);
    EXPECT_LE(some.size(), 5u);
    for (const InstrumentNameEntry& e : some) {
      EXPECT_GE(e.word.data(), cut.data());
      EXPECT_LE(e.abbreviation.data() + e.abbreviation.size(), cut.data() + cut.size());
    }
  }
}

// A match must begin at the start of the name or behind a character that is not alphanumeric, but
// the word may run on after it: "viol" is found in "violin". The result is the index of the match,
// or -1, and an empty word is never found.
TEST_F(MidiProgTable, WordsAreFoundAtWordStartsOnly) {
  struct Case {
    const char16_t *name, *word;
    int at;
  } cases[] = {
      {u"violin", u"viol", 0},
      {u"first violin", u"violin", 6},
      {u"2. violine", u"violin", 3},
      {u"xviolin", u"violin", -1},
      {u"violin", u"violine", -1},
      {u"  horn", u"horn", 2},
      {u"bass-drum", u"drum", 5},
      {u"", u"horn", -1},
      {u"horn", u"", -1},
      {u"FLUTE", u"flute", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(findInstrumentWord(c.name, c.word), c.at) << Uni_ToUTF8(c.name);
  EXPECT_TRUE(alphanumeric(u'a'));
  EXPECT_TRUE(alphanumeric(u'7'));
  EXPECT_TRUE(alphanumeric(u'\u00E9'));
  EXPECT_TRUE(alphanumeric(u'\u4E2D'));
  EXPECT_FALSE(alphanumeric(u' '));
  EXPECT_FALSE(alphanumeric(u'-'));
}

TEST_F(MidiProgTable, NamesAreTranslatedToTheEnglishListWord) {
  using namespace std::string_literals;
  // The three lists name the same instruments in the same order and with the same byte behind the
  // mark, so an entry of one corresponds to that of the others. Keep them in step when adding an
  // instrument.
  calls.lists[kInstrumentNamesEnglish] =
      "Violin\0Vln.\0\x01\x29"s
      "Cello\0Vc.\0\x01\x2b\x03\x01"s
      "Double Bass\0Cb.\0\x01\x2c\0"s;
  calls.lists[kInstrumentNamesGerman] =
      "Violine\0Vl.\0\x01\x29"s
      "Violoncello\0Vc.\0\x01\x2b\x03\x01"s
      "Kontrabass\0Kb.\0\x01\x2c\0"s;
  calls.lists[kInstrumentNamesItalian] =
      "Violino\0Vl.\0\x01\x29"s
      "Violoncello\0Vc.\0\x01\x2b\x03\x01"s
      "Contrabbasso\0Cb.\0\x01\x2c\0"s;
  struct Case {
    const char16_t* name;
    int result;
    const char16_t* after;
  } cases[] = {
      {u"2. Violine", 1, u"Violin"},
      {u"Kontrabass solo", 1, u"Double Bass"},
      {u"VIOLONCELLO", 1, u"Cello"},
      {u"Bratsche/Violino", 1, u"Violin"},
      {u"Tuba", 0, u"Tuba"},
      {u"Xviolin", 0, u"Xviolin"},
      {u"", 0, u""},
  };
  for (const Case& c : cases) {
    // A copy, because the translation rewrites its argument. On a match the whole name is
    // replaced, so "2. Violine" loses its number and "Kontrabass solo" its second word; without
    // one it stays as it was and the result is 0.
    std::u16string name = c.name;
    EXPECT_EQ(translateInstrumentToEnglish(name), c.result) << Uni_ToUTF8(c.name);
    EXPECT_EQ(name, c.after) << Uni_ToUTF8(c.name);
  }
}

}  // namespace
