// Tests of the MusicXML export: files made from small scores are checked
// against the MusicXML 1.0 DTD with xmllint and read back by an independent
// reader (Python's standard XML parser), which rebuilds each part's notes;
// failed exports leave no file and keep the older one.
#include "FileExporting/musicxml_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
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
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace musicxml_writer_test {

// ---- Records ----

// A chord: code 5 a quarter, 4 an eighth; heads are (staff step, accidental
// code: 1 natural, 2 sharp, 3 flat); beam the beam bits (6-7) of byte 4.
Bytes Chord(int code, std::initializer_list<std::pair<int, int>> heads, int voice = 0, bool sameTime = false,
            uint8_t beam = 0, int dots = 0) {
  Bytes r(kNoteHeaderBytes + heads.size());
  const NoteRecordWriter note(r.data());
  note.setHeadCount(static_cast<int>(heads.size()));
  note.setDots(dots);
  note.setDurationCode(code);
  note.setSameTime(sameTime);
  note.setBeam(beam >> 6);
  note.setVoice(voice);
  int i = 0;
  for (auto [step, accidental] : heads) note.setHead(i++, makeNotehead(step + kNoteheadBottomLine, accidental));
  return r;
}
Bytes Note(int code, int step, int accidental = 0, int voice = 0, bool sameTime = false) {
  return Chord(code, {{step, accidental}}, voice, sameTime);
}
Bytes Rest(int code, int voice = 0, bool sameTime = false) {
  Bytes r{kBlockRest, 0};
  const RestRecordWriter rest(r.data());
  rest.setDurationCode(code);
  rest.setSameTime(sameTime);
  rest.setVoice(voice);
  return r;
}
Bytes Clef(int code) { return {makeClefRecord(code), 0}; }
Bytes Key(int sharps) { return {makeKeyRecord(sharps > 0, sharps < 0 ? -sharps : sharps, false)}; }
// Beats over the beat-type code (5 a quarter); symbol: common or cut.
Bytes Time(int beats, int code, bool symbol = false) { return timeRecord(beats, code, {.symbol = symbol}); }
Bytes Bar(int type = 0) { return {makeBarlineRecord(type)}; }
const Bytes kEndOfSystem{kEndOfSegment}, kPageEnd{kEndOfPage}, kScoreEnd{kEndOfScore};

Bytes Stave(std::initializer_list<Bytes> records) { return cat(records); }

// ---- Reading back ----

// Rebuilds each part's notes, one line a note: part, measure, pitch (step,
// alter, octave) or "rest", duration, voice and "chord" for a chord's later
// heads; backup and forward lines; and the attributes' children in order.
const char* const kReader = R"PY(
import sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()
bad = [b for b in data if not (32 <= b < 127 or b in (9, 10, 13))]
if bad: print('BAD BYTES'); sys.exit(1)
if b'\n' in data.replace(b'\r\n', b''): print('BARE LF'); sys.exit(1)
root = ET.fromstring(data)
for sp in root.iter('score-part'):
    ids = [si.get('id') for si in sp.findall('score-instrument')]
    mids = [(m.get('id'), m.findtext('midi-channel'), m.findtext('midi-program'), m.findtext('midi-unpitched')) for m in sp.findall('midi-instrument')]
    print('score-part', sp.get('id'), sp.findtext('part-name'), ids, mids)
for part in root.findall('part'):
    pid = part.get('id')
    for measure in part.findall('measure'):
        n = measure.get('number')
        if measure.get('implicit'): print(pid, n, 'implicit', measure.get('implicit'))
        for e in measure:
            if e.tag == 'attributes':
                print(pid, n, 'attributes', ' '.join(c.tag for c in e))
            elif e.tag in ('backup', 'forward'):
                print(pid, n, e.tag, e.findtext('duration'))
            elif e.tag == 'note':
                if e.find('rest') is not None: what = 'rest'
                else:
                    p = e.find('pitch')
                    if p is None: p = e.find('unpitched'); what = 'u' + p.findtext('display-step') + (p.findtext('alter') or '') + p.findtext('display-octave')
                    else: what = p.findtext('step') + (p.findtext('alter') or '') + p.findtext('octave')
                extra = ' chord' if e.find('chord') is not None else ''
                acc = ' ' + e.findtext('accidental') if e.find('accidental') is not None else ''
                marks = ''
                for t in e.findall('tie'): marks += ' tie-' + t.get('type')
                for b in e.findall('beam'):
                    if b.get('number') == '1': marks += ' beam-' + b.text
                tm = e.find('time-modification')
                if tm is not None: marks += ' tm' + tm.findtext('actual-notes') + ':' + tm.findtext('normal-notes') + tm.findtext('normal-type')
                for nt in e.findall('notations'):
                    for c in nt:
                        if c.tag in ('articulations', 'technical', 'ornaments'):
                            marks += ' ' + c.tag + '(' + ','.join(x.tag + (x.text or '') for x in c) + ')'
                        else:
                            marks += ' ' + c.tag + ('-' + c.get('type') if c.get('type') else '') + (c.get('number') or '')
                for l in e.findall('lyric'): marks += ' lyric' + l.get('number') + ':' + l.findtext('text')
                print(pid, n, what, e.findtext('duration'), 'v' + (e.findtext('voice') or '-') + acc + extra + marks)
            elif e.tag == 'direction':
                parts = []
                for dt in e.findall('direction-type'):
                    for c in dt:
                        parts.append(c.tag + ('(' + ','.join(x.tag + ('=' + x.text if x.text and x.text.strip() else '') for x in c) + ')' if len(c) else '') + ('=' + c.text if c.text and c.text.strip() else '') + ''.join(' %s=%s' % (k, c.get(k)) for k in ('type', 'spread', 'parentheses') if c.get(k) is not None))
                for s in e.findall('sound'): parts.append('sound ' + ' '.join('%s=%s' % kv for kv in sorted(s.attrib.items())))
                print(pid, n, 'direction', '; '.join(parts))
            elif e.tag == 'harmony':
                h = e.findtext('root/root-step') + (e.findtext('root/root-alter') or '') + ' ' + e.findtext('kind')
                if e.find('bass') is not None: h += ' /' + e.findtext('bass/bass-step') + (e.findtext('bass/bass-alter') or '')
                for d in e.findall('degree'): h += ' (' + d.findtext('degree-value') + ',' + d.findtext('degree-alter') + ',' + d.findtext('degree-type') + ')'
                print(pid, n, 'harmony', h)
            elif e.tag == 'sound':
                print(pid, n, 'sound', ' '.join('%s=%s' % kv for kv in sorted(e.attrib.items())))
            elif e.tag == 'barline':
                print(pid, n, 'barline', e.get('location'), e.findtext('bar-style') or '', (e.find('repeat').get('direction') if e.find('repeat') is not None else ''))
)PY";

using export_test::runCommand;

using ColonPathFn = std::u16string (*)(const fs::path&);
const ColonPathFn ColonPath = export_test::colonPath;

class MusicXMLExport : public ::testing::Test {
 protected:
  void SetUp() override {
    Res_Load();
    MIDIPrograms_InstallCalls(&lines);
    MIDIPrograms_UseTableFile(ColonPath(Res_FolderPath() + "/Resources/General MIDI.txt").c_str());
    LookAhead_InstallReaders(&ExportLookAheadReaders());
    folder = export_test::freshTestFolder("musicxml");
    export_test::resetStaves();
    XMLFileChecked[0] = 0;
    xmlPath[0] = 0;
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

  // Staves 1.. of one system on one page.
  void Score(std::initializer_list<Bytes> staves) {
    setChannel(0, cat({kEndOfSystem, kPageEnd, kScoreEnd}));
    int s = 1;
    for (const Bytes& b : staves) setChannel(s++, cat({b, kEndOfSystem, kPageEnd, kScoreEnd}));
    openScan.numStaves = s;
    setPageStats();
  }

  fs::path Save(const std::string& name = "score.xml") {
    const fs::path p = folder / name;
    EXPECT_TRUE(SaveMusicXMLFile(ColonPath(p).c_str()));
    return p;
  }
  std::string Validate(const fs::path& file) { return export_test::validateMusicXML(file); }
  // A score of the one stave, saved: valid, and its notes read back as
  // `notes` (the NoteLines form).
  void ExpectNotes(const Bytes& stave, const std::string& notes) {
    Score({stave});
    const fs::path file = Save();
    EXPECT_EQ(Validate(file), "");
    EXPECT_EQ(NoteLines(ReadBack(file)), notes);
  }
  // A score of the one stave, saved: valid, and its part reads back as
  // `lines` (attributes, moves and barlines included).
  void ExpectPart(const Bytes& stave, const std::string& lines) {
    Score({stave});
    const fs::path file = Save();
    EXPECT_EQ(Validate(file), "");
    EXPECT_EQ(Lines(ReadBack(file), "P1 "), lines);
  }
  std::string ReadBack(const fs::path& file) {
    const fs::path script = folder / "read.py";
    std::ofstream(script) << kReader;
    int status = 0;
    const std::string out = runCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  // The lines of the read-back that start with prefix.
  std::string Lines(const std::string& all, const std::string& prefix) {
    std::string out;
    size_t at = 0;
    while (at < all.size()) {
      const size_t end = all.find('\n', at);
      const std::string line = all.substr(at, end - at);
      if (line.rfind(prefix, 0) == 0) out += line + "\n";
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }

  // The notes and rests of the read-back, without attributes, moves and
  // barlines.
  std::string NoteLines(const std::string& all) {
    std::string out;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string part, measure, what;
      words >> part >> measure >> what;
      if (part.rfind("P", 0) == 0 && what != "attributes" && what != "backup" && what != "forward" &&
          what != "barline" && what != "implicit")
        out += line + "\n";
    }
    return out;
  }

  export_test::ScoreStaveLines lines;
  fs::path folder;
};

TEST_F(MusicXMLExport, TwoStavesValidAndReadBack) {
  Uni_strncpy(StaveInstrument[1], u"Piano", kInstrumentNameUnits);
  Uni_strncpy(StaveInstrument[2], u"Piano", kInstrumentNameUnits);
  // Treble: a C major chord, F sharp then F in the same bar; two voices in
  // bar 2 (a half in voice 1 against two quarters in voice 2), then F.
  // Bass: whole rests.
  Score({Stave({Clef(1), Key(1), Time(3, 5), Chord(5, {{-2, 0}, {0, 0}, {2, 0}}), Note(5, 1, 2), Note(5, 1),
                Bar(), Note(6, 4, 0, 0), Note(5, 0, 0, 1, true), Note(5, 1, 1, 1), Note(5, 1), Bar(),
                Note(5, 1), Note(4, 2), Note(4, 3), Note(5, 3, 3), Bar(3)}),
         Stave({Clef(7), Key(1), Time(3, 5), Rest(7), Bar(), Rest(7), Bar(), Rest(7), Bar(3)})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  const std::string back = ReadBack(file);
  EXPECT_EQ(Lines(back, "score-part"),
            "score-part P1 Piano ['P1-I1'] [('P1-I1', '1', '1', None)]\n"
            "score-part P2 Piano ['P2-I1'] [('P2-I1', '2', '1', None)]\n");
  // Divisions 2 (eighths); heads highest first; the key's F sharp, then
  // the natural written in voice 2 holds for voice 1 to the bar's end.
  EXPECT_EQ(Lines(back, "P1 "),
            "P1 1 attributes divisions key time clef\n"
            "P1 1 G4 2 v1\n"
            "P1 1 E4 2 v1 chord\n"
            "P1 1 C4 2 v1 chord\n"
            "P1 1 F14 2 v1 sharp\n"
            "P1 1 F14 2 v1\n"
            "P1 2 B4 4 v1\n"
            "P1 2 backup 4\n"
            "P1 2 E4 2 v2\n"
            "P1 2 F4 2 v2 natural\n"
            "P1 2 F4 2 v1\n"
            "P1 3 F14 2 v1\n"
            "P1 3 G4 1 v1\n"
            "P1 3 A4 1 v1\n"
            "P1 3 A-14 2 v1 flat\n"
            "P1 3 barline right light-heavy backward\n");
  EXPECT_EQ(Lines(back, "P2 "),
            "P2 1 attributes divisions key time clef\n"
            "P2 1 rest 3 v1\n"
            "P2 2 rest 3 v1\n"
            "P2 3 rest 3 v1\n"
            "P2 3 barline right light-heavy backward\n");
  // The declaration, the document type and the header's fixed texts.
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
                       "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\" "
                       "\"http://www.musicxml.org/dtds/partwise.dtd\">\r\n<score-partwise>\r\n",
                       0),
            0u);
  for (const char* fixed : {"<software>Tamberlyn Quillora</software>",
                            "<encoding-description>MusicXML 1.0 file</encoding-description>",
                            "<source>Scanned sheet music</source>", "<work-number></work-number>"})
    EXPECT_NE(text.find(fixed), std::string::npos) << fixed;
  // Success: Save writes the file again, and the score stays unsaved.
  EXPECT_EQ(Uni_ToUTF8(XMLFileChecked), Uni_ToUTF8(ColonPath(file)));
  EXPECT_EQ(Uni_ToUTF8(xmlPath), "score");
  EXPECT_FALSE(outputSaved);
  EXPECT_TRUE(Alert_History().empty());
}

TEST_F(MusicXMLExport, ShortBarsArePaddedAndSystemsAligned) {
  // 4/4 holding 5/8: padded with 1/8 then 1/4. Stave 2 has two bars fewer
  // on the first system: two whole-bar rests before the next system.
  const Bytes second = cat({Note(5, 0), Rest(5), Rest(6), Bar(), kEndOfSystem});
  setChannel(0, cat({kEndOfSystem, kEndOfSystem, kPageEnd, kScoreEnd}));
  setChannel(1, cat({Clef(1), Time(4, 5), Note(6, 0), Note(4, 1), Bar(), Rest(7), Bar(), Rest(7), Bar(), kEndOfSystem,
                     second, kPageEnd, kScoreEnd}));
  setChannel(2, cat({Clef(1), Time(4, 5), Rest(7), Bar(), kEndOfSystem, second, kPageEnd, kScoreEnd}));
  openScan.numStaves = 3;
  setPageStats();
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  const std::string back = ReadBack(file);
  EXPECT_EQ(Lines(back, "P1 1"), "P1 1 attributes divisions time clef\nP1 1 E4 4 v1\nP1 1 F4 1 v1\nP1 1 rest 1 v1\nP1 1 rest 2 v1\n");
  EXPECT_EQ(Lines(back, "P2 "),
            "P2 1 attributes divisions time clef\nP2 1 rest 4 v1\nP2 2 rest 4 v1\nP2 3 rest 4 v1\n"
            "P2 4 E4 1 v1\nP2 4 rest 1 v1\nP2 4 rest 2 v1\n");
  // One print element a part, in measure 4.
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("<print new-system=\"yes\"/>"), text.rfind("<print new-system=\"yes\"/>", text.find("<part id=\"P2\"")));
}

TEST_F(MusicXMLExport, ChannelsDrumsAndAttributeForms) {
  // Ten ordinary staves and a one-line drum stave between them: channels 1
  // to 9 and 11, and 10 for the drums, whose three positions are three
  // instruments numbered from the lowest.
  for (int s = 1; s <= 11; ++s) Uni_strncpy(StaveInstrument[s], u"Piano", kInstrumentNameUnits);
  StaveNumLines[4] = 1;
  std::vector<Bytes> staves;
  setChannel(0, cat({kEndOfSystem, kPageEnd, kScoreEnd}));
  for (int s = 1; s <= 11; ++s) {
    const Bytes music = s == 4 ? cat({Clef(10), Time(4, 5), Note(5, 0), Note(5, 3), Note(5, -2), Note(5, 3), Bar()})
                        : s == 1 ? cat({Clef(1), Time(4, 5, true), Rest(7), Bar()})
                        : s == 2 ? cat({Clef(1), Time(2, 6, true), Rest(7), Bar()})
                                 : cat({Clef(1), Time(4, 5), Rest(7), Bar()});
    setChannel(s, cat({music, kEndOfSystem, kPageEnd, kScoreEnd}));
  }
  openScan.numStaves = 12;
  setPageStats();
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  const std::string back = ReadBack(file);
  std::string channels;
  for (int s = 1; s <= 11; ++s) {
    const std::string line = Lines(back, "score-part P" + std::to_string(s) + " ");
    channels += line.substr(line.find("[("));
  }
  EXPECT_EQ(channels,
            "[('P1-I1', '1', '1', None)]\n[('P2-I1', '2', '1', None)]\n[('P3-I1', '3', '1', None)]\n"
            "[('P4-I1', '10', '1', '61'), ('P4-I2', '10', '1', '65'), ('P4-I3', '10', '1', '70')]\n"
            "[('P5-I1', '4', '1', None)]\n[('P6-I1', '5', '1', None)]\n[('P7-I1', '6', '1', None)]\n"
            "[('P8-I1', '7', '1', None)]\n[('P9-I1', '8', '1', None)]\n[('P10-I1', '9', '1', None)]\n"
            "[('P11-I1', '11', '1', None)]\n");
  // Percussion heads are unpitched at their display positions.
  EXPECT_EQ(Lines(back, "P4 1 u"), "P4 1 uA3 1 v1\nP4 1 uD4 1 v1\nP4 1 uF3 1 v1\nP4 1 uD4 1 v1\n");
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<time symbol=\"common\">"), std::string::npos);
  EXPECT_NE(text.find("<time symbol=\"cut\">"), std::string::npos);
  EXPECT_NE(text.find("<instrument id=\"P4-I3\"/>"), std::string::npos);
}

// A group over `extent` 1/128 notes, as the editor writes it.
Bytes Group(int kind, int extent, int voice) { return groupRecord(kind, extent, voice); }
// A bracketed tuplet of `count` notes of `unit` 1/128 each.
Bytes Tuplet(int extent, int voice, int count, int unit) {
  Bytes r = Group(kGroupTuplet, extent, voice);
  const GroupRecordWriter tuplet(r.data());
  tuplet.setTupletCount(count);
  tuplet.setTupletBracket(true);
  tuplet.setTupletUnit(unit);
  return r;
}
// A quarter with a fermata mark and articulation bits.
Bytes Marked(int step, int fermata, int articulation) {
  Bytes r = Note(5, step);
  const NoteRecordWriter note(r.data());
  note.setMark(fermata);
  note.setArticulations(articulation);
  return r;
}

TEST_F(MusicXMLExport, TiesSlursTupletsAndMarks) {
  // Bar 1 (4/4): a slur over three eighths (extent 256/1024), a triplet of
  // eighths, accent with fermata. Bar 2 ties F sharp over the barline; the
  // tied F keeps the sharp, a later F has none.
  Score({Stave({Clef(1), Time(4, 5), Group(kGroupSlur, 32, 0), Note(4, 0), Note(4, 1), Note(4, 2),
                Tuplet(32, 0, 3, 16), Note(4, 3), Note(4, 4), Note(4, 5), Marked(6, 1, 1),
                Note(4, 0), Bar(), Note(5, 1), Note(5, 1), Group(kGroupTie, 0, 0), Note(6, 1, 2), Bar(),
                Note(5, 1), Note(5, 1), Rest(6), Bar()})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  const std::string back = ReadBack(file);
  EXPECT_EQ(Lines(back, "P1 "),
            "P1 1 attributes divisions time clef\n"
            "P1 1 E4 3 v1 slur-start1\n"
            "P1 1 F4 3 v1\n"
            "P1 1 G4 3 v1 slur-stop1\n"
            "P1 1 A4 2 v1 tm3:2eighth tuplet-start1\n"
            "P1 1 B4 2 v1 tm3:2eighth\n"
            "P1 1 C5 2 v1 tm3:2eighth tuplet-stop1\n"
            "P1 1 D5 6 v1 articulations(accent) fermata\n"
            "P1 1 E4 3 v1\n"
            "P1 2 F4 6 v1\n"
            "P1 2 F4 6 v1\n"
            "P1 2 F14 12 v1 sharp tie-start tied-start\n"
            "P1 3 F14 6 v1 tie-stop tied-stop\n"
            "P1 3 F4 6 v1\n"
            "P1 3 rest 12 v1\n");
}

// Two voices each end the bar with a triplet of a quarter and an eighth,
// the lower voice's notes standing with the upper's. The lower triplet
// starts while the upper one runs: counting its notes must not stop at the
// upper voice's eighth, whose triplet the count never saw begin, or the
// lower eighth is written at its full length, no longer fits the bar, and
// is lost with the rest of it.
TEST_F(MusicXMLExport, TripletsRunningInTwoVoicesAtOnceKeepEveryNote) {
  Score({Stave({Clef(1), Time(4, 5), Note(5, 4), Note(5, 0, 0, 1, true), Note(5, 4), Note(5, 0, 0, 1, true),
                Note(5, 4), Note(5, 0, 0, 1, true), Tuplet(32, 0, 3, 16), Note(5, 4), Tuplet(32, 1, 3, 16),
                Note(5, 0, 0, 1, true), Note(4, 5), Note(4, 1, 0, 1, true), Bar()})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  EXPECT_EQ(Lines(ReadBack(file), "P1 "),
            "P1 1 attributes divisions time clef\n"
            "P1 1 B4 3 v1\n"
            "P1 1 backup 3\n"
            "P1 1 E4 3 v2\n"
            "P1 1 B4 3 v1\n"
            "P1 1 backup 3\n"
            "P1 1 E4 3 v2\n"
            "P1 1 B4 3 v1\n"
            "P1 1 backup 3\n"
            "P1 1 E4 3 v2\n"
            "P1 1 B4 2 v1 tm3:2eighth tuplet-start1\n"
            "P1 1 backup 2\n"
            "P1 1 E4 2 v2 tm3:2eighth tuplet-start2\n"
            "P1 1 C5 1 v1 tm3:2eighth tuplet-stop1\n"
            "P1 1 backup 1\n"
            "P1 1 F4 1 v2 tm3:2eighth tuplet-stop2\n");
}

// A beam is written note by note, begin, continue and end; whether a
// beamed note continues or ends its beam is found by reading on to the
// voice's next note. That reading passes the other voice's notes: when the
// other voice is inside a triplet whose start the reading never saw, its
// notes seem to run past the barline, and the reading must still go on to
// this voice's next note instead of ending the beam early.
TEST_F(MusicXMLExport, BeamsEndOnTheirLastNoteWhileAnotherVoiceRunsATriplet) {
  constexpr uint8_t kStart = kBeamStart << 6, kJoined = kBeamJoined << 6;
  const auto eighth = [](int step, int voice, uint8_t beam) {
    return Chord(4, {{step, 0}}, voice, voice == 1, beam);
  };
  struct Case {
    const char* what;
    Bytes stave;
    const char* beams;  // each note's pitch, voice and first-level beam
  };
  const Case cases[] = {
      {"four eighths in one voice",
       Stave({Clef(1), Time(4, 5), eighth(0, 0, kStart), eighth(1, 0, kJoined), eighth(2, 0, kJoined),
              eighth(3, 0, kJoined), Note(6, 4), Bar()}),
       "E4 v1 beam-begin\nF4 v1 beam-continue\nG4 v1 beam-continue\nA4 v1 beam-end\nB4 v1\n"},
      {"two voices, each with a beamed triplet of eighths on the last beat",
       Stave({Clef(1), Time(4, 5), Note(5, 4), Note(5, 0, 0, 1, true), Note(5, 4), Note(5, 0, 0, 1, true),
              Note(5, 4), Note(5, 0, 0, 1, true), Tuplet(32, 0, 3, 16), eighth(4, 0, kStart), Tuplet(32, 1, 3, 16),
              eighth(0, 1, kStart), eighth(5, 0, kJoined), eighth(1, 1, kJoined), eighth(6, 0, kJoined),
              eighth(2, 1, kJoined), Bar()}),
       "B4 v1\nE4 v2\nB4 v1\nE4 v2\nB4 v1\nE4 v2\n"
       "B4 v1 beam-begin\nE4 v2 beam-begin\nC5 v1 beam-continue\nF4 v2 beam-continue\n"
       "D5 v1 beam-end\nG4 v2 beam-end\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Score({c.stave});
    const fs::path file = Save();
    EXPECT_EQ(Validate(file), "");
    // Keep the pitch, the voice and the beam of every note.
    std::string beams;
    std::istringstream lines(Lines(ReadBack(file), "P1 "));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string part, measure, pitch, duration, voice, word;
      words >> part >> measure >> pitch >> duration >> voice;
      if (voice.empty() || voice[0] != 'v') continue;
      beams += pitch + " " + voice;
      while (words >> word)
        if (word.starts_with("beam-")) beams += " " + word;
      beams += "\n";
    }
    EXPECT_EQ(beams, c.beams);
  }
}

// A tied note's accidental holds as far as a shown one does. A tie that
// starts and ends inside bar 1 holds the F sharp only for its own notes:
// after the barline an F without an accidental is F natural again. A tie
// from bar 3 whose note in bar 4 shows its sharp again keeps the sharp for
// the rest of bar 4.
TEST_F(MusicXMLExport, TiedNotesKeepTheirAccidentalAsFarAsAShownOne) {
  const Bytes stave = Stave({Clef(1), Time(4, 5), Group(kGroupTie, 0, 0), Note(5, 1, 2), Note(5, 1), Rest(6), Bar(),
                             Note(5, 1), Note(5, 1, 2), Rest(6), Bar(), Note(5, 1), Rest(5), Group(kGroupTie, 0, 0),
                             Note(6, 1, 2), Bar(), Note(5, 1, 2), Note(5, 1), Rest(6), Bar()});
  ExpectPart(stave,
            "P1 1 attributes divisions time clef\n"
             "P1 1 F14 1 v1 sharp tie-start tied-start\n"
             "P1 1 F14 1 v1 tie-stop tied-stop\n"
             "P1 1 rest 2 v1\n"
             "P1 2 F4 1 v1\n"
             "P1 2 F14 1 v1 sharp\n"
             "P1 2 rest 2 v1\n"
             "P1 3 F4 1 v1\n"
             "P1 3 rest 1 v1\n"
             "P1 3 F14 2 v1 sharp tie-start tied-start\n"
             "P1 4 F14 1 v1 sharp tie-stop tied-stop\n"
             "P1 4 F14 1 v1\n"
             "P1 4 rest 2 v1\n");
}

TEST_F(MusicXMLExport, NotesAfterAnEmptyVoicesBarRestAreWritten) {
  // 6/8 with the melody in voice 2 and a bar rest of the empty voice 1
  // between its notes: a dotted quarter, then a duplet of eighths. The bar
  // rest is left out; the duplet is written, in divisions that hold it.
  const Bytes barRest{static_cast<uint8_t>((1 << 4) | 0x08 | kBlockRest), 0};
  Score({Stave({Clef(1), Time(6, 4), Chord(5, {{0, 0}}, 1, false, 0, 1), barRest,
                Tuplet(48, 1, 2, 16), Note(4, 1, 0, 1), Note(4, 2, 0, 1), Bar()})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  EXPECT_EQ(Lines(ReadBack(file), "P1 "),
            "P1 1 attributes divisions time clef\n"
            "P1 1 E4 6 v2\n"
            "P1 1 F4 3 v2 tm2:3eighth tuplet-start2\n"
            "P1 1 G4 3 v2 tm2:3eighth tuplet-stop2\n");
}

// Ties join notes of one pitch in their own voice: across a clef between
// them, and whatever another voice writes before the note tied to, which
// sounds what its tie started with. A tie record stands for its own
// voice's next chord.
TEST_F(MusicXMLExport, TiesJoinNotesOfOnePitchInTheirVoice) {
  const Bytes tie = Group(kGroupTie, 0, 0), tieOfVoice2 = Group(kGroupTie, 0, 1);
  const struct {
    const char* what;
    Bytes stave;
    const char* notes;
  } cases[] = {
      {"a clef between the tied notes", Stave({Clef(1), Time(2, 5), tie, Note(5, 1), Clef(7), Note(5, 13), Bar()}),
       "P1 1 F4 1 v1 tie-start tied-start\n"
       "P1 1 F4 1 v1 tie-stop tied-stop\n"},
      {"another voice writes F natural before the note an F sharp is tied to over the barline",
       Stave({Clef(1), Time(2, 5), tie, Note(6, 1, 2), Bar(), Note(5, 1, 1, 1), Note(6, 1, 0, 0, true),
              Note(5, 1, 0, 1), Bar()}),
       "P1 1 F14 2 v1 sharp tie-start tied-start\n"
       "P1 2 F4 1 v2 natural\n"
       "P1 2 F14 2 v1 tie-stop tied-stop\n"
       "P1 2 F4 1 v2\n"},
      {"the second voice's tie record before the first voice's chord",
       Stave({Clef(1), Time(2, 5), tieOfVoice2, Note(6, 1, 0, 0), Note(6, 4, 0, 1, true), Bar(), Note(6, 1, 0, 0),
              Note(6, 4, 0, 1, true), Bar()}),
       "P1 1 F4 2 v1\n"
       "P1 1 B4 2 v2 tie-start tied-start\n"
       "P1 2 F4 2 v1\n"
       "P1 2 B4 2 v2 tie-stop tied-stop\n"},
      {"a chord of F sharp and A tied over the barline, the other voice writing F and A sharp first",
       Stave({Clef(1), Time(2, 5), tie, Chord(6, {{1, 2}, {3, 0}}), Bar(), Chord(5, {{1, 1}, {3, 2}}, 1),
              Chord(6, {{1, 0}, {3, 0}}, 0, true), Note(5, 1, 0, 1), Bar()}),
       "P1 1 A4 2 v1 tie-start tied-start\n"
       "P1 1 F14 2 v1 sharp chord tie-start tied-start\n"
       "P1 2 A14 1 v2 sharp\n"
       "P1 2 F4 1 v2 natural chord\n"
       "P1 2 A4 2 v1 tie-stop tied-stop\n"
       "P1 2 F14 2 v1 chord tie-stop tied-stop\n"
       "P1 2 F4 1 v2\n"},
      {"two voices each tied over a clef",
       Stave({Clef(1), Time(2, 5), tie, Note(5, 3), Group(kGroupTie, 0, 1), Note(5, -1, 0, 1, true), Clef(7),
              Note(5, 15), Note(5, 11, 0, 1, true), Bar()}),
       "P1 1 A4 1 v1 tie-start tied-start\n"
       "P1 1 D4 1 v2 tie-start tied-start\n"
       "P1 1 A4 1 v1 tie-stop tied-stop\n"
       "P1 1 D4 1 v2 tie-stop tied-stop\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNotes(c.stave, c.notes);
  }
}

// A guitar-chord record with a chord symbol of root, type and bass values.
Bytes GuitarChord(int root, int type, int bass) {
  Bytes r = miscRecord(kMiscGuitarChord, {0, 7, 2, 0, 0, 0, 0}, 5);
  QLDocInterface::WriteGuitarChord(reinterpret_cast<char*>(r.data()), root, bass, type);
  return r;
}
Bytes Text(int kind, const std::u16string& text, uint8_t y = 0) { return relativeText(kind, 0, y, text, 5); }

TEST_F(MusicXMLExport, DirectionsChordSymbolsLyricsAndRepeats) {
  // A stave of 50 score units: one tenth per unit.
  const int32_t staveSize = StaveSize;
  StaveSize = 50;
  const Bytes crescendo = miscRecord(kMiscCrescendo, {10, 0, 5, 90, 0, 5, 1}, 5);
  CNiffDescriptionHairpin hairpin;
  hairpin.ReadFromQLDoc(rec(crescendo));
  // Bar 1: "mf" and a tempo mark; three lyrics at heights 10, 30, 20;
  // chord symbols; "sfz"; the same tempo again. A crescendo before the
  // third note stops at the fourth. A double repeat closes bar 1.
  Score({Stave({Clef(1), Time(4, 5), Note(5, 0), Text(kMiscDynamic, u"mf"), Text(kMiscTempo, u"Allegro"),
                Text(kMiscLyric, u"low", 10), Text(kMiscLyric, u"high", 30), Text(kMiscLyric, u"mid", 20),
                GuitarChord(0, 18, 0), Note(5, 1), GuitarChord(8, 19, 8), Text(kMiscDynamic, u"sfz"),
                crescendo, Note(5, 2), GuitarChord(0, 14, 0),
                Note(5, 3), GuitarChord(10, 0, 16), Text(kMiscTempo, u"Allegro"), Bar(4), Rest(7), Bar()})});
  const fs::path file = Save();
  StaveSize = staveSize;
  EXPECT_EQ(Validate(file), "");
  // The crescendo's stop is open by the hairpin's opening.
  EXPECT_EQ(Lines(ReadBack(file), "P1 "),
            "P1 1 attributes divisions time clef\n"
            "P1 1 direction dynamics(mf); sound dynamics=83\n"
            "P1 1 direction words=Allegro; sound tempo=120\n"
            "P1 1 harmony C minor-seventh\n"
            "P1 1 E4 1 v1 lyric1:high lyric2:mid lyric3:low\n"
            "P1 1 harmony F1 half-diminished\n"
            "P1 1 direction dynamics(sfz)\n"
            "P1 1 F4 1 v1\n"
            "P1 1 direction wedge type=crescendo spread=0\n"
            "P1 1 harmony C dominant (9,-1,add)\n"
            "P1 1 G4 1 v1\n"
            "P1 1 direction wedge type=stop spread=" + std::to_string(hairpin.GetOpening()) + "\n"
            "P1 1 harmony G major /B\n"
            "P1 1 direction words=Allegro\n"
            "P1 1 A4 1 v1\n"
            "P1 1 barline right heavy-heavy backward\n"
            "P1 2 barline left  forward\n"
            "P1 2 rest 4 v1\n");
}

TEST_F(MusicXMLExport, MetronomeMarksAndHiddenTextsAsOtherProgramsReadThem) {
  // Note-value codes in the texts: 4 a quarter, 7 a dot. A hidden text
  // ("~" before it) is not printed; what it says still sounds.
  Score({Stave({Clef(1), Time(4, 5), Note(5, 0), Text(kMiscTempo, u"\x04 = 100"), Note(5, 1),
                Text(kMiscTempo, u"Allegro (\x04\x07 = 60)"), Note(5, 2), Text(kMiscTempo, u"~Adagio"),
                Text(kMiscLyric, u"~la"), Text(kMiscStaffText, u"~hidden"), Note(5, 3),
                Text(kMiscStaffText, u"dolce~ e molto"), Bar()})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  EXPECT_EQ(Lines(ReadBack(file), "P1 "),
            "P1 1 attributes divisions time clef\n"
            "P1 1 direction metronome(beat-unit=quarter,per-minute=100); sound tempo=100\n"
            "P1 1 E4 1 v1\n"
            "P1 1 direction words=Allegro; metronome(beat-unit=quarter,beat-unit-dot,per-minute=60) "
            "parentheses=yes; sound tempo=90\n"
            "P1 1 F4 1 v1\n"
            "P1 1 sound tempo=60\n"
            "P1 1 G4 1 v1\n"
            "P1 1 direction words=dolce\n"
            "P1 1 A4 1 v1\n");
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find('~'), std::string::npos);
  EXPECT_EQ(text.find("&lt;quarter"), std::string::npos);
  // The encoding date is the day of the export, as yyyy-mm-dd.
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  EXPECT_NE(text.find(std::string("<encoding-date>") + today + "</encoding-date>"), std::string::npos);
}

// The heads a note record can hold reach from line 1 to line 31 (11 steps
// below the bottom line to 19 above it): every one is written at the pitch
// it stands for, up to the far ledger lines, under plain and octave clefs.
TEST_F(MusicXMLExport, HeadsOnTheFarLedgerLinesKeepTheirOctave) {
  const Bytes treble15ma{makeClefRecord(1), 4}, bass15mb{makeClefRecord(7), 3};
  const struct {
    const char* what;
    Bytes stave;
    const char* notes;
  } cases[] = {
      {"treble, the highest heads",
       Stave({Clef(1), Time(4, 5), Note(5, 16), Note(5, 17), Note(5, 18), Note(5, 19), Bar()}),
       "P1 1 G6 1 v1\nP1 1 A6 1 v1\nP1 1 B6 1 v1\nP1 1 C7 1 v1\n"},
      {"treble, the lowest heads", Stave({Clef(1), Time(2, 5), Note(5, -11), Note(5, -10), Bar()}),
       "P1 1 A2 1 v1\nP1 1 B2 1 v1\n"},
      {"treble two octaves up, the highest head", Stave({treble15ma, Time(1, 5), Note(5, 19), Bar()}), "P1 1 C9 1 v1\n"},
      {"bass two octaves down, the lowest C", Stave({bass15mb, Time(1, 5), Note(5, -4), Bar()}), "P1 1 C0 1 v1\n"},
      {"soprano clef, the highest head", Stave({Clef(2), Time(1, 5), Note(5, 19), Bar()}), "P1 1 A6 1 v1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNotes(c.stave, c.notes);
  }
}

TEST_F(MusicXMLExport, OctaveClefsAndAPickupBar) {
  // A bass with the 8 under its clef: its notes sound an octave below where
  // they stand. The first bar is a pickup of one quarter: the printed 4/4,
  // then its own 1/4 shown on screen only, and the 4/4 again after it.
  const Bytes bass8{makeClefRecord(7), 1};  // octave mark 1: the 8 below
  const Bytes pickup = timeRecord(1, 5, {.notPrinted = true});
  const Bytes fourAgain = timeRecord(4, 5, {.notPrinted = true});
  Uni_strncpy(StaveInstrument[1], u"Bass", kInstrumentNameUnits);
  Score({Stave({bass8, Time(4, 5), pickup, Note(5, 0), Bar(), fourAgain, Note(7, 2), Bar()})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  EXPECT_EQ(Lines(ReadBack(file), "P1 "),
            "P1 1 implicit yes\n"
            "P1 1 attributes divisions time clef\n"
            "P1 1 G1 1 v1\n"
            "P1 2 B1 4 v1\n");
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(
      text.find("<sign>F</sign>\r\n\t\t\t\t\t<line>4</line>\r\n\t\t\t\t\t<clef-octave-change>-1</clef-octave-change>"),
      std::string::npos)
      << text.substr(text.find("<clef>"), 200);
  EXPECT_NE(text.find("<beats>4</beats>"), std::string::npos) << "the pickup shows the piece's time signature";
  EXPECT_EQ(text.find("<beats>1</beats>"), std::string::npos);
}

TEST_F(MusicXMLExport, AnEmptyPickupShorterThanEveryNoteIsPaddedInItsOwnUnits) {
  // The accompaniment's stave of a piece that opens with an eighth's
  // pickup: nothing in the pickup bar, whole notes after it. The rest that
  // fills the pickup is an eighth, shorter than any note of the stave.
  const Bytes pickup = timeRecord(1, 4, {.notPrinted = true});
  const Bytes fourAgain = timeRecord(4, 5, {.notPrinted = true});
  ExpectPart(Stave({Clef(1), Time(4, 5), pickup, Bar(), fourAgain, Note(7, 0), Bar(), Note(7, 2), Bar()}),
            "P1 1 implicit yes\n"
             "P1 1 attributes divisions time clef\n"
             "P1 1 rest 1 v-\n"
             "P1 2 E4 8 v1\n"
             "P1 3 G4 8 v1\n");
}

TEST_F(MusicXMLExport, TheSignatureAfterAPickupThatEndsItsSystemIsNotWrittenAgain) {
  // A pickup bar alone on the first system: the piece's 4/4 that follows
  // it, shown on screen only, opens the next system. The metre does not
  // change there, so no time signature is written over the second system.
  const Bytes pickup = timeRecord(1, 5, {.notPrinted = true});
  const Bytes fourAgain = timeRecord(4, 5, {.notPrinted = true});
  ExpectPart(Stave({Clef(1), Time(4, 5), pickup, Note(5, 0), Bar(), kEndOfSystem, Clef(1), fourAgain, Note(7, 2),
                    Bar()}),
             "P1 1 implicit yes\n"
             "P1 1 attributes divisions time clef\n"
             "P1 1 E4 1 v1\n"
             "P1 2 G4 4 v1\n");
}

TEST_F(MusicXMLExport, AFileThatCannotBeMadeIsNamedAsTheSystemWritesIt) {
  Score({Stave({Clef(1), Time(4, 5), Rest(7), Bar()})});
  const fs::path target = folder / "no-such-folder" / "a.xml";
  EXPECT_FALSE(SaveMusicXMLFile(ColonPath(target).c_str()));
  ASSERT_EQ(Alert_History().size(), 1u);
  const std::string shown = Uni_ToUTF8(Alert_History()[0].params[0].c_str());
  EXPECT_NE(shown.find(target.string()), std::string::npos) << shown;
  EXPECT_EQ(shown.find("~"), std::string::npos) << shown;
}

TEST_F(MusicXMLExport, AttributesInOrderTransposeOnceAndKeyChanges) {
  // The writer on its own: a small stave of an instrument a tone down.
  SmallStave[1] = 1;
  StaveNumLines[1] = 5;
  const fs::path file = folder / "attributes.xml";
  CMusicXMLWriter writer;
  ASSERT_TRUE(writer.Xml().OpenFile(ColonPath(file).c_str()));
  writer.SetMeasureAttributes(2, 1, -2);
  writer.WriteClef(u"G", 2, 0);
  writer.WriteKeySignature(1);
  writer.WriteTimeSignature(5, 3, false);
  writer.EndAttributeSection();
  EXPECT_TRUE(writer.PassedAttributeSection());
  writer.WriteKeySignature(1);  // unchanged: nothing
  writer.EndAttributeSection();
  writer.WriteKeySignature(-2);
  writer.EndAttributeSection();
  ASSERT_TRUE(writer.Xml().CloseFile());
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  for (char c : {'\t', '\r', '\n'}) text.erase(std::remove(text.begin(), text.end(), c), text.end());
  EXPECT_EQ(text,
            "<attributes><divisions>2</divisions><key><fifths>1</fifths></key>"
            "<time><beats>3</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
            "<staff-details><staff-type>editorial</staff-type></staff-details>"
            "<transpose><chromatic>-2</chromatic></transpose></attributes>"
            "<attributes><key><fifths>-2</fifths></key></attributes>");
}

TEST_F(MusicXMLExport, CrossHeadsAreUnpitched) {
  // A quarter with a cross head (shape 1) carrying a sharp: the head is
  // unpitched and writes neither alter nor accidental.
  Bytes cross = Note(5, 1, 2);
  NoteRecordWriter(cross.data()).setHeadShape(1);
  Score({Stave({Clef(1), Time(1, 5), cross, Bar()})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  EXPECT_EQ(Lines(ReadBack(file), "P1 1 u"), "P1 1 uF4 1 v1\n");
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<notehead>x</notehead>"), std::string::npos);
}

TEST_F(MusicXMLExport, TablatureTuning) {
  Uni_strncpy(StaveInstrument[1], u"Guitar", kInstrumentNameUnits);
  StaveNumLines[1] = 6;
  TabStave[1] = 1;
  // The lowest string at fret 3 (a G2), then a whole-bar rest.
  const Bytes tabNote = noteRecord(7, 0, {makeTabNotehead(3, 0)});
  Score({Stave({Clef(8), Time(4, 5), tabNote, Bar(), Rest(7), Bar()})});
  const fs::path file = Save();
  EXPECT_EQ(Validate(file), "");
  const std::string notes = Lines(ReadBack(file), "P1 1 ");
  EXPECT_NE(notes.find(" 4 v1 natural technical(string6,fret3)\n"), std::string::npos) << notes;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::string tuning;
  for (size_t at = text.find("<tuning-step>"); at != std::string::npos; at = text.find("<tuning-step>", at + 1))
    tuning += text.substr(at + 13, 1) + text.substr(text.find("<tuning-octave>", at) + 15, 1) + " ";
  EXPECT_EQ(tuning, "E2 A2 D3 G3 B3 E4 ");
  EXPECT_NE(text.find("<staff-lines>6</staff-lines>"), std::string::npos);
}

TEST_F(MusicXMLExport, FailedExportLeavesTheOlderFile) {
  const fs::path target = folder / "kept.xml";
  std::ofstream(target) << "older";
  Uni_strncpy(XMLFileChecked, u"before", kPathMax);
  // Stave 2's last record runs past its channel: the export error mid-way.
  Score({Stave({Clef(1), Time(4, 5), Rest(7), Bar()})});
  Bytes cut = Note(5, 0);
  cut.pop_back();
  setChannel(2, cat({Clef(1), Time(4, 5), Rest(7), Bar(), cut}));
  openScan.numStaves = 3;
  setPageStats();
  EXPECT_FALSE(SaveMusicXMLFile(ColonPath(target).c_str()));
  std::ifstream in(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "older");
  EXPECT_EQ(Alert_History().size(), 1u) << "message 760 once";
  EXPECT_EQ(Uni_ToUTF8(XMLFileChecked), "before");
  EXPECT_FALSE(outputSaved);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left";
}

// A disc that fills up, or a file-size limit, cuts the export short: the
// older file stays, no temporary file is left, and the one message names
// the file the user chose and why it could not be written.
TEST_F(MusicXMLExport, AnExportCutShortKeepsTheOlderFileAndSaysWhy) {
  Score({Stave({Clef(1), Time(4, 5), Rest(7), Bar(), Rest(7), Bar()})});
  const fs::path whole = Save("whole.xml");
  export_test::expectCutShortExportKeepsTheOlderFile(
      [](const fs::path& target) { return SaveMusicXMLFile(ColonPath(target).c_str()); }, folder / "kept.xml",
      fs::file_size(whole));
  EXPECT_EQ(std::u16string(XMLFileChecked), ColonPath(whole)) << "a failed export is not the file Save writes again";
}

}  // namespace musicxml_writer_test
