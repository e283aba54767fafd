// Tests of the NIFF export: files made from small scores are read back by
// an independent RIFX walker (FileExporting/testdata/niff/walk_rifx.py,
// Debian's python3), which checks every size and pad byte and lists the
// lists, chunks and tags; failed exports leave no file and keep the older
// one.
#include "FileExporting/Niff/niff_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FileExporting/export_lookahead.h"
#include "FileExporting/export_test_util.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/score_export.h"
#include "platform/alerts.h"
#include "platform/resources.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace niff_export_test {

// ---- Records of version 5 ----

// A one-head chord of note-value code (5 a quarter, 6 a half, 7 a whole)
// at staff step, with an accidental code (3 bits) and articulation-free.
Bytes Head(int code, int step, int accidental = 0) {
  return noteRecord(code, 0, {makeNotehead(kNoteheadBottomLine + step, accidental)});
}
// The same with its articulation bits (kArtic...) and its beam (kBeamStart
// starts a beam, kBeamJoined continues it).
Bytes MarkedHead(int code, int step, int accidental, int articulations, int beam) {
  Bytes r = Head(code, step, accidental);
  const NoteRecordWriter note(r.data());
  note.setArticulations(articulations);
  note.setBeam(beam);
  return r;
}
// A two-head chord, heads highest first.
Bytes TwoHeads(int code, int upper, int lower) {
  return noteRecord(code, 0, {makeNotehead(kNoteheadBottomLine + upper, 0), makeNotehead(kNoteheadBottomLine + lower, 0)});
}
Bytes TieRec() { return groupRecord(kGroupTie, 0, 0); }
Bytes Pause(int code) { return restRecord(code, 0); }
Bytes ClefRec(int code) { return {makeClefRecord(code), 0}; }
Bytes KeyRec(int sharps) { return {makeKeyRecord(true, sharps, false)}; }
Bytes TimeRec(int beats, int code) { return timeRecord(beats, code); }
Bytes Barline(int type = 0) { return {makeBarlineRecord(type)}; }
Bytes Lyric(const std::u16string& words) { return relativeText(kMiscLyric, 0, 0, words, 5); }
// A text placed on the page, (x, y) in layout units.
Bytes PageText(int kind, int x, int y, const std::u16string& words) {
  Bytes payload(kAbsoluteTextHeader);
  setPayloadWord(payload.data(), x);
  setPayloadWord(payload.data() + 2, y);
  for (char16_t c : words) payload.push_back(static_cast<uint8_t>(c)), payload.push_back(static_cast<uint8_t>(c >> 8));
  return miscRecord(kind, payload, 5);
}
const Bytes kSystemEnd{kEndOfSegment}, kPageMarker{kEndOfPage}, kScoreMarker{kEndOfScore};

// The lines of text that start with prefix.
std::string Lines(const std::string& all, const std::string& prefix) {
  std::istringstream in(all);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) out += line + "\n";
  return out;
}

// The lines from the first that starts with `from` to the first after it
// that starts with `to`, both included.
std::string Between(const std::string& all, const std::string& from, const std::string& to) {
  std::istringstream in(all);
  std::string line, out;
  bool on = false;
  while (std::getline(in, line)) {
    if (!on && line.rfind(from, 0) == 0) on = true;
    if (on) out += line + "\n";
    if (on && line.rfind(to, 0) == 0 && out != line + "\n") break;
  }
  return out;
}

class NiffExport : public ::testing::Test {
 protected:
  void SetUp() override {
    Res_Load();
    MIDIPrograms_InstallCalls(&lines);
    MIDIPrograms_UseTableFile(export_test::colonPath(Res_FolderPath() + "/Resources/General MIDI.txt").c_str());
    LookAhead_InstallReaders(&ExportLookAheadReaders());
    folder = export_test::freshTestFolder("niff");
    export_test::resetStaves();
    StaveWidth = 800;
    StaveSize = 40;
    NIFFileChecked[0] = 0;
    niffPath[0] = 0;
    outputSaved = false;
    Alert_ClearHistory();
  }
  void TearDown() override {
    emptyAllChannels();
    LookAhead_InstallReaders(nullptr);
    MIDIPrograms_InstallCalls(nullptr);
    MIDIPrograms_UseTableFile(nullptr);
    fs::remove_all(folder);
  }

  // Channel 0 and staves 1.. of one system on one page.
  void Score(const Bytes& base, std::initializer_list<Bytes> staves) {
    setChannel(0, cat({base, kSystemEnd, kPageMarker, kScoreMarker}));
    int s = 1;
    for (const Bytes& b : staves) setChannel(s++, cat({b, kSystemEnd, kPageMarker, kScoreMarker}));
    openScan.numStaves = s;
    setPageStats();
    openScan.pageWidth = 1050;
    openScan.pageHeight = 1485;
  }

  fs::path Save(const std::string& name = "score.nif") {
    const fs::path p = folder / name;
    EXPECT_TRUE(SaveNIFFFile(export_test::colonPath(p).c_str()));
    return p;
  }
  std::string Walk(const fs::path& file) {
    const char* source = std::getenv("TW_SOURCE_DIR");
    if (!source) return "TW_SOURCE_DIR not set";
    int status = 0;
    const std::string out = export_test::runCommand(
        "/usr/bin/python3 '" + std::string(source) + "/FileExporting/testdata/niff/walk_rifx.py' '" + file.string() +
            "' 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  export_test::ScoreStaveLines lines;
  fs::path folder;
};

TEST_F(NiffExport, SetupSectionPartsStringsAndStaffHeaders) {
  Uni_strncpy(StaveInstrument[1], u"Fl\u00fbte", kInstrumentNameUnits);
  Uni_strncpy(StaveInstrument[2], u"Piano", kInstrumentNameUnits);
  Uni_strncpy(StaveInstrument[3], u"Cello", kInstrumentNameUnits);
  SmallStave[3] = 1;
  // Stave 2 holds no music in the system: two bars of rests, as many as
  // the longest staff.
  Score(PageText(kMiscTitle, 300, 100, u"\u00c9tude"),
        {cat({ClefRec(1), KeyRec(1), TimeRec(4, 5), Head(5, 0), Head(5, 1), Pause(6), Barline(), Head(7, 2), Barline(3)}),
         cat({ClefRec(1), TimeRec(4, 5)}),
         cat({ClefRec(7), TimeRec(4, 5), Pause(7), Barline(), Pause(7), Barline()})});
  const fs::path file = Save();
  const std::string all = Walk(file);
  // The form, the chunk length table, the information chunk and three
  // parts whose name offsets count the bytes of the 8-bit (Mac Roman)
  // texts: "Fl\x9ete" and its zero take 6, each empty abbreviation 1.
  EXPECT_EQ(Between(all, "form", "]setp"),
            "form NIFF\n[setp\nclt  84 sorted\n"
            "nnfo 366200000000000002010064ffff\n"
            "[prts\n"
            "part 0000000000000000000601ffff00\n"
            "part 0001000000070000000d01ffff00\n"
            "part 00020000000e0000001401ffff00\n"
            "]prts\n"
            "stbl 0:Fl\\x9ete 6: 7:Piano 13: 14:Cello 20: 21:\\x83tude\n"
            "]setp\n")
      << all;
  // One staff header per stave, part ids 0, 1 and 2; the cue stave's
  // height 40 written as 26.
  EXPECT_EQ(Lines(all, "sthd"),
            "sthd - t32=0000 t29=05 t1=00000000 t48=0320 t17=0028\n"
            "sthd - t32=0001 t29=05 t1=00000000 t48=0320 t17=0028\n"
            "sthd - t32=0002 t29=05 t1=00000000 t48=0320 t17=001a\n")
      << all;
  EXPECT_EQ(Lines(all, "pghd"), "pghd - t48=041a t17=05cd\n");
  // The title goes into the first staff, anchored to the page header at
  // its place, referring to its string at byte 21.
  EXPECT_EQ(Lines(all, "text"), "text 00000015 t3=70676864 t1=012c0064\n") << all;
  // The empty staff: a whole-bar rest and a thin barline per bar.
  const std::string empty = Between(all, "sthd - t32=0001", "]staf");
  EXPECT_EQ(Lines(empty, "rest "), "rest 020000010001\nrest 020000010001\n") << empty;
  EXPECT_EQ(Lines(empty, "barl "), "barl 01010001\nbarl 01010001\n") << empty;
  EXPECT_EQ(Lines(empty, "tmsl 01"), "tmsl 0100010001\ntmsl 0100020001\n") << empty;
  // Written, remembered for Save, and the score left unsaved.
  EXPECT_EQ(Uni_ToUTF8(NIFFileChecked), Uni_ToUTF8(export_test::colonPath(file)));
  EXPECT_EQ(Uni_ToUTF8(niffPath), "score");
  EXPECT_FALSE(outputSaved);
  EXPECT_TRUE(Alert_History().empty());
}

}  // namespace niff_export_test

namespace niff_export_test {

// The chunk ids of the staff lists, one line per staff.
std::string StaffChunkIds(const std::string& all) {
  std::istringstream in(all);
  std::string line, out;
  bool on = false;
  while (std::getline(in, line)) {
    if (line == "[staf") {
      on = true;
      continue;
    }
    if (line == "]staf") {
      on = false;
      out += "\n";
      continue;
    }
    if (on) out += (out.empty() || out.back() == '\n' ? "" : " ") + line.substr(0, 4);
  }
  return out;
}

TEST_F(NiffExport, ChunkOrderOfSignaturesBarlinesAndLyrics) {
  // Two time signatures in bar 1 write one `time`; after the bar end the
  // next is written again. A lyric follows its chord's noteheads and comes
  // before the next stem. Barline type 3 is a repeat sign, a thin and a
  // thick line, then the measure start.
  Score({}, {cat({ClefRec(1), TimeRec(4, 5), TimeRec(4, 5), Head(5, 0), Lyric(u"la"), Head(5, 1, 3), Pause(6),
                  Barline(3), TimeRec(4, 5), Pause(7), Barline()})});
  const std::string all = Walk(Save());
  EXPECT_EQ(StaffChunkIds(all),
            "sthd tmsl clef time stem note lyrc tmsl stem note acdl tmsl rest tmsl rept barl barl tmsl time rest tmsl "
            "barl tmsl\n")
      << all;
  // Repeat sign, thin line, thick line, then the measure start at 1/1.
  EXPECT_EQ(Between(all, "rept", "tmsl"), "rept 000a00\nbarl 01010001\nbarl 02010001\ntmsl 0100010001\n") << all;
  // The lyric refers to its string at byte 2 (after the empty name and
  // abbreviation), verse 0.
  EXPECT_EQ(Lines(all, "lyrc"), "lyrc 0000000200 t3=746d736c t1=00000000\n") << all;
}

TEST_F(NiffExport, TempoMarksAndHiddenTexts) {
  // A metronome mark (code 4, a quarter) is a tempo marking of a quarter
  // at 100, its words (none) in the string table; a hidden text ("~"
  // before it) keeps what it says and is written invisible.
  Score({}, {cat({ClefRec(1), TimeRec(4, 5), Head(5, 0), relativeText(kMiscTempo, 0, 0, u"\x04 = 100", 5), Head(5, 1),
                  relativeText(kMiscStaffText, 0, 0, u"~secret", 5), Pause(6), Barline()})});
  const std::string all = Walk(Save());
  EXPECT_EQ(Lines(all, "stbl"), "stbl 0: 1: 2: 3:secret\n") << all;
  EXPECT_EQ(Lines(all, "tmpo"), "tmpo 00000002000100040064 t3=746d736c t1=00000000\n") << all;
  EXPECT_EQ(Lines(all, "text"), "text 00000003 t3=746d736c t1=00000000 t19=\n") << all;
}

TEST_F(NiffExport, ScoreWithoutPagesWritesSetupAndEmptyData) {
  setChannel(0, kScoreMarker);
  setChannel(1, kScoreMarker);
  openScan.numStaves = 2;
  setPageStats();
  const std::string all = Walk(Save());
  EXPECT_EQ(Between(all, "]setp", "]data"), "]setp\n[data\n]data\n") << all;
  EXPECT_EQ(Lines(all, "part").size(), std::string("part 0000000000000000000101ffff00\n").size()) << all;
}

TEST_F(NiffExport, FailedExportLeavesTheOlderFileAndTheScoreUnsaved) {
  const fs::path target = folder / "kept.nif";
  std::ofstream(target) << "older";
  Uni_strncpy(NIFFileChecked, u"before", kPathMax);
  // Stave 2's last record runs past its channel: the export error mid-way.
  Score({}, {cat({ClefRec(1), TimeRec(4, 5), Pause(7), Barline()})});
  Bytes cut = Head(5, 0);
  cut.pop_back();
  setChannel(2, cat({ClefRec(1), TimeRec(4, 5), Pause(7), Barline(), cut}));
  openScan.numStaves = 3;
  setPageStats();
  EXPECT_FALSE(SaveNIFFFile(export_test::colonPath(target).c_str()));
  std::ifstream in(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "older");
  ASSERT_EQ(Alert_History().size(), 1u) << "message 761 once";
  char16_t text[256] = {};
  Msgs_Lookup(761, text, 256);
  EXPECT_EQ(Alert_History()[0].params[0], std::u16string(text) + u"\n" + Uni_FromUTF8(target.string()))
      << "message 761 and the file it names";
  EXPECT_EQ(Uni_ToUTF8(NIFFileChecked), "before");
  EXPECT_FALSE(outputSaved);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left";
  // The next export starts afresh.
  setChannel(2, cat({ClefRec(1), TimeRec(4, 5), Pause(7), Barline(), kSystemEnd, kPageMarker, kScoreMarker}));
  setPageStats();
  Alert_ClearHistory();
  Walk(Save("kept.nif"));
  EXPECT_TRUE(Alert_History().empty());
}

// A disc that fills up, or a file-size limit, cuts the export short: the
// older file stays, no temporary file is left, and the message says why.
TEST_F(NiffExport, AnExportCutShortKeepsTheOlderFileAndSaysWhy) {
  Score({}, {cat({ClefRec(1), TimeRec(4, 5), Pause(7), Barline()})});
  const fs::path whole = Save("whole.nif");
  export_test::expectCutShortExportKeepsTheOlderFile(
      [](const fs::path& target) { return SaveNIFFFile(export_test::colonPath(target).c_str()); },
      folder / "kept.nif", fs::file_size(whole));
}

TEST_F(NiffExport, ArticulationsAccidentalsAndBeams) {
  // Marcato and tenuto: NIFF flags 0x0005, `artc` 1 then 3 after the
  // stem. Accidental code 6 of the record is the natural-sharp shape, two
  // accidentals 3 and 4. Three beamed eighths: beam chunks (0,2), (1,1),
  // (2,0) with the beam's id and, on the first, its node count.
  Score({}, {cat({ClefRec(1), TimeRec(4, 5), MarkedHead(5, 0, 0, kArticMarcato | kArticTenuto, kBeamNone),
                  Head(5, 1, 6), MarkedHead(4, 0, 0, 0, kBeamStart), MarkedHead(4, 1, 0, 0, kBeamJoined),
                  MarkedHead(4, 2, 0, 0, kBeamJoined),
                  Head(4, 3), Barline()})});
  const std::string all = Walk(Save());
  EXPECT_EQ(Lines(all, "artc"), "artc 0001\nartc 0003\n") << all;
  EXPECT_EQ(Lines(all, "acdl"), "acdl 03\nacdl 04\n") << all;
  EXPECT_EQ(Lines(all, "beam"), "beam 0002 t18=0000 t28=0003\nbeam 0101 t18=0000\nbeam 0200 t18=0000\n") << all;
  // Each beam chunk follows its stem and comes before the notehead.
  EXPECT_EQ(StaffChunkIds(all),
            "sthd tmsl clef time stem artc artc note tmsl stem note acdl acdl tmsl stem beam note tmsl stem beam note "
            "tmsl stem beam note tmsl stem note tmsl barl tmsl\n")
      << all;
}

TEST_F(NiffExport, StartRepeatAndATieOnTheHeadThatContinues) {
  // A start-repeat opening the system: thick, thin, repeat sign and the
  // measure start of the bar it opens. A tie before a chord of two heads
  // of which the next chord holds only one: that head alone starts a tie
  // (id 0, after its head) and the next chord's head ends it; the other
  // head, which nothing continues, starts none.
  Score({}, {cat({ClefRec(1), TimeRec(4, 5), Barline(2), TieRec(), TwoHeads(5, 2, 0), Head(5, 2), Pause(6),
                  Barline()})});
  const std::string all = Walk(Save());
  EXPECT_EQ(Between(all, "barl", "tmsl"), "barl 02010001\nbarl 01010001\nrept 000a00\ntmsl 0100000001\n") << all;
  EXPECT_EQ(Lines(all, "tie "), "tie  - t44=02 t18=0000 t28=0002\ntie  - t18=0000\n") << all;
  EXPECT_EQ(StaffChunkIds(all),
            "sthd tmsl clef time barl barl rept tmsl stem note tie  note tmsl stem note tie  tmsl rest tmsl barl "
            "tmsl\n")
      << all;
}

}  // namespace niff_export_test
